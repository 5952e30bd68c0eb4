#pragma once

// ThemePicker: the background of one theme of a list at a time, between "<" and ">"; Up and Down walk the list
// round, Ok, Start and Back pick the shown one. Calls need the GUI lock.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ThemePicker ThemePicker;
typedef struct ThemePickerModel ThemePickerModel;

/** Called on the GUI thread with the shown index. */
typedef void (*ThemePickerCallback)(uint32_t index, void* context);

ThemePicker* theme_picker_alloc(Widget* parent);
void theme_picker_free(ThemePicker* picker);
Widget* theme_picker_get_base(ThemePicker* picker);
/** The list is not owned and must outlive the picker; shows its first item. A null list is fatal. */
void theme_picker_set_model(ThemePicker* picker, ThemePickerModel* model);
void theme_picker_set_callback(ThemePicker* picker, ThemePickerCallback callback, void* context);
/** An index past the list is fatal. */
void theme_picker_set_current_item(ThemePicker* picker, uint32_t index);

extern const lv_obj_class_t theme_picker_arrow_lvgl_class;

#ifdef __cplusplus
}
#endif
