// Labels: sizes that follow the text, the long modes, the scroll animation's path and speed, inline colours.

#include "font_fixture.h"
#include "lv_test.h"

#include <golden.h>

#include <algorithm>

namespace {

lv_label_t* as_label(lv_obj_t* obj) {
    return reinterpret_cast<lv_label_t*>(obj);
}

lv_obj_t* fixture_label(lv_test::Display& d, const lv_font_t* font, const char* text) {
    lv_obj_t* label = lv_label_create(lv_display_get_screen_active(d.disp));
    lv_obj_set_style_text_font(label, font, LV_PART_MAIN);
    lv_label_set_text(label, text);
    return label;
}

TEST(LvLabel, SizeFollowsTheTextWhereItIsContent) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        lv_obj_t* label = fixture_label(d, &font.font, "AA AA");
        lv_obj_update_layout(label);
        EXPECT_EQ(lv_obj_get_width(label), 13);
        EXPECT_EQ(lv_obj_get_height(label), 4);
        // A fixed width breaks the lines; the content height follows in the same layout pass.
        lv_obj_set_width(label, 8);
        lv_obj_update_layout(label);
        EXPECT_EQ(lv_obj_get_height(label), 8);
        lv_obj_set_style_text_line_space(label, 2, LV_PART_MAIN);
        lv_obj_update_layout(label);
        EXPECT_EQ(lv_obj_get_height(label), 10);
        // A maximum width breaks a content-sized label too.
        lv_obj_t* capped = fixture_label(d, &font.font, "AA AA AA");
        lv_obj_set_style_max_width(capped, 10, LV_PART_MAIN);
        lv_obj_update_layout(capped);
        EXPECT_EQ(lv_obj_get_width(capped), 6);
        EXPECT_EQ(lv_obj_get_height(capped), 12);
        // Formatted and static texts measure the same way.
        lv_label_set_text_fmt(label, "%s%c", "AA", 'B');
        EXPECT_STREQ(lv_label_get_text(label), "AAB");
        static const char fixed[] = "B";
        lv_obj_set_width(label, LV_SIZE_CONTENT);
        lv_label_set_text_static(label, fixed);
        lv_obj_update_layout(label);
        EXPECT_EQ(lv_label_get_text(label), fixed);
        EXPECT_EQ(lv_obj_get_width(label), 2);
    });
}

// A label that follows its text up to a maximum width: Clip keeps each line whole and cuts it at that width,
// Wrap and Dot break it; a fixed width breaks the lines in Clip mode as well.
TEST(LvLabel, MaximumWidthBreaksOrCutsByLongMode) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        struct Case {
            lv_label_long_mode_t mode;
            int32_t width; // LV_SIZE_CONTENT or fixed
            int32_t w, h; // the label's size
            int32_t last_lit_x; // the rightmost lit column of the first pixel row of letters
        } cases[] = {
            {LV_LABEL_LONG_CLIP, LV_SIZE_CONTENT, 10, 4, 8},
            {LV_LABEL_LONG_WRAP, LV_SIZE_CONTENT, 6, 12, 4},
            {LV_LABEL_LONG_DOT, LV_SIZE_CONTENT, 6, 12, 4},
            {LV_LABEL_LONG_CLIP, 10, 10, 12, 4},
        };
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_obj_set_style_text_color(scr, lv_color_white(), LV_PART_MAIN);
        for(const Case& c : cases) {
            SCOPED_TRACE(int(c.mode));
            // "AA AA AA" is 20 pixels on one line; each 'A' lights 2 columns of its 3.
            lv_obj_t* label = fixture_label(d, &font.font, "AA AA AA");
            lv_label_set_long_mode(label, c.mode);
            lv_obj_set_width(label, c.width);
            lv_obj_set_style_max_width(label, 10, LV_PART_MAIN);
            lv_obj_update_layout(label);
            EXPECT_EQ(lv_obj_get_width(label), c.w);
            EXPECT_EQ(lv_obj_get_height(label), c.h);
            std::fill(d.buffer.begin(), d.buffer.end(), 0);
            lv_obj_invalidate(scr);
            lv_refr_now(d.disp);
            int32_t last = -1;
            for(int32_t x = 0; x < 20; x++) {
                if(d.px(x, 1)[0]) last = x;
            }
            EXPECT_EQ(last, c.last_lit_x);
            lv_obj_delete(label);
        }
    });
}

