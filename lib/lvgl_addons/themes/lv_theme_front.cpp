#include "lv_theme_front.h"

#include "lv_theme_classes.h"

namespace {

enum Style : uint8_t {
    Screen,
    Normal,
    Focused,
    Disabled,
    Transparent,
    TransparentAll,
    Scrollbar,
    MenuItem,
    MenuIcon,
    MenuIconAnimated,
    MenuSublabel,
    MenuArrow,
    Submenu,
    SubmenuItem,
    SubmenuCursor,
    Dialog,
    DialogText,
    VarItem,
    VarItemEditor,
    MarginRight,
    TitleCard,
    ProgressBar,
    ProgressBarFill,
    StyleCount,
};

void init_styles(lv_style_t* s, const LvThemeFonts* fonts) {
    lv_style_set_bg_opa(&s[Screen], LV_OPA_COVER);
    lv_style_set_bg_color(&s[Screen], lv_color_black());

    lv_style_set_text_opa(&s[Normal], LV_OPA_COVER);
    lv_style_set_text_color(&s[Normal], lv_color_hex(0x666666));
    lv_style_set_text_font(&s[Normal], fonts->normal);

    lv_style_set_text_opa(&s[Focused], LV_OPA_COVER);
    lv_style_set_text_color(&s[Focused], lv_color_white());

    lv_style_set_text_opa(&s[Disabled], 127);
    lv_style_set_image_opa(&s[Disabled], 127);

    lv_style_set_bg_opa(&s[Transparent], LV_OPA_TRANSP);
    lv_style_set_text_opa(&s[Transparent], LV_OPA_TRANSP);
    lv_style_set_image_opa(&s[Transparent], LV_OPA_TRANSP);

    lv_style_set_opa(&s[TransparentAll], LV_OPA_TRANSP);

    lv_style_set_width(&s[Scrollbar], 1);
    lv_style_set_length(&s[Scrollbar], 3);
    lv_style_set_bg_opa(&s[Scrollbar], LV_OPA_COVER);
    lv_style_set_bg_color(&s[Scrollbar], lv_color_white());
    lv_style_set_outline_opa(&s[Scrollbar], 51);
    lv_style_set_outline_color(&s[Scrollbar], lv_color_white());

    lv_style_set_margin_top(&s[MenuItem], -1);
    lv_style_set_image_opa(&s[MenuIcon], LV_OPA_COVER);
    lv_style_set_opa(&s[MenuIconAnimated], LV_OPA_COVER);
    lv_style_set_max_width(&s[MenuSublabel], 26);
    lv_style_set_pad_hor(&s[MenuArrow], 1);
    lv_style_set_text_font(&s[MenuArrow], fonts->normal);

    lv_style_set_pad_row(&s[Submenu], 1);
    lv_style_set_pad_right(&s[Submenu], 2);
    lv_style_set_margin_top(&s[SubmenuItem], -2);
    lv_style_set_pad_hor(&s[SubmenuCursor], 1);
    lv_style_set_text_font(&s[SubmenuCursor], fonts->normal);

    lv_style_set_layout(&s[Dialog], LV_LAYOUT_FLEX);
    lv_style_set_flex_flow(&s[Dialog], LV_FLEX_FLOW_ROW);
    lv_style_set_flex_main_place(&s[Dialog], LV_FLEX_ALIGN_SPACE_BETWEEN);
    lv_style_set_flex_cross_place(&s[Dialog], LV_FLEX_ALIGN_CENTER);
    lv_style_set_flex_track_place(&s[Dialog], LV_FLEX_ALIGN_CENTER);

    lv_style_set_pad_ver(&s[DialogText], 0);
    lv_style_set_width(&s[DialogText], LV_PCT(100));
    lv_style_set_text_line_space(&s[DialogText], -2);
    lv_style_set_max_height(&s[DialogText], LV_PCT(100));

    lv_style_set_margin_top(&s[VarItem], -2);
    lv_style_set_text_line_space(&s[VarItem], -2);
    lv_style_set_pad_column(&s[VarItemEditor], 1);
    lv_style_set_pad_bottom(&s[VarItemEditor], 1);
    lv_style_set_pad_right(&s[VarItemEditor], 1);

    lv_style_set_margin_right(&s[MarginRight], 2);
    lv_style_set_pad_column(&s[TitleCard], 2);
    lv_style_set_text_font(&s[TitleCard], fonts->large);

    lv_style_set_bg_opa(&s[ProgressBar], LV_OPA_COVER);
    lv_style_set_bg_color(&s[ProgressBar], lv_color_hex(0x333333));
    lv_style_set_bg_opa(&s[ProgressBarFill], LV_OPA_COVER);
    lv_style_set_bg_color(&s[ProgressBarFill], lv_color_hex(0x104224));
    lv_style_set_bg_grad_color(&s[ProgressBarFill], lv_color_hex(0x16A34A));
    lv_style_set_bg_grad_dir(&s[ProgressBarFill], LV_GRAD_DIR_HOR);
}

constexpr lv_style_selector_t kMain = LV_PART_MAIN;
constexpr lv_style_selector_t kFocused = LV_PART_MAIN | LV_STATE_FOCUSED;
constexpr lv_style_selector_t kEdited = LV_PART_MAIN | LV_STATE_EDITED;
constexpr lv_style_selector_t kDisabled = LV_PART_MAIN | LV_STATE_DISABLED;

const LvThemeRow rows[] = {
    {&lv_obj_class, nullptr, {{Normal, kMain}}, 1, false},
    {&lv_bar_class, nullptr, {{Normal, kMain}, {Focused, LV_PART_INDICATOR}}, 2, false},
    {&widget_lvgl_class, "widget", {{Normal, kMain}}, 1, false},
    {&label_lvgl_class, "widget-label", {{Focused, kMain}}, 1, false},
    {&menu_lvgl_class, "widget-menu", {}, 0, true},
    {&menu_item_lvgl_class, "menu-item", {{Normal, kMain}, {MenuItem, kMain}, {Focused, kFocused}}, 3, false},
    {&menu_icon_lvgl_class,
     "menu-icon",
     {{MenuIcon, kFocused}, {Transparent, kMain}, {MarginRight, kMain}, {MarginRight, kFocused}},
     4,
     false},
    {&menu_icon_animated_lvgl_class,
     "menu-icon-animated",
     {{MenuIconAnimated, kFocused}, {TransparentAll, kMain}, {MarginRight, kMain}, {MarginRight, kFocused}},
     4,
     false},
    {&menu_sublabel_lvgl_class,
     "menu-sublabel",
     {{MenuSublabel, kMain}, {Transparent, kMain}, {Focused, kFocused}},
     3,
     false},
    {&menu_arrow_lvgl_class, "menu-arrow", {{MenuArrow, kMain}, {Transparent, kMain}, {Focused, kFocused}}, 3, false},
    {&submenu_lvgl_class, "widget-submenu", {{Normal, kMain}, {Submenu, kMain}}, 2, true},
    {&submenu_item_lvgl_class, "submenu-item", {{SubmenuItem, kMain}, {Focused, kFocused}}, 2, false},
    {&submenu_cursor_lvgl_class,
     "submenu-cursor",
     {{Transparent, kMain}, {Focused, kFocused}, {SubmenuCursor, kMain}},
     3,
     false},
    {&dialog_cursor_lvgl_class,
     "dialog-cursor",
     {{Transparent, kMain}, {Focused, kFocused}, {SubmenuCursor, kMain}},
     3,
     false},
    {&dialog_lvgl_class, "widget-dialog", {{Normal, kMain}, {Dialog, kMain}}, 2, false},
    {&dialog_text_lvgl_class, "dialog-text", {{Focused, kMain}, {DialogText, kMain}}, 2, false},
    {&dialog_text_sub_lvgl_class, "dialog-text-sub", {{Normal, kMain}, {DialogText, kMain}}, 2, false},
    {&dialog_option_lvgl_class, "dialog-option", {{Normal, kMain}, {Focused, kFocused}}, 2, false},
    {&var_item_list_lvgl_class, "widget-var-item-list", {{Normal, kMain}}, 1, true},
    {&var_item_lvgl_class, "var-item", {{VarItem, kMain}, {Normal, kMain}, {Focused, kFocused}}, 3, false},
    {&var_item_editor_lvgl_class,
     "var-item-editor",
     {{Normal, kMain}, {Focused, kEdited}, {VarItemEditor, kMain}},
     3,
     false},
    {&var_item_cursor_lvgl_class,
     "var-item-cursor",
     {{Transparent, kMain}, {Normal, kEdited}, {Focused, kFocused}, {SubmenuCursor, kMain}},
     4,
     false},
    {&var_item_arrow_lvgl_class, "var-item-arrow", {{Normal, kDisabled}}, 1, false},
    {&progress_bar_lvgl_class, "widget-progress-bar", {{ProgressBar, kMain}}, 1, false},
    {&progress_bar_fill_lvgl_class, "widget-progress-bar-fill", {{ProgressBarFill, kMain}}, 1, false},
    {&anim_title_card_lvgl_class, "widget-anim-title-card", {{TitleCard, kMain}}, 1, false},
    {&countdown_lvgl_class, "widget-countdown", {{Focused, kMain}}, 1, false},
    {&theme_picker_arrow_lvgl_class, nullptr, {{SubmenuCursor, kMain}}, 1, false},
    {&wifi_info_view_arrow_lvgl_class, nullptr, {{SubmenuCursor, kMain}}, 1, false},
};

const LvThemeTable table = {rows, sizeof(rows) / sizeof(rows[0]), Screen, Scrollbar, StyleCount, init_styles};

} // namespace

extern "C" {

lv_theme_t* lv_theme_front_create(lv_display_t* disp, const LvThemeFonts* fonts) {
    return lv_theme_common_create(disp, fonts, &table);
}

void lv_theme_front_free(lv_theme_t* theme) {
    lv_theme_common_free(theme);
}

} // extern "C"
