#pragma once

// A two-way byte channel between two parties, Alice and Bob, each holding one side. Either party may vanish at
// any time: the other sees the pipe Broken, its blocked sends and receives return early (within the state check
// period, 100 ms), and an event-loop callback can tell it at once. Data already received stays readable.

#include <core/base.h>
#include <core/event_loop.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    PipeRoleAlice = 0,
    PipeRoleBob = 1,
} PipeRole;

typedef enum {
    PipeStateOpen = 0,
    PipeStateBroken = 1,
} PipeState;

typedef struct PipeSide PipeSide;

typedef struct {
    PipeSide* alices_side;
    PipeSide* bobs_side;
} PipeSideBundle;

typedef struct {
    size_t capacity; /**< bytes the side's receive buffer holds */
    size_t trigger_level; /**< bytes waiting before a blocked receiver or a data callback is woken */
} PipeSideReceiveSettings;

typedef void (*PipeSideDataArrivedCallback)(PipeSide* pipe, void* context);
typedef void (*PipeSideSpaceFreedCallback)(PipeSide* pipe, void* context);
typedef void (*PipeSideBrokenCallback)(PipeSide* pipe, void* context);

PipeSideBundle pipe_alloc(size_t capacity, size_t trigger_level);
/** Each side's settings describe what it receives. */
PipeSideBundle pipe_alloc_ex(PipeSideReceiveSettings alice, PipeSideReceiveSettings bob);
/** Breaks the pipe for the other side; the last side freed releases the whole pipe. Detach first. */
void pipe_free(PipeSide* pipe);
/** Breaks the pipe for both sides at once; both stay to be freed. */
void pipe_close(PipeSide* pipe);

PipeState pipe_state(PipeSide* pipe);

/** Returns once every byte was accepted, or early with the count sent when the pipe broke. */
size_t pipe_send(PipeSide* pipe, const void* data, size_t length);
/** Returns once `length` bytes arrived, or early with the count received when the pipe broke. */
size_t pipe_receive(PipeSide* pipe, void* data, size_t length);
size_t pipe_bytes_available(PipeSide* pipe);
size_t pipe_spaces_available(PipeSide* pipe);

/** The calling thread's standard output writes to the pipe and its standard input reads from it (blocking
 * until the bytes asked for arrive or the pipe breaks; the caller's timeout is not used). */
void pipe_install_as_stdio(PipeSide* pipe);

// Event-loop use: callbacks run on the loop's thread; `flags` may hold only FlagEdge and FlagOnce.
void pipe_attach_to_event_loop(PipeSide* pipe, TekoEventLoop* loop);
/** Removes every subscription of the side. */
void pipe_detach_from_event_loop(PipeSide* pipe);
void pipe_set_callback_context(PipeSide* pipe, void* context);
/** A null callback only removes the previous one. */
void pipe_set_data_arrived_callback(PipeSide* pipe, PipeSideDataArrivedCallback callback, TekoEventLoopEvent flags);
void pipe_set_space_freed_callback(PipeSide* pipe, PipeSideSpaceFreedCallback callback, TekoEventLoopEvent flags);
void pipe_set_broken_callback(PipeSide* pipe, PipeSideBrokenCallback callback, TekoEventLoopEvent flags);

#ifdef __cplusplus
}
#endif
