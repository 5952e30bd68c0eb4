#pragma once

// The completion signal of a synchronous call into a service: the client allocates it into its request, posts the
// request, waits for bit 0 and frees it; the service sets bit 0 once the results are written.

#include "event_flag.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef TekoEventFlag* TekoApiLock;

#define TEKO_API_LOCK_EVENT (1U << 0)

static inline TekoApiLock api_lock_alloc_locked(void) {
    return teko_event_flag_alloc();
}

static inline void api_lock_wait_unlock(TekoApiLock lock) {
    teko_event_flag_wait(lock, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, TekoWaitForever);
}

static inline void api_lock_free(TekoApiLock lock) {
    teko_event_flag_free(lock);
}

static inline void api_lock_wait_unlock_and_free(TekoApiLock lock) {
    api_lock_wait_unlock(lock);
    api_lock_free(lock);
}

static inline void api_lock_unlock(TekoApiLock lock) {
    teko_event_flag_set(lock, TEKO_API_LOCK_EVENT);
}

#ifdef __cplusplus
}
#endif
