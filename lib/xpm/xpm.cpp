// The XPM2 decoder. Every number and length comes from the text, which may come from outside (the HTTP
// display API): the header is read strictly within its line, and the pixel buffer is refused, not fatal, when
// the heap cannot hold it.

#include "xpm/xpm.h"

#include <core/check.h>
#include <core/log.h>
#include <core/memmgr.h>

#include <toolbox/color.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define TAG "Xpm"

struct XpmColorTableItem {
    // Points into the image text and has no terminator; its length is chars_per_pixel.
    const char* key;
    // One ready choice per output format, made while the colours are parsed, so decoding a pixel
    // needs no further ranking.
    Color colors[XpmPixelFormatsCount];
};

struct Xpm {
    const char* data;
    // Each stop marks the line end that closes its section; that line end is left for the next
    // stage to consume.
    const char* header_section_stop;
    const char* colors_section_stop;
    // Shows how far decoding has come: it equals data before the header and header_section_stop
    // before the colours, and the stages check this.
    const char* cursor;
    XpmHeaderData header_data;
    XpmColorTableItem* color_table;
};

namespace {

struct PresetColor {
    const char* name;
    Color color;
};

// Values are in blue, green, red, alpha order, so red is {0, 0, 255, 255}; "none" is fully
// transparent.
const PresetColor xpm_preset_colors[] = {
    {"none", {0, 0, 0, 0}},         {"black", {0, 0, 0, 255}},      {"white", {255, 255, 255, 255}},
    {"red", {0, 0, 255, 255}},      {"green", {0, 255, 0, 255}},    {"blue", {255, 0, 0, 255}},
    {"yellow", {0, 255, 255, 255}}, {"cyan", {255, 255, 0, 255}},   {"magenta", {255, 0, 255, 255}},
    {"gray", {128, 128, 128, 255}}, {"grey", {128, 128, 128, 255}},
};

// Indexed by XpmColorType, in the same order as the rows of the rank table below.
const char* const xpm_color_type_keys[XpmColorTypesCount] = {"c", "g", "g4", "m"};

// Lower wins; rows by type, columns by output format.
const uint8_t xpm_color_type_ranks[XpmColorTypesCount][XpmPixelFormatsCount] = {{0, 2}, {1, 0}, {2, 1}, {3, 3}};

// One above the worst rank, 3, so the first colour parsed for a format is accepted whatever its
// type.
constexpr uint8_t kNoRank = XpmColorTypesCount;

struct PixelWriter {
    void (*write)(uint8_t* out, Color color);
    size_t size;
};

// Indexed by XpmPixelFormat; size must equal the number of bytes the function beside it writes,
// since the output advances by it.
const PixelWriter xpm_pixel_writers[XpmPixelFormatsCount] = {
    {[](uint8_t* out, Color c) { out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = c.a; }, 4},
    {[](uint8_t* out, Color c) { out[0] = color_rgb_to_l8(c), out[1] = c.a; }, 2},
};

struct Token {
    const char* start;
    size_t length;
};

bool is_space(char c) {
    // A carriage return counts as space, but the newline does not, so tokens stay within their
    // line.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// "\n" or "\r\n" at p.
size_t line_end_length(const char* p) {
    if(p[0] == '\n') return 1;
    if(p[0] == '\r' && p[1] == '\n') return 2;
    return 0;
}

bool at_line_end_or_text_end(const char* p) {
    return *p == '\0' || line_end_length(p) != 0;
}

// Stops before the "\r" of a "\r\n", which would otherwise be eaten as a space and split the line
// end.
void skip_space(const char** p) {
    while(is_space(**p) && !line_end_length(*p)) (*p)++;
}

// The next token of the line (empty at its end).
Token next_token(const char** p) {
    skip_space(p);
    Token t = {*p, 0};
    while((*p)[0] && !is_space((*p)[0]) && (*p)[0] != '\n') (*p)++;
    t.length = size_t(*p - t.start);
    return t;
}

// Ignores case but needs equal length, so "g" does not match "g4".
bool token_is(const Token& t, const char* word) {
    const size_t n = std::strlen(word);
    return t.length == n && strncasecmp(t.start, word, n) == 0;
}

bool take_line_end(const char** p) {
    const size_t n = line_end_length(*p);
    *p += n;
    return n != 0;
}

// Accepts '#' with 3, 6, 9 or 12 digits and scales each channel to 8 bits. For "#F80" there is one
// digit per channel and max is 15, so 15, 8, 0 become 255, 136, 0.
bool parse_hex_value(const Token& t, Color* out) {
    if(t.length < 4 || t.start[0] != '#') return false;
    const size_t digits = t.length - 1;
    if(digits % 3 != 0 || digits / 3 > 4) return false;
    const size_t n = digits / 3;
    // With at most 4 digits per channel the shift is at most 16, and 65535 * 255 still fits in 32
    // bits.
    const uint32_t max = (1u << (4 * n)) - 1;
    uint32_t channel[3] = {0, 0, 0};
    for(size_t i = 0; i < digits; i++) {
        const char c = t.start[1 + i];
        uint32_t v;
        if(c >= '0' && c <= '9') v = uint32_t(c - '0');
        else if(c >= 'a' && c <= 'f') v = uint32_t(c - 'a' + 10);
        else if(c >= 'A' && c <= 'F') v = uint32_t(c - 'A' + 10);
        else return false;
        channel[i / n] = channel[i / n] * 16 + v;
    }
    out->r = uint8_t(channel[0] * 255 / max);
    out->g = uint8_t(channel[1] * 255 / max);
    out->b = uint8_t(channel[2] * 255 / max);
    out->a = 255;
    return true;
}

// Tries hex first, then the preset names in either case; `out` is left untouched on failure.
bool parse_color_value(const Token& t, Color* out) {
    if(parse_hex_value(t, out)) return true;
    for(const PresetColor& preset : xpm_preset_colors) {
        if(token_is(t, preset.name)) {
            *out = preset.color;
            return true;
        }
    }
    return false;
}

// One unsigned decimal number within the line; false (nothing consumed) when none starts here.
bool read_number(const char** p, uint64_t* value) {
    skip_space(p);
    if(**p < '0' || **p > '9') return false;
    uint64_t v = 0;
    // Digits are consumed even after the value stops growing, so the cursor ends up behind the
    // whole number.
    while(**p >= '0' && **p <= '9') {
        // Past the limits anyway: saturate instead of wrapping into a valid value.
        if(v < 0xFFFFFFFFull) v = v * 10 + uint64_t(**p - '0');
        (*p)++;
    }
    *value = v;
    return true;
}

// Width doubles as the "header done" flag: it is 0 from calloc, and xpm_decode_header stores it
// only after checking that it is at least 1.
bool header_valid(const Xpm* xpm) {
    return xpm->header_data.width != 0;
}

} // namespace

Xpm* xpm_alloc(const char* text) {
    teko_check(text);
    auto* xpm = static_cast<Xpm*>(calloc(1, sizeof(Xpm)));
    xpm->data = text;
    // With the rest zeroed, the decoder starts with no header and no colour table, which is how
    // the later calls recognise the stage.
    xpm->cursor = text;
    return xpm;
}

void xpm_free(Xpm* xpm) {
    teko_check(xpm);
    free(xpm->color_table);
    free(xpm);
}

bool xpm_decode_header(Xpm* xpm) {
    teko_check(xpm);
    // A repeated call succeeds at once. After a failure the cursor has not moved, so another call
    // parses the same text again.
    if(header_valid(xpm)) return true;
    teko_check(xpm->cursor == xpm->data);
    const char* p = xpm->cursor;
    const Token bang = next_token(&p);
    const Token name = next_token(&p);
    // The signature needs two tokens: "! XPM2" passes, while "!XPM2" is a single token and fails.
    if(!token_is(bang, "!") || !token_is(name, "XPM2") || !take_line_end(&p)) {
        TEKO_LOG_E(TAG, "Missing or malformed XPM2 signature line");
        return false;
    }
    uint64_t values[4] = {0, 0, 0, 0};
    // read_number does not cross the line end, so a header "16 16 2" stops at 3 values instead of
    // borrowing from the first colour line.
    int count = 0;
    while(count < 4 && read_number(&p, &values[count])) count++;
    if(count < 4) {
        TEKO_LOG_E(TAG, "Expected 4 header values, got %d", count);
        return false;
    }
    // Checked on the 64-bit values, before the narrowing below could turn an oversized number into
    // a valid one.
    if(values[0] < 1 || values[0] > XPM_MAX_SIDE || values[1] < 1 || values[1] > XPM_MAX_SIDE || values[2] < 1 ||
       values[2] > XPM_MAX_COLORS || values[3] < 1 || values[3] > XPM_MAX_CHARS_PER_PIXEL) {
        TEKO_LOG_E(TAG, "Header contains invalid value(s)");
        return false;
    }
    // The rest of the line must be blank. This also catches "1x", where the number ends at the "x"
    // and the leftover becomes a token.
    const Token extra = next_token(&p);
    if(extra.length) {
        TEKO_LOG_E(TAG, "Unexpected token after header: '%.*s'", int(extra.length), extra.start);
        return false;
    }
    xpm->header_data = {unsigned(values[0]), unsigned(values[1]), unsigned(values[2]), unsigned(values[3])};
    xpm->cursor = p;
    xpm->header_section_stop = p;
    return true;
}

XpmHeaderData xpm_get_header_data(Xpm* xpm) {
    teko_check(xpm);
    teko_check(header_valid(xpm));
    return xpm->header_data;
}

bool xpm_decode_colors(Xpm* xpm) {
    teko_check(xpm);
    if(xpm->color_table) return true;
    teko_check(header_valid(xpm));
    teko_check(xpm->cursor == xpm->header_section_stop);
    const XpmHeaderData& h = xpm->header_data;
    auto* table = static_cast<XpmColorTableItem*>(calloc(h.colors_count, sizeof(XpmColorTableItem)));
    const char* p = xpm->cursor;
    bool ok = true;
    for(size_t i = 0; ok && i < h.colors_count; i++) {
        // Each entry first takes the end of the line before it, so the end of the last colour line
        // remains for the first pixel row.
        if(!take_line_end(&p)) {
            TEKO_LOG_E(TAG, "Expected newline before color entry %zu", i);
            ok = false;
            break;
        }
        // The key is cut by length and not as a token, because a space may be part of it.
        const char* key = p;
        // Counts up to the line end, so a short line cannot yield a key that runs into the next
        // one.
        size_t got = 0;
        while(got < h.chars_per_pixel && !at_line_end_or_text_end(key + got)) got++;
        if(got < h.chars_per_pixel) {
            TEKO_LOG_E(TAG, "Color entry %zu: expected key of %u chars, got '%.*s'", i, h.chars_per_pixel, int(got),
                       key);
            ok = false;
            break;
        }
        table[i].key = key;
        p = key + h.chars_per_pixel;
        uint8_t best[XpmPixelFormatsCount] = {kNoRank, kNoRank};
        bool any = false;
        for(;;) {
            // The rest of the line is read as type and value pairs, as in "c #FF0000 m black".
            const Token type = next_token(&p);
            if(!type.length) break;
            const Token value = next_token(&p);
            if(!value.length) {
                TEKO_LOG_E(TAG, "Missing value for color type '%.*s'", int(type.length), type.start);
                ok = false;
                break;
            }
            // The value of "s" is read and dropped, and it does not count as a colour for the test
            // after the loop.
            if(token_is(type, "s")) continue;
            size_t kind = 0;
            while(kind < XpmColorTypesCount && !token_is(type, xpm_color_type_keys[kind])) kind++;
            if(kind == XpmColorTypesCount) {
                TEKO_LOG_E(TAG, "Unknown color type '%.*s'", int(type.length), type.start);
                ok = false;
                break;
            }
            Color color;
            if(!parse_color_value(value, &color)) {
                TEKO_LOG_E(TAG, "Failed to parse color value '%.*s' for type '%.*s'", int(value.length), value.start,
                           int(type.length), type.start);
                ok = false;
                break;
            }
            any = true;
            for(size_t f = 0; f < XpmPixelFormatsCount; f++) {
                // A better or equal rank replaces the stored colour. With "g gray c red" the BGRA
                // column ends up red (0 beats 1) while the LA88 column keeps gray (2 loses to 0).
                // Equal ranks let a repeated type override its earlier value.
                if(xpm_color_type_ranks[kind][f] <= best[f]) {
                    best[f] = xpm_color_type_ranks[kind][f];
                    table[i].colors[f] = color;
                }
            }
        }
        // An entry needs at least one usable colour, or its pixels would have none.
        if(ok && !any) ok = false;
    }
    if(!ok) {
        free(table);
        return false;
    }
    // The table is published only once complete, so a failed parse leaves color_table null and
    // xpm_decode_pixels refuses to run.
    xpm->color_table = table;
    xpm->cursor = p;
    xpm->colors_section_stop = p;
    return true;
}

void* xpm_decode_pixels(Xpm* xpm, XpmPixelFormat format, size_t* size) {
    teko_check(xpm);
    teko_check(header_valid(xpm));
    teko_check(xpm->color_table);
    teko_check(format < XpmPixelFormatsCount);
    const XpmHeaderData& h = xpm->header_data;
    const PixelWriter& writer = xpm_pixel_writers[format];
    // The header limits keep this at or below 1024 * 1024 * 4 = 4194304 bytes, so the product
    // cannot overflow.
    const size_t bytes = size_t(h.width) * h.height * writer.size;
    auto* out = static_cast<uint8_t*>(memmgr_try_alloc(bytes));
    if(!out) {
        TEKO_LOG_E(TAG, "Not enough memory for %zu bytes of pixels", bytes);
        return nullptr;
    }
    // Starts from the saved end of the colours and not from the cursor, which lets the call be
    // repeated for another format.
    const char* p = xpm->colors_section_stop;
    bool ok = true;
    uint8_t* d = out;
    for(size_t row = 0; ok && row < h.height; row++) {
        if(!take_line_end(&p)) {
            TEKO_LOG_E(TAG, "Expected newline before pixel row %zu", row);
            ok = false;
            break;
        }
        for(size_t col = 0; col < h.width; col++) {
            // The whole key must lie within the line before it is compared or logged. Surplus
            // characters in a row show up later, when the next row finds no line end.
            for(size_t k = 0; k < h.chars_per_pixel; k++) {
                if(at_line_end_or_text_end(p + k)) {
                    TEKO_LOG_E(TAG, "Pixel row %zu ended early at column %zu (expected %u pixel keys)", row, col,
                               h.width);
                    ok = false;
                    break;
                }
            }
            if(!ok) break;
            const XpmColorTableItem* item = nullptr;
            // Keys are compared byte for byte, and when two entries share a key the first one is
            // used.
            for(size_t i = 0; i < h.colors_count; i++) {
                if(std::memcmp(xpm->color_table[i].key, p, h.chars_per_pixel) == 0) {
                    item = &xpm->color_table[i];
                    break;
                }
            }
            if(!item) {
                TEKO_LOG_E(TAG, "Unknown pixel key '%.*s' at row %zu, column %zu", int(h.chars_per_pixel), p, row, col);
                ok = false;
                break;
            }
            writer.write(d, item->colors[format]);
            d += writer.size;
            p += h.chars_per_pixel;
        }
    }
    if(ok) {
        // One line end after the last row is optional; a second one, or other text, makes the
        // picture invalid.
        take_line_end(&p);
        if(*p) {
            TEKO_LOG_E(TAG, "Unexpected data after pixel rows");
            ok = false;
        }
    }
    if(!ok) {
        free(out);
        return nullptr;
    }
    xpm->cursor = p;
    if(size) *size = bytes;
    return out;
}
