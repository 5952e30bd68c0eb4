#include "containers/pipe.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/mutex.h>
#include <core/semaphore.h>
#include <core/teko_stream_buffer.h>
#include <core/thread.h>

#include <atomic>

namespace {

constexpr uint32_t kStateCheckPeriodMs = 100;

} // namespace

struct PipeShared {
    // Liveness flags (count 1 while the pipe is whole). Each side's event loop watches its own, so no object is
    // watched by two loops.
    TekoSemaphore* instance_count;
    TekoSemaphore* bobs_instance_count;
    TekoMutex* state_transition;
    std::atomic<bool> force_broken;
    int sides_alive;
};

struct PipeSide {
    PipeRole role;
    PipeShared* shared;
    TekoStreamBuffer* sending;
    TekoStreamBuffer* receiving;
    TekoEventLoop* event_loop;
    void* callback_context;
    PipeSideDataArrivedCallback on_data_arrived;
    PipeSideSpaceFreedCallback on_space_freed;
    PipeSideBrokenCallback on_pipe_broken;
    TekoWait state_check_period;
};

namespace {

PipeSide* side_alloc(PipeRole role, PipeShared* shared, TekoStreamBuffer* sending, TekoStreamBuffer* receiving) {
    auto* side = new PipeSide{};
    side->role = role;
    side->shared = shared;
    side->sending = sending;
    side->receiving = receiving;
    side->state_check_period = TekoWait(teko_ms_to_ticks(kStateCheckPeriodMs));
    return side;
}

TekoSemaphore* own_liveness(PipeSide* side) {
    return side->role == PipeRoleAlice ? side->shared->instance_count : side->shared->bobs_instance_count;
}

// Taking an already taken flag fails harmlessly; a successful take tells the watching loop.
void take_liveness(PipeShared* shared) {
    teko_semaphore_acquire(shared->instance_count, 0);
    teko_semaphore_acquire(shared->bobs_instance_count, 0);
}

void check_flags(PipeSide* side, TekoEventLoopEvent flags) {
    teko_check(side);
    teko_check(side->event_loop);
    teko_check((flags & TekoEventLoopEventMask) == 0);
}

void drop_subscription(PipeSide* side, TekoEventLoopObject object) {
    if(teko_event_loop_is_subscribed(side->event_loop, object)) teko_event_loop_unsubscribe(side->event_loop, object);
}

void data_arrived(TekoEventLoopObject, void* context) {
    auto* side = static_cast<PipeSide*>(context);
    side->on_data_arrived(side, side->callback_context);
}

void space_freed(TekoEventLoopObject, void* context) {
    auto* side = static_cast<PipeSide*>(context);
    side->on_space_freed(side, side->callback_context);
}

void broken(TekoEventLoopObject, void* context) {
    auto* side = static_cast<PipeSide*>(context);
    side->on_pipe_broken(side, side->callback_context);
}

void stdout_write(const char* data, size_t size, void* context) {
    pipe_send(static_cast<PipeSide*>(context), data, size);
}

size_t stdin_read(char* buffer, size_t size, uint32_t timeout, void* context) {
    (void)timeout;
    return pipe_receive(static_cast<PipeSide*>(context), buffer, size);
}

} // namespace

