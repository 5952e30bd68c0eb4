// Label extensions: a scroll speed that holds for any text length, and a height cap in lines.

#include <crash_test.h>
#include <lv_label_ext.h>
#include <lv_test.h>

namespace {

// Every letter 3 pixels wide; lines of 9.
bool glyph(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t, uint32_t) {
    *dsc = {};
    // The layer draws and measures with the font named here, so it must be set even though no
    // fallback font is involved.
    dsc->resolved_font = font;
    dsc->adv_w = 3;
    dsc->bpp = 1;
    return true;
}

const uint8_t* no_bitmap(const lv_font_glyph_dsc_t*) {
    return nullptr;
}

// Styles keep the pointer to a font and do not copy it, so each test holds the result in a local
// instead of passing a temporary.
lv_font_t mono3() {
    lv_font_t f = {};
    f.get_glyph_dsc = glyph;
    f.get_glyph_bitmap = no_bitmap;
    f.line_height = 9;
    f.base_line = 2;
    return f;
}

/** A one-line scrolled label 100 wide on the back display. */
lv_obj_t* scrolled_label(lv_test::Display& d, const lv_font_t* font) {
    lv_obj_t* label = lv_label_create(lv_display_get_screen_active(d.disp));
    lv_obj_set_style_text_font(label, font, LV_PART_MAIN);
    lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_obj_set_width(label, 100);
    // The 64 characters at 3 pixels make 192, well over the width of 100; a text that fitted would
    // not scroll and its offset would stay at 0.
    lv_label_set_text(label, "a text far longer than one hundred pixels of three-pixel letters");
    return label;
}

// Reads the scroll position from the label's own structure; it goes negative as the text moves
// left.
int32_t offset_x(lv_obj_t* label) {
    return reinterpret_cast<lv_label_t*>(label)->offset.x;
}

TEST(LvLabelExt, SpeedIsPixelsPerMinuteOverWidthAndGap) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        const lv_font_t font = mono3();
        lv_obj_t* label = scrolled_label(d, &font);
        lv_label_ext_set_anim_speed(label, 600);
        // Three spaces of 3 pixels and the label's 100: 109 pixels at 10 a second.
        EXPECT_EQ(lv_obj_get_style_anim_duration(label, LV_PART_MAIN), 10900u);
        lv_test::pump(1000);
        EXPECT_EQ(offset_x(label), -10);
        // The same speed again leaves the running scroll alone; a new one starts it over.
        lv_label_ext_set_anim_speed(label, 600);
        lv_test::pump(1000);
        // Two seconds at 10 pixels a second give -20; a scroll started over by the repeated call
        // would read -10.
        EXPECT_EQ(offset_x(label), -20);
        lv_label_ext_set_anim_speed(label, 1200);
        // 1200 a minute is 20 pixels a second, and 109 / 20 is 5.45 seconds.
        EXPECT_EQ(lv_obj_get_style_anim_duration(label, LV_PART_MAIN), 5450u);
        lv_test::pump(1000);
        // One second at the new speed, counted from 0. Had the scroll gone on from -20, this would
        // be -40.
        EXPECT_EQ(offset_x(label), -20);
    });
}

TEST(LvLabelExt, MaxLinesCountsTheLineSpacingBetweenLines) {
    struct Case {
        uint32_t lines;
        int32_t spacing;
        int32_t max_height;
    };
    // The cap is lines * 9 + (lines - 1) * spacing: 27 - 4 = 23, then 9 with no gap to count, then
    // 18 + 1 = 19.
    const Case cases[] = {{3, -2, 23}, {1, -2, 9}, {2, 1, 19}};
    lv_test::run([&] {
        lv_test::Display d;
        lv_test::make_back(d);
        const lv_font_t font = mono3();
        for(const Case& c : cases) {
            lv_obj_t* label = lv_label_create(lv_display_get_screen_active(d.disp));
            lv_obj_set_style_text_font(label, &font, LV_PART_MAIN);
            lv_obj_set_style_text_line_space(label, c.spacing, LV_PART_MAIN);
            lv_label_ext_set_max_lines(label, c.lines);
            EXPECT_EQ(lv_obj_get_style_max_height(label, LV_PART_MAIN), c.max_height) << c.lines;
        }
    });
}

class LvLabelExtChecks : public sim_test::CoreTest {};

TEST_F(LvLabelExtChecks, ZeroAndNullAreFatal) {
    // Brings the layer up inside the crashing call and hands over a real label, so the zero
    // argument is the only thing wrong. It takes a plain function pointer, so the lambdas passed
    // in cannot capture.
    const auto with_label = [](void (*f)(lv_obj_t*)) {
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            f(lv_label_create(lv_display_get_screen_active(d.disp)));
        });
    };
    EXPECT_CRASH(with_label([](lv_obj_t* l) { lv_label_ext_set_anim_speed(l, 0); }), "teko_check failed");
    EXPECT_CRASH(with_label([](lv_obj_t* l) { lv_label_ext_set_max_lines(l, 0); }), "teko_check failed");
    // The label made here is ignored. A null one is caught by the layer's own assertion, hence the
    // other message.
    EXPECT_CRASH(with_label([](lv_obj_t*) { lv_label_ext_set_anim_speed(nullptr, 10); }), "LVGL Assert");
}

} // namespace
