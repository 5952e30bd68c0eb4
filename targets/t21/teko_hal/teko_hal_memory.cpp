/*
 * Supplies the heap with a single RAM region, mapped on the first request and handed out unchanged
 * afterwards. A different size must therefore be set before that first request.
 */
#include "teko_hal_memory.h"

#include <core/check.h>

#include <sys/mman.h>

namespace {

uint32_t g_region_size = TEKO_HAL_MEMORY_REGION_DEFAULT_SIZE;
TekoHalMemoryRegion g_region = {nullptr, 0};

} // namespace

extern "C" const TekoHalMemoryRegion* teko_hal_memory_get_region(uint32_t index) {
    teko_check(index == 0);
    if(!g_region.start) {
        // The board's RAM: one mapping of its own, so firmware blocks never mix with host allocations.
        void* start = mmap(nullptr, g_region_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        teko_check(start != MAP_FAILED, "No memory for the heap region");
        g_region.start = start;
        g_region.size_bytes = g_region_size;
    }
    return &g_region;
}

extern "C" void teko_hal_memory_set_region_size(uint32_t size_bytes) {
    // Once mapped, the region's start and size are fixed, so a late call stops here.
    teko_check(g_region.start == nullptr);
    // Zero restores the default size.
    g_region_size = size_bytes ? size_bytes : TEKO_HAL_MEMORY_REGION_DEFAULT_SIZE;
}

// There is no separate pool: every request gets null, consistent with the zero sizes reported
// below.
extern "C" void* teko_hal_memory_alloc(size_t) {
    return nullptr;
}

extern "C" size_t teko_hal_memory_get_free(void) {
    return 0;
}

extern "C" size_t teko_hal_memory_max_pool_block(void) {
    return 0;
}

extern "C" TekoHalMemoryHeapTrackMode teko_hal_memory_get_heap_track_mode(void) {
    return TekoHalMemoryHeapTrackModeNone;
}
