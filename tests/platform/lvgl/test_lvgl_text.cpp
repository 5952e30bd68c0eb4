// Text: UTF-8 decoding, measuring and line breaking, inline colours, glyph depths and kerning in the
// renderer, and the reader of card fonts.

#include "font_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using font_fixture::Canvas;

// Each call decodes one code point at byte offset `i` and moves `i` past it. A malformed sequence
// gives U+FFFD and moves a single byte, however long it claims to be, so "\xE2\x82" advances by 1,
// not 2, and a loop over the text picks up again at the next byte.
TEST(LvText, DecodesUtf8AndRefusesMalformedSequences) {
    struct Case {
        const char* text;
        uint32_t cp;
        uint32_t advance;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80x", 0xFFFD, 1}, // stray continuation byte
        {"\xE2\x82", 0xFFFD, 1}, // cut short by the end of the text
        {"\xC0\xAF", 0xFFFD, 1}, // overlong '/'
        {"\xED\xA0\x80", 0xFFFD, 1}, // surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1}, // past U+10FFFF
    };
    for(const Case& c : cases) {
        uint32_t i = 0;
        EXPECT_EQ(lv_text_encoded_next(c.text, &i), c.cp) << c.text;
        EXPECT_EQ(i, c.advance) << c.text;
    }
    // Counts code points, not bytes: 'a', U+00E9, U+20AC and one replacement for the stray 0x80
    // make 4 out of 7 bytes.
    EXPECT_EQ(lv_text_get_encoded_length("a\xC3\xA9\xE2\x82\xAC\x80"), 4u);
}

// The sums are written out letter by letter: 'A' advances 3 pixels, 'B' 2, and the pair AB is
// kerned by -1. Kerning depends on the order, so "AB" measures 4 but "BA" 5.
TEST(LvText, WidthCountsKerningLetterSpacingAndFallback) {
    font_fixture::Font font;
    EXPECT_EQ(lv_text_get_width("AB", 2, &font.font, 0, LV_TEXT_FLAG_NONE), 3 - 1 + 2);
    EXPECT_EQ(lv_text_get_width("BA", 2, &font.font, 0, LV_TEXT_FLAG_NONE), 2 + 3);
    // Letter spacing goes between letters and not after the last: 3 * 3 pixels and two gaps of 2
    // give 13.
    EXPECT_EQ(lv_text_get_width("AAA", 3, &font.font, 2, LV_TEXT_FLAG_NONE), 9 + 2 * 2);
    EXPECT_EQ(lv_text_get_width("A\xF0\x9F\x98\x80", 5, &font.font, 0, LV_TEXT_FLAG_NONE), 3 + 5);
    // Only the bytes asked for count, and the kerning with a letter past them does not.
    EXPECT_EQ(lv_text_get_width("AB", 1, &font.font, 0, LV_TEXT_FLAG_NONE), 3);
    // A letter the font lacks comes from its fallback.
    font_fixture::Font fallback;
    // The fallback is cut down to one glyph, a 'Z' 7 pixels wide. Its descriptor points at `wide`
    // and `cp`, so both have to outlive the measurement.
    lv_font_fmt_glyph_t wide = {0, 7, 0, 0, 0, 0};
    const uint32_t cp = 'Z';
    fallback.dsc.glyphs = &wide;
    fallback.dsc.codepoints = &cp;
    fallback.dsc.glyph_count = 1;
    font.font.fallback = &fallback.font;
    EXPECT_EQ(lv_text_get_width("AZ", 2, &font.font, 0, LV_TEXT_FLAG_NONE), 3 + 7);
}

// Asks for the next line from the end of the previous one until the NUL, keeping the raw bytes of
// each line with its spaces and breaks. A return of 0 while text remains would loop forever, so
// each call must consume at least one byte.
std::vector<std::string> lines_of(const char* text, const lv_font_t* font, int32_t max_width,
                                  lv_text_flag_t flag = LV_TEXT_FLAG_NONE) {
    std::vector<std::string> lines;
    for(uint32_t i = 0; text[i];) {
        const uint32_t n = lv_text_get_next_line(text + i, font, 0, max_width, nullptr, flag);
        lines.emplace_back(text + i, n);
        i += n;
    }
    return lines;
}

