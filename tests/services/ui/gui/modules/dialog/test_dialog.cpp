// The dialog: Up/Down move between the two options without wrapping, Ok and Start choose, other keys pass; the
// layout follows each display's theme.

#include "dialog_i.h"

#include <frame_board.h>

#include <crash_test.h>
#include <golden.h>

#include <vector>

namespace {

// Feeds key events to a dialog and checks which of them it consumes, where the focus lands and
// which options reach the callback. Focus is read from the dialog's LVGL group, and choices are
// collected through the callback's context pointer. Further tests look at the focus state on an
// option's parts, at hiding of the optional text and icon, and at an option index that must be
// fatal. The last compares the layout of both displays with stored pictures.
class DialogTest : public text_board::Board {};

struct Chosen {
    std::vector<int> options;
};

// Appends instead of overwriting, so a key that chose twice would show as an extra entry. The
// context must be the Chosen given to dialog_set_callback.
void record(uint8_t option, void* context) {
    static_cast<Chosen*>(context)->options.push_back(option);
}

// The group holds the option objects, and the cast relies on a DialogOption being usable through
// its LVGL object pointer.
uint8_t focused(Dialog* dialog) {
    return reinterpret_cast<DialogOption*>(lv_group_get_focused(dialog->options_group))->index;
}

TEST_F(DialogTest, KeysMoveTheFocusAndChoose) {
    using frame_board::key;
    // `chosen` is the whole history up to and including this step, not just what the step added.
    struct Case {
        InputEvent event;
        bool consumed;
        uint8_t focus_after;
        std::vector<int> chosen;
    };
    // The rows run on one dialog, so each starts from the focus and history the previous one left.
    // Inserting or reordering a row changes what the later ones must expect. Long and repeated
    // presses are passed on even for keys that work as a short press.
    const Case cases[] = {
        {key(InputKeyDown), true, 0, {}}, // no wrap below option 0
        {key(InputKeyUp), true, 1, {}},
        {key(InputKeyUp), true, 1, {}}, // nor above option 1
        {key(InputKeyOk), true, 1, {1}},
        {key(InputKeyDown), true, 0, {1}},
        {key(InputKeyStart), true, 0, {1, 0}},
        {key(InputKeyBack), false, 0, {1, 0}},
        {key(InputKeyRight), false, 0, {1, 0}},
        {key(InputKeyUp, InputTypeLong), false, 0, {1, 0}},
        {key(InputKeyOk, InputTypeRepeat), false, 0, {1, 0}},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        Dialog* dialog = dialog_alloc(d.root(WidgetDisplayBack));
        Chosen chosen;
        dialog_set_callback(dialog, record, &chosen);
        // The first row depends on this: Down from option 0 is what shows that the focus does not
        // wrap.
        EXPECT_EQ(focused(dialog), 0);
        int step = 0;
        for(const Case& c : cases) {
            EXPECT_EQ(widget_input(&dialog->widget, &c.event), c.consumed) << "step " << step;
            EXPECT_EQ(focused(dialog), c.focus_after) << "step " << step;
            EXPECT_EQ(chosen.options, c.chosen) << "step " << step;
            step++;
        }
    });
}

TEST_F(DialogTest, FocusMarksTheCursorAndLabelOfOneOption) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Dialog* dialog = dialog_alloc(d.root(WidgetDisplayBack));
        dialog_select_option(dialog, 1);
        // Checks the unselected option as well, since a state left on option 0 would mark two at
        // once.
        for(uint8_t i = 0; i < 2; i++) {
            const bool on = i == 1;
            EXPECT_EQ(lv_obj_has_state(dialog->options[i]->arrow, LV_STATE_FOCUSED), on);
            EXPECT_EQ(lv_obj_has_state(dialog->options[i]->label, LV_STATE_FOCUSED), on);
        }
        // Without a callback Ok is still the dialog's.
        const InputEvent ok = frame_board::key(InputKeyOk);
        // No callback was set here, so this also checks that choosing copes with its absence. The
        // key must still count as consumed.
        EXPECT_TRUE(widget_input(&dialog->widget, &ok));
    });
}

TEST_F(DialogTest, SecondTextAndIconShowOnlyWhenSet) {
    run([](gui_test::Displays& d, FontRegistry*) {
        // Provides the M: drive, so it has to exist before an icon is loaded from it.
        frame_board::Icons icons;
        Dialog* dialog = dialog_alloc(d.root(WidgetDisplayFront));
        EXPECT_TRUE(lv_obj_has_flag(dialog->text_sub, LV_OBJ_FLAG_HIDDEN));
        EXPECT_TRUE(lv_obj_has_flag(dialog->icon, LV_OBJ_FLAG_HIDDEN));
        dialog_set_text_sub(dialog, "sub");
        dialog_set_icon(dialog, "M:/icon_5x5.image");
        EXPECT_FALSE(lv_obj_has_flag(dialog->text_sub, LV_OBJ_FLAG_HIDDEN));
        EXPECT_FALSE(lv_obj_has_flag(dialog->icon, LV_OBJ_FLAG_HIDDEN));
        // Null clears each part: it is hidden again, and the icon also gives up its source instead
        // of keeping the old picture behind the flag.
        dialog_set_text_sub(dialog, nullptr);
        dialog_set_icon(dialog, nullptr);
        EXPECT_TRUE(lv_obj_has_flag(dialog->text_sub, LV_OBJ_FLAG_HIDDEN));
        EXPECT_TRUE(lv_obj_has_flag(dialog->icon, LV_OBJ_FLAG_HIDDEN));
        EXPECT_EQ(lv_image_get_src(dialog->icon), nullptr);
    });
}

TEST_F(DialogTest, OptionIndexOfTwoIsFatal) {
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     // The options are 0 and 1, so 2 is the first index past the end.
                     dialog_select_option(dialog_alloc(d.root(WidgetDisplayBack)), 2);
                 }),
                 "dialog option out of range");
}

TEST_F(DialogTest, ColumnOnTheBackRowOnTheFront) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Dialog* back = dialog_alloc(d.root(WidgetDisplayBack));
        dialog_set_text(back, "Forget this network?");
        dialog_set_text_sub(back, "Home-5G");
        dialog_set_options(back, "Cancel", "Forget");
        dialog_set_option_colors(back, color_hex_to_rgb(0x00FF00), color_hex_to_rgb(0xFF0000));
        // The back picture shows the second option focused, while the front dialog is left on its
        // first, so the two pictures cover both positions.
        dialog_select_option(back, 1);
        Dialog* front = dialog_alloc(d.root(WidgetDisplayFront));
        dialog_set_icon(front, "M:/icon_5x5.image");
        dialog_set_text(front, "Reset?");
        dialog_set_options(front, "No", "Yes");
        dialog_set_option_colors(front, color_hex_to_rgb(0x00FF00), color_hex_to_rgb(0xFF4040));
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("dialog_back", d.back.image()));
        EXPECT_TRUE(golden::matches("dialog_front", d.front.image()));
    });
}

} // namespace
