/*
 * Keeps the whole port in one global state that firmware calls, far-end calls and timed events all
 * work on. A send from either side stores its message and schedules an event for the end of its
 * wire time; `sent` or `arrived` then moves the bytes through the DMA and sets the result flags.
 * Whether a far-end message is received is decided by the configuration at its arrival, not at its
 * start. Status flags are set through `raise`, which also updates the interrupt line.
 */
#include "sim_ucpd.h"

#include <sim_cpu.h>
#include <sim_gpdma.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kBitNs = 3333; // 300 kbit/s
constexpr uint32_t kMaxMessage = 32;

// Fixed slots: sends start from firmware code, interrupts included, where nothing may be allocated.
struct Incoming {
    uint8_t ordered_set;
    uint8_t data[kMaxMessage];
    uint32_t size;
    bool hard_reset;
    bool used;
};
constexpr size_t kIncomingSlots = 8;

// One slot is enough: `transmitting` refuses a second send until `sent` has run for the first.
struct Outgoing {
    uint8_t ordered_set;
    uint32_t size;
    bool hard_reset;
};

struct Ucpd {
    SimUcpdConfig config{};
    uint32_t imr = 0;
    uint32_t sr = 0;
    uint8_t cc[2] = {0, 0}; // Rp levels the far end shows
    uint8_t reported[2] = {0, 0}; // last level a detector reported
    uint8_t rx_ordered_set = 0;
    uint32_t rx_size = 0;
    bool transmitting = false;
    uint32_t refused = 0;
    const SimUcpdPeer* peer = nullptr;
    void* peer_context = nullptr;
    Outgoing outgoing{};
    Incoming incoming[kIncomingSlots] = {};
    uint64_t peer_wire_free_ns = 0; // the far end sends one message after the other
};

Ucpd ucpd;

// Runs when flags are raised and when the mask changes, so unmasking a flag that is already set
// raises the line too.
void update_line() {
    if(ucpd.sr & ucpd.imr & SIM_UCPD_SR_FLAGS) sim_nvic_set_pending(SIM_UCPD_IRQN);
}

void raise(uint32_t flags) {
    ucpd.sr |= flags;
    update_line();
}

uint8_t seen(int index) {
    return ucpd.config.enabled && ucpd.config.sink ? ucpd.cc[index] : 0;
}

// A detector reports a level that differs from the one it reported last, while it is enabled.
void detect() {
    const bool enabled[2] = {ucpd.config.cc1_detector, ucpd.config.cc2_detector};
    const uint32_t events[2] = {SIM_UCPD_SR_TYPECEVT1, SIM_UCPD_SR_TYPECEVT2};
    for(int i = 0; i < 2; i++) {
        // With the far end's Rp going from 0 to 3 on CC1, `reported[0]` becomes 3 and TYPECEVT1 is
        // raised once; setting the same level again raises nothing. A change under a disabled
        // detector stays unreported until a later call finds the detector enabled.
        if(enabled[i] && seen(i) != ucpd.reported[i]) {
            ucpd.reported[i] = seen(i);
            raise(events[i]);
        }
    }
}

// The line the far end talks on: the one its Rp is on.
uint8_t peer_line() {
    if(ucpd.cc[0] && !ucpd.cc[1]) return 1;
    if(ucpd.cc[1] && !ucpd.cc[0]) return 2;
    return ucpd.cc[0] ? 1 : 0;
}

bool listening() {
    return ucpd.config.enabled && ucpd.config.rx_enabled && ucpd.config.phy_line != 0 &&
           ucpd.config.phy_line == peer_line();
}

