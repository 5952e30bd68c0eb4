// The scrolling list: rows handle their keys before the list moves the focus, the editable rows' own step rule,
// the cursor states per display, and the value part's share of the row.

#include "smenu_i.h"

#include <frame_board.h>

#include <golden.h>

#include <vector>

namespace {

class SMenuTest : public text_board::Board {};

std::vector<SMenuItem*> g_called;

void record(SMenuItem* item) {
    g_called.push_back(item);
}

TEST_F(SMenuTest, SpinBoxStepsToMultiplesOfItsStep) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SMenu* smenu = smenu_alloc(d.root(WidgetDisplayBack), false);
        SMenuItemEditable* item = smenu_item_editable_spinbox_alloc(smenu_get_base(smenu), "s", 5, 60, 10);
        std::vector<int32_t> seen = {smenu_item_editable_get_value(item)};
        for(int i = 0; i < 7; i++) {
            smenu_item_editable_increment(item);
            seen.push_back(smenu_item_editable_get_value(item));
        }
        EXPECT_EQ(seen, (std::vector<int32_t>{5, 10, 20, 30, 40, 50, 60, 60}));
        seen.clear();
        for(int i = 0; i < 7; i++) {
            smenu_item_editable_decrement(item);
            seen.push_back(smenu_item_editable_get_value(item));
        }
        EXPECT_EQ(seen, (std::vector<int32_t>{50, 40, 30, 20, 10, 5, 5}));
        EXPECT_STREQ(lv_label_get_text(item->value_label), "5 s");
        smenu_item_editable_set_value(item, 7); // no rounding to the step
        EXPECT_EQ(smenu_item_editable_get_value(item), 7);
        smenu_item_editable_set_value(item, 99);
        EXPECT_EQ(smenu_item_editable_get_value(item), 60);
    });
}

TEST_F(SMenuTest, RowsTakeTheirKeysBeforeTheList) {
    using frame_board::key;
    struct Step {
        InputEvent event;
        bool consumed;
        size_t focused;
        bool editing;
        int32_t value;
        size_t calls;
    };
    const Step steps[] = {
        {key(InputKeyOk), true, 0, false, 0, 1}, // the simple row's callback
        {key(InputKeyBack), false, 0, false, 0, 1},
        {key(InputKeyUp), true, 1, false, 0, 1},
        {key(InputKeyUp), true, 1, false, 0, 1}, // the last row keeps the focus
        {key(InputKeyOk), true, 1, true, 0, 1},
        {key(InputKeyUp), true, 1, true, 1, 2}, // editing: Up is the value's
        {key(InputKeyUp, InputTypeLong), false, 1, true, 1, 2},
        {key(InputKeyBack), true, 1, false, 1, 2},
        {key(InputKeyDown), true, 0, false, 1, 2},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        g_called.clear();
        SMenu* smenu = smenu_alloc(d.root(WidgetDisplayBack), true);
        SMenuItemSimple* simple = smenu_item_simple_alloc(smenu_get_base(smenu));
        smenu_item_simple_set_primary_text(simple, "About");
        smenu_item_set_callback(smenu_item_simple_get_base(simple), record);
        SMenuItemEditable* sound = smenu_item_editable_switch_alloc(smenu_get_base(smenu));
        smenu_item_set_callback(smenu_item_editable_get_base(sound), record);
        SMenuItem* rows[] = {&simple->base, &sound->base};
        smenu_set_selected_item_index(smenu, 0);
        int i = 0;
        for(const Step& s : steps) {
            EXPECT_EQ(widget_input(smenu_get_base(smenu), &s.event), s.consumed) << "step " << i;
            EXPECT_TRUE(rows[s.focused]->is_active) << "step " << i;
            EXPECT_EQ(smenu_item_editable_is_edited(sound), s.editing) << "step " << i;
            EXPECT_EQ(smenu_item_editable_get_value(sound), s.value) << "step " << i;
            EXPECT_EQ(g_called.size(), s.calls) << "step " << i;
            i++;
        }
        EXPECT_EQ(g_called[0], rows[0]);
        EXPECT_EQ(g_called[1], rows[1]);
    });
}

