#pragma once

#include "countdown.h"

#include <widget_class.h>

#include <datetime/datetime.h>
#include <font_registry.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Period of the redraw check, ms: the RTC's second is shown at most this late. */
#define COUNTDOWN_TIMER_PERIOD_MS 100

struct Countdown {
    Widget widget;
    lv_obj_t* label;
    lv_timer_t* timer;
    FontRegistry* font_registry;
    const lv_font_t* loaded_font;
    time_t timestamp;
    time_t last_update_time; /**< the RTC second of the last redraw, -1 before the first */
    CountdownDirection direction;
    CountdownShowHour hours;
    CountdownCallback callback;
    void* context;
};

extern const lv_obj_class_t countdown_lvgl_class;

#ifdef __cplusplus
}
#endif