TEST(LvLabel, DotModeEndsTheLastLineThatFits) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        struct Case {
            const char* text;
            int32_t w, h;
            const char* shown;
        } cases[] = {
            {"AAAAAA", 10, 4, "AA..."},        {"AA", 10, 4, "AA"},
            {"AA AA AAAA", 10, 8, "AA AA..."}, {"AA AAA", 10, 4, "AA..."}, // a space before the dots goes
            {"A\nAAAA", 12, 4, "A..."},
        };
        for(const Case& c : cases) {
            lv_obj_t* label = fixture_label(d, &font.font, c.text);
            lv_label_set_long_mode(label, LV_LABEL_LONG_DOT);
            lv_obj_set_size(label, c.w, c.h);
            lv_obj_update_layout(label);
            EXPECT_STREQ(lv_label_get_shown_text(label), c.shown) << c.text;
            EXPECT_STREQ(lv_label_get_text(label), c.text);
            lv_obj_delete(label);
        }
        // A content height held down by a maximum height (a line limit) cuts the same way.
        lv_obj_t* capped = fixture_label(d, &font.font, "AA AA AAAA");
        lv_label_set_long_mode(capped, LV_LABEL_LONG_DOT);
        lv_obj_set_width(capped, 10);
        lv_obj_set_style_max_height(capped, 8, LV_PART_MAIN);
        lv_obj_update_layout(capped);
        EXPECT_EQ(lv_obj_get_height(capped), 8);
        EXPECT_STREQ(lv_label_get_shown_text(capped), "AA AA...");
        lv_obj_set_style_max_height(capped, LV_COORD_MAX, LV_PART_MAIN);
        lv_obj_update_layout(capped);
        EXPECT_STREQ(lv_label_get_shown_text(capped), "AA AA AAAA");
    });
}

TEST(LvLabel, ScrollGoesBackAndForthAtItsSpeed) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        // Ten letters of 3 pixels in 20: 10 pixels to travel at 25 pixels a second, 400 ms each way.
        lv_obj_t* label = fixture_label(d, &font.font, "AAAAAAAAAA");
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL);
        lv_obj_set_width(label, 20);
        lv_obj_update_layout(label);
        EXPECT_EQ(lv_obj_get_height(label), 4); // one line: scrolled text is not broken
        const struct {
            uint32_t at;
            int32_t offset;
        } path[] = {{200, -5}, {400, -10}, {600, -5}, {800, 0}, {1000, -5}};
        uint32_t now = 0;
        for(const auto& p : path) {
            lv_test::pump(p.at - now);
            now = p.at;
            EXPECT_NEAR(as_label(label)->offset.x, p.offset, 1) << p.at;
        }
        // A text set again (a clock's next second) goes on from where the scroll is, out and on the way back.
        const struct {
            uint32_t after;
            int32_t offset;
        } again[] = {{200, -10}, {200, -5}, {200, 0}};
        for(const auto& p : again) {
            lv_label_set_text(label, "AAAAAAAAAA");
            lv_obj_update_layout(label);
            lv_test::pump(p.after);
            now += p.after;
            EXPECT_NEAR(as_label(label)->offset.x, p.offset, 1) << now;
        }
        // Lines taller than a fixed height scroll up and down at the same speed: 12 rows in 4, 8 to travel.
        lv_label_set_text(label, "A\nA\nA");
        lv_obj_set_height(label, 4);
        lv_obj_update_layout(label);
        EXPECT_EQ(as_label(label)->offset.x, 0);
        lv_test::pump(160);
        EXPECT_NEAR(as_label(label)->offset.y, -4, 1);
        lv_test::pump(160);
        EXPECT_NEAR(as_label(label)->offset.y, -8, 1);
        lv_obj_set_height(label, LV_SIZE_CONTENT);
        // A text that fits does not move.
        lv_label_set_text(label, "AAA");
        EXPECT_EQ(lv_anim_count_running(), 0u);
        EXPECT_EQ(as_label(label)->offset.x, 0);
    });
}

TEST(LvLabel, ScrollTimingFollowsTheAnimationStyle) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        lv_obj_t* label = fixture_label(d, &font.font, "AAAAAAAAAA");
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        lv_obj_set_width(label, 20);
        // The duration style is the time over the width and the gap (20 + 3 spaces): 23 pixels a second here.
        lv_obj_set_style_anim_duration(label, 1000, LV_PART_MAIN);
        lv_anim_t tmpl;
        lv_anim_init(&tmpl);
        lv_anim_set_delay(&tmpl, 500);
        lv_anim_set_repeat_delay(&tmpl, 300);
        lv_obj_set_style_anim(label, &tmpl, LV_PART_MAIN);
        lv_obj_update_layout(label);
        lv_anim_t* a = lv_anim_get(label, nullptr);
        ASSERT_NE(a, nullptr);
        // Round trip of the circular text: its 30 pixels and the gap of 3.
        EXPECT_EQ(a->end_value, -33);
        EXPECT_EQ(lv_anim_get_duration(a), 33u * 1000 / 23);
        lv_test::pump(496);
        EXPECT_EQ(as_label(label)->offset.x, 0); // still in the start delay
        lv_test::pump(717 + 4); // half the round after the delay
        EXPECT_NEAR(as_label(label)->offset.x, -16, 1);
    });
}

