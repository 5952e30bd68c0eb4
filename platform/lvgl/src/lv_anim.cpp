// Animations, stepped by one timer of the layer. As with timers, an animation deleted while the list is being
// walked is only marked, and freed once the pass is over.

#include "lv_private.h"

#include <cstring>

// A single timer moves every live animation in a global linked list forward by the ticks elapsed,
// turns its time into a value through the path function and hands that to the exec callbacks. When
// a phase ends, phase_done decides between playback, another round and completion. g_anim_pass is
// the shared guard: while it is true, remove leaves entries linked and sweep frees them
// afterwards. lv_anim_core_init has to run before lv_anim_start, which resumes the timer created
// there; the timer pauses itself once the list is empty.
static bool g_anim_pass;

static void anim_timer_cb(lv_timer_t*);
static void sweep();

void lv_anim_core_init() {
    g_anim_pass = false;
    lv_global.anim_timer = lv_timer_create(anim_timer_cb, 0, nullptr);
    lv_timer_pause(lv_global.anim_timer);
}

// Frees the entries directly, so no deleted_cb runs here, unlike in remove.
void lv_anim_core_deinit() {
    lv_anim_t* a = lv_global.anims;
    while(a) {
        lv_anim_t* next = a->next;
        lv_free(a);
        a = next;
    }
    lv_global.anims = nullptr;
}

void lv_anim_init(lv_anim_t* a) {
    std::memset(a, 0, sizeof(*a));
    a->duration = 500;
    a->start_value = 0;
    a->end_value = 100;
    // A value no normal path returns, so the first step sees a change and calls exec even without
    // early_apply.
    a->current_value = INT32_MIN;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
    a->early_apply = true;
}

// Both callers hold g_anim_pass true, so the animation stays in memory if exec_cb deletes it and
// the deleted flag can still be read.
static void exec(lv_anim_t* a, int32_t v) {
    a->current_value = v;
    if(a->exec_cb) a->exec_cb(a->var, v);
    if(!a->deleted && a->custom_exec_cb) a->custom_exec_cb(a, v);
}

static void remove(lv_anim_t* a) {
    if(a->deleted) return;
    // Set before the callback, so a deleted_cb that deletes the same animation again returns at
    // once.
    a->deleted = true;
    if(a->deleted_cb) a->deleted_cb(a);
    if(g_anim_pass) return;
    for(lv_anim_t** p = &lv_global.anims; *p; p = &(*p)->next) {
        if(*p == a) {
            *p = a->next;
            lv_free(a);
            return;
        }
    }
}

// A null var or exec_cb matches anything; with both null every animation goes. The next pointer is
// read first because remove may free the entry.
bool lv_anim_delete(void* var, lv_anim_exec_xcb_t exec_cb) {
    bool found = false;
    for(lv_anim_t* a = lv_global.anims; a;) {
        lv_anim_t* next = a->next;
        if(!a->deleted && (var == nullptr || a->var == var) && (exec_cb == nullptr || a->exec_cb == exec_cb)) {
            remove(a);
            found = true;
        }
        a = next;
    }
    return found;
}

void lv_anim_var_deleted(void* var) {
    lv_anim_delete(var, nullptr);
}

void lv_anim_delete_all(void) {
    lv_anim_delete(nullptr, nullptr);
}

// Here a null var is no wildcard: it finds only animations whose var is null.
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb) {
    for(lv_anim_t* a = lv_global.anims; a; a = a->next) {
        if(!a->deleted && a->var == var && (exec_cb == nullptr || a->exec_cb == exec_cb)) return a;
    }
    return nullptr;
}

uint16_t lv_anim_count_running(void) {
    uint16_t n = 0;
    for(lv_anim_t* a = lv_global.anims; a; a = a->next) n += a->deleted ? 0 : 1;
    return n;
}

