#pragma once

// TimerLabel: the time left of the timer screen ("MM:SS", or "H:MM" with small seconds from an hour on) over
// "LEFT", warming to the preset's colour in the last seconds; it can darken what is behind it for custom themes.
// Calls need the GUI lock.

#include <widget.h>

#include <toolbox/color.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TimerLabel TimerLabel;

typedef struct {
    struct {
        Color base;
        Color blink;
    } countdown_colors;
} TimerLabelPreset;

TimerLabel* timer_label_alloc(Widget* parent);
void timer_label_free(TimerLabel* label);
Widget* timer_label_get_base(TimerLabel* label);
void timer_label_set_time(TimerLabel* label, uint32_t seconds);
/** A null preset is fatal. */
void timer_label_set_preset(TimerLabel* label, const TimerLabelPreset* preset);
void timer_label_enable_background(TimerLabel* label, bool enable);
/** Nothing while shown. */
void timer_label_show(TimerLabel* label, bool animated);
/** Nothing while hidden. */
void timer_label_hide(TimerLabel* label, bool animated);
bool timer_label_is_hidden(TimerLabel* label);

#ifdef __cplusplus
}
#endif
