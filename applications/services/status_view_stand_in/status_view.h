#pragma once

// An icon with a primary and an auxiliary text (GUI lock held). Until the module is built, its stand-in logs
// what a view would show (Info, tag "StatusViewStandIn").

#include "gui.h"

#include <toolbox/color.h>

#include <stdbool.h>
#include <stdint.h>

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

// What the widget class does on the view's base; the stand-in's views are no widgets.
void status_view_set_visible(StatusView* view, bool visible);
void status_view_set_background_color(StatusView* view, Color color);
void status_view_set_padding(StatusView* view, int32_t left, int32_t right, int32_t top, int32_t bottom);

#ifdef __cplusplus
}
#endif
