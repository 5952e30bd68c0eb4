// Start-up, clock, log, memory, areas and colours.

#include "lv_private.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds the library's shared state and the small services around it: start-up and shutdown,
// locking, time, logging, heap, rectangles and colours. Clock, delay, log and lock calls go
// through callbacks stored in lv_global when these are set. lv_init must run before the lock is
// used, because it creates the mutex. The area and colour helpers work only on their arguments.
// Area corners are inclusive, so x1 = 0 and x2 = 9 span 10 pixels.
LvGlobal lv_global;

void lv_timer_core_init();
void lv_timer_core_deinit();
void lv_anim_core_init();
void lv_anim_core_deinit();

void lv_init(void) {
    if(lv_global.initialized) {
        LV_LOG_WARN("already initialized");
        return;
    }
    // These three callbacks may be registered before start-up, so they are carried across the
    // reset below. A lock callback set that early is not carried over.
    const lv_log_print_g_cb_t log_cb = lv_global.log_cb;
    const lv_tick_get_cb_t tick_cb = lv_global.tick_cb;
    const lv_delay_cb_t delay_cb = lv_global.delay_cb;
    lv_global = LvGlobal{};
    lv_global.log_cb = log_cb;
    lv_global.tick_cb = tick_cb;
    lv_global.delay_cb = delay_cb;
    lv_global.timers_enabled = true;
    // The mutex is created after the reset, which would otherwise overwrite it.
    lv_mutex_init(&lv_global.lock);
    lv_global.initialized = true;
    lv_timer_core_init();
    lv_anim_core_init();
}

// Displays go first, while the animation and timer cores still exist, since deleting an object
// calls into the animation code.
void lv_deinit(void) {
    if(!lv_global.initialized) return;
    while(lv_global.displays) lv_display_delete(lv_global.displays);
    lv_image_cache_drop(nullptr);
    lv_fs_deinit();
    lv_anim_core_deinit();
    lv_timer_core_deinit();
    lv_free(lv_global.async_delete);
    lv_mutex_delete(&lv_global.lock);
    lv_global.initialized = false;
}

bool lv_is_initialized(void) {
    return lv_global.initialized;
}

// Runs the callback only after a successful lock, with the lock still held, and passes the result
// through unchanged.
static lv_result_t taken(lv_result_t result) {
    if(result == LV_RESULT_OK && lv_global.lock_taken_cb) lv_global.lock_taken_cb(lv_global.lock_taken_data);
    return result;
}

lv_result_t lv_lock(void) {
    return taken(lv_mutex_lock(&lv_global.lock));
}

lv_result_t lv_lock_isr(void) {
    return taken(lv_mutex_lock_isr(&lv_global.lock));
}

void lv_lock_set_taken_cb(lv_lock_taken_cb_t cb, void* user_data) {
    lv_global.lock_taken_cb = cb;
    lv_global.lock_taken_data = user_data;
}

lv_result_t lv_unlock(void) {
    return lv_mutex_unlock(&lv_global.lock);
}

void lv_tick_set_cb(lv_tick_get_cb_t cb) {
    lv_global.tick_cb = cb;
}

uint32_t lv_tick_get(void) {
    return lv_global.tick_cb ? lv_global.tick_cb() : lv_global.own_tick;
}

uint32_t lv_tick_elaps(uint32_t prev_tick) {
    // Unsigned subtraction stays right across a counter wrap: prev_tick 0xFFFFFFFB and a tick of 5
    // give 10.
    return lv_tick_get() - prev_tick;
}

void lv_tick_inc(uint32_t tick_period) {
    lv_global.own_tick += tick_period;
}

void lv_delay_set_cb(lv_delay_cb_t cb) {
    lv_global.delay_cb = cb;
}

void lv_delay_ms(uint32_t ms) {
    if(lv_global.delay_cb) {
        lv_global.delay_cb(ms);
        return;
    }
    // Without a delay callback this spins, so the tick has to advance meanwhile, through tick_cb
    // or through lv_tick_inc called from an interrupt or another thread.
    const uint32_t start = lv_tick_get();
    while(lv_tick_elaps(start) < ms) {
    }
}

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb) {
    lv_global.log_cb = print_cb;
}

void lv_log_add(lv_log_level_t level, const char* func, const char* format, ...) {
    // Levels from LV_LOG_LEVEL_NONE up stop here, before level becomes an index into names, whose
    // order must follow the level values.
    if(level >= LV_LOG_LEVEL_NONE || !lv_global.log_cb) return;
    static const char* const names[] = {"Trace", "Info", "Warn", "Error", "User"};
    char message[192];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    char line[256];
    snprintf(line, sizeof(line), "[%s] %s: %s\n", names[level], func, message);
    lv_global.log_cb(level, line);
}

void* lv_malloc(size_t size) {
    // A zero size becomes one byte, so a null result means failure and not an empty request.
    return std::malloc(size ? size : 1);
}