extern "C" {

PipeSideBundle pipe_alloc_ex(PipeSideReceiveSettings alice, PipeSideReceiveSettings bob) {
    auto* shared = new PipeShared{};
    shared->instance_count = teko_semaphore_alloc(1, 1);
    shared->bobs_instance_count = teko_semaphore_alloc(1, 1);
    shared->state_transition = teko_mutex_alloc(TekoMutexTypeNormal);
    shared->force_broken = false;
    shared->sides_alive = 2;

    TekoStreamBuffer* to_bob = teko_stream_buffer_alloc(bob.capacity, bob.trigger_level);
    TekoStreamBuffer* to_alice = teko_stream_buffer_alloc(alice.capacity, alice.trigger_level);
    return PipeSideBundle{side_alloc(PipeRoleAlice, shared, to_bob, to_alice),
                          side_alloc(PipeRoleBob, shared, to_alice, to_bob)};
}

PipeSideBundle pipe_alloc(size_t capacity, size_t trigger_level) {
    const PipeSideReceiveSettings settings = {capacity, trigger_level};
    return pipe_alloc_ex(settings, settings);
}

void pipe_free(PipeSide* pipe) {
    teko_check(pipe);
    teko_check(pipe->event_loop == nullptr);
    PipeShared* shared = pipe->shared;

    teko_check(teko_mutex_acquire(shared->state_transition, TekoWaitForever) == TekoStatusOk);
    take_liveness(shared);
    const bool last = --shared->sides_alive == 0;
    teko_check(teko_mutex_release(shared->state_transition) == TekoStatusOk);

    if(last) {
        // Both buffers are released with the last side: the first one freed may still have data waiting for the
        // survivor.
        teko_stream_buffer_free(pipe->sending);
        teko_stream_buffer_free(pipe->receiving);
        teko_semaphore_free(shared->instance_count);
        teko_semaphore_free(shared->bobs_instance_count);
        teko_mutex_free(shared->state_transition);
        delete shared;
    }
    delete pipe;
}

void pipe_close(PipeSide* pipe) {
    teko_check(pipe);
    pipe->shared->force_broken = true;
    take_liveness(pipe->shared);
}

PipeState pipe_state(PipeSide* pipe) {
    teko_check(pipe);
    if(pipe->shared->force_broken) return PipeStateBroken;
    return teko_semaphore_get_count(pipe->shared->instance_count) == 1 ? PipeStateOpen : PipeStateBroken;
}

size_t pipe_send(PipeSide* pipe, const void* data, size_t length) {
    teko_check(pipe);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while(sent < length) {
        const size_t accepted =
            teko_stream_buffer_send(pipe->sending, bytes + sent, length - sent, pipe->state_check_period);
        sent += accepted;
        if(accepted == 0 && pipe_state(pipe) == PipeStateBroken) break;
    }
    return sent;
}

size_t pipe_receive(PipeSide* pipe, void* data, size_t length) {
    teko_check(pipe);
    auto* bytes = static_cast<uint8_t*>(data);
    size_t received = 0;
    while(received < length) {
        const size_t got =
            teko_stream_buffer_receive(pipe->receiving, bytes + received, length - received, pipe->state_check_period);
        received += got;
        if(got == 0 && pipe_state(pipe) == PipeStateBroken) break;
    }
    return received;
}

size_t pipe_bytes_available(PipeSide* pipe) {
    teko_check(pipe);
    return teko_stream_buffer_bytes_available(pipe->receiving);
}

size_t pipe_spaces_available(PipeSide* pipe) {
    teko_check(pipe);
    return teko_stream_buffer_spaces_available(pipe->sending);
}

void pipe_install_as_stdio(PipeSide* pipe) {
    teko_check(pipe);
    teko_thread_set_stdout_callback(stdout_write, pipe);
    teko_thread_set_stdin_callback(stdin_read, pipe);
}

void pipe_attach_to_event_loop(PipeSide* pipe, TekoEventLoop* loop) {
    teko_check(pipe);
    teko_check(loop);
    teko_check(pipe->event_loop == nullptr);
    pipe->event_loop = loop;
}

void pipe_detach_from_event_loop(PipeSide* pipe) {
    teko_check(pipe);
    teko_check(pipe->event_loop);
    drop_subscription(pipe, pipe->receiving);
    drop_subscription(pipe, pipe->sending);
    drop_subscription(pipe, own_liveness(pipe));
    pipe->on_data_arrived = nullptr;
    pipe->on_space_freed = nullptr;
    pipe->on_pipe_broken = nullptr;
    pipe->event_loop = nullptr;
}

void pipe_set_callback_context(PipeSide* pipe, void* context) {
    teko_check(pipe);
    pipe->callback_context = context;
}

void pipe_set_data_arrived_callback(PipeSide* pipe, PipeSideDataArrivedCallback callback, TekoEventLoopEvent flags) {
    check_flags(pipe, flags);
    drop_subscription(pipe, pipe->receiving);
    pipe->on_data_arrived = callback;
    if(callback) {
        teko_event_loop_subscribe_stream_buffer(pipe->event_loop, pipe->receiving,
                                                TekoEventLoopEvent(TekoEventLoopEventIn | flags), data_arrived, pipe);
    }
}

void pipe_set_space_freed_callback(PipeSide* pipe, PipeSideSpaceFreedCallback callback, TekoEventLoopEvent flags) {
    check_flags(pipe, flags);
    drop_subscription(pipe, pipe->sending);
    pipe->on_space_freed = callback;
    if(callback) {
        teko_event_loop_subscribe_stream_buffer(pipe->event_loop, pipe->sending,
                                                TekoEventLoopEvent(TekoEventLoopEventOut | flags), space_freed, pipe);
    }
}

void pipe_set_broken_callback(PipeSide* pipe, PipeSideBrokenCallback callback, TekoEventLoopEvent flags) {
    check_flags(pipe, flags);
    drop_subscription(pipe, own_liveness(pipe));
    pipe->on_pipe_broken = callback;
    // A liveness flag is ready for Out once it has been taken.
    if(callback) {
        teko_event_loop_subscribe_semaphore(pipe->event_loop, own_liveness(pipe),
                                            TekoEventLoopEvent(TekoEventLoopEventOut | flags), broken, pipe);
    }
}

} // extern "C"
