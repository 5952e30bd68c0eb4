// Text measuring and line breaking. Lines are found by walking the text once per line; the renderer and the
// label measure with the same walk, so what is measured is what is drawn.

#include "lv_private.h"

#include <cstring>

// Decodes UTF-8, measures glyph runs and splits text into lines. The decoder feeds
// lv_text_next_drawn, which drops recolour commands; width measuring and line breaking both read
// letters through it, and lv_text_get_size repeats the line search over the whole text. Positions
// and lengths are byte offsets, not letter counts. There is no shared state: progress lives in the
// index the caller passes. Malformed bytes are stepped over one at a time, so a walk keeps moving.
uint32_t lv_text_encoded_size(const char* txt) {
    const uint8_t c = uint8_t(txt[0]);
    if(c < 0x80) return 1;
    uint32_t need;
    if((c & 0xE0) == 0xC0) need = 2;
    else if((c & 0xF0) == 0xE0) need = 3;
    else if((c & 0xF8) == 0xF0) need = 4;
    else return 1;
    // A NUL is not a continuation byte, so a sequence cut off by the end of the text gives 1 here
    // and nothing past the terminator is read.
    for(uint32_t k = 1; k < need; k++) {
        if((uint8_t(txt[k]) & 0xC0) != 0x80) return 1;
    }
    return need;
}

uint32_t lv_text_encoded_next(const char* txt, uint32_t* i) {
    const char* p = txt + *i;
    const uint8_t c = uint8_t(p[0]);
    const uint32_t size = lv_text_encoded_size(p);
    if(size == 1) {
        (*i)++;
        return c < 0x80 ? c : 0xFFFD;
    }
    // The lead byte gives its low bits and each continuation byte adds six: E2 82 AC goes 0x2,
    // 0x82, 0x20AC.
    uint32_t cp = size == 2 ? (c & 0x1Fu) : size == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for(uint32_t k = 1; k < size; k++) cp = (cp << 6) | (uint8_t(p[k]) & 0x3Fu);
    // Overlong forms, surrogates and values past the last plane are not letters.
    static const uint32_t min_for_size[] = {0, 0, 0x80, 0x800, 0x10000};
    // Just one byte is consumed, so the rest is decoded afresh: C0 AF yields 0xFFFD twice.
    if(cp < min_for_size[size] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        (*i)++;
        return 0xFFFD;
    }
    *i += size;
    return cp;
}

// Recolour commands are counted like other text, and a malformed byte counts as one letter.
uint32_t lv_text_get_encoded_length(const char* txt) {
    uint32_t n = 0;
    for(uint32_t i = 0; txt[i];) {
        lv_text_encoded_next(txt, &i);
        n++;
    }
    return n;
}

