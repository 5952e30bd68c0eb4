#pragma once

// The classes the themes style by name. Most belong to GUI modules and apps built above this library: the
// references are weak, so a class that is not linked in is null and its rows never match.

#include <lvgl.h>

#define LV_THEME_WEAK_CLASSES(X)                                                                                       \
    X(lv_bar_class)                                                                                                    \
    X(widget_lvgl_class)                                                                                               \
    X(label_lvgl_class)                                                                                                \
    X(menu_lvgl_class)                                                                                                 \
    X(menu_item_lvgl_class)                                                                                            \
    X(menu_icon_lvgl_class)                                                                                            \
    X(menu_icon_animated_lvgl_class)                                                                                   \
    X(menu_sublabel_lvgl_class)                                                                                        \
    X(menu_arrow_lvgl_class)                                                                                           \
    X(submenu_lvgl_class)                                                                                              \
    X(submenu_item_lvgl_class)                                                                                         \
    X(submenu_cursor_lvgl_class)                                                                                       \
    X(dialog_lvgl_class)                                                                                               \
    X(dialog_text_lvgl_class)                                                                                          \
    X(dialog_text_sub_lvgl_class)                                                                                      \
    X(dialog_option_lvgl_class)                                                                                        \
    X(dialog_cursor_lvgl_class)                                                                                        \
    X(var_item_list_lvgl_class)                                                                                        \
    X(var_item_lvgl_class)                                                                                             \
    X(var_item_editor_lvgl_class)                                                                                      \
    X(var_item_cursor_lvgl_class)                                                                                      \
    X(var_item_arrow_lvgl_class)                                                                                       \
    X(progress_bar_lvgl_class)                                                                                         \
    X(progress_bar_fill_lvgl_class)                                                                                    \
    X(anim_title_card_lvgl_class)                                                                                      \
    X(title_card_label_lvgl_class)                                                                                     \
    X(title_card_container_lvgl_class)                                                                                 \
    X(qr_code_card_lvgl_class)                                                                                         \
    X(countdown_lvgl_class)                                                                                            \
    X(theme_picker_arrow_lvgl_class)                                                                                   \
    X(wifi_info_view_arrow_lvgl_class)

#define LV_THEME_DECLARE_WEAK_(name) extern const lv_obj_class_t name __attribute__((weak));
extern "C" {
LV_THEME_WEAK_CLASSES(LV_THEME_DECLARE_WEAK_)
}
#undef LV_THEME_DECLARE_WEAK_
