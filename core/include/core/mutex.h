#pragma once

// Normal or recursive mutex with priority inheritance.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoMutexTypeNormal,
    TekoMutexTypeRecursive,
} TekoMutexType;

typedef struct TekoMutex TekoMutex;
/** The kernel task handle of a thread (same as in thread.h). */
typedef void* TekoThreadId;

TekoMutex* teko_mutex_alloc(TekoMutexType type);
void teko_mutex_free(TekoMutex* mutex);
/** A recursive mutex may be taken again by its holder; each take needs its release. */
TekoStatus teko_mutex_acquire(TekoMutex* mutex, uint32_t timeout);
/** TekoStatusErrorResource when the caller does not hold the mutex. */
TekoStatus teko_mutex_release(TekoMutex* mutex);
/** The holder, or null; callable from interrupts. */
TekoThreadId teko_mutex_get_owner(TekoMutex* mutex);

#ifdef __cplusplus
}
#endif