TEST(LvText, BreaksLinesAtSpacesPunctuationAndLineBreaks) {
    font_fixture::Font font;
    using L = std::vector<std::string>;
    // To check the breaks by hand: 'A' takes 3 pixels and a space 1. "AA AA" is 13 wide, so at 8
    // it breaks after the space. At 7, two letters of "AAAAA" fit (6) and a third does not (9).
    struct Case {
        const char* text;
        int32_t max_width;
        L lines;
    } cases[] = {
        {"AA AA", 100, {"AA AA"}},
        {"AA AA", 8, {"AA ", "AA"}},
        {"AA   AA", 8, {"AA   ", "AA"}}, // the spaces stay with the line they end
        {"AAAAA", 7, {"AA", "AA", "A"}}, // a word longer than the line is cut between letters
        {"AA.AA", 8, {"AA.", "AA"}},
        {"A\nA", 100, {"A\n", "A"}},
        {"A\r\nA", 100, {"A\r\n", "A"}},
        {"A\n\nA", 100, {"A\n", "\n", "A"}},
        {"A", 1, {"A"}}, // a letter wider than the line still takes it
        {"AAAA AA", 100, {"AAAA AA"}},
    };
    for(const Case& c : cases) EXPECT_EQ(lines_of(c.text, &font.font, c.max_width), c.lines) << c.text;
    // The expand flag turns wrapping off: 13 pixels of text stay one line at a width of 8.
    EXPECT_EQ(lines_of("AA AA", &font.font, 8, LV_TEXT_FLAG_EXPAND), L{"AA AA"});
    int32_t used = 0;
    lv_text_get_next_line("AA   AA", &font.font, 0, 8, &used, LV_TEXT_FLAG_NONE);
    EXPECT_EQ(used, 6); // trailing spaces take no width
}

TEST(LvText, SizeOfLaidOutText) {
    font_fixture::Font font;
    struct Case {
        const char* text;
        int32_t max_width, line_space;
        // Height is 4 per line plus the spacing between lines: "AAAAA" at 7 makes three lines, 3 *
        // 4 + 2 * 1 = 14. Empty text still takes one line, and a break at the end opens an empty
        // second one. Width is that of the widest line without its trailing spaces.
        lv_point_t size;
    } cases[] = {
        {"", 100, 0, {0, 4}},     {"AA AA", 100, 0, {13, 4}}, {"AA AA", 8, 0, {6, 8}},  {"AA AA", 8, 2, {6, 10}},
        {"AA AA", 8, -1, {6, 7}}, {"A\n", 100, 0, {3, 8}},    {"AAAAA", 7, 1, {6, 14}},
    };
    for(const Case& c : cases) {
        lv_point_t size;
        lv_text_get_size(&size, c.text, &font.font, 0, c.line_space, c.max_width, LV_TEXT_FLAG_NONE);
        EXPECT_EQ(size.x, c.size.x) << c.text << " in " << c.max_width;
        EXPECT_EQ(size.y, c.size.y) << c.text << " in " << c.max_width;
    }
}

