// The value list: the value texts byte for byte, the step rule, the arrows' states, browsing and editing with
// the keys, and the fatal checks of its rows.

#include "var_item_list_i.h"

#include <frame_board.h>

#include <crash_test.h>
#include <golden.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class VarItemListTest : public text_board::Board {};

std::string text_of(VarItem* item) {
    return lv_label_get_text(item->editor->text);
}

struct Calls {
    std::vector<int32_t> values;
};

void record(VarItem* item, void* context) {
    static_cast<Calls*>(context)->values.push_back(var_item_get_value(item));
}

const char* kLevels[] = {"Low", "Mid", "High"};

TEST_F(VarItemListTest, ValueTexts) {
    struct Case {
        std::function<VarItem*(VarItemList*)> make;
        int32_t value;
        uint32_t flags;
        std::string text;
    };
    const Case cases[] = {
        {[](VarItemList* l) { return var_item_list_add_spinbox(l, "Volume", "%", 0, 100, 5, nullptr, nullptr); }, 35, 0,
         "35 %"},
        {[](VarItemList* l) { return var_item_list_add_spinbox(l, "Offset", nullptr, -10, 10, 1, nullptr, nullptr); },
         -3, 0, "-3"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Timer", 0, 720, 1, nullptr, nullptr); }, 90, 0,
         "1:30"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Timer", 0, 720, 1, nullptr, nullptr); }, 605, 0,
         "10:05"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Timer", 0, 720, 1, nullptr, nullptr); }, 120, 0,
         "2 h"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Timer", 0, 720, 1, nullptr, nullptr); }, 45, 0,
         "45 m"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Timer", 0, 720, 1, nullptr, nullptr); }, 0, 0,
         "0 m"},
        {[](VarItemList* l) { return var_item_list_add_selector(l, "Gain", "dB", kLevels, 3, nullptr, nullptr); }, 1, 0,
         "Mid dB"},
        {[](VarItemList* l) { return var_item_list_add_selector(l, "Gain", nullptr, kLevels, 3, nullptr, nullptr); }, 2,
         0, "High"},
        {[](VarItemList* l) { return var_item_list_add_switch(l, "Sound", nullptr, nullptr); }, 1, 0, "On"},
        {[](VarItemList* l) { return var_item_list_add_switch(l, "Sound", nullptr, nullptr); }, 0, 0, "Off"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Sleep", 0, 60, 15, nullptr, nullptr); }, 60,
         VAR_ITEM_FLAG_INFINITE_MAX, "\xE2\x88\x9E"},
        {[](VarItemList* l) { return var_item_list_add_timebox(l, "Sleep", 0, 60, 15, nullptr, nullptr); }, 45,
         VAR_ITEM_FLAG_INFINITE_MAX, "45 m"},
        {[](VarItemList* l) { return var_item_list_add_spinbox(l, "Limit", nullptr, 0, 9, 1, nullptr, nullptr); }, 0,
         VAR_ITEM_FLAG_INFINITE_MIN, "\xE2\x88\x9E"},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        VarItemList* list = var_item_list_alloc(d.root(WidgetDisplayBack));
        for(const Case& c : cases) {
            VarItem* item = c.make(list);
            var_item_set_flags(item, c.flags);
            var_item_set_value(item, c.value);
            EXPECT_EQ(text_of(item), c.text) << "value " << c.value;
        }
    });
}

TEST_F(VarItemListTest, ValuesStayOnTheStepsAndInTheRange) {
    run([](gui_test::Displays& d, FontRegistry*) {
        VarItemList* list = var_item_list_alloc(d.root(WidgetDisplayBack));
        Calls calls;
        VarItem* item = var_item_list_add_spinbox(list, "Step", nullptr, 0, 10, 5, record, &calls);
        const std::vector<std::pair<int32_t, int32_t>> set = {{7, 5}, {-4, 0}, {99, 10}, {10, 10}};
        for(auto [in, held] : set) {
            var_item_set_value(item, in);
            EXPECT_EQ(var_item_get_value(item), held) << "set " << in;
        }
        EXPECT_TRUE(calls.values.empty()) << "setting a value does not call back";

        var_item_set_value(item, 5);
        var_item_list_enter_edit_mode(list, item);
        using frame_board::key;
        for(InputKey k : {InputKeyUp, InputKeyUp, InputKeyDown, InputKeyDown, InputKeyDown}) {
            const InputEvent e = key(k);
            EXPECT_TRUE(widget_input(var_item_list_get_base(list), &e));
        }
        // A step at an end does nothing and calls nobody.
        EXPECT_EQ(calls.values, (std::vector<int32_t>{10, 5, 0}));
    });
}

