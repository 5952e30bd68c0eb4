// The menu: keys, the selected position, the sub-label and arrow rules, and its rows on both displays.

#include "menu_i.h"

#include <frame_board.h>

#include <crash_test.h>
#include <golden.h>

#include <vector>

namespace {

// Drives the menu through its public calls and checks the result in its LVGL objects, frame counts
// or golden images. Each test builds its menu inside run, on the root widget of one display. Keys
// go in through widget_input on the menu's base, and the outcome is read back as a selected
// position, a callback's index or a row's widgets. Rows are reached through the menu's focus
// group, so a row's position is its place in that group.
class MenuTest : public frame_board::AnimBoard {};

struct Chosen {
    std::vector<uint32_t> indexes;
};

void record(uint32_t index, void* context) {
    static_cast<Chosen*>(context)->indexes.push_back(index);
}

// Looks the row up in the menu's focus group and casts its LVGL object to the row type. The cast
// holds only while the object is the first thing in MenuItem. Callers must pass the position of a
// row they have added.
MenuItem* row(Menu* menu, uint32_t position) {
    return reinterpret_cast<MenuItem*>(lv_group_get_obj_by_index(menu->base.group, position));
}

TEST_F(MenuTest, KeysMoveWithoutWrapAndChooseTheRowsIndex) {
    using frame_board::key;
    // One key and the state expected after it. The chosen list holds everything reported since the
    // start, not just what this step adds.
    struct Step {
        InputEvent event;
        bool consumed;
        uint32_t position;
        std::vector<uint32_t> chosen;
    };
    // Up raises the position and Down lowers it, with no wrap at either end. Only short Up, Down,
    // Ok and Start are consumed; the long, repeat and Back events return false and change nothing.
    // Ok at position 1 reports 42 and Start at position 0 reports 41, the indexes given to
    // menu_add_item rather than the positions.
    const Step steps[] = {
        {key(InputKeyUp), true, 1, {}},
        {key(InputKeyUp), true, 1, {}}, // the last row keeps the focus
        {key(InputKeyOk), true, 1, {42}},
        {key(InputKeyUp, InputTypeLong), false, 1, {42}},
        {key(InputKeyDown, InputTypeRepeat), false, 1, {42}},
        {key(InputKeyStart, InputTypeLong), false, 1, {42}},
        {key(InputKeyBack), false, 1, {42}},
        {key(InputKeyDown), true, 0, {42}},
        {key(InputKeyDown), true, 0, {42}},
        {key(InputKeyStart), true, 0, {42, 41}},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Menu* menu = menu_alloc(d.root(WidgetDisplayBack));
        EXPECT_EQ(menu_get_selected_item_index(menu), 0u) << "an empty menu answers its row count";
        Chosen chosen;
        menu_add_item(menu, "Timer", nullptr, "M:/icon_8x8.image", 41, record, &chosen);
        menu_add_item(menu, "Settings", "", "M:/icon_8x8.image", 42, record, &chosen);
        EXPECT_EQ(menu_get_selected_item_index(menu), 0u) << "the first row added takes the focus";
        int i = 0;
        // The steps share one menu, so each starts from the position and the chosen list that the
        // one before it left; reordering them changes the expected values.
        for(const Step& s : steps) {
            EXPECT_EQ(widget_input(menu_get_base(menu), &s.event), s.consumed) << "step " << i;
            EXPECT_EQ(menu_get_selected_item_index(menu), s.position) << "step " << i;
            EXPECT_EQ(chosen.indexes, s.chosen) << "step " << i;
            i++;
        }
    });
}

// The context is the counter of one row, so one callback serves both animated rows.
void count_frame(AnimPlayer*, const AnimFileFrameInfo*, void* context) {
    ++*static_cast<int*>(context);
}

TEST_F(MenuTest, AnimatedIconPlaysOnlyOnTheFocusedRow) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Menu* menu = menu_alloc(d.root(WidgetDisplayBack));
        const char* spinner = "/ext/apps_assets/shared/animations/spinner_back_16x16.anim";
        menu_add_item(menu, "Timer", nullptr, spinner, 0, nullptr, nullptr);
        menu_add_item(menu, "Clock", nullptr, spinner, 1, nullptr, nullptr);
        menu_add_item(menu, "Settings", nullptr, "M:/icon_8x8.image", 2, nullptr, nullptr);
        // The players keep pointers to these counters, so the array must live as long as frames
        // can be played.
        int frames[2] = {};
        for(uint32_t i = 0; i < 2; i++) {
            MenuItem* item = row(menu, i);
            // Every row has both a still icon and a player, and the kind of file decides which one
            // is visible: an .anim path hides the still icon, an .image path hides the player.
            EXPECT_TRUE(lv_obj_has_flag(item->icon, LV_OBJ_FLAG_HIDDEN));
            EXPECT_FALSE(lv_obj_has_flag(&anim_player_get_base(item->icon_animated)->obj, LV_OBJ_FLAG_HIDDEN));
            anim_player_set_frame_callback(item->icon_animated, count_frame, &frames[i]);
        }
        EXPECT_FALSE(lv_obj_has_flag(row(menu, 2)->icon, LV_OBJ_FLAG_HIDDEN));
        EXPECT_TRUE(lv_obj_has_flag(&anim_player_get_base(row(menu, 2)->icon_animated)->obj, LV_OBJ_FLAG_HIDDEN));
        // Focus moves with the keys; each step plays for a while and counts the frames of each row's icon.
        const struct {
            InputKey key;
            bool first_plays, second_plays;
        } steps[] = {{InputKeyMAX, true, false}, {InputKeyUp, false, true}, {InputKeyUp, false, false}};
        // InputKeyMAX marks a step without a key press, which tests the focus the first row got
        // when it was added. The two Up keys then move to position 1 and to position 2, whose icon
        // is still, so neither counter may grow.
        for(const auto& s : steps) {
            if(s.key != InputKeyMAX) {
                const InputEvent event = frame_board::key(s.key);
                widget_input(menu_get_base(menu), &event);
            }
            // Cleared after the key and before the playing time, so that frames from the previous
            // focus do not count for this step.
            frames[0] = frames[1] = 0;
            frame_board::play_for(300);
            EXPECT_EQ(frames[0] > 0, s.first_plays) << int(s.key);
            EXPECT_EQ(frames[1] > 0, s.second_plays) << int(s.key);
        }
        // The focus is now on the third row, so the second row's player must have lost its focused
        // state as well as stopped.
        EXPECT_FALSE(lv_obj_has_state(&anim_player_get_base(row(menu, 1)->icon_animated)->obj, LV_STATE_FOCUSED));
    });
}

