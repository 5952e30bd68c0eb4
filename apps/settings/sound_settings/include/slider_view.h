#pragma once

// SliderView ("widget-slider-view"): a value between a minimum and a maximum as a bar with "< value >", and an
// icon that follows the value (the first level image whose level the value reaches, in the order added). Short
// Up and Down step the value within the range and call back, also at a bound where the value stays. On the
// front the bar fills the widget behind the icon and the text; on the back the bar, the text and the icon stand
// in a column from the bottom up. Calls need the GUI lock; the callback runs on the GUI thread with it held.

#include <widget.h>

#include <toolbox/color.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SliderView SliderView;

typedef void (*SliderViewCallback)(int32_t value, void* context);

/** Range 0 to 100, step 1, value 0, no suffix, no images, no callback. A null parent is fatal. */
SliderView* slider_view_alloc(Widget* parent);
void slider_view_free(SliderView* slider);
Widget* slider_view_get_base(SliderView* slider);

/** The value is clamped into the new range; min above max is fatal. */
void slider_view_set_range(SliderView* slider, int32_t min, int32_t max);
/** A step below 1 is fatal. */
void slider_view_set_step(SliderView* slider, int32_t step);
/** Clamped into the range; no callback. */
void slider_view_set_value(SliderView* slider, int32_t value);
int32_t slider_view_get_value(const SliderView* slider);
/** Shown after the value; copied, null for none. */
void slider_view_set_suffix(SliderView* slider, const char* suffix);
/** The picture shown from `level` up (until an image added earlier applies); the path is copied. */
void slider_view_add_level_image(SliderView* slider, int32_t level, const char* path);
/** The bar's fill as a horizontal gradient from `color` to `gradient_color`. */
void slider_view_set_bar_gradient(SliderView* slider, Color color, Color gradient_color);
void slider_view_set_callback(SliderView* slider, SliderViewCallback callback, void* context);

#ifdef __cplusplus
}
#endif
