#pragma once

// Between the event loop, its timers and the objects' link.

#include "core/event_loop.h"
#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoEventLoopProcessStatusComplete = 0,
    TekoEventLoopProcessStatusIncomplete = 1,
    TekoEventLoopProcessStatusFreeLater = 2,
} TekoEventLoopProcessStatus;

typedef struct TekoEventLoopTimer TekoEventLoopTimer;

/** Active timers in order of remaining time, and the FIFO of timers with a request; both intrusive. */
typedef struct {
    TekoEventLoopTimer* list_head;
    TekoEventLoopTimer* list_tail;
    TekoEventLoopTimer* queue_head;
    TekoEventLoopTimer* queue_tail;
} TekoEventLoopTimerSet;

/** ORs `flag` into the owner's notification slot 2; any context. */
void teko_event_loop_notify(TekoEventLoop* loop, uint32_t flag);
/** Queues the item behind the other waiting items (once) and wakes its loop; any context. */
void teko_event_loop_item_notify(TekoEventLoopItem* item);

TekoThreadId teko_event_loop_get_thread_id(const TekoEventLoop* loop);
TekoEventLoopTimerSet* teko_event_loop_get_timer_set(TekoEventLoop* loop);

// Implemented by the timers, called by the loop.
/** Ticks until the earliest timer expires; all ones without an active timer. */
uint32_t teko_event_loop_timer_get_wait(TekoEventLoop* loop);
/** Applies every queued request in order. */
void teko_event_loop_process_timer_queue(TekoEventLoop* loop);
/** Runs the first timer when it expired; true when one ran. */
bool teko_event_loop_process_expired_timer(TekoEventLoop* loop);
bool teko_event_loop_timer_any_active(TekoEventLoop* loop);

#ifdef __cplusplus
}
#endif
