// The end of a run and the screens that wait for Start: the summary bar's marks and their timing, the label
// that switches between the count and "Well done!", and the prompt's wave and its answer to a held Start.

#include "widget_board.h"

#include <label.h>
#include <prompt_overlay.h>
#include <summary_label.h>
#include <summary_view.h>

#include <golden.h>

#include <string>
#include <vector>

namespace {

using vorn_widgets::obj;
using vorn_widgets::text_of;

// Drives the end-of-run widgets and the Start prompt on the front display and checks opacities,
// offsets and callback counts as animation time goes by. Callbacks count through a context pointer
// to a local, so the widget is freed before that local goes away. The times in a test accumulate
// from the call that starts the sequence, and most checks sit a few milliseconds either side of a
// boundary. The prompt is also fed input events directly, where the return value tells whether it
// kept the event or left it for others.
class SummaryWidgetsTest : public vorn_widgets::Board {};

// The prompt hides through its opacity and not through the hidden flag; even a faint wave counts
// as shown.
bool shown(PromptOverlay* prompt) {
    return lv_obj_get_style_opa(obj(prompt), LV_PART_MAIN) != LV_OPA_TRANSP;
}

// The fill's own opacity, which is what lights a mark; the object's overall opacity is a separate
// style.
lv_opa_t bg_opa(lv_obj_t* o) {
    return lv_obj_get_style_bg_opa(o, LV_PART_MAIN);
}

TEST_F(SummaryWidgetsTest, TheBarShowsAtMostTenMarksSharingSeventyPixels) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SummaryView* view = summary_view_alloc(d.root(WidgetDisplayFront));
        struct Case {
            uint32_t cycles, marks;
            int32_t width;
        };
        // The width is 70 divided by the number of marks, rounded down: three marks get 23 px and
        // leave 1 px over. Above ten cycles the count is capped, so 12 and 35 look the same as 10.
        for(const Case& c : {Case{1, 1, 70}, Case{3, 3, 23}, Case{10, 10, 7}, Case{12, 10, 7}, Case{35, 10, 7}}) {
            SCOPED_TRACE(c.cycles);
            summary_view_set_cycles_count(view, c.cycles);
            lv_obj_update_layout(obj(view));
            ASSERT_EQ(c.marks, lv_obj_get_child_count(obj(view)));
            for(uint32_t i = 0; i < c.marks; i++) {
                lv_obj_t* mark = lv_obj_get_child(obj(view), int32_t(i));
                EXPECT_EQ(c.width, lv_obj_get_width(mark));
                EXPECT_EQ(7, lv_obj_get_height(mark));
            }
        }
        summary_view_free(view);
    });
}

// For three cycles the first mark starts at 500 ms and the third at 1510 ms; with its rise of 340
// ms the callback is due at 1850 ms, once for the whole sequence.
TEST_F(SummaryWidgetsTest, MarksLightInTurnAndTheLastOneCallsBack) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SummaryView* view = summary_view_alloc(d.root(WidgetDisplayFront));
        widget_set_align(summary_view_get_base(view), AlignCenter);
        int calls = 0;
        // A lambda without captures is needed to become a plain function pointer, so the counter
        // travels as the context.
        summary_view_set_completed_callback(
            view, [](void* context) { ++*static_cast<int*>(context); }, &calls);
        // Setting the count starts the sequence, so the callback is set before it and the times
        // below run from here.
        summary_view_set_cycles_count(view, 3);
        auto mark = [&](int32_t i) { return lv_obj_get_child(obj(view), i); };
        frame_board::play_for(495);
        EXPECT_EQ(LV_OPA_TRANSP, bg_opa(mark(0))) << "the sequence waits 500 ms";
        frame_board::play_for(10);
        EXPECT_GT(bg_opa(mark(0)), LV_OPA_TRANSP);
        EXPECT_EQ(LV_OPA_TRANSP, bg_opa(mark(1)));
        // 1505 ms: the second mark has finished its rise while the third has 5 ms left to wait.
        frame_board::play_for(1000);
        EXPECT_EQ(LV_OPA_COVER, bg_opa(mark(1)));
        EXPECT_EQ(LV_OPA_TRANSP, bg_opa(mark(2))) << "the third waits for 1510 ms";
        frame_board::play_for(10);
        EXPECT_GT(bg_opa(mark(2)), LV_OPA_TRANSP) << "and lights then";
        EXPECT_GT(bg_opa(lv_obj_get_child(mark(2), 0)), LV_OPA_TRANSP) << "with its white flash";
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_summary_view_front", d.front.image()));
        // 1840 ms, 10 ms before the third mark's rise ends; the next step crosses that end at 1850
        // ms.
        frame_board::play_for(325);
        EXPECT_EQ(0, calls) << "its rise takes 340 ms";
        frame_board::play_for(20);
        EXPECT_EQ(1, calls);
        EXPECT_EQ(LV_OPA_TRANSP, bg_opa(lv_obj_get_child(mark(2), 0))) << "the flash is over";
        // Long enough for another whole sequence, which would raise the count if the bar repeated
        // itself.
        frame_board::play_for(2000);
        EXPECT_EQ(1, calls);
        summary_view_free(view);
    });
}

