// The Matter service "MatterSrv": the switch of the co-processor's smart-home stack mirrored into a value cell,
// commissioning, the fabrics and the factory reset, one request at a time in 538-byte frames on channel 8.

#include "matter_i.h"

#include <intercom.h>
#include <power.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/timer.h>
#include <teko_hal_rtc.h>
#include <teko_hal_version.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the service on one event-loop thread. The public functions turn a request into a small
// message on api_queue; dispatch sends the matching frame, and where the peer must answer,
// wait_for_response reads rx_queue on the spot until the answer or the time limit. Frames that
// arrive while no request waits go through on_rx_queue. Both paths end in handle_frame, which
// updates the switch cell and the fabric record and publishes events. Setters return once the
// message is queued, while commissioning and the fabrics query wait on a shared MatterCall.
constexpr uint32_t kQueueDepth = 4;
constexpr uint32_t kPutTimeoutMs = 5000;
constexpr uint32_t kSendTimeoutMs = 5000;
constexpr uint32_t kResponseTimeoutMs = 5000;
constexpr uint32_t kLinkWaitMs = 2000;
constexpr uint32_t kRebootDelayMs = 2500;
// A caller's bound on the service: above the peer's answer bound and the InitBackend that may be ahead of it
// (its link wait and answer), so a route turns a stuck service into a failure instead of waiting for ever.
constexpr uint32_t kCallTimeoutMs = 14000;
// Travels in the same uint8_t as a MatterStatus, so it must stay different from each value of that
// enum; on_api_queue and wait_for_response tell the two apart by this number alone.
constexpr uint8_t kWaiting = 6; // a handler has sent its frame and waits for the peer

typedef enum : uint8_t {
    MatterApiMessageTypeInitBackend = 0,
    MatterApiMessageTypeSetSwitchState = 1,
    MatterApiMessageTypeSetSwitchStartupMode = 2,
    MatterApiMessageTypeStartCommissioning = 3,
    MatterApiMessageTypeGetFabrics = 4,
    MatterApiMessageTypeFactoryReset = 5,
} MatterApiMessageType;

// A waiting caller and the message share it; whoever lets go last frees it.
struct MatterCall {
    // Starts at 2, one hold for the caller and one for the queued message. It is atomic because
    // the two are let go on different threads.
    std::atomic<int> holders;
    TekoApiLock lock;
    MatterStatus status;
    MatterCommissioningInfo info;
    MatterCommissionedFabrics fabrics;
};

// Copied by value into api_queue. A non-null call carries one hold on the MatterCall with it,
// which on_api_queue gives back after answering.
struct MatterApiMessage {
    uint8_t type;
    uint8_t data;
    MatterCall* call; // null: nobody waits
};

void call_release(MatterCall* call) {
    // fetch_sub returns the count before the subtraction: with two holders the first release sees
    // 2 and leaves, the second sees 1 and frees the lock and the memory.
    if(call->holders.fetch_sub(1) != 1) return;
    api_lock_free(call->lock);
    free(call);
}

} // namespace

// The channel, the fabric record and the frame buffer are used on the loop thread only, which is
// why they have no lock. Other threads reach them through api_queue, and the link's receive
// callback touches nothing but rx_queue.
struct Matter {
    TekoEventLoop* loop;
    TekoMessageQueue* api_queue;
    TekoMessageQueue* rx_queue;
    TekoPubSub* pubsub;
    TekoState* switch_state;
    Intercom* intercom;
    IntercomChannel* channel;
    MatterCommissionedFabrics fabrics;
    MatterCertificationConfig cert_config;
    TekoTimer* reboot_timer;
    // The one transmit buffer, shared by send and init_backend; code that runs outside the loop
    // thread must not fill it.
    uint8_t frame[MATTER_FRAME_SIZE];
};