TEST(LvLabel, WrapAndClipDoNotMove) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        font_fixture::Font font;
        for(lv_label_long_mode_t mode : {LV_LABEL_LONG_WRAP, LV_LABEL_LONG_CLIP, LV_LABEL_LONG_DOT}) {
            lv_obj_t* label = fixture_label(d, &font.font, "AAAAAAAAAA");
            lv_label_set_long_mode(label, mode);
            lv_obj_set_size(label, 20, 4);
            lv_obj_update_layout(label);
            EXPECT_EQ(lv_anim_count_running(), 0u) << int(mode);
            lv_obj_delete(label);
        }
    });
}

// Back display, 9-pixel font: each long mode on a text longer than its label.
void build_long_modes(lv_test::Display& d) {
    lv_obj_t* scr = lv_display_get_screen_active(d.disp);
    lv_obj_set_style_bg_color(scr, lv_color_black(), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_text_font(scr, &lv_font_vorn_regular_9, LV_PART_MAIN);
    lv_obj_set_style_text_color(scr, lv_color_white(), LV_PART_MAIN);
    const char* text = "Wi-Fi: the quick brown fox jumps over the lazy dog";
    struct Row {
        lv_label_long_mode_t mode;
        int32_t x, y, w, h;
    } rows[] = {
        {LV_LABEL_LONG_WRAP, 2, 1, 76, LV_SIZE_CONTENT},
        {LV_LABEL_LONG_DOT, 2, 52, 76, 19},
        {LV_LABEL_LONG_SCROLL, 82, 1, 76, LV_SIZE_CONTENT},
        {LV_LABEL_LONG_SCROLL_CIRCULAR, 82, 14, 76, LV_SIZE_CONTENT},
        {LV_LABEL_LONG_CLIP, 82, 27, 76, 19},
    };
    for(const Row& r : rows) {
        lv_obj_t* frame = lv_test::box(scr, r.x - 1, r.y - 1, r.w + 2, r.h == LV_SIZE_CONTENT ? 11 : r.h + 2, 0x303030);
        if(r.mode == LV_LABEL_LONG_WRAP) lv_obj_set_height(frame, LV_SIZE_CONTENT);
        lv_obj_set_style_pad_all(frame, 1, LV_PART_MAIN);
        lv_obj_remove_flag(frame, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_t* label = lv_label_create(frame);
        lv_label_set_long_mode(label, r.mode);
        lv_label_set_text(label, r.mode == LV_LABEL_LONG_SCROLL || r.mode == LV_LABEL_LONG_SCROLL_CIRCULAR
                                     ? "Brightness: 80 %"
                                     : text);
        lv_obj_set_size(label, r.w, r.h);
    }
}

TEST(LvLabelGolden, LongModesBackOverTime) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        build_long_modes(d);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("label_long_modes_back_0", d.image()));
        lv_test::pump(1000);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("label_long_modes_back_1000", d.image()));
        lv_test::pump(2000);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("label_long_modes_back_3000", d.image()));
    });
}

TEST(LvLabelGolden, RecolorFront) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_obj_set_style_bg_color(scr, lv_color_black(), LV_PART_MAIN);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, LV_PART_MAIN);
        lv_obj_t* label = lv_label_create(scr);
        lv_obj_set_style_text_font(label, &lv_font_vorn_regular_5, LV_PART_MAIN);
        lv_obj_set_style_text_color(label, lv_color_hex(0xC0C0C0), LV_PART_MAIN);
        lv_obj_set_pos(label, 1, 1);
        lv_obj_set_width(label, 70);
        lv_label_set_recolor(label, true);
        lv_label_set_text(
            label,
            "#FF4040 WORK# 25:00 #40A0FF rest#\n##1 \xE2\x96\xB6 #FFD020 \xE2\x88\x9E \xE2\x80\xB9\xE2\x80\xBA#");
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("label_recolor_front", d.image()));
    });
}

} // namespace