lv_anim_t* lv_anim_start(const lv_anim_t* templ) {
    // Two animations must not drive one variable through the same callback, so the older one is
    // dropped. Those using only custom_exec_cb are not replaced.
    if(templ->exec_cb) lv_anim_delete(templ->var, templ->exec_cb);
    lv_anim_t* a = static_cast<lv_anim_t*>(lv_malloc(sizeof(lv_anim_t)));
    LV_ASSERT_MALLOC(a);
    *a = *templ;
    a->next = nullptr;
    a->deleted = false;
    a->playback_now = false;
    a->start_cb_called = false;
    // Elapsed time counts from now. act_time stays as the template has it; a negative one makes
    // step wait.
    a->last_timer_run = lv_tick_get();
    // Makes the range relative: a current value of 30 turns 0 to 100 into 30 to 130.
    if(a->get_value_cb) {
        const int32_t v = a->get_value_cb(a);
        a->start_value += v;
        a->end_value += v;
    }
    lv_anim_t** tail = &lv_global.anims;
    while(*tail) tail = &(*tail)->next;
    *tail = a;
    lv_timer_resume(lv_global.anim_timer);
    if(a->early_apply) {
        // The exec callback may delete this animation: keep it in memory until we have looked.
        const bool was_in_pass = g_anim_pass;
        // The old flag is put back afterwards, so a start from inside a running pass does not end
        // that pass's protection.
        g_anim_pass = true;
        exec(a, a->start_value);
        g_anim_pass = was_in_pass;
        if(a->deleted) {
            if(!was_in_pass) sweep();
            return nullptr;
        }
    }
    return a;
}

// For example, duration 500, playback 300 after a delay of 100, two rounds and a repeat delay of
// 200 give 900 * 2 + 200 = 2000, plus the start delay.
uint32_t lv_anim_get_playtime(const lv_anim_t* a) {
    if(a->repeat_cnt == LV_ANIM_REPEAT_INFINITE) return LV_ANIM_PLAYTIME_INFINITE;
    uint32_t round = uint32_t(a->duration);
    if(a->playback_duration) round += a->playback_delay + a->playback_duration;
    const uint32_t n = a->repeat_cnt ? a->repeat_cnt : 1;
    return lv_anim_get_delay(a) + round * n + a->repeat_delay * (n - 1);
}

/** Called when a phase reaches its end; false when the animation is over (and removed). */
static bool phase_done(lv_anim_t* a) {
    // Playback is the same forward stepping with ends and durations swapped. The playback_now
    // flag, not the duration, marks the way back, since a forward duration of 0 leaves
    // playback_duration at 0 after the swap.
    if(a->playback_duration && !a->playback_now) {
        a->playback_now = true;
        a->act_time = -int32_t(a->playback_delay);
        const int32_t s = a->start_value;
        a->start_value = a->end_value;
        a->end_value = s;
        const int32_t d = a->duration;
        a->duration = int32_t(a->playback_duration);
        a->playback_duration = uint32_t(d);
        return true;
    }
    if(a->playback_now) {
        a->playback_now = false;
        const int32_t s = a->start_value;
        a->start_value = a->end_value;
        a->end_value = s;
        const int32_t d = a->duration;
        a->duration = int32_t(a->playback_duration);
        a->playback_duration = uint32_t(d);
    }
    if(a->repeat_cnt != LV_ANIM_REPEAT_INFINITE && a->repeat_cnt > 0) a->repeat_cnt--;
    if(a->repeat_cnt == 0) {
        // Out of the list before the callback, which may start the next animation on the same variable.
        lv_anim_completed_cb_t completed = a->completed_cb;
        lv_anim_deleted_cb_t deleted = a->deleted_cb;
        // Cleared so that remove does not call it: deleted_cb has to follow completed_cb. Both get
        // a stack copy that is valid only during the call.
        a->deleted_cb = nullptr;
        lv_anim_t copy = *a;
        remove(a);
        if(completed) completed(&copy);
        if(deleted) deleted(&copy);
        return false;
    }
    a->act_time = -int32_t(a->repeat_delay);
    return true;
}

static void step(lv_anim_t* a, uint32_t now) {
    // Unsigned subtraction stays right when the tick wraps around.
    const uint32_t elapsed = now - a->last_timer_run;
    a->last_timer_run = now;
    a->act_time += int32_t(elapsed);
    // One step may cross several short phases.
    for(int guard = 0; guard < 8 && !a->deleted; guard++) {
        if(a->act_time < 0) return;
        if(!a->start_cb_called) {
            a->start_cb_called = true;
            if(a->start_cb) a->start_cb(a);
            if(a->deleted) return;
        }
        // Time past the end is carried into the next phase: at 130 of 100 the end value is
        // written, then the next phase starts 30 in, less its delay.
        const int32_t over = a->act_time - a->duration;
        if(over > 0) a->act_time = a->duration;
        const int32_t v = a->path_cb ? a->path_cb(a) : a->end_value;
        if(v != a->current_value) exec(a, v);
        if(a->deleted || a->act_time < a->duration) return;
        if(!phase_done(a)) return;
        // The loop limit matters for a zero duration repeated forever, which would otherwise never
        // use up the time left over.
        if(over > 0) a->act_time += over;
        else return;
    }
}

