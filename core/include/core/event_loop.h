#pragma once

// Single-threaded dispatcher of one thread. Objects signal it from any context; the owner thread alone subscribes
// objects, pends callbacks, sets the tick and manages timers. Each wake handles, in order: a stop request, one
// ready object, timer requests, pending callbacks, custom events, then one expired timer or else the tick.

#include "base.h"
#include "event_flag.h"
#include "event_loop_link.h"
#include "message_queue.h"
#include "semaphore.h"
#include "teko_stream_buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Bits of the owner's notification slot 2. */
typedef enum {
    TekoEventLoopFlagEvent = (1u << 0),
    TekoEventLoopFlagStop = (1u << 1),
    TekoEventLoopFlagTimer = (1u << 2),
    TekoEventLoopFlagPending = (1u << 3),
    TekoEventLoopFlagCustom = (1u << 4),
    TekoEventLoopFlagAll = 0x1Fu,
} TekoEventLoopFlag;

typedef enum {
    TekoEventLoopStateStopped = 0,
    TekoEventLoopStateRunning = 1,
} TekoEventLoopState;

typedef struct TekoEventLoop TekoEventLoop;

typedef void (*TekoEventLoopEventCallback)(TekoEventLoopObject object, void* context);
typedef void (*TekoEventLoopTickCallback)(void* context);
typedef void (*TekoEventLoopPendingCallback)(void* context);
typedef void (*TekoEventLoopCustomCallback)(uint32_t events, void* context);

/** The calling TekoThread becomes the owner; installs the signal handler unless the thread has one. */
TekoEventLoop* teko_event_loop_alloc(void);
/** Owner only, not while running; every object unsubscribed and every timer stopped or freed first. */
void teko_event_loop_free(TekoEventLoop* loop);
/** Owner only; returns once stopped. */
void teko_event_loop_run(TekoEventLoop* loop);
/** Any thread or interrupt. */
void teko_event_loop_stop(TekoEventLoop* loop);

/** Signal 0 stops the loop given as context; other signals are not handled. */
bool teko_event_loop_signal_callback(uint32_t signal, void* arg, void* context);

// Subscriptions: `event` is exactly one of In or Out, optionally with FlagEdge and FlagOnce. Owner only.
void teko_event_loop_subscribe_message_queue(TekoEventLoop* loop, TekoMessageQueue* queue, TekoEventLoopEvent event,
                                             TekoEventLoopEventCallback callback, void* context);
void teko_event_loop_subscribe_stream_buffer(TekoEventLoop* loop, TekoStreamBuffer* buffer, TekoEventLoopEvent event,
                                             TekoEventLoopEventCallback callback, void* context);
void teko_event_loop_subscribe_semaphore(TekoEventLoop* loop, TekoSemaphore* semaphore, TekoEventLoopEvent event,
                                         TekoEventLoopEventCallback callback, void* context);
void teko_event_loop_subscribe_event_flag(TekoEventLoop* loop, TekoEventFlag* flag, TekoEventLoopEvent event,
                                          TekoEventLoopEventCallback callback, void* context);
/** Allowed from the object's own callback: its subscription is then released after the callback. */
void teko_event_loop_unsubscribe(TekoEventLoop* loop, TekoEventLoopObject object);
bool teko_event_loop_is_subscribed(TekoEventLoop* loop, TekoEventLoopObject object);

/** Owner only: runs `callback` at the loop's next turn, after the current callback has returned. */
void teko_event_loop_pend_callback(TekoEventLoop* loop, TekoEventLoopPendingCallback callback, void* context);

/** Owner only; events accumulated before are delivered at the next turn. */
void teko_event_loop_set_custom_event_callback(TekoEventLoop* loop, TekoEventLoopCustomCallback callback,
                                               void* context);
/** Any thread or interrupt: ORs `events` into those awaiting delivery. */
void teko_event_loop_set_custom_event(TekoEventLoop* loop, uint32_t events);

/** Owner only: the tick period restarts now; a null callback turns the tick off. */
void teko_event_loop_tick_set(TekoEventLoop* loop, uint32_t interval, TekoEventLoopTickCallback callback,
                              void* context);
/** Owner only: the `count` ticks after the last one called are left out, the period's phase kept; a later
 *  call replaces the count (0: the next tick is called again). */
void teko_event_loop_tick_skip(TekoEventLoop* loop, uint32_t count);
/** Owner only: the time the last tick called was due (the period's phase). */
uint32_t teko_event_loop_tick_get_due(const TekoEventLoop* loop);

#ifdef __cplusplus
}
#endif