namespace {

// Ok means that the whole frame was handed to the link, not that the peer has acted on it. Without
// a channel, before InitBackend has opened one, the result is an error at once.
MatterStatus send(Matter* matter, uint8_t type, uint8_t byte2) {
    if(!matter->channel) return MatterStatusError;
    // The buffer still holds the previous frame, so it is cleared in full; otherwise bytes of a
    // longer init frame would go out behind the two set here.
    std::memset(matter->frame, 0, sizeof(matter->frame));
    matter->frame[0] = type;
    matter->frame[2] = byte2;
    return intercom_tx(matter->channel, matter->frame, MATTER_FRAME_SIZE, kSendTimeoutMs) == MATTER_FRAME_SIZE
               ? MatterStatusOk
               : MatterStatusTimeout;
}

void publish_event(Matter* matter, MatterEventType type, uint32_t value) {
    MatterEvent event = {};
    event.type = type;
    // Only a commissioning event carries a status; for the other types the value lands in
    // fabric_count, which is 0 for MatterEventTypeWillReboot.
    if(type == MatterEventTypeCommissioning) event.commissioning.status = uint8_t(value);
    else event.fabric_count = value;
    teko_pubsub_publish(matter->pubsub, &event);
}

// A frame from the peer, with the message that waits for it (null: none). kWaiting: the wait goes on.
uint8_t handle_frame(Matter* matter, const uint8_t* raw, MatterApiMessage* waiting) {
    MatterPeerFrame frame;
    // The decoder returns null for a good frame and a text otherwise. A bad frame does not end the
    // wait of a pending request, as the real answer may still follow it.
    const char* reason = matter_frame_decode(raw, MATTER_FRAME_SIZE, &frame);
    if(reason) {
        TEKO_LOG_W(MATTER_TAG, "Frame of type %u dropped: %s", raw[0], reason);
        return kWaiting;
    }
    switch(frame.type) {
    case MatterIntercomFrameTypeBackendReady:
        // Answers an InitBackend only. If it comes while StartCommissioning waits, that request
        // ends with an error instead of running to its time limit.
        return waiting && waiting->type == MatterApiMessageTypeInitBackend ? MatterStatusOk : MatterStatusError;
    case MatterIntercomFrameTypeSwitchState: {
        MatterSwitchState current;
        teko_state_get(matter->switch_state, &current);
        // The cell is written only on a real change, so a peer that repeats its state causes no
        // further write.
        if(current != frame.state) teko_state_set(matter->switch_state, &frame.state);
        return kWaiting;
    }
    case MatterIntercomFrameTypePairingCodes:
        if(!waiting || waiting->type != MatterApiMessageTypeStartCommissioning) return MatterStatusError;
        if(!frame.codes.success) {
            TEKO_LOG_E(MATTER_TAG, "Failed to get pairing info");
            return MatterStatusUnprovisioned;
        }
        // The message's own hold keeps the MatterCall alive here, even when the caller has already
        // given up. The codes are in place before on_api_queue unlocks the caller.
        if(waiting->call) {
            MatterCommissioningInfo& info = waiting->call->info;
            std::memcpy(info.qr_code, frame.codes.qr_code, sizeof(info.qr_code));
            std::memcpy(info.manual_code, frame.codes.manual_code, sizeof(info.manual_code));
            info.window_duration_s = MATTER_WINDOW_S;
        }
        TEKO_LOG_I(MATTER_TAG, "QR code: %s", frame.codes.qr_code);
        TEKO_LOG_I(MATTER_TAG, "Manual code: %s", frame.codes.manual_code);
        return MatterStatusOk;
    case MatterIntercomFrameTypeCommissionStatus:
        matter->fabrics.last_status = MatterCommissioningStatus(frame.status);
        matter->fabrics.last_status_at = teko_hal_rtc_get_timestamp_ms();
        publish_event(matter, MatterEventTypeCommissioning, frame.status);
        return kWaiting;
    case MatterIntercomFrameTypeFabricCountUpdate:
        matter->fabrics.count = frame.fabric_count;
        publish_event(matter, MatterEventTypeFabricCountChanged, frame.fabric_count);
        return kWaiting;
    default:
        return MatterStatusError;
    }
}

// Blocks the loop thread, so no other request starts meanwhile. Switch, commissioning and fabric
// frames that arrive first are handled as usual and the wait goes on against the same deadline: a
// status frame after 1200 ms leaves 3800 ms for the answer.
MatterStatus wait_for_response(Matter* matter, MatterApiMessage* message) {
    const uint32_t start = teko_get_tick();
    uint8_t raw[MATTER_FRAME_SIZE];
    for(;;) {
        const uint32_t elapsed = teko_get_tick() - start;
        // Must come before the subtraction below: with 5001 ms elapsed the unsigned difference
        // would wrap round to a wait of many days.
        if(elapsed >= kResponseTimeoutMs) return MatterStatusTimeout;
        if(teko_message_queue_get(matter->rx_queue, raw, kResponseTimeoutMs - elapsed) != TekoStatusOk)
            return MatterStatusTimeout;
        const uint8_t result = handle_frame(matter, raw, message);
        if(result != kWaiting) return MatterStatus(result);
    }
}

void on_link_state(const void* value, void* context) {
    if(*static_cast<const uint8_t*>(value) == IntercomStatusOk) api_lock_unlock(static_cast<TekoApiLock>(context));
}

void rx_callback(const uint8_t* data, size_t size, void* context) {
    auto* matter = static_cast<Matter*>(context);
    uint8_t frame[MATTER_FRAME_SIZE] = {};
    // The local buffer holds exactly one frame, so the size is checked before the copy.
    if(size != MATTER_FRAME_SIZE) {
        TEKO_LOG_W(MATTER_TAG, "Dropping frame of %u bytes", unsigned(size));
        return;
    }
    std::memcpy(frame, data, size);
    // No waiting here, as this is the link's callback. With four frames already queued the new one
    // is dropped.
    if(teko_message_queue_put(matter->rx_queue, frame, 0) != TekoStatusOk) TEKO_LOG_W(MATTER_TAG, "Dropping frame");
}

// Waits for the link, opens the channel, reads the chosen declaration and sends it with the
// hardware version. It returns kWaiting after the send, so on_api_queue then waits for the peer's
// ready frame.
uint8_t init_backend(Matter* matter) {
    if(!matter->intercom) return MatterStatusError;
    TekoApiLock ok = api_lock_alloc_locked();
    TekoStateSub* sub = teko_state_subscribe(intercom_get_state(matter->intercom), on_link_state, ok);
    const uint32_t bits = teko_event_flag_wait(ok, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, kLinkWaitMs);
    // The callback has the lock as its context, so the subscription has to end before the lock is
    // freed.
    teko_state_unsubscribe(sub);
    api_lock_free(ok);
    if(bits & TekoFlagError) return MatterStatusError;
    // Opened before the declaration is looked at: when that step fails the channel stays open, and
    // later requests can still be sent.
    matter->channel = intercom_channel_open(matter->intercom, IntercomChannelIdMatter, rx_callback, matter);
    if(matter->cert_config.actual == MatterCertificationTypeNone) return MatterStatusBadConfig;
    MatterCertificateDeclaration cd;
    if(matter_certification_get_cd(matter->cert_config.actual, &cd) != MatterStatusOk) return MatterStatusFsError;
    uint8_t version = teko_hal_version_get_hw_version();
    const char* code = teko_hal_version_get_hw_version_code();
    // Number and code are replaced together, so the frame does not pair a fallback number with the
    // code the hardware reports.
    if(version == 0) {
        version = 4;
        code = "4.T22.B7.C2";
    }
    matter_frame_build_init(matter->frame, version, code, &cd);
    if(intercom_tx(matter->channel, matter->frame, MATTER_FRAME_SIZE, kSendTimeoutMs) != MATTER_FRAME_SIZE)
        return MatterStatusTimeout;
    return kWaiting;
}

void reboot_now(void*) {
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    power_reboot(power, PowerRebootNormal);
    // Keeps the timer callback from returning while the reboot is under way.
    for(;;) teko_delay_ms(1000);
}

// Returns a final MatterStatus, or kWaiting when the peer has to answer. Only InitBackend and
// StartCommissioning wait; the switch, the start-up mode and the reset are finished once their
// frame is sent.
uint8_t dispatch(Matter* matter, MatterApiMessage& m) {
    switch(m.type) {
    case MatterApiMessageTypeInitBackend:
        return init_backend(matter);
    case MatterApiMessageTypeSetSwitchState: {
        MatterSwitchState current;
        teko_state_get(matter->switch_state, &current);
        if(current == m.data) return MatterStatusOk;
        // An instance served without the link (matter_alloc and matter_serve on a host of its own) is its own
        // switch: the change is made as asked.
        if(!matter->intercom) {
            teko_state_set(matter->switch_state, &m.data);
            return MatterStatusOk;
        }
        // The cell is not touched here. It changes when a switch frame from the peer reaches
        // handle_frame, so it shows what the peer reports rather than what was asked for.
        return send(matter, MatterIntercomFrameTypeSwitchState, m.data);
    }
    case MatterApiMessageTypeSetSwitchStartupMode:
        return send(matter, MatterIntercomFrameTypeSwitchStartupMode, m.data);
    case MatterApiMessageTypeStartCommissioning: {
        const MatterStatus sent = send(matter, MatterIntercomFrameTypeCommission, 0);
        return sent == MatterStatusOk ? kWaiting : uint8_t(sent);
    }
    case MatterApiMessageTypeGetFabrics:
        // Copied on the thread that also writes the record, so the caller cannot get a count from
        // one update and a status from another.
        if(m.call) m.call->fabrics = matter->fabrics;
        return MatterStatusOk;
    case MatterApiMessageTypeFactoryReset: {
        const MatterStatus sent = send(matter, MatterIntercomFrameTypeReset, 0);
        // A reset that was not sent must not lead to a reboot, so the event and the timer come
        // after this check.
        if(sent != MatterStatusOk) return sent;
        if(m.data == MatterRebootAutomatically) {
            // Published before the timer starts, which gives subscribers about 2.5 seconds to
            // react. With MatterRebootManually neither the event nor the timer follows.
            publish_event(matter, MatterEventTypeWillReboot, 0);
            teko_timer_start(matter->reboot_timer, kRebootDelayMs);
        }
        return MatterStatusOk;
    }
    default:
        teko_crash("Unknown Matter message");
    }
}

void on_api_queue(TekoEventLoopObject, void* context) {
    auto* matter = static_cast<Matter*>(context);
    MatterApiMessage m;
    if(teko_message_queue_get(matter->api_queue, &m, 0) != TekoStatusOk) return;
    uint8_t status = dispatch(matter, m);
    if(status == kWaiting) status = wait_for_response(matter, &m);
    // InitBackend is posted without a caller, so this log line is the only report of its failure.
    if(m.type == MatterApiMessageTypeInitBackend && status != MatterStatusOk)
        TEKO_LOG_E(MATTER_TAG, "Backend not initialised: %u", status);
    if(m.call) {
        // The status has to be written before the unlock, since the caller reads it as soon as it
        // wakes. After the release the MatterCall may be gone and must not be touched.
        m.call->status = MatterStatus(status);
        api_lock_unlock(m.call->lock);
        call_release(m.call);
    }
}

void on_rx_queue(TekoEventLoopObject, void* context) {
    auto* matter = static_cast<Matter*>(context);
    uint8_t raw[MATTER_FRAME_SIZE];
    // With no waiting message the result is of no use: a pairing answer that comes after its
    // request has timed out is discarded, while state, status and count frames still take effect.
    if(teko_message_queue_get(matter->rx_queue, raw, 0) == TekoStatusOk) handle_frame(matter, raw, nullptr);
}

void log_switch(const void* value, void*) {
    const uint8_t state = *static_cast<const uint8_t*>(value);
    if(state == MatterSwitchStateOn || state == MatterSwitchStateOff)
        TEKO_LOG_I(MATTER_TAG, "Switch state: %s", state == MatterSwitchStateOn ? "ON" : "OFF");
}

// Ok says only that the message is queued; a later failure in dispatch does not reach the caller.
// When four messages are already waiting, the put blocks for up to 5 seconds.
MatterStatus post(Matter* matter, uint8_t type, uint8_t data) {
    teko_check(matter);
    const MatterApiMessage m = {type, data, nullptr};
    return teko_message_queue_put(matter->api_queue, &m, kPutTimeoutMs) == TekoStatusOk ? MatterStatusOk
                                                                                        : MatterStatusTimeout;
}

// Sets the out pointer only if the service answered, and the caller then owes one call_release. On
// a time-out the pointer stays null, which is why the callers test it and not the status.
MatterStatus call(Matter* matter, uint8_t type, MatterCall** out) {
    teko_check(matter);
    auto* c = static_cast<MatterCall*>(calloc(1, sizeof(MatterCall)));
    c->holders = 2;
    c->lock = api_lock_alloc_locked();
    c->status = MatterStatusError;
    const MatterApiMessage m = {type, 0, c};
    if(teko_message_queue_put(matter->api_queue, &m, kPutTimeoutMs) != TekoStatusOk) {
        // The message never reached the queue, so nobody else will drop its hold; both are
        // released here.
        call_release(c);
        call_release(c);
        return MatterStatusTimeout;
    }
    const uint32_t bits = teko_event_flag_wait(c->lock, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, kCallTimeoutMs);
    if(bits & TekoFlagError) {
        TEKO_LOG_W(MATTER_TAG, "Request %u: no answer from the service", type);
        // Only the caller's hold goes. The queued message still points to the MatterCall, and the
        // service frees it when it gets that far.
        call_release(c);
        return MatterStatusTimeout;
    }
    *out = c;
    return c->status;
}

} // namespace