TEST_F(MenuTest, SubLabelAndArrow) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Menu* menu = menu_alloc(d.root(WidgetDisplayBack));
        menu_add_item(menu, "A", nullptr, "M:/icon_8x8.image", 0, nullptr, nullptr);
        menu_add_item(menu, "B", "", "M:/icon_8x8.image", 1, nullptr, nullptr);
        menu_add_item(menu, "C", "On", "M:/icon_8x8.image", 2, nullptr, nullptr);
        // Null and an empty string both leave the sub-label blank, but they differ in the arrow:
        // null gives none, while an empty string, like a real value, gives ">".
        const char* sub[] = {"", "", "On"};
        const char* arrow[] = {"", ">", ">"};
        for(uint32_t i = 0; i < 3; i++) {
            EXPECT_STREQ(lv_label_get_text(row(menu, i)->sub_label), sub[i]);
            EXPECT_STREQ(lv_label_get_text(row(menu, i)->arrow), arrow[i]);
        }
        menu_set_selected_item_index(menu, 2);
        // The arrow takes the focused state along with its row and drops it when the selection
        // moves to another row.
        EXPECT_TRUE(lv_obj_has_state(row(menu, 2)->arrow, LV_STATE_FOCUSED));
        menu_set_selected_item_index(menu, 1);
        EXPECT_FALSE(lv_obj_has_state(row(menu, 2)->arrow, LV_STATE_FOCUSED));
    });
}

// The front's sub-label has a maximum width: a longer value is cut on its one line, so its row keeps the height
// of a row with a short value.
TEST_F(MenuTest, LongSubLabelIsCutOnOneLineOnTheFront) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Menu* menu = menu_alloc(d.root(WidgetDisplayFront));
        menu_add_item(menu, "Timer", "On", "M:/icon_8x8.image", 0, nullptr, nullptr);
        menu_add_item(menu, "Timer", "Interval", "M:/icon_8x8.image", 1, nullptr, nullptr);
        // LVGL works out sizes lazily, so the layout has to run before widths and heights are
        // read.
        lv_obj_update_layout(&menu_get_base(menu)->obj);
        const MenuItem* cut = row(menu, 1);
        const lv_font_t* font = lv_obj_get_style_text_font(cut->sub_label, LV_PART_MAIN);
        EXPECT_EQ(lv_obj_get_width(cut->sub_label), 26);
        EXPECT_EQ(lv_obj_get_height(cut->sub_label), font->line_height);
        EXPECT_EQ(lv_obj_get_height(&cut->obj), lv_obj_get_height(&row(menu, 0)->obj));
        // The label keeps the whole string; only what fits in the 26 pixels is drawn.
        EXPECT_STREQ(lv_label_get_text(cut->sub_label), "Interval");
    });
}

TEST_F(MenuTest, PositionPastTheRowsIsFatal) {
    // The menu has no rows, so even position 0 is past the end. This differs from reading the
    // position, which an empty menu answers with 0.
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     menu_set_selected_item_index(menu_alloc(d.root(WidgetDisplayBack)), 0);
                 }),
                 "menu position out of range");
}

TEST_F(MenuTest, RowsOnBothDisplays) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        // Both displays get the same three rows, one for each arrow and sub-label case, with the
        // middle one selected so that the pictures show a focused row between two unfocused ones.
        for(WidgetDisplay display : {WidgetDisplayFront, WidgetDisplayBack}) {
            Menu* menu = menu_alloc(d.root(display));
            menu_add_item(menu, "Timer", nullptr, "M:/icon_8x8.image", 0, nullptr, nullptr);
            menu_add_item(menu, "Wi-Fi", "Home", "M:/icon_8x8.image", 1, nullptr, nullptr);
            menu_add_item(menu, "About", "", "M:/icon_8x8.image", 2, nullptr, nullptr);
            menu_set_selected_item_index(menu, 1);
        }
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("menu_front", d.front.image()));
        EXPECT_TRUE(golden::matches("menu_back", d.back.image()));
    });
}

} // namespace
