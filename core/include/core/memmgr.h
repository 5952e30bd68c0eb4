#pragma once

// Heap figures and the static pool of the hardware layer. The standard allocation functions (malloc, calloc,
// realloc, free, strdup and the aligned variants) are the firmware heap's on firmware tasks.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Region size in bytes. */
size_t memmgr_get_total_heap(void);
size_t memmgr_get_free_heap(void);
/** Lowest free figure ever reached. */
size_t memmgr_get_minimum_free_heap(void);

/**
 * A zero-filled block, or null when the heap cannot hold `size` bytes now (or `size` is 0), where malloc
 * would stop the system. Only for readers of outside input (files, uploads), which refuse what does not fit;
 * the block is released with free.
 */
void* memmgr_try_alloc(size_t size);

/** A block that is never freed: from the hardware layer's static pool, else from the heap. */
void* memmgr_alloc_from_pool(size_t size);
size_t memmgr_pool_get_free(void);
size_t memmgr_pool_get_max_block(void);

#ifdef __cplusplus
}
#endif
