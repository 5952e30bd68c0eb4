// The timer screen's widgets: the time label's texts, fonts, countdown colours and its sliding in and out; the
// indicator's layers and progress; the pause overlay; all on the card's own files.

#include "widget_board.h"

#include <pause_overlay.h>
#include <timer_indicator.h>
#include <timer_label.h>

#include <font_registry.h>

#include <golden.h>

#include <string>

namespace {

using vorn_widgets::obj;
using vorn_widgets::text_of;

// Checks the timer screen's widgets one by one and then together on the front display, with the
// pictures, animations and fonts read from the card. The time is handed to the label directly, so
// seconds change only when a test sets them, while animations advance through
// frame_board::play_for. Steps add up within a test and mostly stop just before or after a
// boundary. Helpers name the parts of the label's object tree, and colours are compared as
// 0xRRGGBB. Golden images cover what styles alone cannot tell, such as how the layers blend.
class TimerWidgetsTest : public vorn_widgets::Board {};

constexpr const char* kRegular = "/ext/apps_assets/shared/fonts/vorn_regular_7.font";
constexpr const char* kCondensed = "/ext/apps_assets/shared/fonts/vorn_condensed_7.font";

// Background, progress and foreground in that order. The progress layer slides between its two
// offsets as the value goes from 0 to 1: at 0.5 it stands at -38 + 0.5 * 38 = -19 px.
const TimerIndicatorPreset kWorkPreset = {
    {"/ext/apps_assets/vorn/animations/particles_vorn_41x16.anim"},
    {"/ext/apps_assets/vorn/animations/progress_vorn_41x16.anim",
     "/ext/apps_assets/vorn/images/indicator_mask_41x16.image", TimerIndicatorProgressDirectionHorizontal, -38, 0},
    {"/ext/apps_assets/vorn/images/indicator_vorn_41x16.image"},
};
// Slides downwards over 22 px, from -6 to 16; a quarter of the way is 5.5 px.
const TimerIndicatorPreset kRestPreset = {
    {"/ext/apps_assets/vorn/animations/particles_rest_41x16.anim"},
    {"/ext/apps_assets/vorn/animations/progress_rest_41x22.anim",
     "/ext/apps_assets/vorn/images/indicator_mask_41x16.image", TimerIndicatorProgressDirectionVertical, -6, 16},
    {"/ext/apps_assets/vorn/images/indicator_rest_41x16.image"},
};
// The empty braces leave the progress and foreground without paths, which is how a preset asks for
// a background alone.
const TimerIndicatorPreset kInfinitePreset = {{"/ext/apps_assets/vorn/animations/indicator_vorn_72x16.anim"}, {}, {}};
// Each colour is listed blue, green, red, alpha: 119, 96, 255 is 0xff6077, the base colour, and
// 57, 41, 139 is 0x8b2939, the blink colour of the countdown test.
const TimerLabelPreset kWorkColours = {{{119, 96, 255, 255}, {57, 41, 139, 255}}};

// Borrowed pointers into one label's tree; they are good until that label is freed.
struct LabelParts {
    lv_obj_t* bg_gradient;
    lv_obj_t* main_layout;
    lv_obj_t* main_label;
    lv_obj_t* seconds_label;
    lv_obj_t* bottom_label;
};

// The label holds the gradient and then the main layout. The layout holds a top row, with the time
// and the small seconds, above the bottom text. A change in the order of creation has to be
// followed here.
LabelParts parts_of(TimerLabel* label) {
    lv_obj_t* main_layout = lv_obj_get_child(obj(label), 1);
    lv_obj_t* top = lv_obj_get_child(main_layout, 0);
    return {lv_obj_get_child(obj(label), 0), main_layout, lv_obj_get_child(top, 0), lv_obj_get_child(top, 1),
            lv_obj_get_child(main_layout, 1)};
}

// Resolved text colour as 0xRRGGBB, including what a running animation has set so far.
uint32_t rgb(lv_obj_t* label) {
    const lv_color_t c = lv_obj_get_style_text_color(label, LV_PART_MAIN);
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

TEST_F(TimerWidgetsTest, TheLabelShowsMinutesBelowAnHourThenHoursWithSmallSeconds) {
    run([](gui_test::Displays& d, FontRegistry* registry) {
        // Loaded through the same registry to have pointers to compare with the label's font; each
        // load is matched by an unload at the end.
        const lv_font_t* regular = font_registry_load_font(registry, kRegular);
        const lv_font_t* condensed = font_registry_load_font(registry, kCondensed);
        TimerLabel* label = timer_label_alloc(d.root(WidgetDisplayFront));
        const LabelParts p = parts_of(label);
        EXPECT_EQ("LEFT", text_of(p.bottom_label));
        struct Case {
            uint32_t seconds;
            const char* main;
            const char* small; // null: the seconds are not shown apart
            bool condensed;
        };
        // Both sides of each change of layout: 3599 is the last value as minutes and seconds, and
        // 3600 moves the seconds to the small label. 3725 is 1 h, 2 min and 5 s. From 36000 the
        // hours take two digits and the condensed font makes room.
        for(const Case& c :
            {Case{0, "00:00", nullptr, false}, Case{59, "00:59", nullptr, false}, Case{3599, "59:59", nullptr, false},
             Case{3600, "1:00", "00", false}, Case{3725, "1:02", "05", false}, Case{35999, "9:59", "59", false},
             Case{36000, "10:00", "00", true}, Case{360000, "100:00", "00", true}}) {
            SCOPED_TRACE(c.seconds);
            timer_label_set_time(label, c.seconds);
            EXPECT_EQ(c.main, text_of(p.main_label));
            EXPECT_EQ(c.small == nullptr, lv_obj_has_flag(p.seconds_label, LV_OBJ_FLAG_HIDDEN));
            if(c.small) {
                EXPECT_EQ(c.small, text_of(p.seconds_label));
            }
            EXPECT_EQ(c.condensed ? condensed : regular, lv_obj_get_style_text_font(p.main_label, LV_PART_MAIN));
        }
        // The label goes first, as its style still points at one of the fonts.
        timer_label_free(label);
        font_registry_unload_font(registry, regular);
        font_registry_unload_font(registry, condensed);
    });
}

// The change starts at 4 s left: one second to warm to the base colour, then in each following
// second a dip to the blink colour in 333 ms and back in 667 ms, which fills the second exactly.
TEST_F(TimerWidgetsTest, TheLastSecondsWarmToThePresetColourThenBlink) {
    run([](gui_test::Displays& d, FontRegistry*) {
        TimerLabel* label = timer_label_alloc(d.root(WidgetDisplayFront));
        timer_label_set_preset(label, &kWorkColours);
        const LabelParts p = parts_of(label);
        constexpr uint32_t kBase = 0xff6077, kBlink = 0x8b2939, kWhite = 0xffffff;
        timer_label_set_time(label, 5);
        frame_board::play_for(100);
        EXPECT_EQ(kWhite, rgb(p.main_label));
        timer_label_set_time(label, 4);
        // Halfway through the 1000 ms, so the colour must be neither end.
        frame_board::play_for(500);
        EXPECT_NE(kWhite, rgb(p.main_label)) << "on its way";
        EXPECT_NE(kBase, rgb(p.main_label));
        frame_board::play_for(500);
        EXPECT_EQ(kBase, rgb(p.main_label)) << "reached after 1000 ms";
        for(uint32_t s : {3u, 2u}) {
            SCOPED_TRACE(s);
            // Each new second starts a blink; the animation does not repeat by itself, and the
            // steps below add up to that one second.
            timer_label_set_time(label, s);
            frame_board::play_for(333);
            EXPECT_EQ(kBlink, rgb(p.main_label));
            EXPECT_EQ(kBlink, rgb(p.bottom_label)) << "all texts together";
            frame_board::play_for(667);
            EXPECT_EQ(kBase, rgb(p.main_label)) << "back after 667 ms more";
        }
        timer_label_set_time(label, 300);
        EXPECT_EQ(kWhite, rgb(p.main_label)) << "more time added: white at once";
        // Time passes to show that the countdown's animations were stopped; one still running
        // would tint the text again.
        frame_board::play_for(400);
        EXPECT_EQ(kWhite, rgb(p.main_label));
        timer_label_free(label);
    });
}

// Two movements run side by side: the gradient slides over 40 px in 667 ms and the text fades in
// 333 ms. Coming in, the text waits 250 ms for the gradient; going out, it fades at once.
TEST_F(TimerWidgetsTest, TheLabelSlidesAndFadesInAndOutOnlyWhenItChangesState) {
    run([](gui_test::Displays& d, FontRegistry*) {
        TimerLabel* label = timer_label_alloc(d.root(WidgetDisplayFront));
        const LabelParts p = parts_of(label);
        auto x = [&] { return lv_obj_get_style_x(p.bg_gradient, LV_PART_MAIN); };
        auto opa = [&] { return lv_obj_get_style_opa(p.main_layout, LV_PART_MAIN); };
        EXPECT_FALSE(timer_label_is_hidden(label));
        // Without animation the end state must be there on return, so no time is played before the
        // checks.
        timer_label_hide(label, false);
        EXPECT_TRUE(timer_label_is_hidden(label));
        EXPECT_EQ(40, x());
        EXPECT_EQ(LV_OPA_TRANSP, opa());

        timer_label_show(label, true);
        frame_board::play_for(240);
        EXPECT_EQ(LV_OPA_TRANSP, opa()) << "the text waits 250 ms";
        EXPECT_LT(x(), 40);
        EXPECT_GT(x(), 0);
        // 590 ms in all: past the fade's end at 583 ms, still short of the slide's end at 667 ms.
        frame_board::play_for(350);
        EXPECT_EQ(LV_OPA_COVER, opa()) << "faded in after 250 + 333 ms";
        frame_board::play_for(80);
        EXPECT_EQ(0, x()) << "slid in after 667 ms";
        // Repeating the call must not restart the slide, which would make a shown label jump back
        // to the side.
        timer_label_show(label, true);
        EXPECT_EQ(0, lv_anim_count_running()) << "a show while shown does nothing";

        timer_label_hide(label, true);
        frame_board::play_for(340);
        EXPECT_EQ(LV_OPA_TRANSP, opa()) << "faded out at once in 333 ms";
        // 670 ms from the call to hide, just past the end of the slide.
        frame_board::play_for(330);
        EXPECT_EQ(40, x());
        timer_label_hide(label, true);
        EXPECT_EQ(0, lv_anim_count_running());
        timer_label_free(label);
    });
}

TEST_F(TimerWidgetsTest, TheIndicatorBuildsThePresetsLayersAndSlidesItsProgress) {
    run([](gui_test::Displays& d, FontRegistry*) {
        TimerIndicator* indicator = timer_indicator_alloc(d.root(WidgetDisplayFront));
        timer_indicator_set_preset(indicator, &kWorkPreset, nullptr);
        ASSERT_EQ(4u, lv_obj_get_child_count(obj(indicator))) << "background, progress, mask, foreground";
        // The mask is the third child and multiplies what lies below it: white leaves the progress
        // as it is and black removes it. The foreground comes after the mask and is not affected.
        EXPECT_EQ(LV_BLEND_MODE_MULTIPLY,
                  lv_obj_get_style_blend_mode(lv_obj_get_child(obj(indicator), 2), LV_PART_MAIN));
        timer_indicator_set_progress(indicator, 0.5f);
        frame_board::play_for(100);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_indicator_work_front", d.front.image()));

        // Without a transition the old layers are replaced within the call, so the count is
        // checked at once.
        timer_indicator_set_preset(indicator, &kInfinitePreset, nullptr);
        EXPECT_EQ(1u, lv_obj_get_child_count(obj(indicator))) << "the layers without paths are left out";
        // There is no progress layer to move here, and the call must cope with that.
        timer_indicator_set_progress(indicator, 0.5f);

        // A transition plays first, then the preset takes over.
        const TimerIndicatorTransition transition = {
            "/ext/apps_assets/vorn/animations/indicator_vorn_transition_72x16.anim", 666};
        // For the transition's 666 ms its animation is the single child; the preset's four layers
        // are built afterwards.
        timer_indicator_set_preset(indicator, &kRestPreset, &transition);
        EXPECT_EQ(1u, lv_obj_get_child_count(obj(indicator)));
        frame_board::play_for(400);
        EXPECT_EQ(1u, lv_obj_get_child_count(obj(indicator))) << "still the transition";
        // 1000 ms in all, well past the 666 ms.
        frame_board::play_for(600);
        EXPECT_EQ(4u, lv_obj_get_child_count(obj(indicator))) << "the rest preset after the transition";
        // A quarter through the rest the level has dropped a quarter of the way: from y -6 towards 16.
        timer_indicator_set_progress(indicator, 0.25f);
        frame_board::play_for(100);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_indicator_rest_front", d.front.image()));
        timer_indicator_free(indicator);
    });
}

// Siblings draw in the order they are made, so the indicator lies at the bottom, the label above
// it and the overlay on top of both.
TEST_F(TimerWidgetsTest, TheTimerScreenPausedAndRunning) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Widget* root = d.root(WidgetDisplayFront);
        TimerIndicator* indicator = timer_indicator_alloc(root);
        timer_indicator_set_preset(indicator, &kWorkPreset, nullptr);
        timer_indicator_set_progress(indicator, 0.25f);
        TimerLabel* label = timer_label_alloc(root);
        widget_set_align(timer_label_get_base(label), AlignTopRight);
        timer_label_set_time(label, 3725);
        PauseOverlay* overlay = pause_overlay_alloc(root);
        EXPECT_FALSE(lv_obj_is_visible(obj(overlay))) << "starts hidden";
        frame_board::play_for(200);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_timer_front", d.front.image()));

        pause_overlay_show(overlay, true);
        EXPECT_TRUE(lv_obj_is_visible(obj(overlay)));
        // The picture is taken 500 ms after the show, when the sign has dropped in and is 84 ms
        // into its first blink, so another wait here would give another picture.
        frame_board::play_for(500);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_timer_paused_front", d.front.image()));

        pause_overlay_show(overlay, false);
        // 10 ms before the fade out ends at 200 ms: the overlay is hidden at the end and not at
        // the start.
        frame_board::play_for(190);
        EXPECT_TRUE(lv_obj_is_visible(obj(overlay))) << "fading";
        frame_board::play_for(20);
        EXPECT_FALSE(lv_obj_is_visible(obj(overlay))) << "hidden after 200 ms";
        pause_overlay_free(overlay);
        timer_label_free(label);
        timer_indicator_free(indicator);
    });
}

