// The Label module: its own copy of the text, fonts from the registry, sizes from outside or from the text,
// and the scroll's delays and speed.

#include "label_i.h"
#include <text_board.h>

#include <crash_test.h>

#include <cstring>

namespace {

// Checks the label module against the inner LVGL label it wraps, reading text, font, size, scroll
// offset and colours from there. Text and font tests look at ownership: which string is shown and
// how many references the registry counts. The size test moves one label from content width to a
// fixed width, and the scroll test pumps virtual time to follow the animation. Invalid arguments
// must stop the program.
class LabelTest : public text_board::Board {};

// Gives access to the scroll offset, which the scroll test reads straight from LVGL's label
// struct.
lv_label_t* inner(Label* label) {
    return reinterpret_cast<lv_label_t*>(label->label);
}

TEST_F(LabelTest, KeepsItsOwnTextAndShowsItWithoutACopy) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Label* label = label_alloc(d.root(WidgetDisplayBack));
        char text[] = "Focus";
        label_set_text(label, text);
        // Overwrites the caller's buffer with a word of the same length; the label must go on
        // showing the first one.
        std::strcpy(text, "Other");
        EXPECT_STREQ(lv_label_get_text(label->label), "Focus");
        // Compares addresses, not characters: the inner label must point into the module's own
        // string.
        EXPECT_EQ(lv_label_get_text(label->label), teko_string_get_cstr(label->text));
        label_set_text_fmt(label, "%02d:%02d", 5, 7);
        EXPECT_STREQ(lv_label_get_text(label->label), "05:07");
        // Checked again because formatting may move the string's storage, and the inner label must
        // then be given the new address.
        EXPECT_EQ(lv_label_get_text(label->label), teko_string_get_cstr(label->text));
    });
}

TEST_F(LabelTest, HoldsOneFontReferenceAtATime) {
    run([](gui_test::Displays& d, FontRegistry* r) {
        Label* label = label_alloc(d.root(WidgetDisplayBack));
        label_set_font(label, text_board::kCardFont);
        label_set_font(label, text_board::kCardFont);
        // The second call with the same path must not leave an extra reference behind.
        EXPECT_EQ(text_board::references(r, text_board::kCardFont), 1u);
        EXPECT_EQ(lv_obj_get_style_text_font(label->label, LV_PART_MAIN)->line_height, 7);
        label_set_font(label, FONT_REGISTRY_PATH_REGULAR_9);
        // Changing to another font has to release the previous one right away, not just when the
        // label is freed.
        EXPECT_EQ(text_board::references(r, text_board::kCardFont), 0u);
        EXPECT_EQ(lv_obj_get_style_text_font(label->label, LV_PART_MAIN), &lv_font_vorn_regular_9);
        label_set_font(label, text_board::kCardFont);
        label_free(label);
        EXPECT_EQ(text_board::references(r, text_board::kCardFont), 0u);
    });
}

TEST_F(LabelTest, FillsASizeFromOutsideAndWrapsOnlyThere) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Label* label = label_alloc(d.root(WidgetDisplayBack));
        label_set_font(label, FONT_REGISTRY_PATH_REGULAR_9);
        label_set_text(label, "one two three");
        // LVGL puts off layout work, so sizes are brought up to date before each reading.
        lv_obj_update_layout(label->label);
        // Content-sized: one line, as wide as the text (13 letters of 6 pixels).
        EXPECT_EQ(lv_obj_get_width(label->label), 78);
        EXPECT_EQ(lv_obj_get_height(&label->widget.obj), 9);
        // The width goes on the outer widget, and the inner label has to follow it.
        widget_set_width(label_get_base(label), 40);
        lv_obj_update_layout(label->label);
        EXPECT_EQ(lv_obj_get_width(label->label), 40);
        // At 6 pixels a letter "one two" needs 42, more than 40, so each word gets a line of its
        // own: 3 x 9 = 27.
        EXPECT_EQ(lv_obj_get_height(&label->widget.obj), 27); // "one two " / "three" broken at 40
        label_set_line_spacing(label, 2);
        lv_obj_update_layout(label->label);
        // Three lines have two gaps between them: 27 + 2 x 2 = 31.
        EXPECT_EQ(lv_obj_get_height(&label->widget.obj), 31);
    });
}

TEST_F(LabelTest, ScrollDelaysAndSpeedReachTheInnerLabel) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Label* label = label_alloc(d.root(WidgetDisplayBack));
        label_set_font(label, FONT_REGISTRY_PATH_REGULAR_9);
        label_set_text(label, "a text much longer than its label");
        widget_set_width(label_get_base(label), 40);
        label_set_long_content_mode(label, LabelLongContentModeScrollCircular);
        label_set_long_content_anim_start_delay(label, 1000);
        // 600 pixels a minute over three spaces and the width, 18 + 40 pixels: 5.8 s.
        label_set_long_content_anim_speed(label, 600);
        EXPECT_EQ(lv_obj_get_style_anim_duration(label->label, LV_PART_MAIN), 5800u);
        lv_test::pump(1000);
        EXPECT_EQ(inner(label)->offset.x, 0); // the start delay
        lv_test::pump(1000);
        // One second has passed since the delay ended. The offset is negative because the text
        // moves left, and the tolerance of 1 allows for the timing of animation steps.
        EXPECT_NEAR(inner(label)->offset.x, -10, 1); // 10 pixels a second
        label_set_inline_text_color_formatting(label, true);
        EXPECT_TRUE(lv_label_get_recolor(label->label));
        label_set_text_color(label, Color{0x10, 0x20, 0x30, 0x80});
        // The first component, 0x10, arrives in the lowest byte, which is blue in LVGL. The top
        // byte is a constant 0xFF, so the alpha of 0x80 has to travel separately as the text
        // opacity.
        EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_text_color(label->label, LV_PART_MAIN)), 0xFF302010u);
        EXPECT_EQ(lv_obj_get_style_text_opa(label->label, LV_PART_MAIN), 0x80);
    });
}

TEST_F(LabelTest, OutOfRangeArgumentsAreFatal) {
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     label_set_long_content_mode(label_alloc(d.root(WidgetDisplayBack)), LabelLongContentModeCount);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     // The scroll duration is a distance divided by the speed, so 0 has no valid
                     // result and must be refused.
                     label_set_long_content_anim_speed(label_alloc(d.root(WidgetDisplayBack)), 0);
                 }),
                 "teko_check failed");
}

} // namespace
