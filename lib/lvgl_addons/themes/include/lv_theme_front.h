#pragma once

// The look of every object on the front LED matrix.

#include "lv_theme_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Fonts from the record "font_registry" (waiting for it); the theme lives for the run. */
lv_theme_t* lv_theme_front_alloc(lv_display_t* disp);
/** The same with the fonts given. */
lv_theme_t* lv_theme_front_create(lv_display_t* disp, const LvThemeFonts* fonts);
/** Frees the styles, and gives back the fonts of a theme made by lv_theme_front_alloc. */
void lv_theme_front_free(lv_theme_t* theme);

#ifdef __cplusplus
}
#endif
