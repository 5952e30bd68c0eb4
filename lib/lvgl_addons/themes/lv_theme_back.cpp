#include "lv_theme_back.h"

#include "lv_theme_classes.h"

#include <core/check.h>

namespace {

enum Style : uint8_t {
    Screen,
    Normal,
    Focused,
    Disabled,
    Inverted,
    Transparent,
    Scrollbar,
    Menu,
    MenuItem,
    MenuIcon,
    MenuArrow,
    SubmenuItem,
    SubmenuCursor,
    VarItem,
    VarItemEditor,
    Dialog,
    DialogTextMain,
    DialogTextSub,
    DialogCursor,
    DialogOption,
    TitleCardLabel,
    TitleCardContainer,
    ProgressBar,
    ProgressBarFill,
    QrCodeCard,
    StyleCount,
};

// Horizontal 3, top 2, bottom 1, radius 4: the rows of the back's lists.
void list_row(lv_style_t* s) {
    lv_style_set_pad_hor(s, 3);
    lv_style_set_pad_top(s, 2);
    lv_style_set_pad_bottom(s, 1);
    lv_style_set_radius(s, 4);
}

void init_styles(lv_style_t* s, const LvThemeFonts* fonts) {
    lv_style_set_bg_opa(&s[Screen], LV_OPA_COVER);
    lv_style_set_bg_color(&s[Screen], lv_color_black());

    lv_style_set_text_opa(&s[Normal], LV_OPA_COVER);
    lv_style_set_text_color(&s[Normal], lv_color_hex(0xAAAAAA));
    lv_style_set_text_font(&s[Normal], fonts->normal);

    lv_style_set_text_opa(&s[Focused], LV_OPA_COVER);
    lv_style_set_text_color(&s[Focused], lv_color_white());

    lv_style_set_text_opa(&s[Disabled], LV_OPA_COVER);
    lv_style_set_text_color(&s[Disabled], lv_color_hex(0x444444));

    lv_style_set_bg_opa(&s[Inverted], LV_OPA_COVER);
    lv_style_set_bg_color(&s[Inverted], lv_color_white());
    lv_style_set_text_opa(&s[Inverted], LV_OPA_COVER);
    lv_style_set_text_color(&s[Inverted], lv_color_black());
    lv_style_set_image_recolor(&s[Inverted], lv_color_black());

    lv_style_set_bg_opa(&s[Transparent], LV_OPA_TRANSP);
    lv_style_set_text_opa(&s[Transparent], LV_OPA_TRANSP);

    lv_style_set_width(&s[Scrollbar], 1);
    lv_style_set_pad_right(&s[Scrollbar], 1);
    lv_style_set_length(&s[Scrollbar], 5);
    lv_style_set_bg_opa(&s[Scrollbar], LV_OPA_COVER);
    lv_style_set_bg_color(&s[Scrollbar], lv_color_white());
    lv_style_set_outline_opa(&s[Scrollbar], LV_OPA_COVER);
    lv_style_set_outline_color(&s[Scrollbar], lv_color_hex(0x444444));

    lv_style_set_pad_left(&s[Menu], 2);
    lv_style_set_pad_top(&s[Menu], 2);
    lv_style_set_pad_row(&s[Menu], 2);
    lv_style_set_pad_right(&s[Menu], 6);

    list_row(&s[MenuItem]);
    lv_style_set_flex_cross_place(&s[MenuItem], LV_FLEX_ALIGN_CENTER);

    lv_style_set_margin_right(&s[MenuIcon], 6);
    lv_style_set_image_recolor(&s[MenuIcon], lv_color_hex(0xAAAAAA));
    lv_style_set_image_recolor_opa(&s[MenuIcon], LV_OPA_COVER);

    lv_style_set_pad_left(&s[MenuArrow], 1);
    lv_style_set_text_font(&s[MenuArrow], fonts->normal);

    list_row(&s[SubmenuItem]);
    lv_style_set_pad_column(&s[SubmenuItem], 3);
    lv_style_set_width(&s[SubmenuCursor], 0);
    lv_style_set_margin_right(&s[SubmenuCursor], -3);

    list_row(&s[VarItem]);
    lv_style_set_pad_column(&s[VarItem], 3);
    lv_style_set_pad_column(&s[VarItemEditor], 2);
    lv_style_set_margin_hor(&s[VarItemEditor], -3);
    lv_style_set_margin_top(&s[VarItemEditor], -2);
    lv_style_set_margin_bottom(&s[VarItemEditor], -1);

    lv_style_set_layout(&s[Dialog], LV_LAYOUT_FLEX);
    lv_style_set_flex_flow(&s[Dialog], LV_FLEX_FLOW_COLUMN);
    lv_style_set_flex_main_place(&s[Dialog], LV_FLEX_ALIGN_START);
    lv_style_set_flex_cross_place(&s[Dialog], LV_FLEX_ALIGN_START);
    lv_style_set_flex_track_place(&s[Dialog], LV_FLEX_ALIGN_START);
    lv_style_set_pad_left(&s[Dialog], 2);
    lv_style_set_pad_top(&s[Dialog], 2);
    lv_style_set_pad_row(&s[Dialog], 2);
    lv_style_set_pad_right(&s[Dialog], 2);

    lv_style_set_flex_grow(&s[DialogTextMain], 1);
    lv_style_set_text_font(&s[DialogTextMain], fonts->dialog);
    lv_style_set_margin_bottom(&s[DialogTextMain], 2);
    lv_style_set_flex_grow(&s[DialogTextSub], 0);
    lv_style_set_max_width(&s[DialogTextSub], LV_PCT(60));
    lv_style_set_text_font(&s[DialogTextSub], fonts->dialog_sub);

    lv_style_set_width(&s[DialogCursor], LV_SIZE_CONTENT);
    lv_style_set_margin_right(&s[DialogCursor], 0);
    lv_style_set_pad_left(&s[DialogCursor], 3);
    lv_style_set_width(&s[DialogOption], LV_PCT(100));

    lv_style_set_text_color(&s[TitleCardLabel], lv_color_white());
    lv_style_set_text_font(&s[TitleCardLabel], fonts->title);
    lv_style_set_layout(&s[TitleCardContainer], LV_LAYOUT_FLEX);
    lv_style_set_flex_flow(&s[TitleCardContainer], LV_FLEX_FLOW_ROW);
    lv_style_set_flex_cross_place(&s[TitleCardContainer], LV_FLEX_ALIGN_CENTER);
    lv_style_set_pad_column(&s[TitleCardContainer], 6);

    lv_style_set_bg_opa(&s[ProgressBar], 51);
    lv_style_set_radius(&s[ProgressBar], 3);
    lv_style_set_bg_opa(&s[ProgressBarFill], LV_OPA_COVER);
    lv_style_set_bg_color(&s[ProgressBarFill], lv_color_white());
    lv_style_set_radius(&s[ProgressBarFill], 3);

    lv_style_set_radius(&s[QrCodeCard], 4);
    lv_style_set_pad_all(&s[QrCodeCard], 4);
    lv_style_set_bg_opa(&s[QrCodeCard], LV_OPA_COVER);
    lv_style_set_bg_color(&s[QrCodeCard], lv_color_white());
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
    {&menu_lvgl_class, "widget-menu", {{Menu, kMain}}, 1, false},
    {&submenu_lvgl_class, "widget-submenu", {{Menu, kMain}}, 1, false},
    {&var_item_list_lvgl_class, "widget-var-item-list", {{Menu, kMain}}, 1, false},
    {&menu_item_lvgl_class, "menu-item", {{Normal, kMain}, {Inverted, kFocused}, {MenuItem, kMain}}, 3, false},
    {&submenu_item_lvgl_class, "submenu-item", {{Normal, kMain}, {Inverted, kFocused}, {SubmenuItem, kMain}}, 3, false},
    {&var_item_lvgl_class, "var-item", {{Normal, kMain}, {Inverted, kFocused}, {VarItem, kMain}}, 3, false},
    {&menu_icon_lvgl_class, "menu-icon", {{MenuIcon, kMain}, {Inverted, kFocused}}, 2, false},
    {&menu_sublabel_lvgl_class, "menu-sublabel", {{Transparent, kMain}, {Inverted, kFocused}}, 2, false},
    {&menu_arrow_lvgl_class, "menu-arrow", {{MenuArrow, kMain}, {Transparent, kMain}, {Inverted, kFocused}}, 3, false},
    {&submenu_cursor_lvgl_class, "submenu-cursor", {{SubmenuCursor, kMain}}, 1, false},
    {&var_item_cursor_lvgl_class, "var-item-cursor", {{SubmenuCursor, kMain}}, 1, false},
    {&var_item_editor_lvgl_class,
     "var-item-editor",
     {{VarItem, kMain}, {VarItemEditor, kMain}, {Inverted, kEdited}},
     3,
     false},
    {&var_item_arrow_lvgl_class,
     "var-item-arrow",
     {{Normal, kDisabled}, {MenuArrow, kMain}, {MenuArrow, kDisabled}},
     3,
     false},
    {&dialog_lvgl_class, "widget-dialog", {{Dialog, kMain}}, 1, false},
    {&dialog_text_lvgl_class, "dialog-text", {{Normal, kMain}, {Focused, kMain}, {DialogTextMain, kMain}}, 3, false},
    {&dialog_text_sub_lvgl_class, "dialog-text-sub", {{Normal, kMain}, {DialogTextSub, kMain}}, 2, false},
    {&dialog_option_lvgl_class,
     "dialog-option",
     {{Normal, kMain}, {Inverted, kFocused}, {SubmenuItem, kMain}, {DialogOption, kMain}},
     4,
     false},
    {&dialog_cursor_lvgl_class,
     "dialog-cursor",
     {{SubmenuCursor, kMain}, {Inverted, kFocused}, {DialogCursor, kFocused}},
     3,
     false},
    {&progress_bar_lvgl_class, "widget-progress-bar", {{ProgressBar, kMain}}, 1, false},
    {&progress_bar_fill_lvgl_class, "widget-progress-bar-fill", {{ProgressBarFill, kMain}}, 1, false},
    {&title_card_label_lvgl_class, "title-card-label", {{TitleCardLabel, kMain}}, 1, false},
    {&title_card_container_lvgl_class, "title-card-container", {{TitleCardContainer, kMain}}, 1, false},
    {&qr_code_card_lvgl_class, nullptr, {{QrCodeCard, kMain}}, 1, false},
    {&countdown_lvgl_class, "widget-countdown", {{Focused, kMain}}, 1, false},
    {&theme_picker_arrow_lvgl_class, nullptr, {{SubmenuCursor, kMain}}, 1, false},
    {&wifi_info_view_arrow_lvgl_class, nullptr, {{SubmenuCursor, kMain}}, 1, false},
};

const LvThemeTable table = {rows, sizeof(rows) / sizeof(rows[0]), Screen, Scrollbar, StyleCount, init_styles};

} // namespace

extern "C" {

lv_theme_t* lv_theme_back_create(lv_display_t* disp, const LvThemeFonts* fonts) {
    teko_check(fonts && fonts->dialog && fonts->dialog_sub && fonts->title);
    return lv_theme_common_create(disp, fonts, &table);
}

void lv_theme_back_free(lv_theme_t* theme) {
    lv_theme_common_free(theme);
}

} // extern "C"
