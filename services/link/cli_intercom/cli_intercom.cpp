/*
 * Bridges one local pipe at a time to the co-processor's command line over the link. Callers and
 * link callbacks post events to a message queue, and the service's event loop attaches and
 * detaches the pipe, so a connection begins and ends on one thread. Received Data passes from the
 * link's thread through a stream buffer to the event loop, which copies it into the pipe. A worker
 * thread, living no longer than the connection, sends the pipe's bytes the other way. Each ending
 * goes through disconnect, which also wakes a joined caller.
 */
#include "cli_intercom.h"

#include <intercom.h>

#include <cli/cli.h>
#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/teko_stream_buffer.h>
#include <core/thread.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "CliIntercom";
// Room for 65 full payloads of 63 bytes.
constexpr size_t kRxStreamSize = 4096;
constexpr uint32_t kQueueDepth = 4;
constexpr uint32_t kSpawnTimeoutMs = 100;
constexpr uint32_t kDataTimeoutMs = 2000;
constexpr uint32_t kDisconnectTimeoutMs = 100;
constexpr uint32_t kTxPollMs = 100;
// The receive thread serves every channel: a slow reader of the pipe may hold it this long, no longer.
constexpr uint32_t kRxStreamWaitMs = 100;
constexpr size_t kDrainChunk = 126;

typedef enum {
    CliIntercomInternalEventTypeProtocolSpawn = 0,
    CliIntercomInternalEventTypeProtocolDisconnect = 1,
    CliIntercomInternalEventTypeApiSpawn = 2,
    CliIntercomInternalEventTypeApiJoin = 3,
    CliIntercomInternalEventTypeIntercomDesync = 4,
} CliIntercomInternalEventType;

// Queued by value. For a spawn, status points into the caller's stack, which stays valid because
// the caller blocks until api_lock is released. Events made by post leave the pointers null.
struct CliIntercomInternalEvent {
    CliIntercomInternalEventType type;
    TekoApiLock api_lock;
    PipeSide* pipe;
    CliIntercomSpawnStatus* status;
    bool close_pipe_on_detach;
};

} // namespace

struct CliIntercom {
    IntercomChannel* intercom_ch;
    CliRegistry* registry;
    TekoMessageQueue* msg_queue;
    TekoStreamBuffer* intercom_rx_stream;
    TekoEventLoop* event_loop;
    // Null means no connection. The worker reads it without a lock, so it is set before the worker
    // starts and cleared after the worker is joined.
    PipeSide* own_pipe;
    bool close_pipe_on_detach;
    TekoThread* tx_thread;
    TekoSemaphore* tx_data_available;
    volatile bool tx_shutdown;
    // Lock of the caller blocked in join, or null. That caller frees it, so the bridge just
    // unlocks and forgets it.
    TekoApiLock join_lock;
};

