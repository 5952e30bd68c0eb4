// The fonts the build makes: every card file read by the layer's reader and by a decoder of this test's own,
// the built-ins equal to their card files, every letter of the character set in every font, and a glyph sheet
// of each font drawn by the renderer.

#include "font_fixture.h"

#include <golden.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads each listed font from its card file and checks it against expectations built without the
// loader. Card bytes go two ways, through lv_binfont_create_from_buffer and through decode(), and
// the two results are compared glyph by glyph. The list from charset() is the common yardstick: it
// fixes which letters a font holds and in what order, and it also sets the layout of the glyph
// sheets. Adding a font here puts it through the card file test and makes it need a golden picture
// of its own.
const char* const kFonts[] = {"vorn_regular_5", "vorn_regular_9",       "vorn_regular_7",   "vorn_regular_14",
                              "vorn_bold_10",   "vorn_bold_7",          "vorn_condensed_7", "vorn_superscript_7",
                              "vorn_tiny",      "lana_pixel_regular_11"};

// A path that cannot be opened gives an empty vector rather than an error, so a caller has to test
// for empty to tell a missing file from a bad one.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> card(const std::string& name) {
    return read_file(std::string(TEKO_FONT_DIR) + "/" + name + ".font");
}

/** The character set file: code points and ranges in hex. */
std::vector<uint32_t> charset() {
    std::ifstream in(TEKO_CHARSET_FILE);
    std::vector<uint32_t> cps;
    for(std::string line; std::getline(in, line);) {
        // With no '#' in the line, find() returns npos and substr() keeps the whole line, so one
        // expression covers both cases. A line that is only a comment yields no words.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        for(std::string w; words >> w;) {
            // A single code point is a range of one. The word 41-43 gives 0x41, 0x42 and 0x43,
            // both ends included, and 41 alone gives first == last.
            const size_t dash = w.find('-');
            const uint32_t first = uint32_t(std::stoul(w.substr(0, dash), nullptr, 16));
            const uint32_t last =
                dash == std::string::npos ? first : uint32_t(std::stoul(w.substr(dash + 1), nullptr, 16));
            for(uint32_t c = first; c <= last; c++) cps.push_back(c);
        }
    }
    // The card file test compares by index and checks the count, so the list has to be ascending
    // and free of duplicates even where ranges in the file overlap. unique() drops only
    // neighbouring equals, which is why the sort comes first.
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    return cps;
}

struct DecodedGlyph {
    uint32_t cp, offset, adv, w, h;
    int32_t ofs_x, ofs_y;
};

/** This test's own reading of a card file's glyph records. */
std::vector<DecodedGlyph> decode(const std::vector<uint8_t>& f, uint32_t& bitmap_at) {
    // Numbers are put together byte by byte, low byte first, so the result does not depend on the
    // host's byte order or on alignment.
    auto u16 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t glyphs = u32(16), kerns = u32(20);
    // The bitmaps follow a 28-byte header, 16 bytes per glyph and 12 bytes per kerning pair. With
    // 238 glyphs and no pairs they start at 28 + 3808 = 3836. Glyph offsets count from there, not
    // from the start of the file.
    bitmap_at = 28 + glyphs * 16 + kerns * 12;
    std::vector<DecodedGlyph> out;
    for(uint32_t k = 0; k < glyphs; k++) {
        const size_t at = 28 + size_t(k) * 16;
        // The two offsets are signed bytes: 0xFE has to become -2, which the int8_t cast does
        // before the value widens to 32 bits. The last two bytes of each record are not read.
        out.push_back(
            {u32(at), u32(at + 4), u16(at + 8), f[at + 10], f[at + 11], int8_t(f[at + 12]), int8_t(f[at + 13])});
    }
    return out;
}

TEST(LvFonts, CardFilesHoldTheCharacterSetAndReadBackTheSame) {
    const std::vector<uint32_t> cps = charset();
    ASSERT_EQ(cps.size(), 238u);
    for(const char* name : kFonts) {
        const std::vector<uint8_t> file = card(name);
        ASSERT_FALSE(file.empty()) << name;
        lv_font_t* font = lv_binfont_create_from_buffer(file.data(), uint32_t(file.size()));
        ASSERT_NE(font, nullptr) << name;
        uint32_t bitmap_at = 0;
        const std::vector<DecodedGlyph> glyphs = decode(file, bitmap_at);
        // This has to stop the test on a mismatch, because the loop below indexes cps with the
        // glyph's number.
        ASSERT_EQ(glyphs.size(), cps.size()) << name;
        for(size_t k = 0; k < glyphs.size(); k++) {
            const DecodedGlyph& g = glyphs[k];
            EXPECT_EQ(g.cp, cps[k]) << name;
            lv_font_glyph_dsc_t dsc;
            // The next letter is passed as 0, so the advance is that of the letter alone and can
            // be compared with the raw record.
            ASSERT_TRUE(lv_font_get_glyph_dsc(font, &dsc, g.cp, 0)) << name << " " << g.cp;
            EXPECT_EQ(uint32_t(dsc.adv_w), g.adv);
            EXPECT_EQ(uint32_t(dsc.box_w), g.w);
            EXPECT_EQ(uint32_t(dsc.box_h), g.h);
            EXPECT_EQ(dsc.ofs_x, g.ofs_x);
            EXPECT_EQ(dsc.ofs_y, g.ofs_y);
            // Bitmaps hold one bit per pixel with no padding between rows, so only the total is
            // rounded up: a 5x7 glyph has 35 bits and takes 5 bytes. A blank glyph such as a space
            // has none and skips the comparison.
            const size_t bytes = (g.w * g.h + 7) / 8;
            if(bytes) {
                EXPECT_EQ(std::memcmp(lv_font_get_glyph_bitmap(&dsc), &file[bitmap_at + g.offset], bytes), 0)
                    << name << " " << g.cp;
            }
            // Every glyph stays inside its line.
            if(g.h) {
                // Offsets count upwards from the baseline. With a line height of 10 and a base
                // line of 2, a glyph may reach 8 rows above the baseline and 2 below it.
                EXPECT_LE(int32_t(g.h) + g.ofs_y, font->line_height - font->base_line) << name << " " << g.cp;
                EXPECT_GE(g.ofs_y, -font->base_line) << name << " " << g.cp;
            }
        }
        lv_binfont_destroy(font);
    }
}

