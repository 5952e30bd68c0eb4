#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Result of the core calls. */
typedef enum {
    TekoStatusOk = 0,
    TekoStatusError = -1,
    TekoStatusErrorTimeout = -2,
    TekoStatusErrorResource = -3,
    TekoStatusErrorParameter = -4,
    TekoStatusErrorNoMemory = -5,
    TekoStatusErrorISR = -6,
    TekoStatusReserved = 0x7FFFFFFF,
} TekoStatus;

/** Timeouts are tick counts (1 tick = 1 ms); 0 does not wait. */
typedef enum {
    TekoWaitForever = 0xFFFFFFFFu,
} TekoWait;

/** Options and error results of flag waits; bit 31 is never a flag. */
typedef enum {
    TekoFlagWaitAny = 0x00000000u,
    TekoFlagWaitAll = 0x00000001u,
    TekoFlagNoClear = 0x00000002u,

    TekoFlagError = 0x80000000u,
    TekoFlagErrorUnknown = 0xFFFFFFFFu,
    TekoFlagErrorTimeout = 0xFFFFFFFEu,
    TekoFlagErrorResource = 0xFFFFFFFDu,
    TekoFlagErrorParameter = 0xFFFFFFFCu,
    TekoFlagErrorISR = 0xFFFFFFFAu,
} TekoFlag;

#ifdef __cplusplus
}
#endif
