#pragma once

// An icon with a primary and an auxiliary text (GUI lock held).

#include "widget.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StatusView StatusView;

StatusView* status_view_alloc(Widget* parent);
void status_view_free(StatusView* view);
Widget* status_view_get_base(StatusView* view);
/** `source`: a file path or a built-in image; null hides the icon; an animated one is an ".anim" path. */
void status_view_set_icon(StatusView* view, const void* source, bool is_animated);
/** Null hides the text. */
void status_view_set_primary_text(StatusView* view, const char* text);
void status_view_set_auxiliary_text(StatusView* view, const char* text);

#ifdef __cplusplus
}
#endif
