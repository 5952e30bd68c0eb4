// Timers. The handler walks the list as it stood when the pass began: a timer created by a callback first
// runs in the next pass, and a deleted one is only unlinked when the pass is over, so callbacks may create
// and delete timers (their own included) freely.

#include "lv_private.h"

// Keeps periodic timers in the linked list lv_global.timers, in creation order, and runs the due
// ones from lv_timer_handler. A timer's period is measured from last_run by unsigned tick
// differences, so the tick counter may wrap. While callbacks run, g_in_pass makes deletion only
// set a flag; the handler's second loop then frees flagged timers and works out the ticks until
// the next one is due. lv_timer_sleep_begin and lv_timer_sleep_end bracket a stretch without
// passes, after which last_run is moved on as if they had taken place.
static bool g_in_pass;

void lv_timer_core_init() {
    g_in_pass = false;
}

void lv_timer_core_deinit() {
    lv_timer_t* t = lv_global.timers;
    while(t) {
        lv_timer_t* next = t->next;
        lv_free(t);
        t = next;
    }
    lv_global.timers = nullptr;
}

lv_timer_t* lv_timer_create_basic(void) {
    return lv_timer_create(nullptr, 500, nullptr);
}

lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data) {
    lv_timer_t* t = static_cast<lv_timer_t*>(lv_malloc_zeroed(sizeof(lv_timer_t)));
    LV_ASSERT_MALLOC(t);
    t->period = period;
    t->timer_cb = timer_xcb;
    t->user_data = user_data;
    t->repeat_count = -1;
    t->auto_delete = true;
    t->last_run = lv_tick_get();
    lv_timer_t** tail = &lv_global.timers;
    while(*tail) tail = &(*tail)->next;
    *tail = t;
    return t;
}

// Walks the links rather than the nodes, so the head needs no special case; a timer that is not in
// the list is left alone.
static void unlink_free(lv_timer_t* timer) {
    for(lv_timer_t** p = &lv_global.timers; *p; p = &(*p)->next) {
        if(*p == timer) {
            *p = timer->next;
            lv_free(timer);
            return;
        }
    }
}

void lv_timer_delete(lv_timer_t* timer) {
    if(!timer || timer->deleted) return;
    if(g_in_pass) {
        timer->deleted = true;
        return;
    }
    unlink_free(timer);
}

void lv_timer_pause(lv_timer_t* timer) {
    timer->paused = true;
}

// last_run is untouched, so paused time counts: a timer paused for longer than its period is due
// in the next pass.
void lv_timer_resume(lv_timer_t* timer) {
    timer->paused = false;
}

void lv_timer_set_cb(lv_timer_t* timer, lv_timer_cb_t timer_cb) {
    timer->timer_cb = timer_cb;
}

void lv_timer_set_period(lv_timer_t* timer, uint32_t period) {
    timer->period = period;
}

// At tick 1000 with period 500, last_run becomes 499, so 501 ticks seem to have gone and the next
// pass finds it due.
void lv_timer_ready(lv_timer_t* timer) {
    timer->last_run = lv_tick_get() - timer->period - 1;
}

void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count) {
    timer->repeat_count = repeat_count;
}

void lv_timer_set_auto_delete(lv_timer_t* timer, bool auto_delete) {
    timer->auto_delete = auto_delete;
}

void lv_timer_set_user_data(lv_timer_t* timer, void* user_data) {
    timer->user_data = user_data;
}

void lv_timer_reset(lv_timer_t* timer) {
    timer->last_run = lv_tick_get();
}

void* lv_timer_get_user_data(lv_timer_t* timer) {
    return timer->user_data;
}

bool lv_timer_get_paused(lv_timer_t* timer) {
    return timer->paused;
}

lv_timer_t* lv_timer_get_next(lv_timer_t* timer) {
    lv_timer_t* t = timer ? timer->next : lv_global.timers;
    while(t && t->deleted) t = t->next;
    return t;
}

void lv_timer_enable(bool en) {
    lv_global.timers_enabled = en;
}

