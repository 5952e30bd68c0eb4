/*
 * Shows the time between the RTC and a given moment in a label. countdown_begin stores the moment
 * and its modes, draws once by calling countdown_update itself, then resumes an LVGL timer that
 * calls the same function. Object and timer share one Countdown, reached by a cast from the object
 * and through the timer's user data. The constructor leaves the timer paused, so nothing is drawn
 * before countdown_begin.
 */
#include "countdown_i.h"

#include <core/check.h>
#include <core/record.h>
#include <teko_hal_rtc.h>

static void countdown_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void countdown_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);

const lv_obj_class_t countdown_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = countdown_constructor,
    .destructor_cb = countdown_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-countdown",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(Countdown),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

// Valid while the widget stays the first member, with its LVGL object first inside it;
// instance_size below reserves room for the whole struct.
static Countdown* of(lv_obj_t* obj) {
    return reinterpret_cast<Countdown*>(obj);
}

static void countdown_update(lv_timer_t* timer);

static void countdown_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Countdown* c = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    c->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    c->label = lv_label_create(obj);
    lv_label_set_text(c->label, "");
    c->last_update_time = -1;
    c->timer = lv_timer_create(countdown_update, COUNTDOWN_TIMER_PERIOD_MS, c);
    lv_timer_set_repeat_count(c->timer, -1);
    lv_timer_pause(c->timer);
}

static void countdown_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Countdown* c = of(obj);
    // The timer is not a child of the object and would go on firing with a freed Countdown. The
    // registry's record closes last because unloading the font still needs it.
    lv_timer_delete(c->timer);
    if(c->loaded_font) font_registry_unload_font(c->font_registry, c->loaded_font);
    teko_record_close(RECORD_FONT_REGISTRY);
}

static void countdown_update(lv_timer_t* timer) {
    Countdown* c = static_cast<Countdown*>(lv_timer_get_user_data(timer));
    const DateTimeMs now_ms = teko_hal_rtc_get_datetime();
    const time_t now = datetime_datetime_to_timestamp(&now_ms.dt);
    // Most timer runs end here, within the second already drawn. The test is for a different
    // second, not a later one, so a clock set back also redraws.
    if(now == c->last_update_time) return;
    c->last_update_time = now;
    const bool left = c->direction == CountdownDirectionTimeLeft;
    // The direction only swaps the operands. Counting down to 1000 at 940 gives 60; at 1001 the
    // moment has passed and the difference stays 0.
    const int64_t later = left ? int64_t(c->timestamp) : int64_t(now);
    const int64_t earlier = left ? int64_t(now) : int64_t(c->timestamp);
    // Remote moments may be anywhere in 64 bits: the difference is taken unsigned so it cannot overflow.
    const uint64_t d = later > earlier ? uint64_t(later) - uint64_t(earlier) : 0;
    // Hours go on past 59 (a long run does not wrap back to a short one) and stop at 99:59:59, the most the
    // face has room for.
    const uint64_t shown = d > COUNTDOWN_MAX_SECONDS ? COUNTDOWN_MAX_SECONDS : d;
    // 3725 s gives 3725 % 60 = 5, 62 % 60 = 2 and 3725 / 3600 = 1, shown as 01:02:05. The limit
    // keeps hours within 99, so they fit uint8_t.
    const uint8_t seconds = uint8_t(shown % 60), minutes = uint8_t(shown / 60 % 60), hours = uint8_t(shown / 3600);
    if(hours == 0 && c->hours == CountdownShowHourWhenNonZero) {
        lv_label_set_text_fmt(c->label, "%02hhu:%02hhu", minutes, seconds);
    } else {
        lv_label_set_text_fmt(c->label, "%02hhu:%02hhu:%02hhu", hours, minutes, seconds);
    }
    // Comes last, once the label shows zero. The timer goes on, so this repeats at each new second
    // until countdown_stop or a new moment.
    if(c->direction == CountdownDirectionTimeLeft && d == 0 && c->callback) c->callback(c->context);
}

Countdown* countdown_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&countdown_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return of(obj);
}

void countdown_free(Countdown* countdown) {
    teko_check(countdown);
    lv_obj_delete(&countdown->widget.obj);
}

Widget* countdown_get_base(Countdown* countdown) {
    teko_check(countdown);
    return &countdown->widget;
}

void countdown_set_callback(Countdown* countdown, CountdownCallback callback, void* context) {
    teko_check(countdown);
    countdown->callback = callback;
    countdown->context = context;
}

void countdown_set_text_color(Countdown* countdown, Color color) {
    teko_check(countdown);
    lv_obj_set_style_text_color(countdown->label, lv_color_make(color.r, color.g, color.b), LV_PART_MAIN);
    lv_obj_set_style_text_opa(countdown->label, color.a, LV_PART_MAIN);
}

void countdown_set_text_font(Countdown* countdown, const char* font_path) {
    teko_check(countdown);
    teko_check(font_path);
    if(countdown->loaded_font) font_registry_unload_font(countdown->font_registry, countdown->loaded_font);
    countdown->loaded_font = font_registry_load_font(countdown->font_registry, font_path);
    lv_obj_set_style_text_font(countdown->label, countdown->loaded_font, LV_PART_MAIN);
}

void countdown_begin(Countdown* countdown, time_t time, CountdownDirection direction, CountdownShowHour hours) {
    teko_check(countdown);
    teko_check(direction < CountdownDirectionMAX);
    teko_check(hours < CountdownShowHourMAX);
    countdown->timestamp = time;
    countdown->direction = direction;
    countdown->hours = hours;
    // A new moment is drawn at once, even within the second of the last redraw.
    countdown->last_update_time = -1;
    // The timer is passed only to carry the Countdown. Counting down to a moment already reached
    // runs the callback within this call.
    countdown_update(countdown->timer);
    lv_timer_resume(countdown->timer);
}

void countdown_stop(Countdown* countdown) {
    teko_check(countdown);
    lv_timer_pause(countdown->timer);
}
