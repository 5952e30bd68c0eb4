#include "anim_menu.h"

#include <anim_player_class.h>

#include <core/check.h>

#include <cstdio>

struct AnimMenu {
    AnimPlayer player;
    AnimMenuCallback callback;
    void* context;
    size_t option_count;
    size_t current_idx;
};

namespace {

constexpr size_t kSectionNameSize = 36;

bool anim_menu_input_callback(Widget* widget, const InputEvent* event) {
    auto* menu = reinterpret_cast<AnimMenu*>(widget);
    if(event->type != InputTypeShort) return false;
    const size_t previous = menu->current_idx;
    switch(event->key) {
    case InputKeyUp:
        if(menu->current_idx + 1 < menu->option_count) menu->current_idx++;
        break;
    case InputKeyDown:
        if(menu->current_idx > 0) menu->current_idx--;
        break;
    case InputKeyOk:
    case InputKeyStart:
        if(menu->callback) menu->callback(uint32_t(menu->current_idx), menu->context);
        return true;
    default:
        return false;
    }
    if(menu->current_idx != previous) {
        // A name that does not fit is no section of the file.
        char name[kSectionNameSize];
        const int length = snprintf(name, sizeof(name), "transition-%zu-to-%zu", previous, menu->current_idx);
        if(length < int(sizeof(name)) && anim_player_set_section(&menu->player, AnimFilePlayFlagNone, name)) {
            const int item = snprintf(name, sizeof(name), "item-%zu", menu->current_idx);
            if(item < int(sizeof(name))) {
                anim_player_set_section(&menu->player,
                                        AnimFilePlayFlag(AnimFilePlayFlagFinishCurrent | AnimFilePlayFlagLoop), name);
            }
        }
    }
    return true;
}

const WidgetClassData anim_menu_class_data = {anim_menu_input_callback, {nullptr, nullptr}, nullptr};

const lv_obj_class_t anim_menu_lvgl_class = {
    &anim_player_lvgl_class,
    nullptr,
    nullptr,
    nullptr,
    const_cast<WidgetClassData*>(&anim_menu_class_data),
    "widget-anim-menu",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(AnimMenu),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

extern "C" {

AnimMenu* anim_menu_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&anim_menu_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<AnimMenu*>(obj);
}

bool anim_menu_set_source(AnimMenu* menu, const char* path, size_t option_count) {
    teko_check(menu);
    teko_check(path);
    teko_check(option_count > 0);
    if(!anim_player_set_source(&menu->player, path)) return false;
    menu->option_count = option_count;
    return anim_player_set_section(&menu->player, AnimFilePlayFlagLoop, "item-0");
}

void anim_menu_set_callback(AnimMenu* menu, AnimMenuCallback callback, void* context) {
    teko_check(menu);
    menu->callback = callback;
    menu->context = context;
}

} // extern "C"
