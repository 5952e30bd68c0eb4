#pragma once

// The engine heap: what the ECMAScript engine's own code allocates on a firmware task comes from here, not from
// the firmware heap, so a program's memory is charged to its app and a program that takes too much is refused
// (the engine turns a refusal into its "out of memory") instead of stopping the system. One process-wide heap;
// the allocation functions of the core route to it by caller and by pointer.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    size_t used; /**< bytes of live blocks */
    size_t peak; /**< highest `used` since the limit was last set */
    size_t limit; /**< SIZE_MAX when unlimited */
    size_t refusals; /**< allocations refused since the limit was last set */
} JsHeapFigures;

/** Marks [start, end) as the engine's code: allocations called from there on a task go to this heap. */
void js_heap_set_engine_code(uintptr_t start, uintptr_t end);

/** True when `return_address` lies in the engine's code. Cheap; any thread. */
bool js_heap_is_engine_caller(const void* return_address);

/** True when `pointer` is a block of this heap. Cheap; any thread. */
bool js_heap_contains(const void* pointer);

/** A block of at least `size` bytes aligned to `alignment` (a power of two), or null when the limit refuses it. */
void* js_heap_alloc(size_t size, size_t alignment);
void js_heap_free(void* pointer);
/** Grows or shrinks in place when the block's class allows, else moves; null (the old block kept) on refusal. */
void* js_heap_realloc(void* pointer, size_t size);
size_t js_heap_usable_size(const void* pointer);

/**
 * Bytes that may be live at once; SIZE_MAX lifts the limit. After the first refusal a further `reserve` bytes are
 * granted, so that the engine can unwind and collect on its paths that cannot fail; the refusal count tells the
 * owner that the program has to end. Resets the refusal count and the peak.
 */
void js_heap_set_limit(size_t limit, size_t reserve);
JsHeapFigures js_heap_get_figures(void);
/** Counts a refusal that happened under an earlier limit, so that the owner still sees it. */
void js_heap_note_refusal(void);

#ifdef __cplusplus
}
#endif