// The row appears at 83 ms and drops to its place at -1 px. The sign blinks from 416 ms, taking
// 666 ms to vanish and 666 ms to return, so it is gone at 1082 ms and back at 1748 ms.
TEST_F(TimerWidgetsTest, ThePauseSignDropsInThenBlinksAndAShowDuringTheFadeOutStaysShown) {
    run([](gui_test::Displays& d, FontRegistry*) {
        PauseOverlay* overlay = pause_overlay_alloc(d.root(WidgetDisplayFront));
        lv_obj_t* layout = lv_obj_get_child(obj(overlay), 1);
        lv_obj_t* sign = lv_obj_get_child(layout, 0);
        auto opa = [](lv_obj_t* o) { return lv_obj_get_style_opa(o, LV_PART_MAIN); };
        pause_overlay_show(overlay, true);
        EXPECT_TRUE(lv_obj_has_flag(layout, LV_OBJ_FLAG_HIDDEN)) << "the row waits 83 ms";
        frame_board::play_for(90);
        EXPECT_FALSE(lv_obj_has_flag(layout, LV_OBJ_FLAG_HIDDEN));
        EXPECT_LT(lv_obj_get_style_y(layout, LV_PART_MAIN), -1) << "coming down from 4 px up";
        // 420 ms: the drop is over and the blink has only just begun.
        frame_board::play_for(330);
        EXPECT_EQ(-1, lv_obj_get_style_y(layout, LV_PART_MAIN));
        EXPECT_EQ(LV_OPA_COVER, opa(sign)) << "no blink before 416 ms";
        // 1086 ms, just after the sign's lowest point.
        frame_board::play_for(666);
        EXPECT_EQ(LV_OPA_TRANSP, opa(sign)) << "gone after 666 ms more";
        frame_board::play_for(666);
        EXPECT_EQ(LV_OPA_COVER, opa(sign)) << "and back";

        // Paused again while fading out: the overlay stays fully shown instead of vanishing at the fade's end.
        pause_overlay_show(overlay, false);
        // Halfway through the 200 ms fade out, so its step that hides the overlay is still to
        // come.
        frame_board::play_for(100);
        EXPECT_LT(opa(obj(overlay)), LV_OPA_COVER);
        pause_overlay_show(overlay, true);
        // Runs past the moment when the interrupted fade would have hidden the overlay; the second
        // show has to cancel that as well as bring the opacity back.
        frame_board::play_for(300);
        EXPECT_TRUE(lv_obj_is_visible(obj(overlay)));
        EXPECT_EQ(LV_OPA_COVER, opa(obj(overlay)));
        pause_overlay_free(overlay);
    });
}

} // namespace