void sent(void*) {
    const Outgoing* out = &ucpd.outgoing;
    // Cleared before the flags and the peer's callback, so a send started from that callback is
    // not refused.
    ucpd.transmitting = false;
    if(out->hard_reset) {
        raise(SIM_UCPD_SR_HRSTSENT);
        if(ucpd.peer && ucpd.peer->hard_reset) ucpd.peer->hard_reset(ucpd.peer_context);
    } else {
        uint8_t data[kMaxMessage] = {};
        const uint32_t size = std::min(out->size, kMaxMessage);
        const uint32_t got = ucpd.config.tx_dma ? sim_gpdma_peripheral_take(SimGpdmaRequestUcpd1Tx, data, size) : 0;
        // With TX DMA off `got` is 0, so a message with any bytes ends as aborted. After a short
        // take the peer gets nothing, not even the bytes that were taken.
        if(got < size) {
            raise(SIM_UCPD_SR_TXMSGABT);
        } else {
            raise(SIM_UCPD_SR_TXMSGSENT);
            if(ucpd.peer && ucpd.peer->message) ucpd.peer->message(out->ordered_set, data, size, ucpd.peer_context);
        }
    }
}

void arrived(void* context) {
    auto* in = static_cast<Incoming*>(context);
    if(listening()) {
        if(in->hard_reset) {
            // A hard reset not enabled in `rx_ordsets` passes without a flag.
            if(ucpd.config.rx_ordsets & SIM_UCPD_RXORDSET_HARD_RESET) raise(SIM_UCPD_SR_RXHRSTDET);
        } else if(in->ordered_set == SimUcpdOrderedSetSop ? (ucpd.config.rx_ordsets & SIM_UCPD_RXORDSET_SOP) != 0
                                                          : false) {
            ucpd.rx_ordered_set = in->ordered_set;
            raise(SIM_UCPD_SR_RXORDDET);
            const uint32_t size = in->size;
            const uint32_t taken =
                ucpd.config.rx_dma ? sim_gpdma_peripheral_offer(SimGpdmaRequestUcpd1Rx, in->data, size) : 0;
            // Set before RXMSGEND, and to the full size even on overrun: if the DMA takes 4 of 6
            // bytes, the size reads 6 and RXOVR and RXERR come with RXMSGEND.
            ucpd.rx_size = size;
            raise(taken < size ? (SIM_UCPD_SR_RXMSGEND | SIM_UCPD_SR_RXOVR | SIM_UCPD_SR_RXERR) : SIM_UCPD_SR_RXMSGEND);
        }
    }
    // Freed on every path, heard or not, or the eight slots would run out.
    in->used = false;
}

