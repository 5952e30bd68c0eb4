/*
 * Models the source end of a USB Power Delivery link as a state machine in one global object,
 * driven by simulator timers and by the messages the UCPD peer interface delivers. Outgoing
 * messages go through send(), which keeps one pending message that retry() repeats until
 * on_acknowledged() accepts its GoodCRC and starts the follow-up step. Incoming ones are checked
 * and acknowledged in on_message(), then acted on a little later in handle_received().
 * sim_pd_source_attach() must register the callbacks before any of this can run.
 */
#include "sim_usb_pd_source.h"

#include <sim_cpu.h>
#include <sim_ucpd.h>

#include <algorithm>
#include <cstring>

namespace {

// Times here are in nanoseconds, so this is one millisecond.
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kFirstCapsNs = 150 * kMs;
constexpr uint64_t kCapsRepeatNs = 150 * kMs;
constexpr uint32_t kCapsCount = 50;
constexpr uint64_t kAfterHardResetNs = 200 * kMs;
constexpr uint64_t kGoodCrcWaitNs = 5 * kMs;
constexpr uint32_t kRetries = 2;
constexpr uint64_t kTransitionNs = 30 * kMs;
constexpr uint64_t kPpsTimeoutNs = 15000 * kMs;
constexpr uint64_t kTurnaroundNs = 50000;

enum : uint8_t {
    // Numbers repeat because control and data messages are numbered separately. The header's
    // object count tells them apart: type 1 with no objects is GoodCRC, with objects it is
    // Source_Capabilities.
    kGoodCrc = 1,
    kAccept = 3,
    kReject = 4,
    kPsRdy = 6,
    kGetSourceCap = 7,
    kGetSinkCap = 8,
    kSourceCapabilities = 1,
    kRequest = 2,
    kSinkCapabilities = 4,
};

// What to do once the device has acknowledged a message.
enum class After { Nothing, Caps, Accept, PsRdy };

// Fixed arrays: the model is driven from firmware threads (tests) and from device events alike, and the two do
// not share a heap.
constexpr size_t kMaxRequests = 256;

struct Source {
    uint32_t pdos[7] = {};
    size_t pdo_count = 0;
    uint8_t rp = 3;
    SimPdSourceBehaviour behaviour = SimPdSourceNormal;
    bool plugged = false;
    uint8_t line = 1;
    uint32_t vbus_mv = 0;
    SimPdSourceVbusHandler vbus_handler = nullptr;
    void* vbus_context = nullptr;
    // Advances only when a message is acknowledged, so repeats carry the same id.
    uint8_t tx_id = 0;
    // the message waiting for its GoodCRC
    uint8_t pending[32] = {};
    // There is room for one message; a new send() replaces the one still waiting.
    uint32_t pending_size = 0;
    After pending_after = After::Nothing;
    bool awaiting = false;
    uint32_t tries = 0;
    uint64_t retry_event = 0;
    uint32_t caps_sent = 0;
    uint64_t caps_event = 0;
    uint64_t contract_event = 0;
    uint64_t pps_event = 0;
    uint64_t hard_reset_event = 0;
    uint32_t contract_mv = 5000;
    uint32_t requests[kMaxRequests] = {};
    // Keeps counting beyond kMaxRequests, while only the first 256 objects are stored.
    size_t request_count = 0;
    uint32_t sink_caps[7] = {};
    size_t sink_cap_count = 0;
    uint32_t hard_resets_received = 0;
    uint32_t hard_resets_sent = 0;
    uint32_t bad = 0;
    // Restarting, from a hard reset to the offer after it: what the sink says then answers the old offer, unheard.
    bool resetting = false;
    uint32_t unheard = 0;
};

Source source;

// An id of 0 means nothing is scheduled. Taking the field by reference clears it, so cancelling
// twice is harmless.
void cancel(uint64_t& event) {
    if(event) sim_event_cancel(event);
    event = 0;
}

void set_vbus(uint32_t mv) {
    source.vbus_mv = mv;
    // The handler runs inside this call, before the caller takes its next step.
    if(source.vbus_handler) source.vbus_handler(mv != 0, mv, source.vbus_context);
}

uint16_t header(uint8_t type, uint8_t objects, uint8_t id) {
    // power role source, data role DFP, revision 3.0
    return uint16_t(type | 1u << 5 | 2u << 6 | 1u << 8 | uint16_t(id) << 9 | uint16_t(objects) << 12);
}

void transmit_pending();

void retry(void*) {
    // This event has just fired, so its id is dropped before anything tries to cancel it.
    source.retry_event = 0;
    if(!source.awaiting) return;
    // The first transmission already counts as a try. With kRetries at 2, the timeouts after tries
    // 1 and 2 send again and the one after try 3 gives up, so the follow-up step never runs.
    if(source.tries > kRetries) {
        source.awaiting = false;
        return;
    }
    transmit_pending();
}

void transmit_pending() {
    source.tries++;
    sim_ucpd_peer_send(SimUcpdOrderedSetSop, source.pending, source.pending_size);
    cancel(source.retry_event);
    // The wait starts when the message has left the wire, so its transmission time is added to the
    // 5 ms.
    source.retry_event = sim_event_schedule_in(sim_ucpd_wire_ns(source.pending_size) + kGoodCrcWaitNs, retry, nullptr);
}

// Does nothing when unplugged or silent. count may be at most 7, which makes 2 + 4 * 7 = 30 bytes
// and fits the 32-byte buffer; objects may be null when count is 0.
void send(uint8_t type, const uint32_t* objects, uint8_t count, After after) {
    if(!source.plugged || source.behaviour == SimPdSourceSilent) return;
    const uint16_t h = header(type, count, source.tx_id);
    source.pending[0] = uint8_t(h);
    source.pending[1] = uint8_t(h >> 8);
    for(uint8_t i = 0; i < count; i++) {
        // Objects go out low byte first: 0x0001912C becomes 2C 91 01 00.
        for(int b = 0; b < 4; b++) source.pending[2 + 4 * i + b] = uint8_t(objects[i] >> (8 * b));
    }
    source.pending_size = 2u + 4u * count;
    source.pending_after = after;
    source.awaiting = true;
    source.tries = 0;
    transmit_pending();
}

void send_caps(void*);

void schedule_caps(uint64_t delay) {
    // Replaces an earlier timer, so offers do not multiply.
    cancel(source.caps_event);
    source.caps_event = sim_event_schedule_in(delay, send_caps, nullptr);
}

void send_caps(void*) {
    source.caps_event = 0;
    if(!source.plugged || source.caps_sent >= kCapsCount) return;
    // The new offer ends the restart, and on_message() listens again from here.
    source.resetting = false;
    source.caps_sent++;
    send(kSourceCapabilities, source.pdos, uint8_t(source.pdo_count), After::Caps);
    // Unanswered capabilities are offered again.
    schedule_caps(kCapsRepeatNs);
}

void start_over(uint64_t delay) {
    cancel(source.retry_event);
    cancel(source.contract_event);
    cancel(source.pps_event);
    source.awaiting = false;
    // Message ids begin at 0 again after a hard reset or a new connection.
    source.tx_id = 0;
    source.caps_sent = 0;
    // Skipped when VBUS is already at 5 V, as after plugging in, so the handler is not told twice.
    if(source.vbus_mv != 5000 && source.plugged) set_vbus(5000);
    source.contract_mv = 5000;
    schedule_caps(delay);
}

void hard_reset_now(void*) {
    source.hard_reset_event = 0;
    if(!source.plugged) return;
    source.hard_resets_sent++;
    sim_ucpd_peer_send_hard_reset();
    // Until the next offer, messages from the device are only counted as unheard.
    source.resetting = true;
    start_over(kAfterHardResetNs);
}

void contract_ready(void*) {
    source.contract_event = 0;
    // The voltage changes before PS_RDY, which tells the sink that the new level is ready.
    set_vbus(source.contract_mv);
    send(kPsRdy, nullptr, 0, After::PsRdy);
}

void pps_expired(void*) {
    source.pps_event = 0;
    hard_reset_now(nullptr);
}

// The object position and what it asks for; true when the source can give it.
bool grant(uint32_t rdo, uint32_t* mv, bool* pps) {
    // Positions start at 1: a request with 2 in its top four bits refers to pdos[1].
    const uint32_t position = rdo >> 28;
    if(position == 0 || position > source.pdo_count) return false;
    const uint32_t pdo = source.pdos[position - 1];
    const uint32_t kind = pdo >> 30;
    if(kind == 0) {
        // The requested current is in 10 mA steps. Against a 9 V/2 A object, 150 asks for 1500 mA
        // and is granted, while 201 asks for 2010 mA and is refused.
        const uint32_t operating = ((rdo >> 10) & 0x3FF) * 10;
        *mv = ((pdo >> 10) & 0x3FF) * 50;
        *pps = false;
        return operating <= (pdo & 0x3FF) * 10;
    }
    // Kind 3 with a zero subtype is a PPS object.
    if(kind == 3 && ((pdo >> 28) & 3) == 0) {
        // PPS requests use 20 mV and 50 mA steps: 450 asks for 9000 mV and a current field of 40
        // for 2000 mA. The object's own limits are in 100 mV steps.
        const uint32_t out_mv = ((rdo >> 9) & 0xFFF) * 20;
        const uint32_t operating = (rdo & 0x7F) * 50;
        *mv = out_mv;
        *pps = true;
        return out_mv >= ((pdo >> 8) & 0xFF) * 100 && out_mv <= ((pdo >> 17) & 0xFF) * 100 &&
               operating <= (pdo & 0x7F) * 50;
    }
    // Other kinds, such as battery objects, can be offered but a request for one is refused.
    return false;
}

void on_acknowledged() {
    source.awaiting = false;
    cancel(source.retry_event);
    // The id has three bits, so 7 is followed by 0.
    source.tx_id = uint8_t((source.tx_id + 1) % 8);
    switch(source.pending_after) {
    case After::Caps:
        // send_caps() schedules the next offer right after each one; the acknowledgement is what
        // stops the series.
        cancel(source.caps_event);
        break;
    case After::Accept:
        // The supply starts its transition only once the sink has acknowledged the Accept.
        source.contract_event = sim_event_schedule_in(kTransitionNs, contract_ready, nullptr);
        break;
    case After::PsRdy:
    case After::Nothing:
        break;
    }
}

void on_request(uint32_t rdo) {
    if(source.request_count < kMaxRequests) source.requests[source.request_count] = rdo;
    source.request_count++;
    if(source.behaviour == SimPdSourceHardResets) {
        cancel(source.hard_reset_event);
        // Delayed by 1 ms, so the reset goes out from its own event and not while the request is
        // being handled.
        source.hard_reset_event = sim_event_schedule_in(kMs, hard_reset_now, nullptr);
        return;
    }
    uint32_t mv = 0;
    bool pps = false;
    // A refused request changes neither the contract voltage nor the PPS timer, so it does not
    // count as a renewal.
    if(!grant(rdo, &mv, &pps)) {
        send(kReject, nullptr, 0, After::Nothing);
        return;
    }
    // Only stored here; contract_ready() puts it on VBUS after the Accept is acknowledged.
    source.contract_mv = mv;
    // A granted PPS request restarts the 15 s limit, and a granted fixed one leaves no limit
    // running.
    cancel(source.pps_event);
    if(pps) source.pps_event = sim_event_schedule_in(kPpsTimeoutNs, pps_expired, nullptr);
    send(kAccept, nullptr, 0, After::Accept);
}

struct Received {
    uint8_t data[32];
    uint32_t size;
    uint64_t event;
};
Received g_received;

void handle_received(void*) {
    g_received.event = 0;
    const uint8_t* data = g_received.data;
    const uint16_t h = uint16_t(data[0] | data[1] << 8);
    const uint8_t type = h & 0x1F;
    const uint8_t count = (h >> 12) & 7;
    // Of the control messages that get this far, only Get_Source_Cap has an answer; the rest were
    // acknowledged and end here.
    if(count == 0) {
        // After::Nothing leaves the timer of the regular offers untouched.
        if(type == kGetSourceCap) send(kSourceCapabilities, source.pdos, uint8_t(source.pdo_count), After::Nothing);
        return;
    }
    if(type == kRequest)
        on_request(uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24);
    if(type == kSinkCapabilities) {
        // count comes from three bits, so it cannot exceed the seven slots of sink_caps.
        source.sink_cap_count = count;
        for(uint8_t i = 0; i < count; i++) {
            const uint8_t* p = data + 2 + 4 * i;
            source.sink_caps[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
}

void on_message(uint8_t ordered_set, const uint8_t* data, uint32_t size, void*) {
    if(!source.plugged || source.behaviour == SimPdSourceSilent || ordered_set != SimUcpdOrderedSetSop) return;
    // Tested before the format checks, so a message during a restart gets no GoodCRC and is not
    // counted as bad.
    if(source.resetting) {
        source.unheard++;
        return;
    }
    if(size < 2) {
        source.bad++;
        return;
    }
    const uint16_t h = uint16_t(data[0] | data[1] << 8);
    const uint8_t type = h & 0x1F;
    const uint8_t count = (h >> 12) & 7;
    const uint8_t id = (h >> 9) & 7;
    // Bit 8 is the power role and bit 5 the data role; both are clear in a message from a sink
    // acting as device.
    const bool from_sink = !(h & (1u << 8)) && !(h & (1u << 5));
    // The size must match the object count exactly: one object needs 6 bytes. With at most 7
    // objects this also keeps the copy below within its 32 bytes.
    if(!from_sink || size != 2u + 4u * count) {
        source.bad++;
        return;
    }
    if(count == 0 && type == kGoodCrc) {
        // A GoodCRC for another id is ignored, so a late one cannot confirm the current message.
        if(source.awaiting && id == source.tx_id) on_acknowledged();
        return;
    }
    // GoodCRC first, then the answer.
    const uint16_t ack = header(kGoodCrc, 0, id);
    const uint8_t ack_bytes[2] = {uint8_t(ack), uint8_t(ack >> 8)};
    // Carries the id of the received message, not tx_id, and bypasses send() because a GoodCRC is
    // itself neither acknowledged nor repeated.
    sim_ucpd_peer_send(SimUcpdOrderedSetSop, ack_bytes, 2);
    // Copied because the message is handled after this callback has returned.
    std::memcpy(g_received.data, data, size);
    g_received.size = size;
    g_received.event = sim_event_schedule_in(kTurnaroundNs, handle_received, nullptr);
}

void on_hard_reset(void*) {
    if(!source.plugged) return;
    source.hard_resets_received++;
    source.resetting = true;
    // A message acknowledged just before the reset belongs to the old exchange and is dropped.
    cancel(g_received.event);
    start_over(kAfterHardResetNs);
}

const SimUcpdPeer kPeer = {on_message, on_hard_reset};

void apply_cc() {
    if(!source.plugged) {
        // Level 0 on both lines shows the device an open cable; when plugged in, only one line
        // carries Rp.
        sim_ucpd_peer_set_cc(0, 0);
    } else if(source.line == 2) {
        sim_ucpd_peer_set_cc(0, source.rp);
    } else {
        sim_ucpd_peer_set_cc(source.rp, 0);
    }
}

} // namespace

extern "C" {

uint32_t sim_pd_source_fixed_pdo(uint32_t millivolts, uint32_t milliamps) {
    // The top two bits stay 0, which grant() reads as a fixed supply. 9000 mV and 2000 mA give 180
    // and 200, so 0x0002D0C8; amounts between steps round down.
    return ((millivolts / 50) & 0x3FF) << 10 | ((milliamps / 10) & 0x3FF);
}

uint32_t sim_pd_source_pps_pdo(uint32_t min_mv, uint32_t max_mv, uint32_t milliamps) {
    // 3300 to 11000 mV at 3000 mA gives the fields 33, 110 and 60, so 0xC0DC213C.
    return 3u << 30 | ((max_mv / 100) & 0xFF) << 17 | ((min_mv / 100) & 0xFF) << 8 | ((milliamps / 50) & 0x7F);
}

uint32_t sim_pd_source_battery_pdo(uint32_t min_mv, uint32_t max_mv, uint32_t milliwatts) {
    // Voltages are in 50 mV steps and power in 250 mW steps, so 45000 mW is stored as 180.
    return 1u << 30 | ((max_mv / 50) & 0x3FF) << 20 | ((min_mv / 50) & 0x3FF) << 10 | ((milliwatts / 250) & 0x3FF);
}

void sim_pd_source_attach(void) {
    // The VBUS handler outlives the reset of the state, so the board may set it before attaching.
    const SimPdSourceVbusHandler handler = source.vbus_handler;
    void* context = source.vbus_context;
    source = Source{};
    g_received = Received{};
    source.vbus_handler = handler;
    source.vbus_context = context;
    source.pdos[0] = sim_pd_source_fixed_pdo(5000, 3000);
    source.pdos[1] = sim_pd_source_fixed_pdo(9000, 2000);
    source.pdo_count = 2;
    sim_ucpd_connect_peer(&kPeer, nullptr);
    apply_cc();
}

void sim_pd_source_set_pdos(const uint32_t* pdos, size_t count) {
    // Objects after the seventh are dropped. The new list applies to requests at once, but the
    // device sees it only with the next offer.
    source.pdo_count = std::min<size_t>(count, 7);
    std::copy_n(pdos, source.pdo_count, source.pdos);
}

void sim_pd_source_set_rp(uint8_t level) {
    source.rp = level;
    // Shown at once when plugged in; otherwise the level is kept for the next plug.
    apply_cc();
}

void sim_pd_source_set_behaviour(SimPdSourceBehaviour behaviour) {
    source.behaviour = behaviour;
}

void sim_pd_source_plug(bool plugged, uint8_t line) {
    // Changing the line takes an unplug first, as a repeated plug is ignored. A line other than 2
    // counts as 1.
    if(plugged == source.plugged) return;
    source.plugged = plugged;
    source.line = line == 2 ? 2 : 1;
    if(plugged) {
        apply_cc();
        set_vbus(5000);
        start_over(kFirstCapsNs);
    } else {
        // These timers would otherwise act on a source that is no longer connected.
        cancel(source.caps_event);
        cancel(source.retry_event);
        cancel(source.contract_event);
        cancel(source.pps_event);
        cancel(source.hard_reset_event);
        source.awaiting = false;
        apply_cc();
        set_vbus(0);
    }
}

bool sim_pd_source_plugged(void) {
    return source.plugged;
}

void sim_pd_source_set_vbus_handler(SimPdSourceVbusHandler handler, void* context) {
    // The handler is not told the present voltage, only later changes.
    source.vbus_handler = handler;
    source.vbus_context = context;
}

uint32_t sim_pd_source_vbus_mv(void) {
    return source.vbus_mv;
}

size_t sim_pd_source_requests(uint32_t* rdos, size_t max) {
    // Copies what fits but returns the full total: after 300 requests, a max of 10 copies 10 and
    // returns 300.
    const size_t n = std::min({max, source.request_count, kMaxRequests});
    std::copy_n(source.requests, n, rdos);
    return source.request_count;
}

uint32_t sim_pd_source_hard_resets_received(void) {
    return source.hard_resets_received;
}

uint32_t sim_pd_source_hard_resets_sent(void) {
    return source.hard_resets_sent;
}

uint32_t sim_pd_source_bad_messages(void) {
    return source.bad;
}

uint32_t sim_pd_source_unheard_messages(void) {
    return source.unheard;
}

size_t sim_pd_source_sink_caps(uint32_t* pdos, size_t max) {
    // The returned count may exceed the number copied, and is 0 until the device has answered
    // Get_Sink_Cap.
    const size_t n = std::min(max, source.sink_cap_count);
    std::copy_n(source.sink_caps, n, pdos);
    return source.sink_cap_count;
}

void sim_pd_source_get_sink_caps(void) {
    // The answer arrives later through handle_received(), so the objects cannot be read right
    // after this call.
    send(kGetSinkCap, nullptr, 0, After::Nothing);
}

} // extern "C"