extern "C" {

// The memory is zeroed, so intercom and channel start as null; only matter_srv fills in the
// intercom.
Matter* matter_alloc(void) {
    auto* matter = static_cast<Matter*>(calloc(1, sizeof(Matter)));
    matter->api_queue = teko_message_queue_alloc(kQueueDepth, sizeof(MatterApiMessage));
    matter->rx_queue = teko_message_queue_alloc(kQueueDepth, MATTER_FRAME_SIZE);
    matter->pubsub = teko_pubsub_alloc();
    matter->switch_state = teko_state_alloc(sizeof(MatterSwitchState));
    matter->cert_config = {MatterCertificationTypeNone, MatterCertificationTypeNone};
    matter->reboot_timer = teko_timer_alloc(reboot_now, TekoTimerTypeOnce, matter);
    teko_state_subscribe(matter->switch_state, log_switch, matter);
    return matter;
}

// Only for a service whose matter_serve has returned, as the loop reads both queues while it runs.
void matter_free(Matter* matter) {
    teko_check(matter);
    teko_timer_free(matter->reboot_timer);
    teko_message_queue_free(matter->api_queue);
    teko_message_queue_free(matter->rx_queue);
    teko_pubsub_free(matter->pubsub);
    teko_state_free(matter->switch_state);
    free(matter);
}

TekoState* matter_get_switch_state(Matter* matter) {
    teko_check(matter);
    return matter->switch_state;
}

TekoPubSub* matter_get_pubsub(Matter* matter) {
    teko_check(matter);
    return matter->pubsub;
}

MatterStatus matter_set_switch_state(Matter* matter, MatterSwitchState state) {
    // The value goes into the frame as a plain byte, so the unknown state is stopped here.
    teko_check(state == MatterSwitchStateOff || state == MatterSwitchStateOn);
    return post(matter, MatterApiMessageTypeSetSwitchState, state);
}

MatterStatus matter_set_switch_startup_mode(Matter* matter, MatterSwitchStartupMode mode) {
    teko_check(mode <= MatterSwitchStartupModeLast);
    return post(matter, MatterApiMessageTypeSetSwitchStartupMode, mode);
}

MatterStatus matter_factory_reset(Matter* matter, MatterReboot reboot) {
    teko_check(reboot <= MatterRebootManually);
    return post(matter, MatterApiMessageTypeFactoryReset, reboot);
}

// Can block for up to 19 seconds, 5 for a place in the queue and 14 for the answer. Calling it
// from an event or switch callback on the service's thread would hold up the very loop that has to
// answer. The info is filled only on Ok.
MatterStatus matter_enable_commissioning(Matter* matter, MatterCommissioningInfo* info) {
    teko_check(info);
    MatterCall* c = nullptr;
    const MatterStatus status = call(matter, MatterApiMessageTypeStartCommissioning, &c);
    if(c) {
        if(status == MatterStatusOk) *info = c->info;
        call_release(c);
    }
    return status;
}

// Answered from the record kept by handle_frame, without asking the peer, but it still queues
// behind requests already in progress.
MatterStatus matter_get_commissioned_fabrics(Matter* matter, MatterCommissionedFabrics* fabrics) {
    teko_check(fabrics);
    MatterCall* c = nullptr;
    const MatterStatus status = call(matter, MatterApiMessageTypeGetFabrics, &c);
    if(c) {
        if(status == MatterStatusOk) *fabrics = c->fabrics;
        call_release(c);
    }
    return status;
}

// Writes the selection file only. The loaded config stays as it is, so
// matter_get_certification_config reports the new choice only after the service has started again.
MatterStatus matter_set_certification_config(Matter* matter, MatterCertificationType type) {
    teko_check(matter && type < MatterCertificationTypeNone);
    return matter_certification_set_config(type);
}

MatterStatus matter_get_certification_config(Matter* matter, MatterCertificationConfig* config) {
    teko_check(matter && config);
    *config = matter->cert_config;
    return MatterStatusOk;
}

void matter_init_backend(Matter* matter) {
    post(matter, MatterApiMessageTypeInitBackend, 0);
}

// Turns the calling thread into the service thread and returns after matter_stop. The queues are
// taken off the loop before it is freed, and they outlive it until matter_free.
void matter_serve(Matter* matter) {
    teko_check(matter);
    matter->loop = teko_event_loop_alloc();
    teko_event_loop_subscribe_message_queue(matter->loop, matter->api_queue, TekoEventLoopEventIn, on_api_queue,
                                            matter);
    teko_event_loop_subscribe_message_queue(matter->loop, matter->rx_queue, TekoEventLoopEventIn, on_rx_queue, matter);
    teko_event_loop_run(matter->loop);
    teko_event_loop_unsubscribe(matter->loop, matter->api_queue);
    teko_event_loop_unsubscribe(matter->loop, matter->rx_queue);
    teko_event_loop_free(matter->loop);
    matter->loop = nullptr;
}

void matter_stop(Matter* matter) {
    teko_check(matter && matter->loop);
    teko_event_loop_stop(matter->loop);
}

// The order matters: the intercom and the certification config must be set before InitBackend is
// handled, and InitBackend is queued before the record makes the service visible, so it runs ahead
// of requests from other threads.
int32_t matter_srv(void*) {
    Matter* matter = matter_alloc();
    matter->intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    matter_certification_load(&matter->cert_config);
    matter_init_backend(matter);
    teko_record_create(RECORD_MATTER, matter);
    matter_serve(matter);
    return 0;
}

} // extern "C"
