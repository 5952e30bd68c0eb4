#pragma once

// The firmware heap over the board's memory region 0: its figures, free-block listing and per-thread trace.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Starts an empty allocation trace for the thread (its kernel task handle); fatal when one exists. */
void memmgr_heap_enable_thread_trace(void* thread_id);
/** Drops the thread's trace; fatal when none exists. */
void memmgr_heap_disable_thread_trace(void* thread_id);
/** Bytes (headers included) of the traced blocks the thread still holds; SIZE_MAX without a trace. */
size_t memmgr_heap_get_thread_memory(void* thread_id);
/** Largest free block, header included. */
size_t memmgr_heap_get_max_free_block(void);
/** Prints "A <header> S <size>" for every free block to the calling thread's standard output. */
void memmgr_heap_printf_free_blocks(void);

/** Allocator trace hooks: the caller's pointer and its block size. */
void traceMALLOC(void* pointer, size_t size);
void traceFREE(void* pointer, size_t size);

size_t xPortGetTotalHeapSize(void);
size_t xPortGetFreeHeapSize(void);
size_t xPortGetMinimumEverFreeHeapSize(void);

#ifdef __cplusplus
}
#endif
