/*
 * Builds a focusable list out of LVGL classes: the menu is a flexible parent, each row an object
 * with its icon, texts and arrow as children. Rows join the group of the menu base, and their
 * order in that group is the position used by the selection functions, while the index given by
 * the caller is only passed to the callback. Input events go through the class data to the menu
 * base, which is handed activate to run on a row. Focus events reach the row class, which passes
 * the state to its parts and starts or pauses the animated icon.
 */
#include "menu_i.h"

#include <widget_class.h>
#include <anim_player_class.h>
#include <core/check.h>
#include <lv_group_ext.h>

#include <cstring>
#include <initializer_list>

namespace {

lv_obj_t* animated_obj(MenuItem* item) {
    return &anim_player_get_base(item->icon_animated)->obj;
}

// Tests the last five characters. The length check comes first so that path + length - 5 cannot
// point before the string: "a.anim" is compared from offset 1, while "x" is refused at once.
bool is_anim_path(const char* path) {
    const size_t length = std::strlen(path);
    return length >= 5 && std::strcmp(path + length - 5, ".anim") == 0;
}

// Creation order is the order on screen, since the row is a horizontal flex. Both kinds of icon
// are made here, and menu_add_item later shows the one that fits the source.
void menu_item_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* item = reinterpret_cast<MenuItem*>(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    // Makes LVGL scroll the menu when focus moves to a row outside the visible part.
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    item->icon = widget_obj_create(&menu_icon_lvgl_class, obj);
    item->icon_animated = reinterpret_cast<AnimPlayer*>(widget_obj_create(&menu_icon_animated_lvgl_class, obj));
    lv_obj_add_flag(animated_obj(item), LV_OBJ_FLAG_HIDDEN);
    item->label = lv_label_create(obj);
    // An LVGL label starts with a default text, so each one is emptied here; a sub-label or arrow
    // not filled later stays blank.
    lv_label_set_text(item->label, "");
    // The label takes the width left over by the other parts, which pushes the sub-label and the
    // arrow to the right end.
    lv_obj_set_flex_grow(item->label, 1);
    item->sub_label = widget_obj_create(&menu_sublabel_lvgl_class, obj);
    lv_label_set_text(item->sub_label, "");
    lv_label_set_long_mode(item->sub_label, LV_LABEL_LONG_CLIP);
    item->arrow = widget_obj_create(&menu_arrow_lvgl_class, obj);
    lv_label_set_text(item->arrow, "");
}

void menu_item_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    auto* item = reinterpret_cast<MenuItem*>(lv_event_get_current_target_obj(e));
    const lv_event_code_t code = lv_event_get_code(e);
    if(code != LV_EVENT_FOCUSED && code != LV_EVENT_DEFOCUSED) return;
    // LVGL does not pass a state on to children, so the parts get it here and their own focused
    // styles can apply.
    for(lv_obj_t* part : {item->icon, animated_obj(item), item->sub_label, item->arrow}) {
        lv_obj_set_state(part, LV_STATE_FOCUSED, code == LV_EVENT_FOCUSED);
    }
    // Only the focused row's icon moves.
    if(code == LV_EVENT_FOCUSED) {
        anim_player_start(item->icon_animated);
    } else {
        anim_player_pause(item->icon_animated);
    }
}

void activate(lv_obj_t* row) {
    // The callback may free the menu: nothing is read after it.
    const auto* item = reinterpret_cast<const MenuItem*>(row);
    // A row added with a null callback can take the focus but does nothing when activated.
    if(item->callback) item->callback(item->index, item->context);
}

bool menu_input_callback(Widget* widget, const InputEvent* event) {
    // The cast relies on Menu starting with MenuBase, and that with the Widget.
    return menu_base_handle_input(&reinterpret_cast<Menu*>(widget)->base, event, activate);
}

// Found through the user_data of menu_lvgl_class; this is how the input callback is tied to the
// class.
const WidgetClassData menu_class_data = {menu_input_callback, {nullptr, nullptr}, nullptr};

} // namespace

