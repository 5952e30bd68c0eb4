#pragma once

// Animations: a value driven from start to end over a duration along a path, with delay, playback and repeat.
// They are stepped by the timer handler; an exec or completed callback may delete its own animation or the
// object the animation drives.

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LV_ANIM_REPEAT_INFINITE 0xFFFFFFFFu
#define LV_ANIM_PLAYTIME_INFINITE 0xFFFFFFFFu
/** Paths work on a 0..1024 scale of time and progress. */
#define LV_BEZIER_VAL_SHIFT 10
#define LV_BEZIER_VAL_MAX (1 << LV_BEZIER_VAL_SHIFT)
#define LV_ANIM_RESOLUTION 1024

typedef int32_t (*lv_anim_path_cb_t)(const lv_anim_t* a);
typedef void (*lv_anim_exec_xcb_t)(void* var, int32_t value);
typedef void (*lv_anim_custom_exec_cb_t)(lv_anim_t* a, int32_t value);
typedef void (*lv_anim_completed_cb_t)(lv_anim_t* a);
typedef void (*lv_anim_start_cb_t)(lv_anim_t* a);
typedef int32_t (*lv_anim_get_value_cb_t)(lv_anim_t* a);
typedef void (*lv_anim_deleted_cb_t)(lv_anim_t* a);

typedef struct {
    int16_t x1, y1, x2, y2; /**< control points on the 1024 scale */
} lv_anim_bezier3_para_t;

struct lv_anim_t {
    void* var;
    lv_anim_exec_xcb_t exec_cb;
    lv_anim_custom_exec_cb_t custom_exec_cb;
    lv_anim_start_cb_t start_cb;
    lv_anim_completed_cb_t completed_cb;
    lv_anim_deleted_cb_t deleted_cb;
    lv_anim_get_value_cb_t get_value_cb;
    void* user_data;
    lv_anim_path_cb_t path_cb;
    int32_t start_value;
    int32_t current_value;
    int32_t end_value;
    int32_t duration;
    int32_t act_time; /**< negative while the delay runs */
    uint32_t playback_delay;
    uint32_t playback_duration;
    uint32_t repeat_delay;
    uint32_t repeat_cnt;
    union {
        lv_anim_bezier3_para_t bezier3;
    } parameter;
    uint32_t last_timer_run;
    bool early_apply;
    bool playback_now;
    bool start_cb_called;
    bool run_round;
    bool deleted;
    lv_anim_t* next;
};

void lv_anim_init(lv_anim_t* a);
static inline void lv_anim_set_var(lv_anim_t* a, void* var) {
    a->var = var;
}
static inline void lv_anim_set_exec_cb(lv_anim_t* a, lv_anim_exec_xcb_t exec_cb) {
    a->exec_cb = exec_cb;
}
static inline void lv_anim_set_custom_exec_cb(lv_anim_t* a, lv_anim_custom_exec_cb_t exec_cb) {
    a->custom_exec_cb = exec_cb;
}
static inline void lv_anim_set_duration(lv_anim_t* a, uint32_t duration) {
    a->duration = (int32_t)duration;
}
static inline void lv_anim_set_delay(lv_anim_t* a, uint32_t delay) {
    a->act_time = -(int32_t)delay;
}
static inline void lv_anim_set_values(lv_anim_t* a, int32_t start, int32_t end) {
    a->start_value = start;
    a->current_value = INT32_MIN;
    a->end_value = end;
}
static inline void lv_anim_set_path_cb(lv_anim_t* a, lv_anim_path_cb_t path_cb) {
    a->path_cb = path_cb;
}
static inline void lv_anim_set_start_cb(lv_anim_t* a, lv_anim_start_cb_t start_cb) {
    a->start_cb = start_cb;
}
static inline void lv_anim_set_completed_cb(lv_anim_t* a, lv_anim_completed_cb_t cb) {
    a->completed_cb = cb;
}
static inline void lv_anim_set_deleted_cb(lv_anim_t* a, lv_anim_deleted_cb_t cb) {
    a->deleted_cb = cb;
}
static inline void lv_anim_set_get_value_cb(lv_anim_t* a, lv_anim_get_value_cb_t cb) {
    a->get_value_cb = cb;
}
static inline void lv_anim_set_playback_duration(lv_anim_t* a, uint32_t duration) {
    a->playback_duration = duration;
}
static inline void lv_anim_set_playback_delay(lv_anim_t* a, uint32_t delay) {
    a->playback_delay = delay;
}
static inline void lv_anim_set_repeat_count(lv_anim_t* a, uint32_t cnt) {
    a->repeat_cnt = cnt;
}
static inline void lv_anim_set_repeat_delay(lv_anim_t* a, uint32_t delay) {
    a->repeat_delay = delay;
}
static inline void lv_anim_set_early_apply(lv_anim_t* a, bool en) {
    a->early_apply = en;
}
static inline void lv_anim_set_user_data(lv_anim_t* a, void* user_data) {
    a->user_data = user_data;
}
static inline void* lv_anim_get_user_data(const lv_anim_t* a) {
    return a->user_data;
}
static inline void lv_anim_set_bezier3_param(lv_anim_t* a, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    a->parameter.bezier3.x1 = x1;
    a->parameter.bezier3.y1 = y1;
    a->parameter.bezier3.x2 = x2;
    a->parameter.bezier3.y2 = y2;
}
static inline uint32_t lv_anim_get_delay(const lv_anim_t* a) {
    return a->act_time < 0 ? -a->act_time : 0;
}
static inline uint32_t lv_anim_get_duration(const lv_anim_t* a) {
    return (uint32_t)a->duration;
}

/** Copies the template into a running animation (replacing one on the same variable and exec callback) and
 * returns it; with early apply (the default) the start value is applied at once. */
lv_anim_t* lv_anim_start(const lv_anim_t* a);
/** Deletes the animations of `var` with that exec callback (any when null); true when one was deleted. */
bool lv_anim_delete(void* var, lv_anim_exec_xcb_t exec_cb);
void lv_anim_delete_all(void);
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb);
uint16_t lv_anim_count_running(void);
/** The whole time of an animation: delay, duration, playback and repeats (LV_ANIM_PLAYTIME_INFINITE). */
uint32_t lv_anim_get_playtime(const lv_anim_t* a);

int32_t lv_anim_path_linear(const lv_anim_t* a);
int32_t lv_anim_path_ease_in(const lv_anim_t* a);
int32_t lv_anim_path_ease_out(const lv_anim_t* a);
int32_t lv_anim_path_ease_in_out(const lv_anim_t* a);
int32_t lv_anim_path_overshoot(const lv_anim_t* a);
int32_t lv_anim_path_step(const lv_anim_t* a);
/** A cubic Bezier easing through (0,0), the two control points of lv_anim_set_bezier3_param, and (1024,1024).
 */
int32_t lv_anim_path_custom_bezier3(const lv_anim_t* a);
/** The easing curve y(x) on the 1024 scale for control points (x1, y1) and (x2, y2). */
int32_t lv_cubic_bezier(int32_t x, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

#ifdef __cplusplus
}
#endif
