// Between intervals: the overview of a run's lengths, the counter that rolls on by one and the marks of the
// intervals, with their timings.

#include "widget_board.h"

#include <overview_label.h>
#include <progress_counter.h>
#include <progress_view.h>

#include <golden.h>

#include <string>
#include <vector>

namespace {

using vorn_widgets::obj;
using vorn_widgets::text_of;

// Builds the between-interval widgets on the front display, gives them run positions and checks
// the LVGL objects underneath at chosen moments of animation time. The tests reach those objects
// by child index, so the order in which a widget creates its children is part of what is checked.
// Time advances through frame_board::play_for and its steps add up within a test, so changing one
// step shifts the checks after it. Small helpers turn resolved styles and laid-out widths into
// plain numbers, and each widget is freed before its run body ends.
class ProgressWidgetsTest : public vorn_widgets::Board {};

// Packs the channels as 0xRRGGBB so colours compare with hex literals: red 0x13, green 0xf5 and
// blue 0x62 give 0x13f562. Red and green are widened before the shift.
uint32_t rgb(lv_color_t c) {
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// Reads the resolved style, so a colour that an animation has set so far is what comes back.
uint32_t text_rgb(lv_obj_t* label) {
    return rgb(lv_obj_get_style_text_color(label, LV_PART_MAIN));
}

// Reads the main background colour only; the second colour of a gradient would not be noticed
// here.
uint32_t top_rgb(lv_obj_t* mark) {
    return rgb(lv_obj_get_style_bg_color(mark, LV_PART_MAIN));
}

// Widths in child order, works and rests alternating. LVGL defers layout, so without the update
// the widths could be those from before the last change.
std::vector<int32_t> widths_of(ProgressView* view) {
    lv_obj_update_layout(obj(view));
    std::vector<int32_t> widths;
    for(uint32_t i = 0; i < lv_obj_get_child_count(obj(view)); i++) {
        widths.push_back(lv_obj_get_width(lv_obj_get_child(obj(view), int32_t(i))));
    }
    return widths;
}

// The lengths are minutes: 90 reads 1:30, 120 is whole hours and reads 2h, 59 stays below an hour
// and reads 59m, and 61 keeps a two-digit minute part, 1:01.
TEST_F(ProgressWidgetsTest, TheOverviewReadsMinutesHoursOrBothAndLightsEachColumnOnce) {
    run([](gui_test::Displays& d, FontRegistry*) {
        OverviewLabel* label = overview_label_alloc(d.root(WidgetDisplayFront));
        lv_obj_t* work = lv_obj_get_child(obj(label), 0);
        lv_obj_t* rest = lv_obj_get_child(obj(label), 1);
        auto top = [](lv_obj_t* column) { return lv_obj_get_child(column, 0); };
        auto bottom = [](lv_obj_t* column) { return lv_obj_get_child(column, 1); };
        EXPECT_EQ("WORK", text_of(top(work)));
        EXPECT_EQ("REST", text_of(top(rest)));
        struct Case {
            uint32_t work, rest;
            const char* work_text;
            const char* rest_text;
        };
        for(const Case& c : {Case{90, 5, "1:30", "5m"}, Case{120, 59, "2h", "59m"}, Case{60, 61, "1h", "1:01"}}) {
            overview_label_set_intervals(label, c.work, c.rest);
            EXPECT_EQ(c.work_text, text_of(bottom(work)));
            EXPECT_EQ(c.rest_text, text_of(bottom(rest)));
        }
        // Setting the intervals again starts the highlight afresh, so the times below count from
        // here and not from the loop's calls.
        overview_label_set_intervals(label, 90, 5);
        constexpr uint32_t kDim = 0x3f444d;
        EXPECT_EQ(kDim, text_rgb(top(rest)));
        // 250 ms is the work column's fade in. It then holds until 1000 ms and is dim again at
        // 1250 ms.
        frame_board::play_for(250);
        EXPECT_EQ(0xff0000u, text_rgb(top(work))) << "work lit at once";
        EXPECT_EQ(0xffffffu, text_rgb(bottom(work)));
        EXPECT_EQ(kDim, text_rgb(top(rest)));
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_overview_front", d.front.image()));
        // Now at 1250 ms: the rest column started at 1000 ms and has just finished its own 250 ms
        // fade in.
        frame_board::play_for(1000);
        EXPECT_EQ(kDim, text_rgb(top(work))) << "held 750 ms, back in 250 ms";
        EXPECT_EQ(0x13f562u, text_rgb(top(rest))) << "rest lit 1000 ms later";
        // At 2250 ms the rest column has gone through the same 1250 ms as the work column, and
        // nothing may be left running.
        frame_board::play_for(1000);
        EXPECT_EQ(kDim, text_rgb(top(rest)));
        EXPECT_EQ(0, lv_anim_count_running()) << "each column once";
        overview_label_free(label);
    });
}

// One counter serves all the cases, so each call must also put a finished roll back to its start.
// The number before is the done count less one: 12 of 35 starts from 11.
TEST_F(ProgressWidgetsTest, TheCounterShowsTheNumberBeforeThenRollsOnByOne) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ProgressCounter* counter = progress_counter_alloc(d.root(WidgetDisplayFront));
        struct Case {
            uint32_t done, total;
            const char* done_text;
            const char* prev_text;
            const char* total_text;
        };
        // After the first work of three cycles, and after the first rest (a rest fewer to go).
        for(const Case& c : {Case{1, 3, "1", "0", "/3"}, Case{1, 2, "1", "0", "/2"}, Case{12, 35, "12", "11", "/35"}}) {
            SCOPED_TRACE(c.total_text);
            progress_counter_set_values(counter, c.done, c.total);
            lv_obj_t* roller = lv_obj_get_child(obj(counter), 0);
            lv_obj_t* done = lv_obj_get_child(roller, 0);
            lv_obj_t* prev = lv_obj_get_child(roller, 1);
            EXPECT_EQ(c.done_text, text_of(done));
            EXPECT_EQ(c.prev_text, text_of(prev));
            EXPECT_EQ(c.total_text, text_of(lv_obj_get_child(obj(counter), 1)));
            // The new texts change the sizes, so the layout has to be brought up to date before
            // the height is read.
            lv_obj_update_layout(obj(counter));
            const int32_t h = lv_obj_get_height(roller);
            EXPECT_EQ(lv_obj_get_height(lv_obj_get_child(obj(counter), 1)), h) << "one number high";
            // The done number is the first child and the one before it the second. Shifted up by
            // one height, the second fills the one-number window; at shift 0 the first does, so
            // the numbers roll downwards.
            EXPECT_EQ(-h, lv_obj_get_style_translate_y(done, LV_PART_MAIN)) << "the number before shows first";
            frame_board::play_for(490);
            EXPECT_EQ(-h, lv_obj_get_style_translate_y(done, LV_PART_MAIN));
            // 890 ms in all: the 500 ms wait and the roll after it are both over.
            frame_board::play_for(400);
            EXPECT_EQ(0, lv_obj_get_style_translate_y(done, LV_PART_MAIN)) << "rolled on after 500 ms";
            EXPECT_EQ(0, lv_obj_get_style_translate_y(prev, LV_PART_MAIN));
        }
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_progress_counter_front", d.front.image()));
        progress_counter_free(counter);
    });
}