static void sweep() {
    for(lv_anim_t** p = &lv_global.anims; *p;) {
        if((*p)->deleted) {
            lv_anim_t* dead = *p;
            *p = dead->next;
            lv_free(dead);
        } else {
            p = &(*p)->next;
        }
    }
}

static void anim_timer_cb(lv_timer_t* timer) {
    g_anim_pass = true;
    // Animations started by callbacks are appended behind this entry and wait for the next pass.
    // Nothing is freed during the pass, so the pointer stays valid.
    lv_anim_t* last = lv_global.anims;
    while(last && last->next) last = last->next;
    for(lv_anim_t* a = lv_global.anims; a; a = a->next) {
        if(!a->deleted) step(a, lv_tick_get());
        if(a == last) break;
    }
    g_anim_pass = false;
    sweep();
    if(!lv_global.anims) lv_timer_pause(timer);
}

// Scales time to 0 to 1024, so 250 of 500 gives 512. A zero duration counts as finished, which
// also avoids dividing by zero.
static int32_t progress(const lv_anim_t* a) {
    if(a->duration <= 0) return LV_BEZIER_VAL_MAX;
    return int32_t(int64_t(a->act_time) * LV_BEZIER_VAL_MAX / a->duration);
}

// Steps above 1024 go beyond the end value, which overshoot relies on. The 64-bit difference keeps
// wide ranges from overflowing.
static int32_t apply(const lv_anim_t* a, int32_t step_1024) {
    const int64_t diff = int64_t(a->end_value) - a->start_value;
    return int32_t(a->start_value + ((diff * step_1024) >> LV_BEZIER_VAL_SHIFT));
}

static int64_t bezier_1d(int64_t u, int64_t p1, int64_t p2) {
    const int64_t m = LV_BEZIER_VAL_MAX;
    const int64_t v = m - u;
    // 3 v^2 u p1 + 3 v u^2 p2 + u^3 m, all over m^3
    return (3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * m) / (m * m * m);
}

// Only y1 and y2 may leave 0 to 1024; x1 and x2 outside it would break the rising x that the
// search needs.
int32_t lv_cubic_bezier(int32_t x, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if(x <= 0) return 0;
    if(x >= LV_BEZIER_VAL_MAX) return LV_BEZIER_VAL_MAX;
    // x(u) rises with u for control x in 0..1024: bisect for the parameter, then take y there.
    int64_t lo = 0, hi = LV_BEZIER_VAL_MAX;
    while(hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        if(bezier_1d(mid, x1, x2) <= x) lo = mid;
        else hi = mid;
    }
    // The search ends on two neighbouring parameters; the one whose x lies closer is used.
    const int64_t xl = bezier_1d(lo, x1, x2), xh = bezier_1d(hi, x1, x2);
    const int64_t u = (xh - x < x - xl) ? hi : lo;
    return int32_t(bezier_1d(u, y1, y2));
}

int32_t lv_anim_path_linear(const lv_anim_t* a) {
    return apply(a, progress(a));
}

int32_t lv_anim_path_ease_in(const lv_anim_t* a) {
    return apply(a, lv_cubic_bezier(progress(a), 430, 0, 1024, 1024));
}

int32_t lv_anim_path_ease_out(const lv_anim_t* a) {
    return apply(a, lv_cubic_bezier(progress(a), 0, 0, 594, 1024));
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t* a) {
    return apply(a, lv_cubic_bezier(progress(a), 430, 0, 594, 1024));
}

// The first control point's y of 1597 lifts the curve above 1024 before it settles at the end
// value.
int32_t lv_anim_path_overshoot(const lv_anim_t* a) {
    return apply(a, lv_cubic_bezier(progress(a), 348, 1597, 655, 1024));
}

int32_t lv_anim_path_step(const lv_anim_t* a) {
    return a->act_time >= a->duration ? a->end_value : a->start_value;
}

int32_t lv_anim_path_custom_bezier3(const lv_anim_t* a) {
    const lv_anim_bezier3_para_t* p = &a->parameter.bezier3;
    return apply(a, lv_cubic_bezier(progress(a), p->x1, p->y1, p->x2, p->y2));
}