TEST_F(SummaryWidgetsTest, TheLabelBringsInTheMessageThenTheCountAgain) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SummaryLabel* label = summary_label_alloc(d.root(WidgetDisplayFront));
        widget_set_align(summary_label_get_base(label), AlignTopMid);
        widget_set_pos_y(summary_label_get_base(label), 4);
        lv_obj_t* cycles = lv_obj_get_child(obj(label), 0);
        lv_obj_t* message = lv_obj_get_child(obj(label), 1);
        auto opa = [](lv_obj_t* o) { return lv_obj_get_style_opa(o, LV_PART_MAIN); };
        auto dy = [](lv_obj_t* o) { return lv_obj_get_style_translate_y(o, LV_PART_MAIN); };
        EXPECT_EQ("Well done!", text_of(message));
        EXPECT_EQ(LV_OPA_TRANSP, opa(cycles));
        // The count shows at once, without an animation: no time passes before the checks.
        summary_label_set_cycles_count(label, 4);
        EXPECT_EQ("4/4", text_of(lv_obj_get_child(cycles, 1)));
        EXPECT_EQ(LV_OPA_COVER, opa(cycles));
        EXPECT_EQ(LV_OPA_TRANSP, opa(message));
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_summary_label_front", d.front.image()));

        // Both texts use the space above the line: the incoming one starts at -7 and settles at 0,
        // the outgoing one leaves from 0 to -7. The start offset is applied within the call
        // itself.
        summary_label_switch_display(label);
        EXPECT_EQ(-7, dy(message)) << "comes from above";
        frame_board::play_for(260);
        EXPECT_EQ(LV_OPA_COVER, opa(message));
        EXPECT_EQ(0, dy(message));
        EXPECT_EQ(LV_OPA_TRANSP, opa(cycles));
        EXPECT_EQ(-7, dy(cycles)) << "goes up";

        // The label remembers which text is up, so the same call now brings the count back; the
        // two must have swapped offsets and opacities by its end.
        summary_label_switch_display(label);
        frame_board::play_for(260);
        EXPECT_EQ(LV_OPA_COVER, opa(cycles)) << "the next switch goes the other way";
        EXPECT_EQ(0, dy(cycles));
        EXPECT_EQ(LV_OPA_TRANSP, opa(message));
        summary_label_free(label);
    });
}

