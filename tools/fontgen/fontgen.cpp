// fontgen: the device's fonts from the bitmap fonts of Debian packages, through FreeType.
//
//   fontgen MANIFEST CHARSET DRAWN OUT_DIR
//
// MANIFEST lines "name kind package file [options]" (kind "builtin" adds a C table, "card" only the card file;
// several lines of one name are sources asked in turn); CHARSET the code points every font holds; DRAWN the
// project's own glyphs for what no source has. Writes OUT_DIR/<name>.font, OUT_DIR/<name>.c for built-ins,
// OUT_DIR/fonts_sheet.png (every glyph of every font, for review) and OUT_DIR/LICENSES.txt (the sources and
// their packages' copyright files). The same inputs give the same bytes.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sim_png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One glyph as a box of pixels, top row first, placed relative to the pen and the baseline. A
// blank such as a space has w and h of 0 and no pixels but keeps its advance, so an empty box is a
// valid glyph and not a missing one.
struct Glyph {
    uint32_t cp = 0;
    int adv = 0;
    int w = 0, h = 0;
    int ofs_x = 0, ofs_y = 0; // ofs_y: bottom row above the baseline
    std::vector<uint8_t> px; // w * h, 0 or 1
};

// One font file to take glyphs from, with its manifest options. Bold, raise and advance act on the
// glyphs of this source; the line height takes raise and leading from a font's first source alone.
struct Source {
    std::string package;
    std::string file;
    bool bold = false;
    int raise = 0;
    int advance = 0;
    int leading = 0;
};

// A font on its way from manifest to output: read_manifest fills the name, kind and sources, main
// the metrics and glyphs. The map keeps glyphs in ascending code point order, and both writers
// rely on it so that offsets, records and code points line up.
struct Font {
    std::string name;
    bool builtin = false;
    std::vector<Source> sources;
    int line_height = 0;
    int base_line = 0;
    std::map<uint32_t, Glyph> glyphs;
};

// Ends the run with status 1. Being noreturn, it lets callers go on without a return or an else
// branch after a failed check.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    std::exit(1);
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for(std::string w; in >> w;) out.push_back(w);
    return out;
}