namespace {

bool send_message(CliIntercom* bridge, CliIntercomMessageType type, const uint8_t* payload, size_t length,
                  uint32_t timeout_ms) {
    teko_check(type <= CliIntercomMessageTypeData && length <= CLI_INTERCOM_PAYLOAD_MAX);
    uint8_t message[1 + CLI_INTERCOM_PAYLOAD_MAX];
    // Type in the top two bits, length in the low six: 5 bytes of Data give 2 << 6 | 5 = 0x85,
    // followed by the 5 bytes.
    message[0] = uint8_t(type << 6 | length);
    if(length) memcpy(message + 1, payload, length);
    return intercom_tx(bridge->intercom_ch, message, 1 + length, timeout_ms) == 1 + length;
}

// Does not wait for room: the link's callbacks must not stall, and a worker waiting here could
// block the event loop, which empties the queue but may be joining that worker.
void post(CliIntercom* bridge, CliIntercomInternalEventType type) {
    const CliIntercomInternalEvent event = {type, nullptr, nullptr, nullptr, false};
    if(teko_message_queue_put(bridge->msg_queue, &event, 0) != TekoStatusOk)
        TEKO_LOG_W(kTag, "Event queue full, event %d dropped", int(type));
}

// Runs on the link's receive thread, so it touches the queue and the stream buffer but leaves the
// pipe to the event loop.
void rx_callback(const uint8_t* data, size_t size, void* context) {
    auto* bridge = static_cast<CliIntercom*>(context);
    const uint8_t* payload = nullptr;
    size_t length = 0;
    switch(cli_intercom_frame_parse(data, size, &payload, &length)) {
    case CliIntercomFrameDisconnect:
        post(bridge, CliIntercomInternalEventTypeProtocolDisconnect);
        break;
    case CliIntercomFrameData: {
        const size_t put = teko_stream_buffer_send(bridge->intercom_rx_stream, payload, length, kRxStreamWaitMs);
        if(put < length) TEKO_LOG_W(kTag, "Receive stream full, %u bytes dropped", unsigned(length - put));
        break;
    }
    case CliIntercomFrameInvalid:
        TEKO_LOG_W(kTag, "Dropped a frame of %u bytes with header 0x%02X", unsigned(size), size ? data[0] : 0);
        break;
    }
}

// Ok posts nothing. The other states all end the connection through the same event; the branches
// differ in the log line alone.
void link_state_callback(const void* value, void* context) {
    const uint8_t status = *static_cast<const uint8_t*>(value);
    if(status > IntercomStatusUnknown) {
        TEKO_LOG_W(kTag, "Intercom lost sync, signaling death");
        post(static_cast<CliIntercom*>(context), CliIntercomInternalEventTypeIntercomDesync);
    } else if(status == IntercomStatusUnknown) {
        // The co-processor is being reset: its shell is gone with it.
        post(static_cast<CliIntercom*>(context), CliIntercomInternalEventTypeIntercomDesync);
    }
}

// Copies as much as the stream holds, the pipe accepts and the buffer fits. With 300 bytes waiting
// and room for 200 it moves 126, then 74, then stops; pipe_space_freed resumes the rest. Without a
// pipe the bytes stay in the stream.
void drain_to_pipe(CliIntercom* bridge) {
    uint8_t buffer[kDrainChunk];
    while(bridge->own_pipe) {
        size_t n = teko_stream_buffer_bytes_available(bridge->intercom_rx_stream);
        const size_t space = pipe_spaces_available(bridge->own_pipe);
        if(n > space) n = space;
        if(n > sizeof(buffer)) n = sizeof(buffer);
        if(n == 0) break;
        // Cannot come up short, as the event loop is the stream's one reader and the count was
        // taken just before.
        teko_check(teko_stream_buffer_receive(bridge->intercom_rx_stream, buffer, n, 0) == n);
        pipe_send(bridge->own_pipe, buffer, n);
    }
}

int32_t tx_worker(void* context) {
    auto* bridge = static_cast<CliIntercom*>(context);
    uint8_t buffer[CLI_INTERCOM_PAYLOAD_MAX];
    while(!bridge->tx_shutdown) {
        // The semaphore holds at most one token, so several arrivals may give one wake-up; the
        // inner loop therefore reads until the pipe is empty. The timeout rechecks the pipe and
        // the shutdown flag even without a signal.
        teko_semaphore_acquire(bridge->tx_data_available, kTxPollMs);
        while(!bridge->tx_shutdown) {
            size_t n = pipe_bytes_available(bridge->own_pipe);
            if(n == 0) break;
            if(n > sizeof(buffer)) n = sizeof(buffer);
            teko_check(pipe_receive(bridge->own_pipe, buffer, n) == n);
            if(!send_message(bridge, CliIntercomMessageTypeData, buffer, n, kDataTimeoutMs) && !bridge->tx_shutdown) {
                TEKO_LOG_E(kTag, "TX failed, disconnecting");
                // The worker cannot call disconnect itself, since that joins this very thread. It
                // posts the event and exits without the closing Disconnect message.
                post(bridge, CliIntercomInternalEventTypeProtocolDisconnect);
                return 0;
            }
        }
    }
    // Reached on shutdown, whichever side ended the connection. The result is ignored because the
    // local teardown goes on regardless.
    send_message(bridge, CliIntercomMessageTypeDisconnect, nullptr, 0, kDisconnectTimeoutMs);
    return 0;
}

void disconnect(CliIntercom* bridge);

void pipe_data_arrived(PipeSide*, void* context) {
    teko_semaphore_release(static_cast<CliIntercom*>(context)->tx_data_available);
}

void pipe_space_freed(PipeSide*, void* context) {
    drain_to_pipe(static_cast<CliIntercom*>(context));
}

void pipe_broken(PipeSide*, void* context) {
    disconnect(static_cast<CliIntercom*>(context));
}

// Event loop only, with no connection present. The callbacks are edge-triggered, so data that was
// already waiting needs the explicit start at the end.
void attach(CliIntercom* bridge, PipeSide* pipe) {
    bridge->own_pipe = pipe;
    pipe_attach_to_event_loop(pipe, bridge->event_loop);
    pipe_set_callback_context(pipe, bridge);
    pipe_set_data_arrived_callback(pipe, pipe_data_arrived, TekoEventLoopEventFlagEdge);
    pipe_set_space_freed_callback(pipe, pipe_space_freed, TekoEventLoopEventFlagEdge);
    pipe_set_broken_callback(pipe, pipe_broken, TekoEventLoopEventFlagEdge);
    // Must precede the thread's start: the last disconnect left it true, and the new worker would
    // exit at once.
    bridge->tx_shutdown = false;
    bridge->tx_thread = teko_thread_alloc_ex("CliIntercomTx", 1024, tx_worker, bridge);
    teko_thread_start(bridge->tx_thread);
    // Delivers bytes that reached the stream before the pipe was attached.
    drain_to_pipe(bridge);
    // Makes the worker look at input the pipe already held.
    teko_semaphore_release(bridge->tx_data_available);
}

// Ends whatever part of a connection exists, so a repeated call finds nothing to stop and merely
// empties the stream. Must run on the event loop, not on the worker.
void disconnect(CliIntercom* bridge) {
    if(bridge->tx_thread) {
        bridge->tx_shutdown = true;
        teko_semaphore_release(bridge->tx_data_available);
        // The join comes before the pipe is detached or closed, because the worker may still be
        // reading it. It can last as long as a Data send in progress plus the closing message.
        teko_thread_join(bridge->tx_thread);
        teko_thread_free(bridge->tx_thread);
        bridge->tx_thread = nullptr;
    }
    if(bridge->own_pipe) {
        pipe_detach_from_event_loop(bridge->own_pipe);
        if(bridge->close_pipe_on_detach) pipe_close(bridge->own_pipe);
        bridge->own_pipe = nullptr;
    }
    // Keeps this connection's undelivered output from showing up in the next one.
    teko_stream_buffer_reset(bridge->intercom_rx_stream);
    if(bridge->join_lock) {
        api_lock_unlock(bridge->join_lock);
        bridge->join_lock = nullptr;
    }
}

void queue_callback(TekoEventLoopObject, void* context) {
    auto* bridge = static_cast<CliIntercom*>(context);
    CliIntercomInternalEvent event;
    if(teko_message_queue_get(bridge->msg_queue, &event, 0) != TekoStatusOk) return;
    switch(event.type) {
    case CliIntercomInternalEventTypeApiSpawn:
        TEKO_LOG_D(kTag, "ApiSpawn");
        // The refused pipe is left untouched, even if the caller asked for it to be closed on
        // detach.
        if(bridge->own_pipe) {
            *event.status = CliIntercomSpawnStatusChannelTaken;
        } else {
            bridge->close_pipe_on_detach = event.close_pipe_on_detach;
            attach(bridge, event.pipe);
            if(send_message(bridge, CliIntercomMessageTypeSpawn, nullptr, 0, kSpawnTimeoutMs)) {
                *event.status = CliIntercomSpawnStatusOk;
            } else {
                *event.status = CliIntercomSpawnStatusTimeout;
                // Undoes attach, and closes the pipe if the caller asked for that.
                disconnect(bridge);
            }
        }
        // Comes after the status is written: once unlocked, the caller returns and its status
        // variable is gone.
        api_lock_unlock(event.api_lock);
        break;
    case CliIntercomInternalEventTypeApiJoin:
        TEKO_LOG_D(kTag, "ApiJoin");
        if(bridge->own_pipe) {
            // Held until disconnect releases it, which is what keeps the caller waiting.
            bridge->join_lock = event.api_lock;
        } else {
            api_lock_unlock(event.api_lock);
        }
        break;
    case CliIntercomInternalEventTypeProtocolDisconnect:
        TEKO_LOG_D(kTag, "ProtocolDisconnect");
        disconnect(bridge);
        break;
    case CliIntercomInternalEventTypeIntercomDesync:
        disconnect(bridge);
        break;
    case CliIntercomInternalEventTypeProtocolSpawn:
        break;
    }
}

void stream_callback(TekoEventLoopObject, void* context) {
    drain_to_pipe(static_cast<CliIntercom*>(context));
}

// Must not be called from the event loop, which would then wait for an answer that only it can
// give.
void api_post(CliIntercom* bridge, CliIntercomInternalEvent& event) {
    teko_check(teko_message_queue_put(bridge->msg_queue, &event, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(event.api_lock);
}

} // namespace

extern "C" {

// Accepts a frame only if the header's length matches its size: 0x83 is Data with 3 bytes and
// needs a size of 4, while 0x40 alone is a Disconnect. The payload points into the input, and both
// outputs are written for Data alone.
CliIntercomFrame cli_intercom_frame_parse(const uint8_t* data, size_t size, const uint8_t** payload, size_t* length) {
    teko_check(payload && length);
    if(!data || size == 0) return CliIntercomFrameInvalid;
    const unsigned type = data[0] >> 6;
    const size_t claimed = data[0] & CLI_INTERCOM_PAYLOAD_MAX;
    if(type == CliIntercomMessageTypeDisconnect && claimed == 0 && size == 1) return CliIntercomFrameDisconnect;
    if(type == CliIntercomMessageTypeData && claimed > 0 && size == 1 + claimed) {
        *payload = data + 1;
        *length = claimed;
        return CliIntercomFrameData;
    }
    return CliIntercomFrameInvalid;
}

CliIntercomSpawnStatus cli_intercom_spawn(CliIntercom* bridge, PipeSide* pipe, bool close_pipe_on_detach) {
    teko_check(bridge && pipe);
    CliIntercomSpawnStatus status = CliIntercomSpawnStatusTimeout;
    CliIntercomInternalEvent event = {CliIntercomInternalEventTypeApiSpawn, api_lock_alloc_locked(), pipe, &status,
                                      close_pipe_on_detach};
    api_post(bridge, event);
    return status;
}

void cli_intercom_join(CliIntercom* bridge) {
    teko_check(bridge);
    CliIntercomInternalEvent event = {CliIntercomInternalEventTypeApiJoin, api_lock_alloc_locked(), nullptr, nullptr,
                                      false};
    api_post(bridge, event);
}

int32_t cli_intercom_srv(void*) {
    // Zeroed memory gives the state without a connection: no pipe, no worker, no join lock.
    auto* bridge = static_cast<CliIntercom*>(calloc(1, sizeof(CliIntercom)));
    bridge->registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
    auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    bridge->event_loop = teko_event_loop_alloc();
    bridge->msg_queue = teko_message_queue_alloc(kQueueDepth, sizeof(CliIntercomInternalEvent));
    bridge->intercom_rx_stream = teko_stream_buffer_alloc(kRxStreamSize, 1);
    bridge->tx_data_available = teko_semaphore_alloc(1, 0);
    // The queue and the stream must exist by now, as rx_callback may use them as soon as the
    // channel is open.
    bridge->intercom_ch = intercom_channel_open(intercom, IntercomChannelIdCli, rx_callback, bridge);
    teko_state_subscribe(intercom_get_state(intercom), link_state_callback, bridge);
    teko_event_loop_subscribe_message_queue(bridge->event_loop, bridge->msg_queue, TekoEventLoopEventIn, queue_callback,
                                            bridge);
    teko_event_loop_subscribe_stream_buffer(bridge->event_loop, bridge->intercom_rx_stream,
                                            TekoEventLoopEvent(TekoEventLoopEventIn | TekoEventLoopEventFlagEdge),
                                            stream_callback, bridge);
    // Published last, so that whoever opens the record finds a complete bridge. Requests posted
    // before the loop runs wait in the queue.
    teko_record_create(RECORD_CLI_INTERCOM, bridge);
    for(;;) teko_event_loop_run(bridge->event_loop);
}

} // extern "C"