TEST_F(SMenuTest, CursorStatesPerDisplay) {
    struct Case {
        WidgetDisplay display;
        bool cursor_enabled;
        bool standby_hidden;
        lv_opa_t standby_opa;
    };
    const Case cases[] = {
        {WidgetDisplayBack, true, true, LV_OPA_TRANSP},
        {WidgetDisplayFront, true, false, LV_OPA_TRANSP},
        {WidgetDisplayFront, false, true, LV_OPA_TRANSP},
    };
    for(const Case& c : cases) {
        run([&](gui_test::Displays& d, FontRegistry*) {
            SMenu* smenu = smenu_alloc(d.root(c.display), c.cursor_enabled);
            SMenuItemSimple* a = smenu_item_simple_alloc(smenu_get_base(smenu));
            SMenuItemSimple* b = smenu_item_simple_alloc(smenu_get_base(smenu));
            smenu_set_selected_item_index(smenu, 1);
            lv_obj_t* idle = a->base.cursor_label;
            EXPECT_EQ(lv_obj_has_flag(idle, LV_OBJ_FLAG_HIDDEN), c.standby_hidden) << c.display;
            EXPECT_EQ(lv_obj_get_style_opa(idle, LV_PART_MAIN), c.standby_opa) << c.display;
            lv_obj_t* focused = b->base.cursor_label;
            const bool shown = c.cursor_enabled;
            EXPECT_EQ(!lv_obj_has_flag(focused, LV_OBJ_FLAG_HIDDEN), shown) << c.display;
            if(shown) {
                EXPECT_EQ(lv_obj_get_style_opa(focused, LV_PART_MAIN), LV_OPA_COVER);
            }
        });
    }
}

TEST_F(SMenuTest, ValuePartTakesAtMostSixtyPercent) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SMenu* smenu = smenu_alloc(d.root(WidgetDisplayBack), false);
        SMenuItemSimple* item = smenu_item_simple_alloc(smenu_get_base(smenu));
        smenu_item_simple_set_primary_text(item, "Network");
        smenu_item_simple_set_auxiliary_text(item, "a name far longer than the whole row could ever show");
        d.refresh(); // the row's width is known after the first layout, the label's after the next
        d.refresh();
        lv_obj_t* row = &item->base.widget.obj;
        const int32_t right = lv_obj_get_width(item->base.right_container);
        EXPECT_LE(right, lv_obj_get_content_width(row) * 60 / 100);
        EXPECT_GT(right, lv_obj_get_content_width(row) * 50 / 100) << "the label takes what the arrow leaves";
        EXPECT_EQ(smenu_get_from_item(&item->base), smenu);
    });
}

TEST_F(SMenuTest, RowOutsideAListHasNone) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SMenuItemSimple* item = smenu_item_simple_alloc(d.root(WidgetDisplayBack));
        EXPECT_EQ(smenu_get_from_item(&item->base), nullptr);
    });
}

TEST_F(SMenuTest, ListOnTheBackDisplay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        SMenu* smenu = smenu_alloc(d.root(WidgetDisplayBack), false);
        Widget* base = smenu_get_base(smenu);
        SMenuItemSimple* wifi = smenu_item_simple_alloc(base);
        smenu_item_simple_set_primary_text(wifi, "Wi-Fi");
        smenu_item_simple_set_auxiliary_text(wifi, "Home-5G");
        SMenuItemEditable* volume = smenu_item_editable_spinbox_alloc(base, "%", 0, 100, 10);
        smenu_item_editable_set_primary_text(volume, "Volume");
        smenu_item_editable_set_value(volume, 40);
        const char* levels[] = {"Low", "High"};
        SMenuItemEditable* gain = smenu_item_editable_selector_alloc(base, levels, 2);
        smenu_item_editable_set_primary_text(gain, "Gain");
        SMenuItemEditable* sound = smenu_item_editable_switch_alloc(base);
        smenu_item_editable_set_primary_text(sound, "Sound");
        smenu_set_selected_item_index(smenu, 1);
        const InputEvent ok = frame_board::key(InputKeyOk);
        widget_input(base, &ok);
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("smenu_back", d.back.image()));
        smenu_reset(smenu);
        EXPECT_EQ(lv_obj_get_child_count(&base->obj), 0u);
    });
}

} // namespace
