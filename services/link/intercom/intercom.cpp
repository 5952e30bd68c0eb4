/*
 * Carries several channels of data over one UART to a co-processor, in fixed 1024-byte frames. The
 * status value steers it: Unknown resets the peer and runs a byte-echo handshake, Ok starts DMA
 * and the worker threads, and the error values suspend the service thread. Senders on other
 * threads fill the single transmit frame while holding a semaphore, then post an event; the
 * service thread starts the transfer and releases the semaphore on completion. The receive thread
 * checks each frame and either calls the channel's callback or marks a channel ready. A requested
 * reset parks reception, then syncs again.
 */
#include "intercom.h"

#include "intercom_frame.h"

#include <core/check.h>
#include <core/event_flag.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/thread.h>

#include <teko_hal_power.h>
#include <teko_hal_serial.h>
#include <teko_hal_serial_control.h>
#include <version/version.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "Intercom";
constexpr const char* kTagSync = "IntercomSync";
constexpr const char* kTagMeta = "IntercomMeta";
constexpr const char* kTagChannel = "IntercomChannel";

constexpr uint32_t kBaudRate = 11250000;
// One budget for the whole handshake: the wait for presence and the echo of the version text both
// count from the same start.
constexpr uint32_t kSyncTimeoutMs = 2000;
// The wait ends above this value, so ten net low samples of CTS are needed, about 10 ms at one
// sample per millisecond.
constexpr int32_t kPresenceThreshold = 9;
// At ten bits per byte a frame takes about 0.9 ms (10240 bits at 11.25 Mbaud), so the watchdog
// trips on a stalled transfer, not on a slow one.
constexpr uint32_t kTxWatchdogMs = 1000;
constexpr uint32_t kHeartbeatPeriodMs = 5000;
constexpr uint32_t kRxStackSize = 2048;
constexpr uint32_t kHeartbeatStackSize = 768;

// Separate bits, because several events can reach on_custom_event merged into one mask.
constexpr uint32_t kEventStateChanged = 1;
constexpr uint32_t kEventTxComplete = 2;
constexpr uint32_t kEventTxStart = 4;
constexpr uint32_t kEventReset = 8;

constexpr uint32_t kFlagChannelReady = 1;
constexpr uint32_t kRxFlagFrame = 1;
constexpr uint32_t kRxFlagStop = 2;
constexpr uint32_t kRxFlagResume = 4;
constexpr uint32_t kHeartbeatFlagAnnounce = 1;
// A meta frame waits for the link to come back; the wait is polled, as the link may be down for seconds.
constexpr uint32_t kMetaRetryMs = 10;

// Indexed by channel id, so the order here must follow the enum.
const char* const kChannelNames[IntercomChannelIdMax] = {
    "Input", "Wifi", "WifiData", "StatusLights", "Cli", "Ble", "CryptoBackup", "TlsCrypto", "Matter", "SlInfo", "Debug",
};

} // namespace

// Lives inside the Intercom's channel array; intercom_tx works out the channel id from its
// position there, so a copy of it elsewhere would not work.
struct IntercomChannel {
    Intercom* owner;
    TekoEventFlag* flags;
    IntercomRxCallback rx_callback;
    void* rx_callback_context;
    bool opened; /**< announced by this side; announced again after the co-processor was reset */
};

struct Intercom {
    TekoEventLoop* event_loop;
    TekoSemaphore* tx_semaphore;
    TekoEventLoopTimer* tx_timer;
    TekoHalSerialHandle* serial;
    TekoState* state;
    IntercomChannel channels[IntercomChannelIdMax];
    // Belongs to whoever holds tx_semaphore, from the moment it is built until its transfer
    // completes or is dropped.
    IntercomFrame tx_frame;
    IntercomFrame rx_frame;
    TekoThread* rx_thread;
    TekoThread* heartbeat_thread;
    TekoSemaphore* rx_parked; /**< given by the receive thread once it stopped receiving for a reset */
    bool tx_in_flight; /**< a frame is on the wire; its completion gives the transmitter back */
};

