#pragma once

// The displays' themes over the registry's fonts.

#include <lvgl.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The front's theme, its fonts from the record "font_registry" (waiting for it); lv_theme_front_free gives them
 * back. */
lv_theme_t* lv_theme_front_alloc(lv_display_t* disp);
/** The back's theme, its fonts (the dialog's and title card's too) from the record "font_registry" (waiting for
 * it); lv_theme_back_free gives them back. */
lv_theme_t* lv_theme_back_alloc(lv_display_t* disp);

#ifdef __cplusplus
}
#endif