TEST_F(VarItemListTest, ArrowsAreDisabledAtTheEnds) {
    run([](gui_test::Displays& d, FontRegistry*) {
        VarItemList* list = var_item_list_alloc(d.root(WidgetDisplayBack));
        VarItem* item = var_item_list_add_switch(list, "Sound", nullptr, nullptr);
        auto disabled = [&](lv_obj_t* arrow) { return lv_obj_has_state(arrow, LV_STATE_DISABLED); };
        EXPECT_TRUE(disabled(item->editor->arrow_left));
        EXPECT_FALSE(disabled(item->editor->arrow_right));
        var_item_set_value(item, 1);
        EXPECT_FALSE(disabled(item->editor->arrow_left));
        EXPECT_TRUE(disabled(item->editor->arrow_right));
    });
}

TEST_F(VarItemListTest, KeysBrowseAndEdit) {
    using frame_board::key;
    struct Step {
        InputEvent event;
        bool consumed;
        size_t focused_row;
        bool editing;
        std::vector<int32_t> calls; // of the second row
    };
    const Step steps[] = {
        {key(InputKeyUp), true, 1, false, {}},
        {key(InputKeyUp), true, 1, false, {}}, // the last row keeps the focus
        {key(InputKeyUp, InputTypeLong), false, 1, false, {}},
        {key(InputKeyDown, InputTypeRepeat), false, 1, false, {}},
        {key(InputKeyBack), false, 1, false, {}},
        {key(InputKeyRight), false, 1, false, {}},
        {key(InputKeyOk), true, 1, true, {}},
        {key(InputKeyUp), true, 1, true, {1}},
        {key(InputKeyOk), true, 1, false, {1}}, // Ok ends the edit without a call
        {key(InputKeyStart), true, 1, true, {1}},
        {key(InputKeyDown), true, 1, true, {1, 0}},
        {key(InputKeyBack), true, 1, false, {1, 0, 0}}, // Back ends it with one call more
        {key(InputKeyDown), true, 0, false, {1, 0, 0}},
        {key(InputKeyDown), true, 0, false, {1, 0, 0}},
    };
    run([&](gui_test::Displays& d, FontRegistry*) {
        VarItemList* list = var_item_list_alloc(d.root(WidgetDisplayBack));
        Calls calls;
        VarItem* rows[2] = {var_item_list_add_spinbox(list, "A", nullptr, 0, 3, 1, nullptr, nullptr),
                            var_item_list_add_switch(list, "B", record, &calls)};
        var_item_focus(rows[0]);
        int i = 0;
        for(const Step& s : steps) {
            EXPECT_EQ(widget_input(var_item_list_get_base(list), &s.event), s.consumed) << "step " << i;
            EXPECT_EQ(lv_group_get_focused(list->base.group), &rows[s.focused_row]->widget.obj) << "step " << i;
            EXPECT_EQ(list->edited != nullptr, s.editing) << "step " << i;
            EXPECT_EQ(lv_obj_has_state(&rows[1]->editor->obj, LV_STATE_EDITED), s.editing) << "step " << i;
            EXPECT_EQ(calls.values, s.calls) << "step " << i;
            i++;
        }
        EXPECT_FALSE(var_item_list_exit_edit_mode(list, true));
    });
}

