#pragma once

// ProgressBar: a track filling its parent and a fill from the left, both styled by name by the themes
// ("widget-progress-bar", "widget-progress-bar-fill"). Freed through its base or its parent.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProgressBar ProgressBar;

ProgressBar* progress_bar_alloc(Widget* parent);
Widget* progress_bar_get_base(ProgressBar* bar);
/** The fill's width in percent of the bar, 0 to 100 (values outside are held at the ends). */
void progress_bar_set_value(ProgressBar* bar, int32_t value);

#ifdef __cplusplus
}
#endif
