// The graphics layer's OS port: threads and the one normal (not recursive) mutex that is the GUI lock, over
// the core runtime. A failed graphics-layer assertion stops the system.

#include "lv_teko.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/memmgr.h>
#include <core/mutex.h>

#include <cstring>

const TekoThreadPriority lv_prio_map[5] = {
    TekoThreadPriorityLowest, TekoThreadPriorityLow,     TekoThreadPriorityNormal,
    TekoThreadPriorityHigh,   TekoThreadPriorityHighest,
};

static constexpr uint32_t kSyncFlag = 1;

static int32_t thread_body(void* context) {
    lv_thread_t* thread = static_cast<lv_thread_t*>(context);
    thread->callback(thread->user_data);
    return 0;
}

lv_result_t lv_thread_init(lv_thread_t* thread, const char* name, lv_thread_prio_t prio, void (*callback)(void*),
                           size_t stack_size, void* user_data) {
    teko_check(thread);
    teko_check(callback);
    teko_check(unsigned(prio) <= LV_THREAD_PRIO_HIGHEST);
    thread->callback = callback;
    thread->user_data = user_data;
    TekoThread* t = teko_thread_alloc_ex(name, uint32_t(stack_size), thread_body, thread);
    thread->thread = t;
    teko_thread_set_priority(t, lv_prio_map[prio]);
    teko_thread_start(t);
    return LV_RESULT_OK;
}

lv_result_t lv_thread_delete(lv_thread_t* thread) {
    teko_check(thread);
    teko_crash("TekoOsal: Cannot delete threads");
}

lv_result_t lv_mutex_init(lv_mutex_t* mutex) {
    teko_check(mutex);
    mutex->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    return mutex->mutex ? LV_RESULT_OK : LV_RESULT_INVALID;
}

lv_result_t lv_mutex_lock(lv_mutex_t* mutex) {
    teko_check(mutex);
    return teko_mutex_acquire(static_cast<TekoMutex*>(mutex->mutex), TekoWaitForever) == TekoStatusOk
               ? LV_RESULT_OK
               : LV_RESULT_INVALID;
}

lv_result_t lv_mutex_lock_isr(lv_mutex_t* mutex) {
    teko_check(mutex);
    return teko_mutex_acquire(static_cast<TekoMutex*>(mutex->mutex), 0) == TekoStatusOk ? LV_RESULT_OK
                                                                                        : LV_RESULT_INVALID;
}

lv_result_t lv_mutex_unlock(lv_mutex_t* mutex) {
    teko_check(mutex);
    return teko_mutex_release(static_cast<TekoMutex*>(mutex->mutex)) == TekoStatusOk ? LV_RESULT_OK : LV_RESULT_INVALID;
}

lv_result_t lv_mutex_delete(lv_mutex_t* mutex) {
    teko_check(mutex);
    if(mutex->mutex) teko_mutex_free(static_cast<TekoMutex*>(mutex->mutex));
    mutex->mutex = nullptr;
    return LV_RESULT_OK;
}

lv_result_t lv_thread_sync_init(lv_thread_sync_t* sync) {
    teko_check(sync);
    sync->waiter = nullptr;
    sync->pending = false;
    return LV_RESULT_OK;
}

lv_result_t lv_thread_sync_wait(lv_thread_sync_t* sync) {
    teko_check(sync);
    TEKO_CRITICAL_ENTER();
    const bool pending = sync->pending;
    sync->pending = false;
    if(!pending) sync->waiter = teko_thread_get_current_id();
    TEKO_CRITICAL_EXIT();
    if(pending) return LV_RESULT_OK;
    const uint32_t flags = teko_thread_flags_wait(kSyncFlag, TekoFlagWaitAny, TekoWaitForever);
    return (flags & TekoFlagError) ? LV_RESULT_INVALID : LV_RESULT_OK;
}

lv_result_t lv_thread_sync_signal(lv_thread_sync_t* sync) {
    teko_check(sync);
    TEKO_CRITICAL_ENTER();
    void* waiter = sync->waiter;
    sync->waiter = nullptr;
    if(!waiter) sync->pending = true;
    TEKO_CRITICAL_EXIT();
    if(waiter) teko_thread_flags_set(waiter, kSyncFlag);
    return LV_RESULT_OK;
}

lv_result_t lv_thread_sync_delete(lv_thread_sync_t* sync) {
    teko_check(sync);
    return LV_RESULT_OK;
}

void lv_assert_handler(void) {
    teko_crash("LVGL Assert");
}

void* lv_malloc_try(size_t size) {
    return memmgr_try_alloc(size);
}