// Used for the manifest and the charset, not for the drawn glyphs: there '#' is a set pixel, and
// comment lines start with ';'.
std::string strip_comment(const std::string& line) {
    const size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

// Reads a hexadecimal code point with or without its "U+" prefix: "U+0041" and "41" both give 65.
uint32_t parse_cp(const std::string& w) {
    std::string hex = w;
    if(hex.rfind("U+", 0) == 0) hex = hex.substr(2);
    return uint32_t(std::stoul(hex, nullptr, 16));
}

// Groups the lines by font name, keeping fonts in order of first appearance and sources in line
// order, which is the order they are asked in. A font is created together with its first source,
// so main can take sources[0] without a check.
std::vector<Font> read_manifest(const std::string& path) {
    std::ifstream in(path);
    if(!in) die("cannot read " + path);
    std::vector<Font> fonts;
    for(std::string line; std::getline(in, line);) {
        const auto w = words(strip_comment(line));
        if(w.empty()) continue;
        if(w.size() < 4) die("short manifest line: " + line);
        // Points into the vector, so it holds just until the next push_back; it is looked up
        // afresh for each line.
        Font* font = nullptr;
        for(Font& f : fonts) {
            if(f.name == w[0]) font = &f;
        }
        if(!font) {
            fonts.push_back({});
            font = &fonts.back();
            font->name = w[0];
            // The kind is taken from a font's first line; on later lines of the same name the word
            // is not looked at.
            font->builtin = w[1] == "builtin";
        }
        Source s;
        s.package = w[2];
        s.file = w[3];
        for(size_t k = 4; k < w.size(); k++) {
            if(w[k] == "bold") s.bold = true;
            else if(w[k].rfind("raise=", 0) == 0) s.raise = std::stoi(w[k].substr(6));
            else if(w[k].rfind("advance=", 0) == 0) s.advance = std::stoi(w[k].substr(8));
            else if(w[k].rfind("leading=", 0) == 0) s.leading = std::stoi(w[k].substr(8));
            else die("unknown option " + w[k]);
        }
        font->sources.push_back(s);
    }
    return fonts;
}

// Returns the code points sorted and without duplicates, so overlapping ranges in the file do no
// harm.
std::vector<uint32_t> read_charset(const std::string& path) {
    std::ifstream in(path);
    if(!in) die("cannot read " + path);
    std::set<uint32_t> set;
    for(std::string line; std::getline(in, line);) {
        for(const std::string& w : words(strip_comment(line))) {
            const size_t dash = w.find('-');
            if(dash == std::string::npos) {
                set.insert(parse_cp(w));
                continue;
            }
            // Both ends belong to the range: "U+0020-U+007E" adds 95 code points.
            for(uint32_t c = parse_cp(w.substr(0, dash)); c <= parse_cp(w.substr(dash + 1)); c++) set.insert(c);
        }
    }
    return {set.begin(), set.end()};
}

/** Drawn glyphs: "[name ...]" starts a section for those fonts, "U+XXXX adv A x X y Y" a glyph whose rows
 * ('#' set, '.' clear) follow until an empty line. */
std::map<std::string, std::map<uint32_t, Glyph>> read_drawn(const std::string& path) {
    std::ifstream in(path);
    if(!in) die("cannot read " + path);
    std::map<std::string, std::map<uint32_t, Glyph>> drawn;
    std::vector<std::string> names;
    Glyph* g = nullptr;
    // The glyph being drawn, once for each font of the current section, so each row is added to
    // all of the copies. The pointers stay good while more glyphs are inserted, because a std::map
    // doesn't move its elements.
    std::vector<Glyph*> targets;
    for(std::string line; std::getline(in, line);) {
        if(line.rfind(";", 0) == 0) continue;
        if(line.empty()) {
            // An empty line ends the glyph but not the section: "names" stays, and the next "U+"
            // line belongs to the same fonts.
            targets.clear();
            g = nullptr;
            continue;
        }
        if(line[0] == '[') {
            names = words(line.substr(1, line.find(']') - 1));
            continue;
        }
        if(line.rfind("U+", 0) == 0) {
            const auto w = words(line);
            // Seven words are the code point and three label-value pairs. The labels are not
            // checked, so the order of adv, x and y is fixed.
            if(w.size() != 7) die("bad drawn glyph line: " + line);
            targets.clear();
            for(const std::string& n : names) {
                Glyph& t = drawn[n][parse_cp(w[0])];
                // Starts from a clean glyph, so drawing the same code point again for a font
                // replaces the earlier one and doesn't add rows to it.
                t = {};
                t.cp = parse_cp(w[0]);
                t.adv = std::stoi(w[2]);
                t.ofs_x = std::stoi(w[4]);
                t.ofs_y = std::stoi(w[6]);
                targets.push_back(&t);
            }
            g = targets.empty() ? nullptr : targets[0];
            continue;
        }
        if(!g) die("drawn rows outside a glyph: " + line);
        for(Glyph* t : targets) {
            // The first row sets the width and later rows must match it, as the pixels are stored
            // without row marks.
            if(t->h > 0 && int(line.size()) != t->w) die("ragged drawn glyph " + std::to_string(t->cp));
            t->w = int(line.size());
            t->h++;
            for(char c : line) t->px.push_back(c == '#' ? 1 : 0);
        }
    }
    // Rows were counted upward from the bottom in the header; the box's bottom sits at ofs_y.
    return drawn;
}

/** Drops empty rows and columns at the edges, keeping the glyph where it was. */
void trim(Glyph& g) {
    auto at = [&](int x, int y) { return g.px[size_t(y * g.w + x)]; };
    // The limits start inside out; if no pixel is set x2 stays at -1, which marks the glyph as
    // blank.
    int x1 = g.w, x2 = -1, y1 = g.h, y2 = -1;
    for(int y = 0; y < g.h; y++) {
        for(int x = 0; x < g.w; x++) {
            if(!at(x, y)) continue;
            x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        }
    }
    if(x2 < 0) {
        g.w = g.h = 0;
        g.ofs_x = g.ofs_y = 0;
        g.px.clear();
        return;
    }
    std::vector<uint8_t> px;
    for(int y = y1; y <= y2; y++) {
        for(int x = x1; x <= x2; x++) px.push_back(at(x, y));
    }
    g.ofs_x += x1;
    // ofs_y belongs to the bottom row, so it rises by the empty rows below the ink: in a box 7
    // rows high with its last ink in row 4, 7 - 1 - 4 = 2 rows go and -1 becomes 1.
    g.ofs_y += g.h - 1 - y2;
    g.w = x2 - x1 + 1;
    g.h = y2 - y1 + 1;
    g.px = px;
}

// Thickens strokes by one pixel to the right: each pixel is joined with its left neighbour, so the
// row 010 becomes 0110. Box and advance both grow by one, which keeps the gap to the next glyph. A
// blank glyph keeps its advance.
void embolden(Glyph& g) {
    if(g.w == 0) return;
    std::vector<uint8_t> px(size_t((g.w + 1) * g.h), 0);
    for(int y = 0; y < g.h; y++) {
        for(int x = 0; x <= g.w; x++) {
            const uint8_t here = x < g.w ? g.px[size_t(y * g.w + x)] : 0;
            const uint8_t left = x > 0 ? g.px[size_t(y * g.w + x - 1)] : 0;
            px[size_t(y * (g.w + 1) + x)] = here | left;
        }
    }
    g.w++;
    g.px = px;
    g.adv++;
}

// An open FreeType face with its metrics in whole pixels. It doesn't close the face itself; main
// does that once the font's glyphs are loaded.
struct Face {
    FT_Face face = nullptr;
    int line_height = 0, base_line = 0;
};

Face open_face(FT_Library lib, const std::string& file) {
    Face f;
    const std::string path = "/usr/share/fonts/" + file;
    if(FT_New_Face(lib, path.c_str(), 0, &f.face)) die("cannot open " + path + " (is its package installed?)");
    // A bitmap font has to be switched to one of its stored sizes before its metrics and glyphs
    // can be used; this takes the first.
    if(f.face->num_fixed_sizes > 0) FT_Select_Size(f.face, 0);
    const FT_Size_Metrics& m = f.face->size->metrics;
    // FreeType gives these in 1/64 pixel, with the descender negative below the baseline. An
    // ascender of 704 and a descender of -192 give a base line of 3 and a line height of 14.
    f.base_line = int(-m.descender >> 6);
    f.line_height = int((m.ascender - m.descender) >> 6);
    return f;
}

// Fills g from one source, or returns false when the face lacks the character or can't render it,
// and main then asks the next source.
bool load_glyph(const Face& f, uint32_t cp, const Source& s, Glyph& g) {
    const FT_UInt index = FT_Get_Char_Index(f.face, cp);
    // Index 0 is the font's "missing character" glyph; using it would put a box in place of the
    // fallback.
    if(index == 0) return false;
    if(FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO)) return false;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g = {};
    g.cp = cp;
    g.adv = int(slot->advance.x >> 6) + s.advance;
    g.w = int(bm.width);
    g.h = int(bm.rows);
    g.ofs_x = slot->bitmap_left;
    // FreeType measures the top edge from the baseline, the glyph stores its bottom: top 7 with 9
    // rows gives -2, two rows below the baseline, and raise=1 makes that -1.
    g.ofs_y = slot->bitmap_top - g.h + s.raise;
    for(int y = 0; y < g.h; y++) {
        for(int x = 0; x < g.w; x++) {
            // Eight pixels a byte, leftmost in the highest bit, with rows "pitch" bytes apart:
            // pixel 10 of a row is in its byte 1, shifted by 5.
            const uint8_t byte = bm.buffer[y * bm.pitch + x / 8];
            g.px.push_back((byte >> (7 - x % 8)) & 1);
        }
    }
    // Emboldening comes before trimming, as it can leave an empty column at the right edge that
    // trim then removes.
    if(s.bold) embolden(g);
    trim(g);
    return true;
}

