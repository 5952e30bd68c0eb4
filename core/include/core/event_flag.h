#pragma once

// A group of 24 event bits (0 to 23) that threads wait on.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEKO_EVENT_FLAG_BITS 0x00FFFFFFU

typedef struct TekoEventFlag TekoEventFlag;

TekoEventFlag* teko_event_flag_alloc(void);
void teko_event_flag_free(TekoEventFlag* flag);
/** Returns the bits after the set; from an interrupt the set is deferred and `flags` is returned. */
uint32_t teko_event_flag_set(TekoEventFlag* flag, uint32_t flags);
/** Returns the bits before the clear; from an interrupt the clear is deferred. */
uint32_t teko_event_flag_clear(TekoEventFlag* flag, uint32_t flags);
uint32_t teko_event_flag_get(TekoEventFlag* flag);
/** Options are TekoFlag values; returns the bits when the wait held, else a TekoFlag error. */
uint32_t teko_event_flag_wait(TekoEventFlag* flag, uint32_t flags, uint32_t options, uint32_t timeout);

#ifdef __cplusplus
}
#endif