TEST(LvText, RecolourCommandsTakeNoRoom) {
    font_fixture::Font font;
    const lv_text_flag_t re = LV_TEXT_FLAG_RECOLOR;
    // The byte count includes the markup: 8 for the command, two letters and the closing '#'.
    // Kerning still applies inside the run, hence 3 - 1 + 2.
    EXPECT_EQ(lv_text_get_width("#FF0000 AB#", 11, &font.font, 0, re), 4);
    // Three letters and two gaps of 1: the markup adds no letter spacing of its own.
    EXPECT_EQ(lv_text_get_width("A#00ff00 A#A", 12, &font.font, 1, re), 9 + 2);
    // Without the flag the command is text; "#12345 A" is no command.
    EXPECT_GT(lv_text_get_width("#00FF00 A#", 10, &font.font, 1, LV_TEXT_FLAG_NONE), 3);
    lv_color_t c;
    // A command is '#', six hex digits in either case, then a space. Five digits put the space too
    // early and a seventh digit takes its place, so both are refused.
    EXPECT_TRUE(lv_text_parse_recolor("#12aBcD x", &c));
    EXPECT_EQ(lv_color_to_u32(c), 0xFF12ABCDu);
    EXPECT_FALSE(lv_text_parse_recolor("#12345 x", &c));
    EXPECT_FALSE(lv_text_parse_recolor("#1234567x", &c));
    // A wrapped coloured run measures the same as its plain letters.
    EXPECT_EQ(lines_of("#FF0000 AA AA#", &font.font, 8, re), (std::vector<std::string>{"#FF0000 AA ", "AA#"}));
}

TEST(LvDrawLabel, GlyphDepthsGiveTheirCoverage) {
    // The ramp glyph 'G' holds 0, 1/3, 2/3 and full coverage; one bit keeps only the upper half.
    struct Case {
        int bpp;
        // The 2x2 box row by row. Samples are stretched to 0..255: at 2 bits 1 * 85 and 2 * 85, at
        // 4 bits 5 * 17 and 10 * 17, so both depths agree with 8 bits.
        uint8_t expected[4];
    } cases[] = {
        {1, {0, 0, 255, 255}},
        {2, {0, 85, 170, 255}},
        {4, {0, 85, 170, 255}},
        {8, {0, 85, 170, 255}},
    };
    for(const Case& c : cases) {
        font_fixture::Font font(c.bpp);
        Canvas canvas(4, 4);
        lv_draw_label_dsc_t dsc;
        lv_draw_label_dsc_init(&dsc);
        dsc.font = &font.font;
        dsc.color = lv_color_white();
        dsc.text = "G";
        lv_area_t area = {0, 0, 3, 3};
        lv_draw_label(&canvas.layer, &dsc, &area);
        // Baseline at row 3 (line height 4, 1 below it): the 2x2 box covers rows 1 and 2.
        EXPECT_EQ(canvas.at(0, 1), c.expected[0]) << c.bpp;
        EXPECT_EQ(canvas.at(1, 1), c.expected[1]) << c.bpp;
        EXPECT_EQ(canvas.at(0, 2), c.expected[2]) << c.bpp;
        EXPECT_EQ(canvas.at(1, 2), c.expected[3]) << c.bpp;
        // Half opacity halves the coverage.
        Canvas half(4, 4);
        dsc.opa = LV_OPA_50;
        lv_draw_label(&half.layer, &dsc, &area);
        EXPECT_NEAR(half.at(1, 2), 127, 1) << c.bpp;
    }
}