// The wave first plays at 2000 ms and the callback comes at 3000 ms; the following wave is due at
// 5000 ms. Releasing Start begins this schedule again from zero.
TEST_F(SummaryWidgetsTest, ThePromptWavesEveryThreeSecondsAndAHeldStartLowersItsTarget) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Widget* root = d.root(WidgetDisplayFront);
        Label* text = label_alloc(root);
        label_set_font(text, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
        label_set_text(text, "Start");
        Widget* target = label_get_base(text);
        widget_set_align(target, AlignTopMid);
        widget_set_pos_y(target, 3);
        PromptOverlay* prompt = prompt_overlay_alloc(root);
        prompt_overlay_set_animation_target(prompt, target);
        int calls = 0;
        prompt_overlay_set_callback(
            prompt, [](void* context) { ++*static_cast<int*>(context); }, &calls);
        // The nudge is a translation on top of the position, so the target's own y of 3 stays
        // untouched and rest reads as 0.
        auto dy = [&] { return lv_obj_get_style_translate_y(&target->obj, LV_PART_MAIN); };
        EXPECT_FALSE(shown(prompt)) << "no wave in the first two seconds";
        frame_board::play_for(1990);
        EXPECT_FALSE(shown(prompt));
        // The wave starts at the pass's first third and nudges the target down and back.
        std::vector<int32_t> offsets{dy()};
        // Steps of 1 ms so that no offset is skipped; a larger step could jump over a value that
        // lasts briefly.
        for(int ms = 0; ms < 1700; ms++) {
            frame_board::play_for(1);
            if(ms == 20) {
                EXPECT_TRUE(shown(prompt)) << "the wave plays";
            }
            if(ms == 990) {
                EXPECT_EQ(0, calls);
            }
            // Keeps changes only, so the list is the path of the movement whatever time each
            // offset lasts: down 2 px, back, then a small bounce of 1 px.
            if(dy() != offsets.back()) offsets.push_back(dy());
        }
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 1, 0, 1, 0}), offsets);
        EXPECT_EQ(1, calls) << "called at the pass's second third";
        EXPECT_FALSE(shown(prompt)) << "the wave played once";

        // A held Start stops the waves, shows the wave at rest and keeps the target 2 px down; the short press
        // still reaches the scene.
        Widget* base = prompt_overlay_get_base(prompt);
        const InputEvent press = frame_board::key(InputKeyStart, InputTypePress);
        const InputEvent release = frame_board::key(InputKeyStart, InputTypeRelease);
        const InputEvent short_start = frame_board::key(InputKeyStart);
        const InputEvent ok_press = frame_board::key(InputKeyOk, InputTypePress);
        EXPECT_FALSE(widget_input(base, &ok_press));
        EXPECT_TRUE(widget_input(base, &press));
        EXPECT_EQ(2, dy());
        // More than two rounds of 3000 ms, so a wave or callback still running would show up.
        frame_board::play_for(7000);
        EXPECT_EQ(2, dy());
        EXPECT_EQ(1, calls) << "no passes while held";
        EXPECT_TRUE(shown(prompt)) << "the wave at rest";
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_prompt_held_front", d.front.image()));
        // Not kept by the prompt although the press and release are, so the screen below can start
        // the timer on it.
        EXPECT_FALSE(widget_input(base, &short_start));
        EXPECT_TRUE(widget_input(base, &release));
        EXPECT_EQ(0, dy());
        frame_board::play_for(1900);
        EXPECT_EQ(0, dy()) << "the resting wave leaves the target in place";
        // 2010 ms after the release, the same wait as after creation; the callback follows 1000 ms
        // later.
        frame_board::play_for(110);
        EXPECT_TRUE(shown(prompt)) << "the passes start over";
        frame_board::play_for(1000);
        EXPECT_EQ(2, calls);

        // Held in the middle of a wave: the rest replaces it at once, and the release brings no stale nudge.
        frame_board::play_for(2050);
        EXPECT_TRUE(widget_input(base, &press));
        frame_board::play_for(200);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_prompt_held_front", d.front.image()));
        EXPECT_TRUE(widget_input(base, &release));
        // Checked at each millisecond, since a nudge left from the interrupted wave could come and
        // go between coarser checks.
        for(int ms = 0; ms < 500; ms++) {
            frame_board::play_for(1);
            ASSERT_EQ(0, dy()) << ms << " ms after the release";
        }
        // The prompt was given the label's widget as its target, so it goes before the label does.
        prompt_overlay_free(prompt);
        label_free(text);
    });
}

} // namespace