// A run of n cycles has n works and n - 1 rests between them, hence 2n - 1 marks with a 1 px gap
// between neighbours.
TEST_F(ProgressWidgetsTest, MarksFillTheDisplayWidthUpToSevenCycles) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ProgressView* view = progress_view_alloc(d.root(WidgetDisplayFront));
        struct Case {
            uint32_t cycles;
            int32_t work, rest;
        };
        // Three cycles: 3 * 18 + 2 * 7 = 68 px of marks and 4 gaps make 72. From seven cycles on
        // the sizes stop shrinking, so ten cycles need 87 + 18 = 105 px and overflow the display.
        for(const Case& c : {Case{1, 72, 0}, Case{2, 31, 8}, Case{3, 18, 7}, Case{4, 12, 6}, Case{5, 8, 6},
                             Case{6, 7, 4}, Case{7, 6, 3}, Case{10, 6, 3}}) {
            SCOPED_TRACE(c.cycles);
            progress_view_set_progress(view, 0, c.cycles, false);
            const std::vector<int32_t> widths = widths_of(view);
            ASSERT_EQ(2 * c.cycles - 1, widths.size());
            // Starts from the gaps, one fewer than the marks; the loop adds the marks themselves.
            int32_t total = int32_t(widths.size()) - 1;
            for(size_t i = 0; i < widths.size(); i++) {
                EXPECT_EQ(i % 2 ? c.rest : c.work, widths[i]) << i;
                total += widths[i];
            }
            if(c.cycles <= 7) {
                EXPECT_EQ(72, total);
            }
        }
        progress_view_free(view);
    });
}