extern "C" {

const lv_obj_class_t menu_lvgl_class = {
    .base_class = &menu_base_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&menu_class_data),
    .name = "widget-menu",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(Menu),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t menu_item_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = menu_item_constructor,
    .destructor_cb = nullptr,
    .event_cb = menu_item_lvgl_event,
    .user_data = nullptr,
    .name = "menu-item",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(MenuItem),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

// Adds no behaviour to the LVGL image; the separate class lets styles address menu icons alone. An
// instance size of 0 takes the size of the base class.
const lv_obj_class_t menu_icon_lvgl_class = {
    .base_class = &lv_image_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "menu-icon",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t menu_icon_animated_lvgl_class = {
    .base_class = &anim_player_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "menu-icon-animated",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

WIDGET_LABEL_PART_CLASS(menu_sublabel_lvgl_class, "menu-sublabel")
WIDGET_LABEL_PART_CLASS(menu_arrow_lvgl_class, "menu-arrow")

Menu* menu_alloc(Widget* parent) {
    teko_check(parent);
    return reinterpret_cast<Menu*>(widget_obj_create(&menu_lvgl_class, &parent->obj));
}

void menu_free(Menu* menu) {
    teko_check(menu);
    lv_obj_delete(&menu->base.base.obj);
}

Widget* menu_get_base(Menu* menu) {
    teko_check(menu);
    return &menu->base.base;
}

void menu_add_item(Menu* menu, const char* label, const char* sub_label, const char* icon_source, uint32_t index,
                   MenuItemCallback callback, void* context) {
    teko_check(menu);
    teko_check(label);
    teko_check(icon_source);
    auto* item = reinterpret_cast<MenuItem*>(widget_obj_create(&menu_item_lvgl_class, &menu->base.base.obj));
    item->index = index;
    item->callback = callback;
    item->context = context;
    const bool animated = is_anim_path(icon_source);
    // Exactly one of the two icons is left visible; a hidden one takes no space in the flex row.
    lv_obj_update_flag(item->icon, LV_OBJ_FLAG_HIDDEN, animated);
    lv_obj_update_flag(animated_obj(item), LV_OBJ_FLAG_HIDDEN, !animated);
    if(animated) {
        // Still until its row takes the focus.
        anim_player_set_source(item->icon_animated, icon_source);
        anim_player_pause(item->icon_animated);
    } else {
        lv_image_set_src(item->icon, icon_source);
    }
    lv_label_set_text(item->label, label);
    // Null leaves both parts blank, "" sets only the arrow, and "On" sets both the text and the
    // arrow.
    if(sub_label) {
        if(sub_label[0]) lv_label_set_text(item->sub_label, sub_label);
        lv_label_set_text(item->arrow, ">");
    }
    // Comes last because LVGL focuses the first object of an empty group at once: that row's focus
    // event starts its animation, and a pause after this line would stop it again.
    lv_group_add_obj(menu->base.group, &item->obj);
}

// Gives the place in the group, not the index passed to menu_add_item. With three rows, 0 to 2 are
// positions and 3 means no focus.
uint32_t menu_get_selected_item_index(const Menu* menu) {
    teko_check(menu);
    lv_group_t* group = menu->base.group;
    uint32_t position = 0;
    lv_obj_t* focused = lv_group_get_focused(group);
    if(!focused || !lv_group_ext_get_index_by_obj(group, focused, &position)) return lv_group_get_obj_count(group);
    return position;
}

void menu_set_selected_item_index(Menu* menu, uint32_t position) {
    teko_check(menu);
    lv_group_t* group = menu->base.group;
    // The "no focus" answer of menu_get_selected_item_index equals the count and so fails here;
    // callers must test for it before passing it back.
    teko_check(position < lv_group_get_obj_count(group), "menu position out of range");
    lv_obj_t* row = lv_group_get_obj_by_index(group, position);
    lv_group_focus_obj(row);
    lv_obj_t* obj = &menu->base.base.obj;
    // Without scroll snapping the row is brought to the top edge without animation. The layout is
    // updated first, as a freshly added row has no valid y yet; with rows 20 high and no gaps,
    // position 3 scrolls to 60.
    if(lv_obj_get_scroll_snap_y(obj) == LV_SCROLL_SNAP_NONE) {
        lv_obj_update_layout(obj);
        lv_obj_scroll_to_y(obj, lv_obj_get_y(row), LV_ANIM_OFF);
    }
}

// The text returned belongs to the row's label: it lasts until that text changes or the menu is
// freed.
const char* menu_get_item_sub_label(const Menu* menu, uint32_t position) {
    teko_check(menu);
    lv_group_t* group = menu->base.group;
    teko_check(position < lv_group_get_obj_count(group), "menu position out of range");
    const auto* row = reinterpret_cast<const MenuItem*>(lv_group_get_obj_by_index(group, position));
    return row->sub_label ? lv_label_get_text(row->sub_label) : nullptr;
}

} // extern "C"
