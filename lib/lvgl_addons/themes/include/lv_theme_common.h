#pragma once

// What the two themes share: their fonts, and applying a table of styles by exact class.

#include <lvgl.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The fonts of a theme. The front theme uses the first three. */
typedef struct {
    const lv_font_t* small;
    const lv_font_t* normal;
    const lv_font_t* large;
    const lv_font_t* dialog; /**< back: the dialog's main text */
    const lv_font_t* dialog_sub; /**< back: the dialog's second text */
    const lv_font_t* title; /**< back: the title card's label */
} LvThemeFonts;

#define LV_THEME_FONT_DIR "/ext/apps_assets/shared/fonts/"

#ifdef __cplusplus
}

/** One style added to an object, by its index in the theme's style set. */
struct LvThemeApply {
    uint8_t style;
    lv_style_selector_t selector;
};

/** What objects of exactly one class get. */
struct LvThemeRow {
    const lv_obj_class_t* cls; /**< null for a class that is not linked in (or not visible outside its file) */
    const char* name; /**< the class's name, matched when `cls` is null; null where only the identity counts */
    LvThemeApply applies[4];
    uint8_t count;
    bool snap_center; /**< vertical scroll snapping to the centre */
};

struct LvThemeTable {
    const LvThemeRow* rows;
    size_t row_count;
    uint8_t screen_style;
    uint8_t scrollbar_style;
    size_t style_count;
    void (*init_styles)(lv_style_t* styles, const LvThemeFonts* fonts);
};

/** A theme record followed by its style set. */
struct LvThemeStyled;
struct LvThemeStyled {
    lv_theme_t theme;
    const LvThemeTable* table;
    LvThemeFonts fonts;
    lv_style_t* styles;
    void* font_registry; /**< whoever lent the fonts (the font registry, its record held), or null */
    /** Gives registry fonts back before the theme goes; null for fonts given by the caller. */
    void (*release_fonts)(LvThemeStyled* theme);
};

lv_theme_t* lv_theme_common_create(lv_display_t* disp, const LvThemeFonts* fonts, const LvThemeTable* table);
void lv_theme_common_free(lv_theme_t* theme);

#endif