// Index 1 of three cycles is the first rest, the interval just done. Its colour is set from the
// start and a cover hides it, so the growing in is the cover shrinking from the rest's full 7 px
// to 0.
TEST_F(ProgressWidgetsTest, TheNewMarkGrowsInAfterASecondAndLaterOnesStayGrey) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ProgressView* view = progress_view_alloc(d.root(WidgetDisplayFront));
        widget_set_align(progress_view_get_base(view), AlignBottomMid);
        progress_view_set_progress(view, 1, 3, false);
        lv_obj_t* first_rest = lv_obj_get_child(obj(view), 1);
        EXPECT_EQ(0xff0002u, top_rgb(lv_obj_get_child(obj(view), 0)));
        EXPECT_EQ(0x00e96bu, top_rgb(first_rest));
        for(int32_t i = 2; i < 5; i++) EXPECT_EQ(0x656c6fu, top_rgb(lv_obj_get_child(obj(view), i))) << i;
        ASSERT_EQ(1u, lv_obj_get_child_count(first_rest)) << "the cover over the new mark";
        lv_obj_t* cover = lv_obj_get_child(first_rest, 0);
        EXPECT_EQ(0u, lv_obj_get_child_count(lv_obj_get_child(obj(view), 0)));
        auto cover_width = [&] {
            lv_obj_update_layout(obj(view));
            return lv_obj_get_width(cover);
        };
        frame_board::play_for(990);
        EXPECT_EQ(7, cover_width()) << "a second under its cover";
        // 1160 ms in all, about halfway through the 333 ms shrink, so the width must lie strictly
        // between the ends.
        frame_board::play_for(170);
        EXPECT_GT(cover_width(), 0);
        EXPECT_LT(cover_width(), 7);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_progress_view_front", d.front.image()));
        frame_board::play_for(200);
        EXPECT_EQ(0, cover_width()) << "shown after 1000 + 333 ms";
        progress_view_free(view);
    });
}

// The last argument set to true means waiting for the next interval. The done mark is then
// darkened about halfway to black, and the next one pulses in 2000 ms rounds: 500 ms up to the
// highlight and 1500 ms back to grey.
TEST_F(ProgressWidgetsTest, WaitingDimsTheDoneMarksAndPulsesTheNextOne) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ProgressView* view = progress_view_alloc(d.root(WidgetDisplayFront));
        progress_view_set_progress(view, 0, 3, true);
        lv_obj_t* done = lv_obj_get_child(obj(view), 0);
        lv_obj_t* next = lv_obj_get_child(obj(view), 1);
        EXPECT_EQ(rgb(lv_color_darken(lv_color_hex(0xff0002), 127)), top_rgb(done));
        EXPECT_EQ(0u, lv_obj_get_child_count(done)) << "no growing in while waiting";
        EXPECT_EQ(0x656c6fu, top_rgb(next));
        frame_board::play_for(1000 + 500);
        EXPECT_EQ(0x00fb91u, top_rgb(next)) << "the rest highlight after the delay and 500 ms";
        frame_board::play_for(1500);
        EXPECT_EQ(0x656c6fu, top_rgb(next)) << "back to grey in 1500 ms";
        frame_board::play_for(500);
        EXPECT_EQ(0x00fb91u, top_rgb(next)) << "and again, for ever";
        EXPECT_EQ(0x656c6fu, top_rgb(lv_obj_get_child(obj(view), 2))) << "only the next one pulses";
        progress_view_free(view);
    });
}

// Ten cycles overflow the display. Marks 0 to 12 take exactly 72 px (7 * 6 + 6 * 3 + 12 gaps), so
// index 5, which looks ahead to mark 12, needs no scroll, while index 6 looks ahead to mark 13 and
// does.
TEST_F(ProgressWidgetsTest, LongRunsScrollFromTheSixthIntervalOnAfterADelay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ProgressView* view = progress_view_alloc(d.root(WidgetDisplayFront));
        for(int32_t index : {5, 6}) {
            SCOPED_TRACE(index);
            progress_view_set_progress(view, index, 10, true);
            frame_board::play_for(590);
            EXPECT_EQ(0, lv_obj_get_scroll_x(obj(view))) << "not before 600 ms";
            // 610 ms after the call, just past the delay, so mark 13 has to be in view almost at
            // once.
            frame_board::play_for(20);
            lv_obj_update_layout(obj(view));
            if(index == 5) {
                EXPECT_EQ(0, lv_obj_get_scroll_x(obj(view)));
                continue;
            }
            lv_obj_t* ahead = lv_obj_get_child(obj(view), index + 7);
            // Coordinates are absolute and include the scroll, so the mark's right edge compares
            // directly with the view's own.
            lv_area_t mark, area;
            lv_obj_get_coords(ahead, &mark);
            lv_obj_get_coords(obj(view), &area);
            EXPECT_GT(lv_obj_get_scroll_x(obj(view)), 0);
            EXPECT_LE(mark.x2, area.x2) << "mark 13 in view";
        }
        progress_view_free(view);
    });
}

} // namespace
