// The snap image module: a copy of the display's frame, blurred by passes of strength / 127 and dimmed.

#include <snap_image.h>

#include <crash_test.h>
#include <golden.h>
#include <gui_test.h>
#include <scenes.h>

#include <gtest/gtest.h>

namespace {

struct BlurCase {
    uint8_t strength;
    uint8_t at_centre, one_away, two_away;
};

class SnapBlur : public ::testing::TestWithParam<BlurCase> {};

// A single white pixel on black: one pass spreads it over its 3 x 3 square at 255 / 9, a second pass further.
TEST_P(SnapBlur, PassesFollowTheStrength) {
    const BlurCase c = GetParam();
    gui_test::run([&](gui_test::Displays& d) {
        lv_obj_t* scr = lv_test::screen_of(d.front, 0x000000);
        lv_test::box(scr, 10, 5, 1, 1, 0xFFFFFF);
        d.refresh();
        SnapImage* snap = snap_image_alloc(reinterpret_cast<Widget*>(lv_display_get_layer_top(d.front.disp)));
        snap_image_set_effect(snap, SnapImageEffectBlur, c.strength);
        snap_image_capture_display(snap);
        lv_obj_delete(lv_obj_get_child(scr, 0)); // the copy alone shows what it holds
        d.refresh();
        EXPECT_EQ(c.at_centre, d.front.px(10, 5)[0]);
        EXPECT_EQ(c.one_away, d.front.px(11, 5)[1]);
        EXPECT_EQ(c.two_away, d.front.px(12, 5)[2]);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, SnapBlur,
                         ::testing::Values(BlurCase{0, 255, 0, 0}, BlurCase{100, 255, 0, 0}, BlurCase{200, 28, 28, 0},
                                           BlurCase{255, 28, 18, 9}));

TEST(SnapImage, DimMixesTowardsBlackAndTheBorderDarkens) {
    gui_test::run([](gui_test::Displays& d) {
        lv_test::screen_of(d.front, 0xFFFFFF);
        d.refresh();
        SnapImage* snap = snap_image_alloc(reinterpret_cast<Widget*>(lv_display_get_layer_top(d.front.disp)));
        snap_image_set_effect(snap, SnapImageEffectDim, 128);
        snap_image_capture_display(snap);
        d.refresh();
        const uint8_t dimmed = lv_color_darken(lv_color_white(), 128).red;
        EXPECT_EQ(dimmed, d.front.px(30, 8)[2]);
        snap_image_set_effect(snap, SnapImageEffectDim, 0);
        snap_image_set_effect(snap, SnapImageEffectBlur, 127);
        lv_test::screen_of(d.front, 0xFFFFFF);
        lv_obj_add_flag(lv_display_get_layer_top(d.front.disp), LV_OBJ_FLAG_HIDDEN);
        d.refresh();
        snap_image_capture_display(snap);
        lv_obj_remove_flag(lv_display_get_layer_top(d.front.disp), LV_OBJ_FLAG_HIDDEN);
        d.refresh();
        EXPECT_EQ(255, d.front.px(30, 8)[0]);
        EXPECT_EQ(255 * 6 / 9, d.front.px(0, 8)[0]) << "an edge sums six pixels over nine";
        EXPECT_EQ(255 * 4 / 9, d.front.px(0, 0)[0]) << "a corner four";
    });
}

TEST(SnapImageDeathTest, EffectsNeedAnRgbDisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without effects the grey back display is copied as it is.
    gui_test::run([](gui_test::Displays& d) {
        lv_test::screen_of(d.back, 0x808080);
        d.refresh();
        SnapImage* snap = snap_image_alloc(d.root(WidgetDisplayBack));
        snap_image_capture_display(snap);
        EXPECT_EQ(lv_color_luminance(lv_color_hex(0x808080)), *d.back.px(5, 5));
    });
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     SnapImage* snap = snap_image_alloc(d.root(WidgetDisplayBack));
                     snap_image_set_effect(snap, SnapImageEffectDim, 1);
                     snap_image_capture_display(snap);
                 }),
                 "");
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     snap_image_set_effect(snap_image_alloc(d.root(WidgetDisplayFront)), SnapImageEffectMax, 1);
                 }),
                 "");
}

TEST(SnapImageGolden, FrontBlurredAndDimmed) {
    gui_test::run([](gui_test::Displays& d) {
        lv_test::build_blend_modes(d.front);
        d.refresh();
        SnapImage* snap = snap_image_alloc(reinterpret_cast<Widget*>(lv_display_get_layer_top(d.front.disp)));
        snap_image_set_effect(snap, SnapImageEffectBlur, 200);
        snap_image_set_effect(snap, SnapImageEffectDim, 128);
        snap_image_capture_display(snap);
        d.refresh();
        EXPECT_TRUE(golden::matches("snap_image_front", d.front.image()));
    });
}

} // namespace
