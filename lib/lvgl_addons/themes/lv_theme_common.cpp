#include "lv_theme_common.h"

#include "lv_theme_classes.h"

#include <core/check.h>

#include <string.h>

namespace {

void apply(lv_theme_t* theme, lv_obj_t* obj) {
    LvThemeStyled* t = reinterpret_cast<LvThemeStyled*>(theme);
    const LvThemeTable* table = t->table;
    if(&widget_lvgl_class && lv_obj_has_class(obj, &widget_lvgl_class)) {
        lv_obj_add_style(obj, &t->styles[table->scrollbar_style], LV_PART_SCROLLBAR);
    }
    if(!lv_obj_get_parent(obj)) {
        lv_obj_add_style(obj, &t->styles[table->screen_style], LV_PART_MAIN);
        return;
    }
    const lv_obj_class_t* cls = lv_obj_get_class(obj);
    for(size_t i = 0; i < table->row_count; i++) {
        const LvThemeRow& row = table->rows[i];
        if(row.cls ? row.cls != cls : !row.name || !cls->name || strcmp(row.name, cls->name) != 0) continue;
        for(uint8_t k = 0; k < row.count; k++) {
            lv_obj_add_style(obj, &t->styles[row.applies[k].style], row.applies[k].selector);
        }
        if(row.snap_center) lv_obj_set_scroll_snap_y(obj, LV_SCROLL_SNAP_CENTER);
    }
}

} // namespace

lv_theme_t* lv_theme_common_create(lv_display_t* disp, const LvThemeFonts* fonts, const LvThemeTable* table) {
    teko_check(disp);
    teko_check(fonts && fonts->small && fonts->normal && fonts->large);
    LvThemeStyled* t = new LvThemeStyled{};
    t->table = table;
    t->fonts = *fonts;
    t->styles = new lv_style_t[table->style_count];
    for(size_t i = 0; i < table->style_count; i++) lv_style_init(&t->styles[i]);
    table->init_styles(t->styles, &t->fonts);
    t->theme.apply_cb = apply;
    t->theme.disp = disp;
    t->theme.font_small = fonts->small;
    t->theme.font_normal = fonts->normal;
    t->theme.font_large = fonts->large;
    return &t->theme;
}

void lv_theme_common_free(lv_theme_t* theme) {
    teko_check(theme);
    LvThemeStyled* t = reinterpret_cast<LvThemeStyled*>(theme);
    if(t->release_fonts) t->release_fonts(t);
    for(size_t i = 0; i < t->table->style_count; i++) lv_style_reset(&t->styles[i]);
    delete[] t->styles;
    delete t;
}