Incoming* incoming_slot() {
    for(Incoming& in : ucpd.incoming) {
        if(!in.used) {
            in = Incoming{};
            // The scheduled event holds a pointer to the slot, so it stays taken until `arrived`
            // has run.
            in.used = true;
            return &in;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

uint64_t sim_ucpd_wire_ns(uint32_t size) {
    // preamble 64, ordered set 20, data and CRC-32 in 4b5b, end of packet 5
    return (64 + 20 + uint64_t(size + 4) * 10 + 5) * kBitNs;
}

void sim_ucpd_set_config(const SimUcpdConfig* config) {
    ucpd.config = *config;
    // Without Rd both lines read 0, so the reported levels are reset silently here. When Rd
    // returns with Rp still at 3, `detect` sees 3 against 0 and reports the attach again.
    if(!ucpd.config.enabled || !ucpd.config.sink) {
        ucpd.reported[0] = ucpd.reported[1] = 0;
    }
    detect();
}

void sim_ucpd_get_config(SimUcpdConfig* config) {
    *config = ucpd.config;
}

void sim_ucpd_set_interrupt_mask(uint32_t imr) {
    ucpd.imr = imr;
    update_line();
}

uint32_t sim_ucpd_get_interrupt_mask(void) {
    return ucpd.imr;
}

uint32_t sim_ucpd_get_status(void) {
    return ucpd.sr;
}

void sim_ucpd_clear(uint32_t flags) {
    ucpd.sr &= ~(flags & SIM_UCPD_SR_FLAGS);
}

uint8_t sim_ucpd_cc_level(uint8_t line) {
    return line == 1 || line == 2 ? seen(line - 1) : 0;
}

uint8_t sim_ucpd_rx_ordered_set(void) {
    return ucpd.rx_ordered_set;
}

uint32_t sim_ucpd_rx_size(void) {
    return ucpd.rx_size;
}

void sim_ucpd_send(uint8_t ordered_set, uint32_t size) {
    if(ucpd.transmitting || !ucpd.config.enabled) {
        ucpd.refused++;
        raise(SIM_UCPD_SR_TXMSGDISC);
        return;
    }
    ucpd.transmitting = true;
    ucpd.outgoing = Outgoing{ordered_set, size, false};
    // For 2 bytes this is 64 + 20 + 60 + 5 = 149 bits, or 496617 ns.
    sim_event_schedule_in(sim_ucpd_wire_ns(size), sent, nullptr);
}

void sim_ucpd_send_hard_reset(void) {
    if(ucpd.transmitting || !ucpd.config.enabled) {
        ucpd.refused++;
        raise(SIM_UCPD_SR_HRSTDISC);
        return;
    }
    ucpd.transmitting = true;
    ucpd.outgoing = Outgoing{SimUcpdOrderedSetHardReset, 0, true};
    // Only preamble and ordered set go out: 84 bits, 279972 ns.
    sim_event_schedule_in((64 + 20) * kBitNs, sent, nullptr);
}

bool sim_ucpd_is_transmitting(void) {
    return ucpd.transmitting;
}

uint32_t sim_ucpd_refused_sends(void) {
    return ucpd.refused;
}

void sim_ucpd_connect_peer(const SimUcpdPeer* peer, void* context) {
    ucpd.peer = peer;
    ucpd.peer_context = context;
}

void sim_ucpd_peer_set_cc(uint8_t cc1, uint8_t cc2) {
    ucpd.cc[0] = cc1 & 3;
    ucpd.cc[1] = cc2 & 3;
    detect();
}

void sim_ucpd_peer_send(uint8_t ordered_set, const uint8_t* data, uint32_t size) {
    Incoming* in = incoming_slot();
    if(!in) return; // more than the wire could carry at once
    in->ordered_set = ordered_set;
    in->size = std::min<uint32_t>(size, kMaxMessage);
    std::memcpy(in->data, data, in->size);
    // Starts now or when the previous message ends, whichever is later: two 2-byte messages sent
    // at time 0 arrive at 496617 and 993234 ns, in order.
    const uint64_t start = std::max(sim_clock_now_ns(), ucpd.peer_wire_free_ns);
    ucpd.peer_wire_free_ns = start + sim_ucpd_wire_ns(size);
    sim_event_schedule_at(ucpd.peer_wire_free_ns, arrived, in);
}

void sim_ucpd_peer_send_hard_reset(void) {
    Incoming* in = incoming_slot();
    if(!in) return;
    in->hard_reset = true;
    const uint64_t start = std::max(sim_clock_now_ns(), ucpd.peer_wire_free_ns);
    ucpd.peer_wire_free_ns = start + (64 + 20) * kBitNs;
    sim_event_schedule_at(ucpd.peer_wire_free_ns, arrived, in);
}

void sim_ucpd_power_on(void) {
    const SimUcpdPeer* peer = ucpd.peer;
    void* context = ucpd.peer_context;
    const uint8_t cc0 = ucpd.cc[0], cc1 = ucpd.cc[1];
    // Clears flags, mask, configuration and counters. The default configuration is disabled, so
    // the restored Rp levels read as 0 until firmware enables the sink, and are then reported as
    // new.
    ucpd = Ucpd{};
    // The cable stays where it is across a reset of the chip.
    ucpd.peer = peer;
    ucpd.peer_context = context;
    ucpd.cc[0] = cc0;
    ucpd.cc[1] = cc1;
}

} // extern "C"