TEST(LvDrawLabel, LaysOutKernedSpacedAlignedAndClippedText) {
    font_fixture::Font font;
    struct Case {
        const char* text;
        int32_t letter_space;
        lv_text_align_t align;
        int32_t ofs_x;
        // One line per canvas row. 'A' fills a 2x3 box and 'B' one pixel in the third row, so
        // kerning puts the 'B' of the first case at column 3 - 1 = 2, and a letter space of 1
        // moves it to 3.
        const char* rows;
    } cases[] = {
        {"AB", 0, LV_TEXT_ALIGN_LEFT, 0, "##......\n##......\n###.....\n........\n"},
        {"AB", 1, LV_TEXT_ALIGN_LEFT, 0, "##......\n##......\n##.#....\n........\n"},
        {"B", 0, LV_TEXT_ALIGN_RIGHT, 0, "........\n........\n......#.\n........\n"},
        {"B", 0, LV_TEXT_ALIGN_CENTER, 0, "........\n........\n...#....\n........\n"},
        {"AB", 0, LV_TEXT_ALIGN_LEFT, -1, "#.......\n#.......\n##......\n........\n"},
        {"AAAA", 0, LV_TEXT_ALIGN_LEFT, 0, "##.##.#.\n##.##.#.\n##.##.#.\n........\n"},
    };
    for(const Case& c : cases) {
        Canvas canvas(8, 4);
        lv_draw_label_dsc_t dsc;
        lv_draw_label_dsc_init(&dsc);
        dsc.font = &font.font;
        dsc.color = lv_color_white();
        dsc.text = c.text;
        dsc.letter_space = c.letter_space;
        dsc.align = c.align;
        dsc.ofs_x = c.ofs_x;
        // Without the flag "AAAA", 12 pixels wide, would wrap instead of running into the edge of
        // the area.
        dsc.flag = LV_TEXT_FLAG_EXPAND;
        // The area is 7 wide: the third 'A' is cut at its edge, the fourth not drawn.
        lv_area_t area = {0, 0, 6, 3};
        // Aligned cases use all 8 columns: 'B' advances 2, so it starts at 8 - 2 = 6 on the right
        // and at (8 - 2) / 2 = 3 in the centre.
        if(c.align != LV_TEXT_ALIGN_LEFT) area.x2 = 7;
        lv_draw_label(&canvas.layer, &dsc, &area);
        EXPECT_EQ(canvas.rows(), c.rows) << c.text;
    }
}

