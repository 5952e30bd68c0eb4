#pragma once

// The widget operations the system's services use on GUI modules (GUI lock held).

#include <toolbox/color.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Widget Widget;

void widget_set_visible(Widget* widget, bool visible);
bool widget_is_visible(const Widget* widget);
void widget_set_background_color(Widget* widget, Color color);
void widget_set_padding(Widget* widget, int32_t left, int32_t right, int32_t top, int32_t bottom);

#ifdef __cplusplus
}
#endif
