#pragma once

// What the layer needs from its operating system: threads, a mutex (the global lock every entry into the
// layer holds), one-waiter thread synchronisation, the tick, a delay, log output and the assertion stop. The
// OS port defines the functions declared here (lv_thread_*, lv_mutex_*, lv_thread_sync_*, lv_assert_handler).

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_THREAD_PRIO_LOWEST,
    LV_THREAD_PRIO_LOW,
    LV_THREAD_PRIO_MID,
    LV_THREAD_PRIO_HIGH,
    LV_THREAD_PRIO_HIGHEST,
} lv_thread_prio_t;

typedef struct {
    void* thread; /**< the port's thread */
    void (*callback)(void* user_data);
    void* user_data;
} lv_thread_t;

typedef struct {
    void* mutex; /**< the port's non-recursive mutex */
} lv_mutex_t;

typedef struct {
    void* waiter; /**< the waiting thread, or null */
    bool pending; /**< a signal came while nobody waited */
} lv_thread_sync_t;

lv_result_t lv_thread_init(lv_thread_t* thread, const char* name, lv_thread_prio_t prio, void (*callback)(void*),
                           size_t stack_size, void* user_data);
lv_result_t lv_thread_delete(lv_thread_t* thread);
lv_result_t lv_mutex_init(lv_mutex_t* mutex);
lv_result_t lv_mutex_lock(lv_mutex_t* mutex);
lv_result_t lv_mutex_lock_isr(lv_mutex_t* mutex);
lv_result_t lv_mutex_unlock(lv_mutex_t* mutex);
lv_result_t lv_mutex_delete(lv_mutex_t* mutex);
lv_result_t lv_thread_sync_init(lv_thread_sync_t* sync);
lv_result_t lv_thread_sync_wait(lv_thread_sync_t* sync);
lv_result_t lv_thread_sync_signal(lv_thread_sync_t* sync);
lv_result_t lv_thread_sync_delete(lv_thread_sync_t* sync);
/** Stops the system after a failed assertion (the error line is logged before). */
__attribute__((noreturn)) void lv_assert_handler(void);

/** The global lock; the timer handler takes it itself. Not recursive. */
lv_result_t lv_lock(void);
lv_result_t lv_lock_isr(void);
lv_result_t lv_unlock(void);
typedef void (*lv_lock_taken_cb_t)(void* user_data);
/** Called with the global lock held each time it is taken (lv_lock, lv_lock_isr), so whoever sleeps while
 *  nothing is due learns of every change; null: none. */
void lv_lock_set_taken_cb(lv_lock_taken_cb_t cb, void* user_data);

typedef uint32_t (*lv_tick_get_cb_t)(void);
typedef void (*lv_delay_cb_t)(uint32_t ms);
void lv_tick_set_cb(lv_tick_get_cb_t cb);
/** Milliseconds since start, from the tick callback. */
uint32_t lv_tick_get(void);
uint32_t lv_tick_elaps(uint32_t prev_tick);
/** Advances the layer's own clock when no tick callback is set. */
void lv_tick_inc(uint32_t tick_period);
void lv_delay_set_cb(lv_delay_cb_t cb);
void lv_delay_ms(uint32_t ms);

typedef enum {
    LV_LOG_LEVEL_TRACE,
    LV_LOG_LEVEL_INFO,
    LV_LOG_LEVEL_WARN,
    LV_LOG_LEVEL_ERROR,
    LV_LOG_LEVEL_USER,
    LV_LOG_LEVEL_NONE,
} lv_log_level_t;

/** `buf` is one line ending in a line break: "[Level] function: message\n". */
typedef void (*lv_log_print_g_cb_t)(lv_log_level_t level, const char* buf);
void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb);
void lv_log_add(lv_log_level_t level, const char* func, const char* format, ...) __attribute__((format(printf, 3, 4)));

#define LV_LOG_TRACE(...) lv_log_add(LV_LOG_LEVEL_TRACE, __func__, __VA_ARGS__)
#define LV_LOG_INFO(...) lv_log_add(LV_LOG_LEVEL_INFO, __func__, __VA_ARGS__)
#define LV_LOG_WARN(...) lv_log_add(LV_LOG_LEVEL_WARN, __func__, __VA_ARGS__)
#define LV_LOG_ERROR(...) lv_log_add(LV_LOG_LEVEL_ERROR, __func__, __VA_ARGS__)
#define LV_LOG_USER(...) lv_log_add(LV_LOG_LEVEL_USER, __func__, __VA_ARGS__)

#define LV_ASSERT_MSG(expr, msg)                                                                                       \
    do {                                                                                                               \
        if(!(expr)) {                                                                                                  \
            LV_LOG_ERROR("Asserted at expression: %s (%s)", #expr, msg);                                               \
            lv_assert_handler();                                                                                       \
        }                                                                                                              \
    } while(0)
#define LV_ASSERT(expr) LV_ASSERT_MSG(expr, "")
#define LV_ASSERT_NULL(p) LV_ASSERT_MSG((p) != NULL, "NULL pointer")
#define LV_ASSERT_MALLOC(p) LV_ASSERT_MSG((p) != NULL, "Out of memory")

void* lv_malloc(size_t size);
void* lv_malloc_zeroed(size_t size);
void* lv_realloc(void* p, size_t size);
void lv_free(void* p);
/** A zero-filled block, or null when the OS's heap cannot hold it now (where lv_malloc would stop the system);
 * for decoders of outside input, which refuse what does not fit. Released with lv_free. Defined by the OS
 * port. */
void* lv_malloc_try(size_t size);

/** Sets the layer up: the global lock, the default group and display cleared. Once per run. */
void lv_init(void);
/** Frees every display, timer and animation; lv_init may follow. */
void lv_deinit(void);
bool lv_is_initialized(void);

#ifdef __cplusplus
}
#endif