namespace {

IntercomStatus get_status(Intercom* intercom) {
    uint8_t value = 0;
    teko_state_get(intercom->state, &value);
    return IntercomStatus(value);
}

// The state object was allocated for a single byte, so the enum is narrowed before it is stored.
// Subscribers then wake the service thread and, on a value other than Ok, the receive thread.
void set_status(Intercom* intercom, IntercomStatus status) {
    const uint8_t value = uint8_t(status);
    teko_state_set(intercom->state, &value);
}

uint32_t time_left(uint32_t start, uint32_t timeout_ms) {
    if(timeout_ms == TekoWaitForever) return TekoWaitForever;
    // Unsigned subtraction survives the tick counter's wrap: start 0xFFFFFFF0 and now 0x10 give 32
    // elapsed, so a timeout of 100 leaves 68. One tick is taken as one millisecond.
    uint32_t elapsed = teko_get_tick() - start;
    return elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
}

// Hands one frame to the service thread; false when the transmitter was not granted in time.
bool send_frame(Intercom* intercom, uint8_t channel_id, const uint8_t* data, size_t size, uint32_t timeout_ms,
                size_t* chunk) {
    // The semaphore starts at zero, so before the first link-up senders wait here or time out.
    if(teko_semaphore_acquire(intercom->tx_semaphore, timeout_ms) != TekoStatusOk) return false;
    // While the co-processor is being reset the transmitter is free but the link is not up.
    if(get_status(intercom) != IntercomStatusOk) {
        // No event will be posted for this frame, so nobody else would give the transmitter back.
        teko_check(teko_semaphore_release(intercom->tx_semaphore) == TekoStatusOk);
        return false;
    }
    *chunk = intercom_frame_build(&intercom->tx_frame, channel_id, data, size);
    // From here the service thread owns both the frame and the semaphore. A true result means the
    // frame was handed over, not that it has reached the other side.
    teko_event_loop_set_custom_event(intercom->event_loop, kEventTxStart);
    return true;
}

// Repeats until a frame is accepted, so the caller is held for as long as the link is down. It
// must not run on the service thread, which is the one that releases the semaphore being waited
// for.
void meta_send_frame(Intercom* intercom, IntercomMetaFrameType type, uint8_t channel_id) {
    const IntercomMetaFrame meta{uint8_t(type), channel_id};
    size_t chunk = 0;
    while(!send_frame(intercom, INTERCOM_META_CHANNEL, reinterpret_cast<const uint8_t*>(&meta), sizeof(meta),
                      TekoWaitForever, &chunk)) {
        teko_delay_ms(kMetaRetryMs);
    }
    teko_check(chunk == sizeof(meta));
}

// ---- sync on the raw UART ----

bool sync_serial(Intercom* intercom) {
    const uint32_t start = teko_get_tick();
    int32_t presence = 0;
    // A high sample takes one off the count instead of clearing it, so a short glitch costs
    // little: five lows, one high and six more lows go 5, 4, 10 and end the wait.
    while(presence <= kPresenceThreshold) {
        if(time_left(start, kSyncTimeoutMs) == 0) {
            TEKO_LOG_E(kTagSync, "No presence signal from the other side");
            return false;
        }
        // The co-processor holds CTS low when it is ready.
        if(!teko_hal_serial_get_pin_state(intercom->serial, TekoHalSerialPinCts)) {
            presence++;
        } else if(presence > 0) {
            presence--;
        }
        teko_delay_ms(1);
    }
    const char* version = intercom_get_version_string();
    // Each byte must come back before the next one goes out, which makes both ends agree on the
    // version text one character at a time.
    for(const char* c = version; *c; c++) {
        const uint8_t byte = uint8_t(*c);
        bool echoed = false;
        uint32_t left = time_left(start, kSyncTimeoutMs);
        if(left && teko_hal_serial_tx(intercom->serial, &byte, 1, left) == 1 &&
           teko_hal_serial_tx_wait_complete(intercom->serial, time_left(start, kSyncTimeoutMs))) {
            while(!echoed && time_left(start, kSyncTimeoutMs)) {
                if(teko_hal_serial_rx_available(intercom->serial)) {
                    // A byte that differs is read and skipped; the handshake fails only when the
                    // right one has not come before the shared deadline.
                    echoed = teko_hal_serial_rx(intercom->serial) == byte;
                } else {
                    teko_thread_yield();
                    (void)teko_get_tick();
                }
            }
        }
        if(!echoed) {
            TEKO_LOG_E(kTagSync, "Handshake failure, possible version mismatch");
            return false;
        }
    }
    return true;
}

// ---- interrupt callbacks ----

void on_tx_complete(TekoHalSerialHandle*, TekoHalSerialTxEvent event, void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    // Only posts an event: the timer, tx_in_flight and the semaphore are left to the service
    // thread, which can tell whether the completion still belongs to a current frame.
    if(event & TekoHalSerialTxEventComplete) teko_event_loop_set_custom_event(intercom->event_loop, kEventTxComplete);
}

void on_rx(TekoHalSerialHandle*, TekoHalSerialRxEvent event, void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    if(event & TekoHalSerialRxEventData) teko_thread_flags_set(teko_thread_get_id(intercom->rx_thread), kRxFlagFrame);
}

// ---- receive thread ----

void dump_frame(const IntercomFrame* frame) {
    char line[96];
    snprintf(line, sizeof(line), "chan : %hhu\r\nsize : %hu\r\ndata : \r\n", frame->channel_id, frame->data_size);
    teko_log_puts(line);
    // Prints the whole data area and ignores data_size, which may itself be the corrupt field.
    // Rows hold 32 bytes; 1019 bytes make 31 full rows and one of 27, which the line break before
    // the check closes.
    for(size_t i = 0; i < INTERCOM_FRAME_DATA_SIZE; i++) {
        snprintf(line, sizeof(line), "%02X ", frame->data[i]);
        teko_log_puts(line);
        if(i % 32 == 31) teko_log_puts("\r\n");
    }
    snprintf(line, sizeof(line), "\r\ncheck: 0x%04X\r\n", frame->check);
    teko_log_puts(line);
}

__attribute__((noreturn)) void stop_for_good() {
    // Suspends again if something resumes the thread, so callers can rely on never getting control
    // back.
    for(;;) teko_thread_suspend(teko_thread_get_current_id());
}

// False when the frame breaks the protocol.
bool dispatch(Intercom* intercom, const IntercomFrame* frame) {
    if(frame->channel_id < IntercomChannelIdMax) {
        IntercomChannel* channel = &intercom->channels[frame->channel_id];
        if(channel->rx_callback) {
            // Runs on the receive thread with a pointer into rx_frame. The callback must copy what
            // it wants to keep, since the next reception overwrites the buffer, and a callback
            // that blocks holds up the other channels and the parking that restart() waits for.
            channel->rx_callback(frame->data, frame->data_size, channel->rx_callback_context);
        } else {
            TEKO_LOG_W(kTagChannel, "Receive callback is NOT set, but other side is sending data");
        }
        // A channel without a callback loses the data but does not count as a protocol error, so
        // the link stays up.
        return true;
    }
    if(frame->channel_id != INTERCOM_META_CHANNEL || frame->data_size != sizeof(IntercomMetaFrame)) return false;
    IntercomMetaFrame meta;
    memcpy(&meta, frame->data, sizeof(meta));
    if(meta.type == IntercomMetaFrameTypeHeartbeat) return true;
    if(meta.type != IntercomMetaFrameTypeChannelReady || meta.channel_id >= IntercomChannelIdMax) return false;
    // Releases senders waiting in intercom_tx on this channel. The flag stays set until restart()
    // clears it.
    teko_event_flag_set(intercom->channels[meta.channel_id].flags, kFlagChannelReady);
    TEKO_LOG_D(kTagMeta, "OTHER side ready: %s", intercom_channel_get_name(IntercomChannelId(meta.channel_id)));
    return true;
}

void rx_state_changed(const void* value, void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    // Raised for a reset and for errors alike; rx_thread reads the status to tell them apart.
    if(*static_cast<const uint8_t*>(value) != IntercomStatusOk) {
        teko_thread_flags_set(teko_thread_get_id(intercom->rx_thread), kRxFlagStop);
    }
}

// The co-processor is being reset: nothing is received until the link is up again, and a frame half received
// is dropped.
void rx_park(Intercom* intercom) {
    // Lets restart() go on and take the DMA down, now that this thread no longer uses it.
    teko_check(teko_semaphore_release(intercom->rx_parked) == TekoStatusOk);
    teko_thread_flags_wait(kRxFlagResume, TekoFlagWaitAny, TekoWaitForever);
    // The zero timeout just collects flags left from before the reset. Without it a stale frame
    // flag would make the loop check the old buffer as if a new frame had arrived.
    teko_thread_flags_wait(kRxFlagFrame | kRxFlagStop, TekoFlagWaitAny, 0);
}

int32_t rx_thread(void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    teko_hal_serial_set_rx_callback(intercom->serial, on_rx, intercom);
    teko_state_subscribe(intercom->state, rx_state_changed, intercom);
    for(;;) {
        // Started anew on each pass, only after the previous frame has been dispatched, because
        // there is a single receive buffer.
        teko_hal_serial_dma_rx_start(intercom->serial, reinterpret_cast<uint8_t*>(&intercom->rx_frame),
                                     INTERCOM_FRAME_SIZE);
        uint32_t flags = teko_thread_flags_wait(kRxFlagFrame | kRxFlagStop, TekoFlagWaitAny, TekoWaitForever);
        teko_check(!(flags & 0x80000000u));
        // Stop is looked at before the frame flag, so a frame that arrives together with a reset
        // is dropped.
        if(flags & kRxFlagStop) {
            // Unknown means a reset is under way and the link may return; another status here is a
            // final error.
            if(get_status(intercom) != IntercomStatusUnknown) stop_for_good();
            rx_park(intercom);
            continue;
        }
        const IntercomFrame* frame = &intercom->rx_frame;
        // Validation comes first because dispatch and the callbacks trust data_size to be at most
        // 1019.
        if(!intercom_frame_is_valid(frame) || !dispatch(intercom, frame)) {
            // Published before the dump, so senders learn of the failure without waiting for about
            // a thousand bytes of log output.
            set_status(intercom, IntercomStatusErrorFraming);
            dump_frame(frame);
            stop_for_good();
        }
    }
}

// Beats at once and then every 5 seconds. As the UART uses RTS/CTS flow control, a peer that stops
// taking bytes leaves a beat unfinished and trips the transmit watchdog even when no channel has
// data.
int32_t heartbeat_thread(void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    for(;;) {
        meta_send_frame(intercom, IntercomMetaFrameTypeHeartbeat, 0);
        const uint32_t flags = teko_thread_flags_wait(kHeartbeatFlagAnnounce, TekoFlagWaitAny, kHeartbeatPeriodMs);
        // A timeout comes back with the top bit set and is the normal case: it leads straight to
        // the next beat.
        if(flags & 0x80000000u) continue;
        // A reset co-processor knows of no channel this side opened.
        for(size_t id = 0; id < IntercomChannelIdMax; id++) {
            if(intercom->channels[id].opened) meta_send_frame(intercom, IntercomMetaFrameTypeChannelReady, uint8_t(id));
        }
    }
}

// ---- service thread ----

void link_up(Intercom* intercom) {
    teko_hal_serial_set_tx_callback(intercom->serial, on_tx_complete, intercom);
    // Needed after each sync, since restart() takes the DMA down, and before the threads run,
    // since the receive thread starts a DMA reception at once.
    teko_hal_serial_dma_init(intercom->serial);
    if(intercom->rx_thread) {
        // Up again after a reset of the co-processor: the threads go on, the transmitter was never taken away.
        teko_thread_flags_set(teko_thread_get_id(intercom->rx_thread), kRxFlagResume);
        teko_thread_flags_set(teko_thread_get_id(intercom->heartbeat_thread), kHeartbeatFlagAnnounce);
        TEKO_LOG_I(kTag, "Link up again");
        return;
    }
    // The pointer is stored before the thread starts because on_rx and rx_state_changed, which the
    // thread registers, use it. A non-null value also tells later code that the link has been up
    // before.
    intercom->rx_thread = teko_thread_alloc_ex("IntercomRxSrv", kRxStackSize, rx_thread, intercom);
    teko_thread_start(intercom->rx_thread);
    intercom->heartbeat_thread =
        teko_thread_alloc_ex("IntercomHeartbeatSrv", kHeartbeatStackSize, heartbeat_thread, intercom);
    teko_thread_start(intercom->heartbeat_thread);
    // The first release opens the transmitter to waiting senders. It belongs to the first link-up
    // alone: the semaphore holds at most one, and a second release would trip the check.
    teko_check(teko_semaphore_release(intercom->tx_semaphore) == TekoStatusOk);
}

void handle_state(Intercom* intercom) {
    // Reads the current status rather than one carried by the event, so changes that were merged
    // are handled as the latest one.
    IntercomStatus status = get_status(intercom);
    switch(status) {
    case IntercomStatusUnknown:
        teko_hal_power_reset_917(false);
        // Drops bytes received before the handshake, which could otherwise be taken for an echo.
        teko_hal_serial_clear(intercom->serial, TekoHalSerialDirectionRx);
        // Blocks the service thread for up to about 2 seconds. Storing the result posts another
        // state event, so link_up runs on a later pass of the loop.
        set_status(intercom, sync_serial(intercom) ? IntercomStatusOk : IntercomStatusErrorSync);
        return;
    case IntercomStatusOk:
        link_up(intercom);
        return;
    case IntercomStatusErrorSync:
        TEKO_LOG_E(kTag, "Failed to sync with the other side");
        break;
    case IntercomStatusErrorFraming:
        TEKO_LOG_E(kTag, "Corrupt frame received");
        break;
    case IntercomStatusErrorTimeout:
        TEKO_LOG_E(kTag, "Other side is not responding");
        break;
    default:
        teko_crash("Invalid IntercomStatus value");
    }
    TEKO_LOG_E(kTag, "Unrecoverable error encountered. Suspending service...");
    stop_for_good();
}

void give_transmitter_back(Intercom* intercom) {
    teko_check(teko_semaphore_release(intercom->tx_semaphore) == TekoStatusOk);
}

// A running link goes down as at start (Unknown, which resets the co-processor and syncs again); a link whose
// sync failed tries again. The other errors stay final.
void restart(Intercom* intercom) {
    const IntercomStatus status = get_status(intercom);
    if(status == IntercomStatusErrorSync) {
        set_status(intercom, IntercomStatusUnknown);
        return;
    }
    if(status != IntercomStatusOk) return;
    TEKO_LOG_I(kTag, "Resetting the other side");
    // Comes first: senders now refuse new frames and the receive thread is told to stop. The state
    // event it posts is handled after this function returns, so the co-processor is reset only
    // when the teardown is done.
    set_status(intercom, IntercomStatusUnknown);
    // The DMA must not be taken down while the receive thread may still start a reception or read
    // its buffer.
    teko_check(teko_semaphore_acquire(intercom->rx_parked, TekoWaitForever) == TekoStatusOk);
    // Otherwise the watchdog could fire for the frame aborted here and turn the reset into a
    // timeout error.
    teko_event_loop_timer_stop(intercom->tx_timer);
    teko_hal_serial_dma_deinit(intercom->serial);
    teko_hal_serial_clear(intercom->serial, TekoHalSerialDirectionTx);
    // With no frame in flight the semaphore is either free or held by a sender whose start event
    // is still to come; releasing it here would then give it back twice.
    if(intercom->tx_in_flight) {
        intercom->tx_in_flight = false;
        give_transmitter_back(intercom);
    }
    // The peer's earlier announcements no longer hold, so intercom_tx waits for new ones.
    for(IntercomChannel& channel : intercom->channels) teko_event_flag_clear(channel.flags, kFlagChannelReady);
}

void on_custom_event(uint32_t events, void* context) {
    auto* intercom = static_cast<Intercom*>(context);
    // Handled before a start in the same mask: a late completion of an aborted frame finds
    // tx_in_flight false and is ignored, instead of being credited to the new frame.
    if((events & kEventTxComplete) && intercom->tx_in_flight) {
        intercom->tx_in_flight = false;
        teko_event_loop_timer_stop(intercom->tx_timer);
        give_transmitter_back(intercom);
    }
    if(events & kEventTxStart) {
        if(get_status(intercom) == IntercomStatusOk) {
            intercom->tx_in_flight = true;
            // Armed before the transfer begins, so a stalled transfer is covered from its first
            // byte.
            teko_event_loop_timer_start(intercom->tx_timer, kTxWatchdogMs);
            teko_hal_serial_dma_tx(intercom->serial, reinterpret_cast<const uint8_t*>(&intercom->tx_frame),
                                   INTERCOM_FRAME_SIZE);
        } else {
            // Built just before the link went down: dropped.
            give_transmitter_back(intercom);
        }
    }
    if(events & kEventStateChanged) handle_state(intercom);
    if(events & kEventReset) restart(intercom);
}

void on_tx_timeout(void* context) {
    set_status(static_cast<Intercom*>(context), IntercomStatusErrorTimeout);
}

void on_state_changed(const void*, void* context) {
    // The status can be set from the receive thread, so the work is passed to the service thread,
    // where handle_state may touch the UART and the timer.
    teko_event_loop_set_custom_event(static_cast<Intercom*>(context)->event_loop, kEventStateChanged);
}

} // namespace