static int hex_value(char c) {
    if(c >= '0' && c <= '9') return c - '0';
    if(c >= 'a' && c <= 'f') return c - 'a' + 10;
    if(c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts '#', six hex digits and a space, eight bytes in all. The checks stop at the first
// mismatch, so a short text is not read past its NUL, and *color is written only on success.
bool lv_text_parse_recolor(const char* txt, lv_color_t* color) {
    if(txt[0] != '#') return false;
    uint32_t rgb = 0;
    for(int k = 1; k <= 6; k++) {
        const int v = hex_value(txt[k]);
        if(v < 0) return false;
        rgb = (rgb << 4) | uint32_t(v);
    }
    if(txt[7] != ' ') return false;
    if(color) *color = lv_color_hex(rgb);
    return true;
}

uint32_t lv_text_next_drawn(const char* txt, uint32_t* i, uint32_t end, lv_text_flag_t flag, lv_color_t* color,
                            int* run) {
    while(*i < end && txt[*i]) {
        if((flag & LV_TEXT_FLAG_RECOLOR) && txt[*i] == '#') {
            if(txt[*i + 1] == '#') {
                *i += 2;
                return '#';
            }
            lv_color_t c;
            // A '#' that starts neither "##" nor a valid command is taken as a closing one and not
            // drawn. *color keeps its last value then, so *run tells whether it applies.
            if(lv_text_parse_recolor(txt + *i, &c)) {
                *i += 8;
                if(color) *color = c;
                if(run) *run = 1;
            } else {
                (*i)++;
                if(run) *run = 0;
            }
            continue;
        }
        return lv_text_encoded_next(txt, i);
    }
    return 0;
}

int32_t lv_text_get_width(const char* txt, uint32_t length, const lv_font_t* font, int32_t letter_space,
                          lv_text_flag_t flag) {
    int32_t width = 0;
    bool first = true;
    uint32_t i = 0;
    uint32_t letter = lv_text_next_drawn(txt, &i, length, flag, nullptr, nullptr);
    while(letter) {
        // Reads one letter ahead because the glyph width may depend on the following letter.
        const uint32_t next = lv_text_next_drawn(txt, &i, length, flag, nullptr, nullptr);
        if(letter != '\n' && letter != '\r') {
            // Spacing goes between letters only: three letters 10 wide with spacing 2 measure 34.
            if(!first) width += letter_space;
            first = false;
            width += int32_t(lv_font_get_glyph_width(font, letter, next));
        }
        letter = next;
    }
    return width;
}

static bool is_break_after(uint32_t letter) {
    return letter == ' ' || letter == '-' || letter == ',' || letter == '.' || letter == ';' || letter == ':' ||
           letter == '!' || letter == '?' || letter == '/';
}

/** The line's bytes without its line break and trailing spaces, for measuring. */
static uint32_t visible_length(const char* txt, uint32_t len) {
    while(len > 0 && (txt[len - 1] == '\n' || txt[len - 1] == '\r' || txt[len - 1] == ' ')) len--;
    return len;
}

// Returns the bytes the line takes, including its line break, so adding the result to the offset
// gives the next line. With letters 10 wide, no spacing and a limit of 35, "ab cd" breaks before
// the c: it returns 3 and a used width of 20.
uint32_t lv_text_get_next_line(const char* txt, const lv_font_t* font, int32_t letter_space, int32_t max_width,
                               int32_t* used_width, lv_text_flag_t flag) {
    uint32_t i = 0, end = 0;
    int32_t width = 0;
    bool first = true;
    uint32_t last_break = 0;
    for(;;) {
        const uint32_t start = i;
        const uint32_t letter = lv_text_next_drawn(txt, &i, UINT32_MAX, flag, nullptr, nullptr);
        if(!letter) {
            end = i;
            break;
        }
        if(letter == '\n') {
            end = i;
            break;
        }
        if(letter == '\r') {
            // "\r\n" is consumed as a single break; otherwise it would produce an extra empty
            // line.
            end = txt[i] == '\n' ? i + 1 : i;
            break;
        }
        // Peeks with a copy of the index, so i stays just after the current letter.
        uint32_t peek_i = i;
        const uint32_t next = lv_text_next_drawn(txt, &peek_i, UINT32_MAX, flag, nullptr, nullptr);
        const int32_t w = int32_t(lv_font_get_glyph_width(font, letter, next));
        const int32_t next_width = width + (first ? 0 : letter_space) + w;
        // A space never forces a break, and with the expand flag only line breaks end a line.
        if(!(flag & LV_TEXT_FLAG_EXPAND) && next_width > max_width && letter != ' ') {
            // Prefers the last break point, then splits the word before this letter. 0 can mean
            // "none" because a recorded break point lies after at least one letter.
            if(last_break) end = last_break;
            else end = first ? i : start; // a letter wider than the line still takes one line
            break;
        }
        width = next_width;
        first = false;
        if(is_break_after(letter)) last_break = i;
    }
    // Spaces after the break belong to this line, so the next one starts with a letter.
    if(!(flag & LV_TEXT_FLAG_EXPAND)) {
        while(txt[end] == ' ') end++;
    }
    if(used_width) *used_width = lv_text_get_width(txt, visible_length(txt, end), font, letter_space, flag);
    return end;
}

void lv_text_get_size(lv_point_t* size_res, const char* text, const lv_font_t* font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag) {
    size_res->x = 0;
    size_res->y = 0;
    if(!text || !font) return;
    const int32_t line_height = lv_font_get_line_height(font);
    int32_t lines = 0;
    uint32_t i = 0;
    // Starts true so that an empty text counts as one line.
    bool ended_with_break = true;
    while(text[i]) {
        int32_t w = 0;
        const uint32_t n = lv_text_get_next_line(text + i, font, letter_space, max_width, &w, flag);
        if(w > size_res->x) size_res->x = w;
        // Each line takes at least one byte here, since text[i] is not NUL, so n - 1 does not
        // underflow and the loop ends.
        ended_with_break = text[i + n - 1] == '\n' || text[i + n - 1] == '\r';
        i += n;
        lines++;
    }
    // A text ending in a line break (or an empty one) has an empty last line.
    if(ended_with_break) lines++;
    // Line spacing applies between lines only: "a\nb\n" has three lines, so height 16 and spacing
    // 4 give 48 + 8 = 56.
    size_res->y = lines * line_height + (lines - 1) * line_space;
}
