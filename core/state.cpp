#include "core/state.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"

#include <cstdlib>
#include <cstring>

struct TekoStateSub {
    TekoState* state;
    TekoStateCallback callback;
    void* context;
    TekoStateSub* prev;
    TekoStateSub* next;
};

struct TekoState {
    TekoMutex* mutex;
    TekoStateSub* head; // oldest first
    TekoStateSub* tail;
    size_t item_size;
    alignas(max_align_t) uint8_t item[];
};

namespace {

constexpr uint32_t kLockTimeoutMs = 5000;

void lock(TekoState* cell) {
    // Normal mutex: a subscriber touching its own cell ends here after the timeout instead of hanging.
    teko_check(teko_mutex_acquire(cell->mutex, teko_ms_to_ticks(kLockTimeoutMs)) == TekoStatusOk);
}

void unlock(TekoState* cell) {
    teko_check(teko_mutex_release(cell->mutex) == TekoStatusOk);
}

void notify(TekoState* cell) {
    for(TekoStateSub* sub = cell->head; sub; sub = sub->next) sub->callback(cell->item, sub->context);
}

TekoStateSub* append(TekoState* cell, TekoStateCallback callback, void* context) {
    auto* sub = new TekoStateSub{cell, callback, context, cell->tail, nullptr};
    if(cell->tail) {
        cell->tail->next = sub;
    } else {
        cell->head = sub;
    }
    cell->tail = sub;
    return sub;
}

} // namespace

extern "C" {

TekoState* teko_state_alloc(size_t item_size) {
    teko_check(item_size > 0);
    // Zero-filled by the heap; the value of a cell never set reads as zero bytes.
    auto* cell = static_cast<TekoState*>(calloc(1, sizeof(TekoState) + item_size));
    teko_check(cell);
    cell->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    cell->item_size = item_size;
    return cell;
}

void teko_state_free(TekoState* cell) {
    teko_check(cell);
    for(TekoStateSub* sub = cell->head; sub;) {
        TekoStateSub* next = sub->next;
        delete sub;
        sub = next;
    }
    teko_mutex_free(cell->mutex);
    free(cell);
}

void teko_state_set(TekoState* cell, const void* item) {
    teko_check(cell);
    teko_check(item);
    lock(cell);
    memcpy(cell->item, item, cell->item_size);
    notify(cell);
    unlock(cell);
}

void teko_state_get(TekoState* cell, void* out) {
    teko_check(cell);
    teko_check(out);
    lock(cell);
    memcpy(out, cell->item, cell->item_size);
    unlock(cell);
}

void* teko_state_acquire(TekoState* cell) {
    teko_check(cell);
    lock(cell);
    return cell->item;
}

void teko_state_release(TekoState* cell) {
    teko_check(cell);
    teko_check(teko_mutex_get_owner(cell->mutex) != nullptr);
    notify(cell);
    unlock(cell);
}

TekoStateSub* teko_state_subscribe(TekoState* cell, TekoStateCallback callback, void* context) {
    teko_check(cell);
    teko_check(callback);
    lock(cell);
    TekoStateSub* sub = append(cell, callback, context);
    callback(cell->item, context);
    unlock(cell);
    return sub;
}

TekoStateSub* teko_state_get_subscribe(TekoState* cell, void* out, TekoStateCallback callback, void* context) {
    teko_check(cell);
    teko_check(callback);
    lock(cell);
    TekoStateSub* sub = append(cell, callback, context);
    if(out) memcpy(out, cell->item, cell->item_size);
    unlock(cell);
    return sub;
}

void teko_state_unsubscribe(TekoStateSub* subscription) {
    teko_check(subscription);
    TekoState* cell = subscription->state;
    lock(cell);
    if(subscription->prev) {
        subscription->prev->next = subscription->next;
    } else {
        cell->head = subscription->next;
    }
    if(subscription->next) {
        subscription->next->prev = subscription->prev;
    } else {
        cell->tail = subscription->prev;
    }
    unlock(cell);
    delete subscription;
}

} // extern "C"