TEST(LvDrawLabel, RecolourRunsKeepTheirColourAcrossLines) {
    font_fixture::Font font;
    Canvas canvas(12, 8, LV_COLOR_FORMAT_RGB888);
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.font = &font.font;
    dsc.color = lv_color_white();
    // Without markup this is "BB BB", 9 pixels. At an area width of 6 it breaks at the space,
    // which lies inside the coloured run.
    dsc.text = "B#FF0000 B B#B";
    dsc.flag = LV_TEXT_FLAG_RECOLOR;
    lv_area_t area = {0, 0, 5, 7}; // "B B " then "B" on the next line
    lv_draw_label(&canvas.layer, &dsc, &area);
    // Gives a pixel as 0xRRGGBB; the buffer stores blue first, three bytes a pixel, in packed rows
    // of 12.
    auto px = [&](int32_t x, int32_t y) {
        const uint8_t* p = &canvas.px[size_t(y * 12 + x) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(px(0, 2), 0xFFFFFFu);
    EXPECT_EQ(px(2, 2), 0xFF0000u);
    EXPECT_EQ(px(0, 6), 0xFF0000u); // the run goes on after the line break
    EXPECT_EQ(px(2, 6), 0xFFFFFFu); // and ends at its '#'
}

TEST(LvBinfont, ReadsWhatTheEncoderWroteAtEveryDepth) {
    for(int bpp : {1, 2, 4, 8}) {
        const std::vector<uint8_t> file = font_fixture::card_file(bpp);
        lv_font_t* font = lv_binfont_create_from_buffer(file.data(), uint32_t(file.size()));
        ASSERT_NE(font, nullptr) << bpp;
        font_fixture::Font expected(bpp);
        EXPECT_EQ(font->line_height, 4);
        EXPECT_EQ(font->base_line, 1);
        for(const font_fixture::GlyphSpec& g : font_fixture::specs()) {
            lv_font_glyph_dsc_t a, b;
            // Passing 'B' as the next letter puts kerning into `adv_w`, so the file's kerning
            // pairs are compared along with its glyphs.
            ASSERT_TRUE(lv_font_get_glyph_dsc(font, &a, g.cp, 'B'));
            ASSERT_TRUE(lv_font_get_glyph_dsc(&expected.font, &b, g.cp, 'B'));
            EXPECT_EQ(a.adv_w, b.adv_w);
            EXPECT_EQ(a.box_w, b.box_w);
            EXPECT_EQ(a.box_h, b.box_h);
            EXPECT_EQ(a.bpp, bpp);
            // Samples are packed over the whole box and only the total is rounded up: 2x3 pixels
            // take one byte at 1 bit and three at 4 bits. An empty box gives 0 and has nothing to
            // compare.
            const size_t bytes = size_t(g.w * g.h * bpp + 7) / 8;
            if(bytes) {
                EXPECT_EQ(std::memcmp(lv_font_get_glyph_bitmap(&a), lv_font_get_glyph_bitmap(&b), bytes), 0);
            }
        }
        EXPECT_EQ(lv_font_get_glyph_width(font, 'A', 'B'), 2u);
        lv_font_glyph_dsc_t none;
        EXPECT_FALSE(lv_font_get_glyph_dsc(font, &none, 'Q', 0));
        lv_binfont_destroy(font);
    }
}

TEST(LvBinfont, RefusesMalformedAndOversizedFiles) {
    const std::vector<uint8_t> good = font_fixture::card_file(4);
    // The layout is a 28 byte header, 16 bytes per glyph, then 12 per kerning pair. The cases
    // below change bytes at fixed offsets, so a change of the format has to be followed here.
    const uint32_t glyphs_at = 28, kerns_at = glyphs_at + 16 * uint32_t(font_fixture::specs().size());
    struct Case {
        const char* what;
        // Numbers are little-endian. The wrapping case sets the glyph count to 0x0FFFFFFF: times
        // 16 that is 0xFFFFFFF0, and adding the 28 byte header in 32 bits gives 12, which would
        // pass a simple comparison with the file size.
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"version", [](std::vector<uint8_t>& f) { f[4] = 2; }},
        {"depth 3", [](std::vector<uint8_t>& f) { f[6] = 3; }},
        {"line height 0", [](std::vector<uint8_t>& f) { f[8] = 0; }},
        {"baseline below the line", [](std::vector<uint8_t>& f) { f[10] = 9; }},
        {"cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
        {"bytes after the bitmap", [](std::vector<uint8_t>& f) { f.push_back(0); }},
        {"glyph count past the file", [](std::vector<uint8_t>& f) { f[19] = 0x40; }},
        {"counts whose sum wraps",
         [](std::vector<uint8_t>& f) { f[16] = 0xFF, f[17] = 0xFF, f[18] = 0xFF, f[19] = 0x0F; }},
        {"code points out of order", [glyphs_at](std::vector<uint8_t>& f) { f[glyphs_at + 16] = 0x7F; }},
        {"code point past Unicode", [glyphs_at](std::vector<uint8_t>& f) { f[glyphs_at + 3] = 0x01; }},
        {"bitmap past its end", [glyphs_at](std::vector<uint8_t>& f) { f[glyphs_at + 16 * 6 + 4] = 0xF0; }},
        {"kerning out of order",
         [kerns_at](std::vector<uint8_t>& f) {
             // A second pair equal to the first.
             std::vector<uint8_t> pair(f.begin() + kerns_at, f.begin() + kerns_at + 12);
             // The pair was copied out first because a vector must not insert a range of itself.
             // Raising the count below keeps the file's length consistent, so the order of the
             // pairs is what remains to be refused.
             f.insert(f.begin() + kerns_at, pair.begin(), pair.end());
             f[20]++;
         }},
        {"too large to hold", [](std::vector<uint8_t>& f) { f.resize(LV_BINFONT_MAX_FILE_SIZE + 1); }},
    };
    for(const Case& c : cases) {
        std::vector<uint8_t> file = good;
        c.change(file);
        EXPECT_EQ(lv_binfont_create_from_buffer(file.data(), uint32_t(file.size())), nullptr) << c.what;
    }
    EXPECT_EQ(lv_binfont_create_from_buffer(nullptr, 100), nullptr);
    // One byte less than the header.
    EXPECT_EQ(lv_binfont_create_from_buffer(good.data(), 27), nullptr);
}

} // namespace