// Low byte first whatever the host's byte order, and just the low 16 bits of the value.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

/** Every glyph's bits, one bit a pixel, rows without padding; each glyph starts on a byte. */
std::vector<uint8_t> pack(const Font& font, std::vector<uint32_t>& offsets) {
    std::vector<uint8_t> bits;
    for(const auto& [cp, g] : font.glyphs) {
        offsets.push_back(uint32_t(bits.size()));
        uint8_t acc = 0;
        int n = 0;
        // Bits fill each byte from the top. A 5x7 glyph has 35 bits: four full bytes and a fifth
        // whose 3 bits are shifted up by 5. A blank glyph adds no bytes, so it shares its offset
        // with the glyph after it.
        for(uint8_t p : g.px) {
            acc = uint8_t(acc << 1 | p);
            if(++n == 8) bits.push_back(acc), acc = 0, n = 0;
        }
        if(n) bits.push_back(uint8_t(acc << (8 - n)));
    }
    return bits;
}

// Lays out the card file: a 28-byte header, one 16-byte record a glyph, then the bits. Offsets in
// the records count from the start of the bits, which for 100 glyphs is byte 28 + 1600 = 1628.
// Whatever reads these files depends on this layout, so a field can't change size or place on one
// side alone.
std::vector<uint8_t> card_file(const Font& font) {
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> bits = pack(font, offsets);
    std::vector<uint8_t> out = {'V', 'F', 'N', 'T'};
    put16(out, 1);
    out.push_back(1);
    out.push_back(0);
    put16(out, uint32_t(font.line_height));
    put16(out, uint32_t(uint16_t(font.base_line)));
    out.push_back(uint8_t(int8_t(-1)));
    out.push_back(1);
    put16(out, 0);
    put32(out, uint32_t(font.glyphs.size()));
    put32(out, 0);
    put32(out, uint32_t(bits.size()));
    size_t k = 0;
    for(const auto& [cp, g] : font.glyphs) {
        put32(out, cp);
        put32(out, offsets[k++]);
        put16(out, uint32_t(g.adv));
        // Width and height get one byte each, 0 to 255, and the offsets below one signed byte,
        // -128 to 127; larger values don't fit the record.
        out.push_back(uint8_t(g.w));
        out.push_back(uint8_t(g.h));
        out.push_back(uint8_t(int8_t(g.ofs_x)));
        out.push_back(uint8_t(int8_t(g.ofs_y)));
        put16(out, 0);
    }
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// Writes the same packed bits and metrics as C source. The glyph and code point arrays run in the
// same order, so entry i of one describes entry i of the other.
std::string c_table(const Font& font) {
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> bits = pack(font, offsets);
    std::ostringstream c;
    c << "// Made by tools/fontgen from the manifest's sources; not edited by hand.\n\n#include <lv_font.h>\n\n";
    c << "static const uint8_t bitmap[] = {";
    for(size_t i = 0; i < bits.size(); i++) {
        if(i % 16 == 0) c << "\n   ";
        c << " " << unsigned(bits[i]) << ",";
    }
    c << "\n};\n\nstatic const lv_font_fmt_glyph_t glyphs[] = {\n";
    size_t k = 0;
    for(const auto& [cp, g] : font.glyphs) {
        c << "    {" << offsets[k++] << ", " << g.adv << ", " << g.w << ", " << g.h << ", " << g.ofs_x << ", "
          << g.ofs_y << "},\n";
    }
    c << "};\n\nstatic const uint32_t codepoints[] = {";
    k = 0;
    for(const auto& [cp, g] : font.glyphs) {
        if(k++ % 12 == 0) c << "\n   ";
        c << " " << cp << ",";
    }
    c << "\n};\n\nstatic const lv_font_fmt_dsc_t dsc = {bitmap, glyphs, codepoints, " << font.glyphs.size()
      << ", 0, 0, 1};\n\n";
    // The font's name becomes part of a C identifier here, so a built-in's name may hold just
    // letters, digits and underscores.
    c << "const lv_font_t lv_font_" << font.name << " = {lv_font_fmt_get_glyph_dsc, lv_font_fmt_get_glyph_bitmap, "
      << font.line_height << ", " << font.base_line << ", -1, 1, &dsc, 0, 0};\n";
    return c.str();
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check is enough for both failures: a stream that didn't open stays failed through the
    // write.
    if(!out) die("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

/** Every font's glyphs in rows of 32 cells on a grey grid, each font under a bar. */
sim_png::Image sheet(const std::vector<Font>& fonts) {
    constexpr int cols = 32, pad = 2;
    int width = 0, height = 0;
    std::vector<int> cell_w, rows;
    for(const Font& f : fonts) {
        int w = 1;
        // A cell must hold the wider of advance and ink, because a glyph may reach past its
        // advance.
        for(const auto& [cp, g] : f.glyphs) w = std::max({w, g.adv, g.ofs_x + g.w});
        cell_w.push_back(w + pad);
        // Rounds up: 95 or 96 glyphs take 3 rows, 97 take 4.
        rows.push_back(int(f.glyphs.size() + cols - 1) / cols);
        width = std::max(width, cols * (w + pad) + pad);
        // Must add up to the same steps by which "top" moves in the drawing loop below: the bar,
        // the line with the name, the glyph rows and a gap.
        height += 3 + (f.line_height + pad) + rows.back() * (f.line_height + pad) + pad;
    }
    sim_png::Image img;
    img.width = uint32_t(width);
    img.height = uint32_t(height);
    img.channels = 1;
    img.pixels.assign(size_t(width) * size_t(height), 0);
    auto set = [&](int x, int y, uint8_t v) {
        // Clips to the picture, as a glyph with a negative offset or one taller than its line can
        // reach outside.
        if(x >= 0 && y >= 0 && x < width && y < height) img.pixels[size_t(y * width + x)] = v;
    };
    int top = 0;
    for(size_t fi = 0; fi < fonts.size(); fi++) {
        const Font& f = fonts[fi];
        for(int x = 0; x < width; x++) set(x, top + 1, 0x80);
        top += 3;
        // The font's name in its own letters heads its block.
        int pen = pad;
        for(char ch : f.name) {
            const auto it = f.glyphs.find(uint32_t(uint8_t(ch)));
            // A character of the name that the font lacks is left out and the pen stays put.
            if(it == f.glyphs.end()) continue;
            const Glyph& g = it->second;
            const int baseline = top + f.line_height - f.base_line;
            for(int y = 0; y < g.h; y++) {
                for(int x = 0; x < g.w; x++) {
                    if(g.px[size_t(y * g.w + x)]) set(pen + g.ofs_x + x, baseline - g.ofs_y - g.h + y, 0xC0);
                }
            }
            pen += g.adv + 1;
        }
        top += f.line_height + pad;
        int i = 0;
        for(const auto& [cp, g] : f.glyphs) {
            const int cx = pad + (i % cols) * cell_w[fi], cy = top + (i / cols) * (f.line_height + pad);
            for(int y = 0; y < f.line_height; y++) {
                // The advance box goes down first in dark grey, so the ink drawn over it shows
                // where a glyph leaves its box.
                for(int x = 0; x < g.adv; x++) set(cx + x, cy + y, 0x30);
            }
            const int baseline = cy + f.line_height - f.base_line;
            for(int y = 0; y < g.h; y++) {
                for(int x = 0; x < g.w; x++) {
                    // With a line height of 14 and a base line of 3 the baseline is 11 rows down;
                    // a glyph of 9 rows at ofs_y -2 starts at 11 + 2 - 9 = row 4 and ends in row
                    // 12.
                    if(g.px[size_t(y * g.w + x)]) set(cx + g.ofs_x + x, baseline - g.ofs_y - g.h + y, 0xFF);
                }
            }
            i++;
        }
        top += rows[fi] * (f.line_height + pad) + pad;
    }
    return img;
}

} // namespace

// Reads the three inputs, then builds and writes one font at a time. The licence text and the
// sheet follow when no glyph is missing from any font.
int main(int argc, char** argv) {
    if(argc != 5) die("usage: fontgen MANIFEST CHARSET DRAWN OUT_DIR");
    std::vector<Font> fonts = read_manifest(argv[1]);
    const std::vector<uint32_t> charset = read_charset(argv[2]);
    const auto drawn = read_drawn(argv[3]);
    const std::string out = argv[4];
    FT_Library lib;
    if(FT_Init_FreeType(&lib)) die("FreeType does not start");
    std::ostringstream licences;
    licences << "Fonts made by fontgen. Sources (Debian package, file) and their copyright files follow.\n";
    std::set<std::string> packages;
    bool missing_any = false;
    for(Font& font : fonts) {
        std::vector<Face> faces;
        for(const Source& s : font.sources) {
            faces.push_back(open_face(lib, s.file));
            licences << "\n" << font.name << ": " << s.package << " /usr/share/fonts/" << s.file << "\n";
            packages.insert(s.package);
        }
        // A raised source sits higher in a line taller by the raise, so its tops stay inside the line.
        // Leading adds blank rows above the glyphs (room for accents), which layouts take back with negative
        // spacing and margins.
        const Source& first = font.sources[0];
        font.line_height = faces[0].line_height + first.raise + first.leading;
        // Counted from the bottom of the line, so rows added above by raise and leading don't
        // change it: a 14-row line with raise 1 and leading 2 becomes 17 rows with the same base
        // line.
        font.base_line = faces[0].base_line;
        const auto own = drawn.find(font.name);
        for(uint32_t cp : charset) {
            Glyph g;
            bool found = false;
            // The project's drawing of a glyph wins over the sources'.
            if(own != drawn.end() && own->second.count(cp)) {
                g = own->second.at(cp);
                // Drawn glyphs arrive with their full box; load_glyph trims its own, so this gives
                // both kinds the same tight form.
                trim(g);
                found = true;
            }
            // Faces and sources share their index. The loop stops at the first source that has the
            // glyph, so manifest order is priority.
            for(size_t k = 0; k < faces.size() && !found; k++) found = load_glyph(faces[k], cp, font.sources[k], g);
            if(!found) {
                std::fprintf(stderr, "fontgen: %s has no U+%04X\n", font.name.c_str(), cp);
                // Noted and not fatal yet, so a single run lists the gaps of all fonts.
                missing_any = true;
                continue;
            }
            font.glyphs[cp] = g;
        }
        for(Face& f : faces) FT_Done_Face(f.face);
        write_bytes(out + "/" + font.name + ".font", card_file(font));
        if(font.builtin) write_text(out + "/" + font.name + ".c", c_table(font));
    }
    FT_Done_FreeType(lib);
    // By now the font files are written, incomplete ones included; the exit status tells the build
    // that they can't be used as they are.
    if(missing_any) die("glyphs missing: draw them in the drawn glyphs file");
    for(const std::string& p : packages) {
        std::ifstream in("/usr/share/doc/" + p + "/copyright");
        if(!in) die("no copyright file for " + p);
        licences << "\n==== " << p << " ====\n" << in.rdbuf();
    }
    write_text(out + "/LICENSES.txt", licences.str());
    if(!sim_png::write_file(out + "/fonts_sheet.png", sheet(fonts))) die("cannot write the sheet");
    return 0;
}
