#pragma once

// Value cell: one value of a fixed size; setting it calls every subscriber, oldest first, on the setting thread
// with the cell lock held. A subscriber must not touch its own cell from the callback.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekoState TekoState;
typedef struct TekoStateSub TekoStateSub;
typedef void (*TekoStateCallback)(const void* value, void* context);

/** The value starts as `item_size` zero bytes. */
TekoState* teko_state_alloc(size_t item_size);
/** Frees the cell with the subscriptions it still holds; nobody may use it or them afterwards. */
void teko_state_free(TekoState* cell);
void teko_state_set(TekoState* cell, const void* item);
void teko_state_get(TekoState* cell, void* out);
/** The value inside the cell, with the lock held until teko_state_release. */
void* teko_state_acquire(TekoState* cell);
/** Notifies the subscribers of the value as it is now and releases the lock. */
void teko_state_release(TekoState* cell);
/** Calls `callback` once at once with the current value. */
TekoStateSub* teko_state_subscribe(TekoState* cell, TekoStateCallback callback, void* context);
/** Copies the current value to `out` (when not null) instead of calling `callback`. */
TekoStateSub* teko_state_get_subscribe(TekoState* cell, void* out, TekoStateCallback callback, void* context);
void teko_state_unsubscribe(TekoStateSub* subscription);

#ifdef __cplusplus
}
#endif