TEST(LvFonts, BuiltInsEqualTheirCardFiles) {
    const struct {
        const char* name;
        const lv_font_t* font;
    } builtins[] = {{"vorn_regular_5", &lv_font_vorn_regular_5}, {"vorn_regular_9", &lv_font_vorn_regular_9}};
    for(const auto& b : builtins) {
        const std::vector<uint8_t> file = card(b.name);
        lv_font_t* loaded = lv_binfont_create_from_buffer(file.data(), uint32_t(file.size()));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->line_height, b.font->line_height);
        EXPECT_EQ(loaded->base_line, b.font->base_line);
        for(uint32_t cp : charset()) {
            lv_font_glyph_dsc_t x, y;
            ASSERT_TRUE(lv_font_get_glyph_dsc(b.font, &x, cp, 0)) << b.name << " " << cp;
            ASSERT_TRUE(lv_font_get_glyph_dsc(loaded, &y, cp, 0));
            EXPECT_EQ(x.adv_w, y.adv_w);
            // One byte count serves both bitmaps in the comparison below, so unequal areas must
            // end the test first.
            ASSERT_EQ(x.box_w * x.box_h, y.box_w * y.box_h);
            const size_t bytes = size_t(x.box_w * x.box_h + 7) / 8;
            if(bytes) {
                EXPECT_EQ(std::memcmp(lv_font_get_glyph_bitmap(&x), lv_font_get_glyph_bitmap(&y), bytes), 0);
            }
        }
        lv_binfont_destroy(loaded);
    }
}

/** The font's letters in rows of 24 cells, drawn by the renderer one letter per cell. */
sim_png::Image glyph_sheet(const lv_font_t* font) {
    const std::vector<uint32_t> cps = charset();
    int32_t cell = 1;
    // The widest advance sets the cell for the whole sheet, and one more column keeps neighbours
    // apart.
    for(uint32_t cp : cps) cell = std::max<int32_t>(cell, int32_t(lv_font_get_glyph_width(font, cp, 0)));
    cell += 1;
    constexpr int32_t cols = 24;
    // Rounds up so that a partly filled last row gets its space: 238 letters give 261 / 24 = 10
    // rows.
    const int32_t rows = int32_t(cps.size() + cols - 1) / cols;
    const int32_t line = font->line_height + 1;
    font_fixture::Canvas canvas(cols * cell + 1, rows * line + 1);
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.font = font;
    dsc.color = lv_color_white();
    for(size_t k = 0; k < cps.size(); k++) {
        // Letter 25 lands in column 1 of row 1, at x = 1 + cell and y = 1 + line. The leading 1 is
        // the sheet's left and top margin.
        const lv_point_t pos = {1 + int32_t(k % cols) * cell, 1 + int32_t(k / cols) * line};
        lv_draw_letter(&canvas.layer, &dsc, &pos, cps[k]);
    }
    return sim_png::from_l8(canvas.px.data(), uint32_t(canvas.w), uint32_t(canvas.h));
}

// Every layout of the 5-pixel font takes two rows back (line spacing and row gaps of -2, top margins of -2 on
// the front): its line keeps two blank rows above the letters, so two such lines neither overlap nor cut.
TEST(LvFonts, TheSmallFontLeavesTheTwoRowsItsLayoutsTakeBack) {
    const lv_font_t* font = &lv_font_vorn_regular_5;
    const int32_t ascent = font->line_height - font->base_line;
    // Both start at the far end of the line, so the first glyph with pixels replaces them.
    int32_t top = -font->base_line, bottom = ascent;
    for(uint32_t cp = 0x21; cp < 0x7F; cp++) {
        lv_font_glyph_dsc_t g;
        ASSERT_TRUE(lv_font_get_glyph_dsc(font, &g, cp, 0)) << cp;
        // A glyph without pixels has no rows, and its offset would distort the extremes.
        if(!g.box_h) continue;
        top = std::max(top, g.ofs_y + int32_t(g.box_h));
        bottom = std::min(bottom, g.ofs_y);
    }
    EXPECT_LE(top, ascent - 2);
    // The span runs from the highest pixel of any letter to the lowest of any other. With a line
    // height of 8 and a base line of 1, letters from -1 to 5 span 6 rows and just fit a pitch of
    // 6.
    EXPECT_GE(font->line_height - 2, top - bottom) << "two lines pulled together by 2 rows overlap";
}

// The sheet is drawn before the font is destroyed, since every letter comes from it. A picture
// that differs does not stop the loop, so one run reports all the fonts that changed.
TEST(LvFonts, GlyphSheets) {
    for(const char* name : kFonts) {
        const std::vector<uint8_t> file = card(name);
        lv_font_t* font = lv_binfont_create_from_buffer(file.data(), uint32_t(file.size()));
        ASSERT_NE(font, nullptr) << name;
        EXPECT_TRUE(golden::matches(std::string("font_") + name, glyph_sheet(font)));
        lv_binfont_destroy(font);
    }
}

} // namespace
