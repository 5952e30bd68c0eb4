#pragma once

// StatusView: an icon with a primary and an auxiliary text, a row on the front display and a column on the back,
// in the fonts of the font registry (held for the view's life). Calls need the GUI lock.

#include <widget.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StatusView StatusView;

StatusView* status_view_alloc(Widget* parent);
void status_view_free(StatusView* view);
Widget* status_view_get_base(StatusView* view);
/** `source`: a file path or a built-in image descriptor; null hides the icon. An animated icon is an ".anim"
 * path, played from its "default" section in a loop. */
void status_view_set_icon(StatusView* view, const void* source, bool is_animated);
/** Null empties and hides the text. */
void status_view_set_primary_text(StatusView* view, const char* text);
void status_view_set_auxiliary_text(StatusView* view, const char* text);

#ifdef __cplusplus
}
#endif
