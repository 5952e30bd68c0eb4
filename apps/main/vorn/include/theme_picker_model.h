#pragma once

// The themes the theme picker offers, in the order shown. The model owns copies of the themes added to it.

#include "vorn_theme.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ThemePickerModel ThemePickerModel;

ThemePickerModel* theme_picker_model_alloc(void);
void theme_picker_model_free(ThemePickerModel* model);
/** Adds a copy of `theme`. */
void theme_picker_model_add_item(ThemePickerModel* model, const VornTheme* theme);
/** An index past the end is fatal. */
const VornTheme* theme_picker_model_get_item(const ThemePickerModel* model, size_t index);
size_t theme_picker_model_get_item_count(const ThemePickerModel* model);
/** The first theme of exactly that name, or -1. */
int32_t theme_picker_model_get_item_index_by_name(const ThemePickerModel* model, const char* name);
/** Stable: themes that compare equal keep their order. */
void theme_picker_model_sort(ThemePickerModel* model);

#ifdef __cplusplus
}
#endif
