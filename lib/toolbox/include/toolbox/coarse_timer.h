#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Deadline in kernel ticks. */
typedef struct {
    uint32_t start;
    uint32_t timeout;
} CoarseTimer;

CoarseTimer coarse_timer_create(uint32_t timeout_ms);
bool coarse_timer_is_expired(CoarseTimer timer);
uint32_t coarse_timer_get_elapsed(CoarseTimer timer);

#ifdef __cplusplus
}
#endif
