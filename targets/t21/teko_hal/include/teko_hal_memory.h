#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    void* start;
    uint32_t size_bytes;
} TekoHalMemoryRegion;

typedef enum {
    TekoHalMemoryHeapTrackModeNone = 0,
    TekoHalMemoryHeapTrackModeMain = 1,
    TekoHalMemoryHeapTrackModeTree = 2,
    TekoHalMemoryHeapTrackModeAll = 3,
} TekoHalMemoryHeapTrackMode;

/** Default size of the heap region: the board's RAM after the static data. */
#define TEKO_HAL_MEMORY_REGION_DEFAULT_SIZE 2251264u

/** Index 0 gives the one region; any other index is fatal. */
const TekoHalMemoryRegion* teko_hal_memory_get_region(uint32_t index);
/** Simulator option: size of region 0, before its first use (0 restores the default). */
void teko_hal_memory_set_region_size(uint32_t size_bytes);

/** The board has no separate pool: these give nothing. */
void* teko_hal_memory_alloc(size_t size);
size_t teko_hal_memory_get_free(void);
size_t teko_hal_memory_max_pool_block(void);

TekoHalMemoryHeapTrackMode teko_hal_memory_get_heap_track_mode(void);

#ifdef __cplusplus
}
#endif
