#pragma once

// Countdown: a clock face counting down to a moment or up from one, redrawn at each new second of the RTC.
// Calls need the GUI lock; the callback runs on the GUI thread with it held.

#include <widget.h>

#include <toolbox/color.h>

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Countdown Countdown;

typedef enum {
    CountdownDirectionTimeLeft = 0,
    CountdownDirectionTimeSince = 1,
    CountdownDirectionMAX = 2,
} CountdownDirection;

typedef enum {
    CountdownShowHourAlways = 0,
    CountdownShowHourWhenNonZero = 1,
    CountdownShowHourMAX = 2,
} CountdownShowHour;

typedef void (*CountdownCallback)(void* context);

/** The longest time shown; a longer one shows this. */
#define COUNTDOWN_MAX_SECONDS (99 * 3600 + 59 * 60 + 59)

Countdown* countdown_alloc(Widget* parent);
void countdown_free(Countdown* countdown);
Widget* countdown_get_base(Countdown* countdown);

/** Called at every redraw at which no time is left (counting down only). */
void countdown_set_callback(Countdown* countdown, CountdownCallback callback, void* context);
/** Colour from b, g, r; text opacity from a. */
void countdown_set_text_color(Countdown* countdown, Color color);
void countdown_set_text_font(Countdown* countdown, const char* font_path);
/** Unix seconds; a direction or hour mode past its enumeration is fatal. Redraws at once and runs. */
void countdown_begin(Countdown* countdown, time_t time, CountdownDirection direction, CountdownShowHour hours);
/** Stops redrawing; the text stays. */
void countdown_stop(Countdown* countdown);

#ifdef __cplusplus
}
#endif