void* lv_malloc_zeroed(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void* lv_realloc(void* p, size_t size) {
    // realloc with size 0 may free the block, so at least one byte is asked for. On failure the
    // old block stays allocated.
    return std::realloc(p, size ? size : 1);
}

void lv_free(void* p) {
    std::free(p);
}

void lv_area_set(lv_area_t* area, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    area->x1 = x1;
    area->y1 = y1;
    area->x2 = x2;
    area->y2 = y2;
}

bool lv_area_intersect(lv_area_t* out, const lv_area_t* a, const lv_area_t* b) {
    // Built in a local so that out may be the same area as a or b. Ranges 0..9 and 5..14 give
    // 5..9, while 0..4 and 5..9 give x1 = 5 and x2 = 4, which is empty and returns false. out is
    // written in both cases.
    lv_area_t r;
    r.x1 = lv_max(a->x1, b->x1);
    r.y1 = lv_max(a->y1, b->y1);
    r.x2 = lv_min(a->x2, b->x2);
    r.y2 = lv_min(a->y2, b->y2);
    *out = r;
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

void lv_area_join(lv_area_t* out, const lv_area_t* a, const lv_area_t* b) {
    lv_area_t r;
    r.x1 = lv_min(a->x1, b->x1);
    r.y1 = lv_min(a->y1, b->y1);
    r.x2 = lv_max(a->x2, b->x2);
    r.y2 = lv_max(a->y2, b->y2);
    *out = r;
}

bool lv_area_is_in(const lv_area_t* inner, const lv_area_t* outer) {
    return inner->x1 >= outer->x1 && inner->y1 >= outer->y1 && inner->x2 <= outer->x2 && inner->y2 <= outer->y2;
}

bool lv_area_is_on(const lv_area_t* a, const lv_area_t* b) {
    return !(a->x1 > b->x2 || b->x1 > a->x2 || a->y1 > b->y2 || b->y1 > a->y2);
}

void lv_area_move(lv_area_t* area, int32_t dx, int32_t dy) {
    area->x1 += dx;
    area->x2 += dx;
    area->y1 += dy;
    area->y2 += dy;
}

uint32_t lv_color_format_get_size(lv_color_format_t cf) {
    switch(cf) {
    case LV_COLOR_FORMAT_L8:
    case LV_COLOR_FORMAT_A8:
    case LV_COLOR_FORMAT_I8:
        return 1;
    case LV_COLOR_FORMAT_AL88:
    case LV_COLOR_FORMAT_RGB565:
        return 2;
    case LV_COLOR_FORMAT_RGB888:
    case LV_COLOR_FORMAT_ARGB8565:
        return 3;
    case LV_COLOR_FORMAT_ARGB8888:
    case LV_COLOR_FORMAT_XRGB8888:
        return 4;
    default:
        // Formats not listed, such as the sub-byte A1, A2 and A4, give 0, so callers must be ready
        // for that.
        return 0;
    }
}

bool lv_color_format_has_alpha(lv_color_format_t cf) {
    return cf == LV_COLOR_FORMAT_A8 || cf == LV_COLOR_FORMAT_AL88 || cf == LV_COLOR_FORMAT_ARGB8888 ||
           cf == LV_COLOR_FORMAT_ARGB8565 || cf == LV_COLOR_FORMAT_RGB565A8 || cf == LV_COLOR_FORMAT_A1 ||
           cf == LV_COLOR_FORMAT_A2 || cf == LV_COLOR_FORMAT_A4;
}

lv_color_t lv_color_hex3(uint32_t rgb) {
    // Multiplying by 17 repeats the hex digit: 0xF80 gives 255, 136 and 0.
    const uint8_t r = (rgb >> 8) & 0xF, g = (rgb >> 4) & 0xF, b = rgb & 0xF;
    return lv_color_make(uint8_t(r * 17), uint8_t(g * 17), uint8_t(b * 17));
}

static inline uint8_t mix_channel(uint8_t a, uint8_t b, uint8_t mix) {
    // mix is the weight of a, and 127 rounds to the nearest value. With a = 200, b = 100 and mix =
    // 128 this is (25600 + 12700 + 127) / 255 = 150.
    return uint8_t((a * mix + b * (255 - mix) + 127) / 255);
}

lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix) {
    lv_color_t r;
    r.red = mix_channel(c1.red, c2.red, mix);
    r.green = mix_channel(c1.green, c2.green, mix);
    r.blue = mix_channel(c1.blue, c2.blue, mix);
    return r;
}

lv_color_t lv_color_darken(lv_color_t c, lv_opa_t level) {
    return lv_color_mix(lv_color_black(), c, level);
}

lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t level) {
    return lv_color_mix(lv_color_white(), c, level);
}

void lv_grad_init_stops(lv_grad_dsc_t* grad, const lv_color_t colors[], const lv_opa_t opa[], const uint8_t fracs[],
                        int num_stops) {
    LV_ASSERT(num_stops >= 2 && num_stops <= LV_GRADIENT_MAX_STOPS);
    grad->stops_count = uint8_t(num_stops);
    for(int i = 0; i < num_stops; i++) {
        grad->stops[i].color = colors[i];
        grad->stops[i].opa = opa ? opa[i] : LV_OPA_COVER;
        // Without fracs the stops are spread evenly: three land on 0, 127 and 255. The minimum of
        // two stops keeps the divisor above zero.
        grad->stops[i].frac = fracs ? fracs[i] : uint8_t(255 * i / (num_stops - 1));
    }
}

void lv_grad_horizontal_init(lv_grad_dsc_t* grad) {
    grad->dir = LV_GRAD_DIR_HOR;
}

void lv_grad_vertical_init(lv_grad_dsc_t* grad) {
    grad->dir = LV_GRAD_DIR_VER;
}