extern "C" {

Intercom* intercom_alloc(void) {
    // The zeroed memory matters: a null rx_thread means the link was never up, and channels start
    // unopened with no callback.
    auto* intercom = static_cast<Intercom*>(calloc(1, sizeof(Intercom)));
    intercom->serial = teko_hal_serial_control_acquire(TekoHalSerialIdUsart1);
    teko_check(intercom->serial);
    intercom->event_loop = teko_event_loop_alloc();
    intercom->tx_semaphore = teko_semaphore_alloc(1, 0);
    intercom->rx_parked = teko_semaphore_alloc(1, 0);
    intercom->tx_timer =
        teko_event_loop_timer_alloc(intercom->event_loop, on_tx_timeout, TekoEventLoopTimerTypeOnce, intercom);
    intercom->state = teko_state_alloc(sizeof(uint8_t));
    teko_event_loop_set_custom_event_callback(intercom->event_loop, on_custom_event, intercom);
    teko_hal_serial_init(intercom->serial, kBaudRate);
    teko_hal_serial_set_hw_flow_control(intercom->serial, TekoHalSerialHwFlowControlRtsCts);
    for(IntercomChannel& channel : intercom->channels) {
        channel.owner = intercom;
        channel.flags = teko_event_flag_alloc();
    }
    set_status(intercom, IntercomStatusUnknown);
    teko_state_subscribe(intercom->state, on_state_changed, intercom);
    // Published last, so whoever opens the record finds the semaphores, flags and state in place.
    teko_record_create(RECORD_INTERCOM, intercom);
    return intercom;
}

int32_t intercom_srv(void*) {
    Intercom* intercom = intercom_alloc();
    teko_event_loop_run(intercom->event_loop);
    teko_crash("Intercom event loop returned");
}

IntercomChannel* intercom_channel_open(Intercom* intercom, IntercomChannelId channel_id, IntercomRxCallback callback,
                                       void* context) {
    teko_check(intercom);
    teko_check(channel_id < IntercomChannelIdMax);
    IntercomChannel* channel = &intercom->channels[channel_id];
    // The callback is in place before the announcement, because the peer may send as soon as it
    // hears of the channel. Opening the channel again replaces the callback.
    channel->rx_callback = callback;
    channel->rx_callback_context = context;
    // Set before the frame is sent, so that a reset in between still has the heartbeat thread
    // announce the channel.
    channel->opened = true;
    meta_send_frame(intercom, IntercomMetaFrameTypeChannelReady, uint8_t(channel_id));
    TEKO_LOG_D(kTagMeta, "THIS side ready: %s", intercom_channel_get_name(channel_id));
    return channel;
}

// Returns how many bytes were handed over, which can be fewer than asked. 2500 bytes go as 1019,
// 1019 and 462; if the time runs out before the third frame, the result is 2038. The transmitter
// is released between frames, so frames of other callers, even on the same channel, can fall in
// between.
size_t intercom_tx(IntercomChannel* channel, const void* data, size_t data_size, uint32_t timeout_ms) {
    teko_check(channel);
    teko_check(data);
    teko_check(data_size > 0);
    const uint32_t start = teko_get_tick();
    Intercom* intercom = channel->owner;
    // Down after having been up (a reset of the co-processor, an error): the caller hears of it at once.
    if(intercom->rx_thread && get_status(intercom) != IntercomStatusOk) return 0;
    // The flag is not cleared, so one announcement from the peer serves all later sends until a
    // reset.
    uint32_t flags =
        teko_event_flag_wait(channel->flags, kFlagChannelReady, TekoFlagWaitAny | TekoFlagNoClear, timeout_ms);
    if((flags & 0x80000000u) || !(flags & kFlagChannelReady)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint8_t channel_id = uint8_t(channel - intercom->channels);
    size_t sent = 0;
    while(sent < data_size) {
        size_t chunk = 0;
        if(!send_frame(intercom, channel_id, bytes + sent, data_size - sent, time_left(start, timeout_ms), &chunk))
            break;
        sent += chunk;
    }
    return sent;
}

void intercom_reset_other_side(Intercom* intercom) {
    teko_check(intercom);
    // Returns before the reset has happened; progress shows in the state object.
    teko_event_loop_set_custom_event(intercom->event_loop, kEventReset);
}

TekoState* intercom_get_state(const Intercom* intercom) {
    teko_check(intercom);
    return intercom->state;
}

// Also the handshake text of sync_serial, so the two sides link up only when their strings match.
const char* intercom_get_version_string(void) {
    return version_get_githash(version_get());
}

const char* intercom_channel_get_name(IntercomChannelId channel_id) {
    teko_check(channel_id < IntercomChannelIdMax);
    return kChannelNames[channel_id];
}

} // extern "C"