static void run(lv_timer_t* t, uint32_t now) {
    if(t->paused || t->deleted) return;
    if(now - t->last_run < t->period) return;
    // Updated before the callback, like the count below, so that changes the callback makes to
    // either one stand. A count of 1 drops to 0 and ends the timer after this run; the initial -1
    // never counts down.
    t->last_run = now;
    if(t->repeat_count > 0) t->repeat_count--;
    if(t->timer_cb) t->timer_cb(t);
    if(t->deleted || t->repeat_count != 0) return;
    if(t->auto_delete) t->deleted = true;
    else t->paused = true;
}

uint32_t lv_timer_handler(void) {
    if(!lv_global.timers_enabled || g_in_pass) return 1;
    lv_lock();
    g_in_pass = true;
    // New timers are appended behind this node, so stopping at it leaves them for the next pass.
    // Nothing is unlinked meanwhile, so the next pointers stay valid.
    lv_timer_t* last = lv_global.timers;
    while(last && last->next) last = last->next;
    for(lv_timer_t* t = lv_global.timers; t; t = t->next) {
        run(t, lv_tick_get());
        if(t == last) break;
    }
    g_in_pass = false;
    uint32_t next_due = LV_NO_TIMER_READY;
    const uint32_t now = lv_tick_get();
    for(lv_timer_t** p = &lv_global.timers; *p;) {
        lv_timer_t* t = *p;
        if(t->deleted) {
            *p = t->next;
            lv_free(t);
            continue;
        }
        if(!t->paused) {
            const uint32_t elapsed = now - t->last_run;
            const uint32_t left = elapsed >= t->period ? 0 : t->period - elapsed;
            if(left < next_due) next_due = left;
        }
        p = &t->next;
    }
    lv_unlock();
    return next_due;
}

void lv_timer_set_idle_cb(lv_timer_t* timer, lv_timer_idle_cb_t idle_cb) {
    timer->idle_cb = idle_cb;
}

uint32_t lv_timer_sleep_begin(void) {
    uint32_t next_due = LV_NO_TIMER_READY;
    const uint32_t now = lv_tick_get();
    for(lv_timer_t* t = lv_global.timers; t; t = t->next) {
        if(t->paused || t->deleted) continue;
        // A timer whose idle_cb returns true does not limit the returned time.
        t->sleeping = t->idle_cb && t->idle_cb(t);
        if(t->sleeping) continue;
        const uint32_t elapsed = now - t->last_run;
        const uint32_t left = elapsed >= t->period ? 0 : t->period - elapsed;
        if(left < next_due) next_due = left;
    }
    return next_due;
}

// The same test as a pass's: a pass at `at` runs the timer when at least a period has gone since its last run.
// A last run after `at` (a reset meanwhile) counts as not due.
static bool due_at(const lv_timer_t* t, uint32_t at) {
    const int32_t since = int32_t(at - t->last_run);
    return since >= 0 && uint32_t(since) >= t->period;
}

// Replays `count` passes at first, first + step and so on without calling callbacks; only last_run
// moves. With first 1000, step 10, count 20, last_run 970 and period 35, the timer is due at 1005,
// so k is 1 and run_at 1010. Its runs lie 40 apart (35 rounded up to whole steps), the final pass
// is at 1190, and last_run becomes 1170.
void lv_timer_sleep_end(uint32_t first, uint32_t step, uint32_t count) {
    for(lv_timer_t* t = lv_global.timers; t; t = t->next) {
        if(!t->sleeping) continue;
        t->sleeping = false;
        if(t->paused || t->deleted || count == 0 || step == 0) continue;
        const uint32_t last = first + step * (count - 1);
        // The first pass that runs it, then every pass a whole period of passes later.
        uint32_t k = 0;
        if(!due_at(t, first)) {
            const uint32_t wanted = t->last_run + t->period - first;
            k = (wanted + step - 1) / step;
        }
        if(k >= count) continue;
        const uint32_t run_at = first + step * k;
        // For a period near the 32-bit limit the rounding above can wrap and give too small a k;
        // such a timer is left as it was.
        if(!due_at(t, run_at)) continue;
        const uint32_t every = t->period == 0 ? step : (t->period + step - 1) / step * step;
        t->last_run = run_at + (last - run_at) / every * every;
    }
}