TEST_F(VarItemListTest, BadRowsAreFatal) {
    struct Case {
        std::function<void(VarItemList*)> add;
        const char* message;
    };
    const Case cases[] = {
        {[](VarItemList* l) { var_item_list_add_spinbox(l, "x", nullptr, 5, 4, 1, nullptr, nullptr); },
         "Range error: min > max"},
        {[](VarItemList* l) { var_item_list_add_timebox(l, "x", 0, 10, 0, nullptr, nullptr); },
         "Step error: step must be non-zero"},
        {[](VarItemList* l) { var_item_list_add_spinbox(l, "x", nullptr, 0, 10, 3, nullptr, nullptr); },
         "Step error: range must be evenly divisible"},
        {[](VarItemList* l) { var_item_list_add_selector(l, "x", nullptr, kLevels, 0, nullptr, nullptr); },
         "a selector needs choices"},
    };
    for(const Case& c : cases) {
        EXPECT_CRASH(
            run([&](gui_test::Displays& d, FontRegistry*) { c.add(var_item_list_alloc(d.root(WidgetDisplayBack))); }),
            c.message);
    }
}

TEST_F(VarItemListTest, ThumbFollowsTheFocusedRowWhileTheListSnaps) {
    run([](gui_test::Displays& d, FontRegistry*) {
        VarItemList* list = var_item_list_alloc(d.root(WidgetDisplayBack));
        lv_obj_t* obj = &var_item_list_get_base(list)->obj;
        VarItem* rows[5];
        for(VarItem*& row : rows) row = var_item_list_add_switch(list, "row", nullptr, nullptr);
        lv_obj_set_style_bg_color(obj, lv_color_white(), LV_PART_SCROLLBAR);
        lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_SCROLLBAR);
        lv_obj_set_style_length(obj, 0, LV_PART_SCROLLBAR);
        lv_draw_buf_t* buf = lv_draw_buf_create(1, 40, LV_COLOR_FORMAT_L8, 0);
        lv_layer_t layer;
        lv_layer_init_draw_buf(&layer, buf);
        const lv_area_t track = {0, 0, 0, 39};
        auto thumb_rows = [&] {
            lv_draw_buf_clear(buf, nullptr);
            EXPECT_TRUE(menu_base_draw_scrollbar_thumb(obj, &layer, &track));
            std::pair<int, int> span{-1, -1};
            for(int y = 0; y < 40; y++) {
                if(buf->data[y] == 0) continue;
                if(span.first < 0) span.first = y;
                span.second = y;
            }
            return span;
        };
        EXPECT_FALSE(menu_base_draw_scrollbar_thumb(obj, &layer, &track)) << "no snap: the default thumb";
        lv_obj_set_scroll_snap_y(obj, LV_SCROLL_SNAP_CENTER);
        // Five rows on 40 pixels: an 8-pixel thumb, its top at (i x 32 + 2) / 4.
        const std::pair<int, int> spans[] = {{0, 7}, {8, 15}, {16, 23}, {24, 31}, {32, 39}};
        for(int i = 0; i < 5; i++) {
            var_item_focus(rows[i]);
            EXPECT_EQ(thumb_rows(), spans[i]) << "row " << i;
        }
        lv_obj_set_style_length(obj, 20, LV_PART_SCROLLBAR); // the length style is the least height
        var_item_focus(rows[2]);
        EXPECT_EQ(thumb_rows(), (std::pair<int, int>{10, 29}));
        lv_draw_buf_destroy(buf);
    });
}

TEST_F(VarItemListTest, EditingATimeOnBothDisplays) {
    run([](gui_test::Displays& d, FontRegistry*) {
        for(WidgetDisplay display : {WidgetDisplayFront, WidgetDisplayBack}) {
            VarItemList* list = var_item_list_alloc(d.root(display));
            VarItem* time = var_item_list_add_timebox(list, "Duration", 0, 240, 15, nullptr, nullptr);
            var_item_list_add_switch(list, "Sound", nullptr, nullptr);
            var_item_list_add_selector(list, "Gain", "dB", kLevels, 3, nullptr, nullptr);
            var_item_set_value(time, 90);
            var_item_list_enter_edit_mode(list, time);
        }
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("var_item_list_front", d.front.image()));
        EXPECT_TRUE(golden::matches("var_item_list_back", d.back.image()));
    });
}

} // namespace
