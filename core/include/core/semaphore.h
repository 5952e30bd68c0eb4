#pragma once

// Binary (maximum 1) or counting semaphore.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekoSemaphore TekoSemaphore;

TekoSemaphore* teko_semaphore_alloc(uint32_t max_count, uint32_t initial_count);
void teko_semaphore_free(TekoSemaphore* semaphore);
/** From an interrupt the timeout must be 0. */
TekoStatus teko_semaphore_acquire(TekoSemaphore* semaphore, uint32_t timeout);
/** TekoStatusErrorResource when the count is already at its maximum; works from interrupts. */
TekoStatus teko_semaphore_release(TekoSemaphore* semaphore);
uint32_t teko_semaphore_get_count(TekoSemaphore* semaphore);
/** Maximum minus count. */
uint32_t teko_semaphore_get_space(TekoSemaphore* semaphore);

#ifdef __cplusplus
}
#endif
