#pragma once

// The look of every object on the back OLED.

#include "lv_theme_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The theme over the fonts given, the dialog's and title card's too (font_registry_themes.h makes one over the
 * registry's). */
lv_theme_t* lv_theme_back_create(lv_display_t* disp, const LvThemeFonts* fonts);
/** Frees the styles, and gives back the fonts through the theme's release_fonts when it has one. */
void lv_theme_back_free(lv_theme_t* theme);

#ifdef __cplusplus
}
#endif
