// The submenu: keys (Short only, no wrap, the row's own index on Ok and Start), selection by that index, the
// second text, and the thumb that follows the focus.

#include "submenu_i.h"

#include <frame_board.h>

#include <golden.h>

#include <vector>

namespace {

class SubmenuTest : public text_board::Board {};

struct Chosen {
    std::vector<uint32_t> indexes;
};

void record(uint32_t index, void* context) {
    static_cast<Chosen*>(context)->indexes.push_back(index);
}

SubmenuItem* row(Submenu* submenu, uint32_t position) {
    return reinterpret_cast<SubmenuItem*>(lv_group_get_obj_by_index(submenu->base.group, position));
}

SubmenuItem* focused(Submenu* submenu) {
    return reinterpret_cast<SubmenuItem*>(lv_group_get_focused(submenu->base.group));
}

TEST_F(SubmenuTest, KeysMoveAndChoose) {
    using frame_board::key;
    struct Step {
        InputEvent event;
        bool consumed;
        uint32_t focused_index;
        std::vector<uint32_t> chosen;
    };
    const Step steps[] = {
        {key(InputKeyDown), true, 10, {}}, // the first row keeps the focus
        {key(InputKeyOk), true, 10, {10}},
        {key(InputKeyUp), true, 20, {10}},
        {key(InputKeyUp), true, 30, {10}},
        {key(InputKeyUp), true, 30, {10}}, // and the last
        {key(InputKeyStart), true, 30, {10, 30}},
        {key(InputKeyUp, InputTypeLong), false, 30, {10, 30}},
        {key(InputKeyDown, InputTypeRepeat), false, 30, {10, 30}},
        {key(InputKeyOk, InputTypeLong), false, 30, {10, 30}},
        {key(InputKeyBack), false, 30, {10, 30}},
        {key(InputKeyLeft), false, 30, {10, 30}},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        Submenu* submenu = submenu_alloc(d.root(WidgetDisplayBack));
        Chosen chosen;
        submenu_add_item(submenu, "Wi-Fi", nullptr, 10, record, &chosen);
        submenu_add_item(submenu, "Sound", "On", 20, record, &chosen);
        submenu_add_item(submenu, "About", nullptr, 30, record, &chosen);
        submenu_set_selected_item_index(submenu, 10);
        int i = 0;
        for(const Step& s : steps) {
            EXPECT_EQ(widget_input(submenu_get_base(submenu), &s.event), s.consumed) << "step " << i;
            EXPECT_EQ(focused(submenu)->index, s.focused_index) << "step " << i;
            EXPECT_EQ(chosen.indexes, s.chosen) << "step " << i;
            i++;
        }
    });
}

TEST_F(SubmenuTest, SelectionIsByTheRowsIndexNotItsPosition) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Submenu* submenu = submenu_alloc(d.root(WidgetDisplayBack));
        const InputEvent ok = frame_board::key(InputKeyOk);
        EXPECT_TRUE(widget_input(submenu_get_base(submenu), &ok)) << "no rows: nothing called, still consumed";
        for(uint32_t index : {7u, 3u, 5u}) submenu_add_item(submenu, "row", nullptr, index, nullptr, nullptr);
        submenu_set_selected_item_index(submenu, 3);
        EXPECT_EQ(focused(submenu), row(submenu, 1));
        submenu_set_selected_item_index(submenu, 1); // no row carries 1
        EXPECT_EQ(focused(submenu), row(submenu, 1));
        EXPECT_TRUE(widget_input(submenu_get_base(submenu), &ok)) << "a row without a callback";
    });
}

TEST_F(SubmenuTest, FocusScrollsTheLabelAndMarksTheCursor) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Submenu* submenu = submenu_alloc(d.root(WidgetDisplayBack));
        submenu_add_item(submenu, "First", "aux", 0, nullptr, nullptr);
        submenu_add_item(submenu, "Second", nullptr, 1, nullptr, nullptr);
        EXPECT_FALSE(lv_obj_has_flag(row(submenu, 0)->auxiliary_label, LV_OBJ_FLAG_HIDDEN));
        EXPECT_TRUE(lv_obj_has_flag(row(submenu, 1)->auxiliary_label, LV_OBJ_FLAG_HIDDEN));
        submenu_set_selected_item_index(submenu, 0);
        submenu_set_selected_item_index(submenu, 1);
        SubmenuItem* first = row(submenu, 0);
        SubmenuItem* second = row(submenu, 1);
        EXPECT_FALSE(lv_obj_has_state(first->cursor, LV_STATE_FOCUSED));
        EXPECT_EQ(lv_label_get_long_mode(first->primary_label), LV_LABEL_LONG_CLIP);
        EXPECT_TRUE(lv_obj_has_state(second->cursor, LV_STATE_FOCUSED));
        EXPECT_EQ(lv_label_get_long_mode(second->primary_label), LV_LABEL_LONG_SCROLL_CIRCULAR);
        EXPECT_FALSE(second->awaits_lazy_setup);
    });
}

TEST_F(SubmenuTest, RowsOnTheBackDisplay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        Submenu* submenu = submenu_alloc(d.root(WidgetDisplayBack));
        submenu_add_item(submenu, "Wi-Fi", "Home-5G", 0, nullptr, nullptr);
        submenu_add_item(submenu, "Bluetooth", "Off", 1, nullptr, nullptr);
        submenu_add_item(submenu, "A name much too long for its row", nullptr, 2, nullptr, nullptr);
        submenu_add_item(submenu, "About", nullptr, 3, nullptr, nullptr);
        submenu_set_selected_item_index(submenu, 1);
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("submenu_back", d.back.image()));
    });
}

} // namespace
