#pragma once

// Timers run by lv_timer_handler, in creation order. A period of 0 runs the timer at every pass. A callback
// may delete its own timer, other timers or the objects that own them.

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lv_timer_cb_t)(lv_timer_t* timer);
/** True while a run of the timer would change nothing but its last run. */
typedef bool (*lv_timer_idle_cb_t)(lv_timer_t* timer);

#define LV_NO_TIMER_READY 0xFFFFFFFFu

struct lv_timer_t {
    uint32_t period;
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void* user_data;
    int32_t repeat_count; /**< -1: for ever; the timer is deleted after the last run */
    bool paused;
    bool auto_delete;
    bool deleted; /**< deleted while the handler walks the list */
    bool sleeping; /**< idle while the handler's passes are left out (lv_timer_sleep_begin) */
    lv_timer_idle_cb_t idle_cb;
    lv_timer_t* next;
};

lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data);
lv_timer_t* lv_timer_create_basic(void);
void lv_timer_delete(lv_timer_t* timer);
void lv_timer_pause(lv_timer_t* timer);
void lv_timer_resume(lv_timer_t* timer);
void lv_timer_set_cb(lv_timer_t* timer, lv_timer_cb_t timer_cb);
void lv_timer_set_period(lv_timer_t* timer, uint32_t period);
/** Runs at the next pass whatever its period. */
void lv_timer_ready(lv_timer_t* timer);
void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count);
void lv_timer_set_auto_delete(lv_timer_t* timer, bool auto_delete);
void lv_timer_set_user_data(lv_timer_t* timer, void* user_data);
/** Restarts the period from now. */
void lv_timer_reset(lv_timer_t* timer);
void* lv_timer_get_user_data(lv_timer_t* timer);
bool lv_timer_get_paused(lv_timer_t* timer);
lv_timer_t* lv_timer_get_next(lv_timer_t* timer);
/** One pass over the timers under the global lock; returns the ms until the next timer is due. */
uint32_t lv_timer_handler(void);
void lv_timer_enable(bool en);
void lv_timer_set_idle_cb(lv_timer_t* timer, lv_timer_idle_cb_t idle_cb);
/** For a caller that leaves out passes while nothing is due: marks the timers that are idle now and returns
 *  the ms until the first other timer is due (LV_NO_TIMER_READY: none). Call with the global lock held. */
uint32_t lv_timer_sleep_begin(void);
/** Gives the marked timers the last runs that `count` passes at first, first + step, ... would have given
 *  them, and unmarks them. Call with the global lock held. */
void lv_timer_sleep_end(uint32_t first, uint32_t step, uint32_t count);

#ifdef __cplusplus
}
#endif
