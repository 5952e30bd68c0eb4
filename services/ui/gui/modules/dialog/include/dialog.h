#pragma once

// Dialog: a main text, an optional second text and icon, and two options chosen with Up/Down and taken with
// Ok or Start. Laid out as a column or a row as the display's theme sets it. Calls need the GUI lock.

#include <widget.h>

#include <toolbox/color.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Dialog Dialog;

/** Runs on the GUI thread with the lock held. */
typedef void (*DialogCallback)(uint8_t option, void* context);

/** Option 0 has the focus. */
Dialog* dialog_alloc(Widget* parent);
void dialog_free(Dialog* dialog);
void dialog_set_text(Dialog* dialog, const char* text);
/** Null hides it. */
void dialog_set_text_sub(Dialog* dialog, const char* text);
void dialog_set_options(Dialog* dialog, const char* text_0, const char* text_1);
/** Text colours (from r, g, b) of each option's cursor and label while it has the focus. */
void dialog_set_option_colors(Dialog* dialog, Color color_0, Color color_1);
/** 2 or more is fatal. */
void dialog_select_option(Dialog* dialog, uint8_t index);
void dialog_set_callback(Dialog* dialog, DialogCallback callback, void* context);
/** Null hides it. */
void dialog_set_icon(Dialog* dialog, const char* icon_source);

#ifdef __cplusplus
}
#endif
