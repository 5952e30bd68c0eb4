#include "sim_usart.h"

#include "sim_cpu.h"
#include "sim_gpdma.h"
#include "sim_context.h"

#include <sim_context.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Bytes of the peer on their way into a DMA channel, worked out when someone looks (see sim_usart_peer_send_run).
struct RxRun {
    std::vector<uint8_t> bytes;
    size_t done = 0; // arrived and handed to the channel
    uint32_t baud = 0;
    SimEventRun steps{};
    bool active = false;
};

// Bytes of the port's transmitter shifted back to back, worked out when someone looks: each step of `steps` is the
// end of one character, as shift_done would have handled it.
struct TxRun {
    SimEventRun steps{};
    uint64_t done = 0; // steps handled
    bool fed = false; // the DMA channel gives a byte at every step (else the FIFO drains)
    bool active = false;
};

// What a cut run tells its peer, from an event of its own (the peer takes its own lock).
struct CutNotice {
    bool pending = false;
    uint64_t generation = 0;
    size_t delivered = 0;
    uint64_t next_end_ns = 0;
};

} // namespace

struct SimUsart {
    uint32_t irqn;
    SimGpdmaRequest request_rx;
    SimGpdmaRequest request_tx;
    std::recursive_mutex mutex{};
    uint32_t cr1 = 0, cr2 = 0, cr3 = 0, brr = 0, presc = 0, isr = 0;
    uint32_t kernel_clock_hz = 160000000u;
    std::deque<uint8_t> tx_fifo{}, rx_fifo{};
    bool shifting = false;
    uint8_t shift_byte = 0;
    uint32_t shift_baud = 0;
    uint64_t shift_event = 0;
    bool cts = true;
    bool rts_reported = true;
    bool abr_done = false;
    SimUsartPeer peer{};
    uint32_t overruns = 0;
    RxRun rx_run{};
    TxRun tx_run{};
    size_t peer_frame = 0; // the peer looks only at the last byte of each frame this long (0: at every byte)
    size_t peer_taken = 0; // bytes handed to the peer since its framing was set
    std::vector<uint8_t> tx_out{}; // bytes of a transmit run handed out after the lock is dropped
    std::vector<uint8_t> tx_handing{}; // the ones being handed out now
    std::vector<uint8_t> tx_taken{}; // bytes a run took from the DMA channel at once
    bool handing = false;
    uint32_t tx_out_baud = 0;
    uint64_t run_generation = 0; // moves at every run started, cut or cancelled
    CutNotice cut{};
};

SimUsart sim_usart1{61, SimGpdmaRequestUsart1Rx, SimGpdmaRequestUsart1Tx};
SimUsart sim_usart2{62, SimGpdmaRequestUsart2Rx, SimGpdmaRequestUsart2Tx};
SimUsart sim_usart3{63, SimGpdmaRequestNone, SimGpdmaRequestNone};
SimUsart sim_uart4{64, SimGpdmaRequestNone, SimGpdmaRequestNone};
SimUsart sim_uart5{65, SimGpdmaRequestNone, SimGpdmaRequestNone};
SimUsart sim_usart6{126, SimGpdmaRequestUsart6Rx, SimGpdmaRequestUsart6Tx};

namespace {

// Model bookkeeping never reaches the firmware heap, whoever calls: a FIFO node a task allocated and an event
// inside a routine freed would be a firmware release in interrupt context, and a task's allocation may switch
// tasks while the model's lock is held.
class Lock {
  public:
    explicit Lock(std::recursive_mutex& mutex) : host_(SimContextHost), guard_(mutex) {}

  private:
    SimContextScope host_;
    std::lock_guard<std::recursive_mutex> guard_;
};

constexpr uint32_t kPrescalers[12] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 64, 128, 256};
constexpr uint32_t kBitsPerChar = 10;

std::atomic<bool> g_runs{true};

// Beyond about 10 % off the port's baud the stop bit is sampled in the wrong place; from 3 % the sampling sees
// noise.
constexpr uint32_t kFramingErrorPct = 10, kNoisePct = 3;

bool baud_off_by(uint32_t own, uint32_t peer, uint32_t percent) {
    const uint32_t diff = peer > own ? peer - own : own - peer;
    return uint64_t(diff) * 100 >= uint64_t(own) * percent;
}

size_t depth(const SimUsart* u) {
    return (u->cr1 & SIM_USART_CR1_FIFOEN) ? 8 : 1;
}

bool enabled(const SimUsart* u, uint32_t direction) {
    return (u->cr1 & SIM_USART_CR1_UE) && (u->cr1 & direction);
}

uint32_t baud_of(const SimUsart* u) {
    uint32_t div = u->brr & 0xFFFFu;
    if(u->cr1 & SIM_USART_CR1_OVER8) div = (div & 0xFFF0u) | ((div & 0x7u) << 1);
    if(div < 16) return 0;
    uint32_t clock = u->kernel_clock_hz / kPrescalers[u->presc < 12 ? u->presc : 11];
    uint64_t scaled = (u->cr1 & SIM_USART_CR1_OVER8) ? 2ull * clock : clock;
    return uint32_t((scaled + div / 2) / div);
}

bool rts_ready(const SimUsart* u) {
    if(!(u->cr3 & SIM_USART_CR3_RTSE)) return true;
    if(!enabled(u, SIM_USART_CR1_RE)) return false;
    return u->rx_fifo.size() < depth(u);
}

bool irq_wanted(const SimUsart* u) {
    bool raise = false;
    if((u->cr1 & SIM_USART_CR1_RXNEIE) && !u->rx_fifo.empty()) raise = true;
    if((u->cr1 & SIM_USART_CR1_RXNEIE) && (u->isr & SIM_USART_ISR_ORE)) raise = true;
    if((u->cr1 & SIM_USART_CR1_TCIE) && (u->isr & SIM_USART_ISR_TC)) raise = true;
    if((u->cr3 & SIM_USART_CR3_EIE) && (u->isr & (SIM_USART_ISR_FE | SIM_USART_ISR_NE | SIM_USART_ISR_ORE)))
        raise = true;
    if((u->cr1 & SIM_USART_CR1_PEIE) && (u->isr & SIM_USART_ISR_PE)) raise = true;
    return raise;
}

void update_irq(SimUsart* u) {
    if(irq_wanted(u)) sim_nvic_set_pending(u->irqn);
}

void notify_rts(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    SimUsartPeer peer;
    bool ready;
    {
        Lock lock(u->mutex);
        ready = rts_ready(u);
        if(ready == u->rts_reported) return;
        u->rts_reported = ready;
        peer = u->peer;
    }
    if(peer.on_rts) peer.on_rts(peer.context, ready);
}

// RTS changes reach the peer as an event of their own, so the peer may send from its callback.
void rts_changed(SimUsart* u) {
    if(rts_ready(u) != u->rts_reported) sim_event_schedule_in(0, notify_rts, u);
}

bool rx_dma_on(const SimUsart* u) {
    return (u->cr3 & SIM_USART_CR3_DMAR) && u->request_rx != SimGpdmaRequestNone;
}

bool tx_dma_on(const SimUsart* u) {
    return (u->cr3 & SIM_USART_CR3_DMAT) && u->request_tx != SimGpdmaRequestNone;
}

// Moves what the receive FIFO holds into an armed DMA channel.
void drain_rx_to_dma(SimUsart* u) {
    if(!rx_dma_on(u)) return;
    while(!u->rx_fifo.empty()) {
        uint8_t byte = u->rx_fifo.front();
        if(sim_gpdma_peripheral_offer(u->request_rx, &byte, 1) != 1) break;
        u->rx_fifo.pop_front();
    }
}

void fill_tx_from_dma(SimUsart* u) {
    if(!tx_dma_on(u) || !enabled(u, SIM_USART_CR1_TE)) return;
    while(u->tx_fifo.size() < depth(u)) {
        uint8_t byte;
        if(sim_gpdma_peripheral_take(u->request_tx, &byte, 1) != 1) break;
        u->tx_fifo.push_back(byte);
        u->isr &= ~SIM_USART_ISR_TC;
    }
}

void shift_done(void* context);
void tx_run_end(void* context);

// Moves the next byte into the shift register (lock held).
bool begin_shift(SimUsart* u) {
    fill_tx_from_dma(u);
    if(u->shifting || u->tx_fifo.empty() || !enabled(u, SIM_USART_CR1_TE)) return false;
    if((u->cr3 & SIM_USART_CR3_CTSE) && !u->cts) return false;
    uint32_t baud = baud_of(u);
    if(baud == 0) return false;
    u->shift_byte = u->tx_fifo.front();
    u->tx_fifo.pop_front();
    u->shift_baud = baud;
    u->shifting = true;
    fill_tx_from_dma(u);
    return true;
}

// Characters the transmitter shifts back to back from now with nothing visible before the last: no interrupt, no
// flag a routine would see, and the peer looking at none but the last (lock held, a byte just moved in).
uint64_t tx_quiet_steps(const SimUsart* u) {
    if(!g_runs.load(std::memory_order_relaxed) || u->peer_frame == 0 || !u->peer.on_byte || irq_wanted(u)) return 0;
    const uint64_t peer_room = u->peer_frame - u->peer_taken % u->peer_frame;
    if(!tx_dma_on(u) || !sim_gpdma_request_active(u->request_tx))
        return std::min<uint64_t>(peer_room, u->tx_fifo.size() + 1); // the FIFO drains, the last sets TC
    // A full FIFO takes one byte from the channel at each character; the take that raises its interrupt ends it.
    if(u->tx_fifo.size() < depth(u)) return 0;
    return std::min<uint64_t>(peer_room, sim_gpdma_peripheral_quiet_room(u->request_tx));
}

// The character just moved in ends one character time from now: as an event, or as the first step of a run.
void schedule_shift(SimUsart* u) {
    const uint64_t char_ns = sim_usart_char_ns(u->shift_baud);
    const uint64_t steps = tx_quiet_steps(u);
    if(steps >= 2) {
        u->tx_run.done = 0;
        u->tx_run.active = true;
        u->tx_run.fed = u->tx_fifo.size() == depth(u) && (u->cr3 & SIM_USART_CR3_DMAT);
        u->tx_out_baud = u->shift_baud;
        sim_event_run_start(&u->tx_run.steps, char_ns, char_ns, steps, steps, tx_run_end, u);
    } else {
        u->shift_event = sim_event_schedule_in(char_ns, shift_done, u);
    }
}

void start_shift(SimUsart* u) {
    if(begin_shift(u)) schedule_shift(u);
}

// The character in the shift register has ended: the next one moves in (scheduled when `schedule`), or TC is set
// (lock held).
void end_shift(SimUsart* u, bool schedule) {
    u->shifting = false;
    u->peer_taken++;
    if(begin_shift(u) && schedule) schedule_shift(u);
    if(!u->shifting && u->tx_fifo.empty()) u->isr |= SIM_USART_ISR_TC;
    update_irq(u);
}

// The end of a character of a transmit run, the byte kept for the peer (lock held).
void tx_step(SimUsart* u) {
    u->tx_out.push_back(u->shift_byte);
    end_shift(u, false);
}

// `steps` characters of a run whose full FIFO takes a byte from the channel at each: taken at once, the bytes
// move through FIFO and shift register as they would one by one (lock held).
void tx_steps_fed(SimUsart* u, uint64_t steps) {
    u->tx_taken.resize(size_t(steps));
    const uint32_t got = sim_gpdma_peripheral_take(u->request_tx, u->tx_taken.data(), uint32_t(steps));
    u->tx_taken.resize(got);
    u->tx_fifo.insert(u->tx_fifo.end(), u->tx_taken.begin(), u->tx_taken.end());
    if(got) u->isr &= ~SIM_USART_ISR_TC;
    for(uint64_t i = 0; i < steps && u->shifting; i++) {
        u->tx_out.push_back(u->shift_byte);
        u->peer_taken++;
        if(u->tx_fifo.empty()) {
            u->shifting = false;
            u->isr |= SIM_USART_ISR_TC;
            break;
        }
        u->shift_byte = u->tx_fifo.front();
        u->tx_fifo.pop_front();
    }
    update_irq(u);
}

// Handles the characters of the transmit run that have ended by now (lock held).
void tx_settle(SimUsart* u) {
    TxRun& run = u->tx_run;
    if(!run.active) return;
    const uint64_t fired = sim_event_run_fired(&run.steps, nullptr);
    if(run.fed && fired > run.done) {
        tx_steps_fed(u, fired - run.done);
        run.done = fired;
    }
    while(run.done < fired) {
        run.done++;
        tx_step(u);
    }
}

// The run goes on as events of one character each, from the one now in the shift register (lock held).
void tx_cut(SimUsart* u) {
    TxRun& run = u->tx_run;
    if(!run.active) return;
    run.active = false;
    const uint64_t due = sim_event_run_stop(&run.steps);
    if(due && u->shifting) u->shift_event = sim_event_schedule_at(due, shift_done, u);
}

// Gives the peer the bytes transmit runs kept for it, in order, without the lock (the peer may call the port).
void tx_hand_out(SimUsart* u) {
    for(;;) {
        SimUsartPeer peer;
        uint32_t baud;
        {
            Lock lock(u->mutex);
            if(u->handing || u->tx_out.empty()) return; // a hand-out under way takes what came meanwhile
            u->handing = true;
            std::swap(u->tx_out, u->tx_handing);
            baud = u->tx_out_baud;
            peer = u->peer;
        }
        if(peer.on_bytes) {
            peer.on_bytes(peer.context, u->tx_handing.data(), u->tx_handing.size(), baud);
        } else if(peer.on_byte) {
            for(uint8_t byte : u->tx_handing) peer.on_byte(peer.context, byte, baud);
        }
        Lock lock(u->mutex);
        u->tx_handing.clear();
        u->handing = false;
    }
}

void tx_run_end(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    {
        Lock lock(u->mutex);
        if(!u->tx_run.active) return;
        tx_settle(u);
        u->tx_run.active = false;
        if(u->shifting) schedule_shift(u);
    }
    tx_hand_out(u);
}

void shift_done(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    SimUsartPeer peer;
    uint8_t byte;
    uint32_t baud;
    {
        Lock lock(u->mutex);
        if(!u->shifting) return;
        byte = u->shift_byte;
        baud = u->shift_baud;
        peer = u->peer;
        end_shift(u, true);
    }
    if(peer.on_byte) peer.on_byte(peer.context, byte, baud);
}

void stop_shift(SimUsart* u) {
    if(u->tx_run.active) {
        sim_event_run_stop(&u->tx_run.steps);
        u->tx_run.active = false;
    } else if(u->shifting) {
        sim_event_cancel(u->shift_event);
    }
    u->shifting = false;
}

void on_dma_request(SimGpdmaRequest request, uint32_t, void* context) {
    auto* u = static_cast<SimUsart*>(context);
    Lock lock(u->mutex);
    if(request == u->request_rx) {
        drain_rx_to_dma(u);
        rts_changed(u);
    } else {
        start_shift(u);
    }
}

void on_dma_settle(SimGpdmaRequest, bool changed, void* context);

void listen_dma(SimUsart* u) {
    if(u->request_rx != SimGpdmaRequestNone) {
        sim_gpdma_set_request_listener(u->request_rx, on_dma_request, u);
        sim_gpdma_set_request_settler(u->request_rx, on_dma_settle, u);
    }
    if(u->request_tx != SimGpdmaRequestNone) {
        sim_gpdma_set_request_listener(u->request_tx, on_dma_request, u);
        sim_gpdma_set_request_settler(u->request_tx, on_dma_settle, u);
    }
}

bool auto_baud_accepts(uint32_t mode, uint8_t byte) {
    switch(mode) {
    case 0:
        return byte & 1u; // start bit: the first data bit must be 1
    case 1:
        return (byte & 1u) == 0; // falling edge: a 10xx... pattern starts the measurement
    case 2:
        return byte == 0x7F;
    default:
        return byte == 0x55;
    }
}

uint32_t divider_for(const SimUsart* u, uint32_t baud) {
    uint32_t clock = u->kernel_clock_hz / kPrescalers[u->presc < 12 ? u->presc : 11];
    if(u->cr1 & SIM_USART_CR1_OVER8) {
        uint32_t div = (2 * clock + baud / 2) / baud;
        return (div & 0xFFF0u) | ((div & 0xFu) >> 1);
    }
    return (clock + baud / 2) / baud;
}

// A byte of the peer whose stop bit ends now (lock held).
void receive_byte(SimUsart* u, uint8_t byte, uint32_t peer_baud) {
    if(!enabled(u, SIM_USART_CR1_RE)) return;
    uint32_t own = baud_of(u);
    if((u->cr2 & SIM_USART_CR2_ABREN) && !u->abr_done) {
        u->abr_done = true;
        uint32_t mode = (u->cr2 & SIM_USART_CR2_ABRMOD_MASK) >> SIM_USART_CR2_ABRMOD_SHIFT;
        if(auto_baud_accepts(mode, byte)) {
            u->brr = divider_for(u, peer_baud);
            u->isr |= SIM_USART_ISR_ABRF;
            own = baud_of(u);
        } else {
            u->isr |= SIM_USART_ISR_ABRF | SIM_USART_ISR_ABRE;
        }
    }
    if(own == 0) return;
    if(baud_off_by(own, peer_baud, kFramingErrorPct)) {
        u->isr |= SIM_USART_ISR_FE;
        byte = uint8_t(byte ^ 0xA5);
    } else if(baud_off_by(own, peer_baud, kNoisePct)) {
        u->isr |= SIM_USART_ISR_NE;
    }
    drain_rx_to_dma(u);
    if(u->rx_fifo.empty() && rx_dma_on(u) && sim_gpdma_peripheral_offer(u->request_rx, &byte, 1) == 1) {
        update_irq(u);
        return;
    }
    if(u->rx_fifo.size() >= depth(u)) {
        u->isr |= SIM_USART_ISR_ORE;
        u->overruns++;
    } else {
        u->rx_fifo.push_back(byte);
    }
    rts_changed(u);
    update_irq(u);
}

// Bytes of the peer that could go straight into the DMA channel one by one with nothing else changing: no flag,
// no interrupt, no RTS change, no error from the baud, no auto-baud (lock held).
size_t rx_quiet_room(const SimUsart* u, uint32_t peer_baud) {
    if(!enabled(u, SIM_USART_CR1_RE) || !u->rx_fifo.empty() || irq_wanted(u)) return 0;
    if((u->cr2 & SIM_USART_CR2_ABREN) && !u->abr_done) return 0;
    if(!rx_dma_on(u)) return 0;
    const uint32_t own = baud_of(u);
    if(own == 0 || baud_off_by(own, peer_baud, kNoisePct)) return 0;
    return sim_gpdma_peripheral_quiet_room(u->request_rx);
}

// Hands the channel the bytes of the run that have arrived by now (lock held).
void rx_settle(SimUsart* u) {
    RxRun& run = u->rx_run;
    if(!run.active) return;
    const size_t fired = size_t(sim_event_run_fired(&run.steps, nullptr));
    if(fired > run.done) {
        const uint32_t count = uint32_t(fired - run.done);
        const uint32_t taken = sim_gpdma_peripheral_offer(u->request_rx, run.bytes.data() + run.done, count);
        // The room the run was given holds them all; what it did not would arrive as bytes of their own.
        for(size_t i = run.done + taken; i < fired; i++) receive_byte(u, run.bytes[i], run.baud);
        run.done = fired;
    }
    if(run.done == run.bytes.size()) run.active = false;
}

void notify_cut(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    SimUsartPeer peer;
    CutNotice cut;
    {
        Lock lock(u->mutex);
        cut = u->cut;
        u->cut.pending = false;
        if(!cut.pending || cut.generation != u->run_generation) return; // the peer cancelled or sent again
        peer = u->peer;
    }
    if(peer.on_run_cut) peer.on_run_cut(peer.context, cut.delivered, cut.next_end_ns);
}

// After the firmware changed the port or its channel: a run that would now see something change before its end
// goes back to the peer, which sends the rest byte by byte (lock held).
void rx_recheck(SimUsart* u) {
    RxRun& run = u->rx_run;
    rx_settle(u);
    if(!run.active || rx_quiet_room(u, run.baud) >= run.bytes.size() - run.done) return;
    run.active = false;
    u->run_generation++;
    u->cut = CutNotice{true, u->run_generation, run.done, sim_event_run_stop(&run.steps)};
    sim_event_schedule_in(0, notify_cut, u);
}

void rx_run_end(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    SimUsartPeer peer;
    {
        Lock lock(u->mutex);
        if(!u->rx_run.active) return;
        rx_settle(u);
        peer = u->peer;
    }
    if(peer.on_run_done) peer.on_run_done(peer.context);
}

void rx_drop_run(SimUsart* u) {
    if(u->rx_run.active) sim_event_run_stop(&u->rx_run.steps);
    u->rx_run.active = false;
    u->run_generation++;
}

void on_dma_settle(SimGpdmaRequest, bool changed, void* context) {
    auto* u = static_cast<SimUsart*>(context);
    {
        Lock lock(u->mutex);
        rx_recheck(u);
        tx_settle(u);
        if(changed) tx_cut(u);
    }
    tx_hand_out(u);
}

// A register access by the firmware: what a run owes by now arrives before it, and the run is checked after it.
class Access {
  public:
    Access(SimUsart* u, bool write) : usart_(u), write_(write) {
        held_.emplace(u->mutex);
        rx_settle(u);
        tx_settle(u);
    }
    ~Access() {
        rx_recheck(usart_);
        if(write_) tx_cut(usart_);
        const bool owed = !usart_->tx_out.empty();
        held_.reset();
        if(owed) tx_hand_out(usart_);
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

  private:
    SimUsart* usart_;
    bool write_;
    std::optional<Lock> held_;
};

} // namespace

void sim_usart_write_cr1(SimUsart* u, uint32_t value) {
    Access access(u, true);
    uint32_t old = u->cr1;
    u->cr1 = value;
    if(!(value & SIM_USART_CR1_UE) || !(value & SIM_USART_CR1_TE)) stop_shift(u);
    if(!(old & SIM_USART_CR1_UE) && (value & SIM_USART_CR1_UE)) u->isr |= SIM_USART_ISR_TC;
    u->isr &= ~(SIM_USART_ISR_TEACK | SIM_USART_ISR_REACK);
    if(enabled(u, SIM_USART_CR1_TE)) u->isr |= SIM_USART_ISR_TEACK;
    if(enabled(u, SIM_USART_CR1_RE)) u->isr |= SIM_USART_ISR_REACK;
    if(value & SIM_USART_CR1_UE) {
        if(!(old & SIM_USART_CR1_UE) && (u->cr2 & SIM_USART_CR2_ABREN)) u->abr_done = false;
        start_shift(u);
        drain_rx_to_dma(u);
    }
    rts_changed(u);
    update_irq(u);
}
uint32_t sim_usart_read_cr1(const SimUsart* u) {
    return u->cr1;
}
void sim_usart_write_cr2(SimUsart* u, uint32_t value) {
    Access access(u, true);
    u->cr2 = value;
}
uint32_t sim_usart_read_cr2(const SimUsart* u) {
    return u->cr2;
}
void sim_usart_write_cr3(SimUsart* u, uint32_t value) {
    Access access(u, true);
    u->cr3 = value;
    if(value & (SIM_USART_CR3_DMAR | SIM_USART_CR3_DMAT)) listen_dma(u);
    start_shift(u);
    drain_rx_to_dma(u);
    rts_changed(u);
    update_irq(u);
}
uint32_t sim_usart_read_cr3(const SimUsart* u) {
    return u->cr3;
}
void sim_usart_write_brr(SimUsart* u, uint32_t value) {
    Access access(u, true);
    u->brr = value & 0xFFFFu;
}
uint32_t sim_usart_read_brr(const SimUsart* u) {
    return u->brr;
}
void sim_usart_write_presc(SimUsart* u, uint32_t value) {
    Access access(u, true);
    u->presc = value & 0xFu;
}
uint32_t sim_usart_read_presc(const SimUsart* u) {
    return u->presc;
}

uint32_t sim_usart_read_isr(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Access access(u, false);
    uint32_t isr = u->isr & ~(SIM_USART_ISR_RXNE | SIM_USART_ISR_TXE | SIM_USART_ISR_TXFE | SIM_USART_ISR_CTS);
    if(!u->rx_fifo.empty()) isr |= SIM_USART_ISR_RXNE;
    if(u->tx_fifo.size() < depth(u)) isr |= SIM_USART_ISR_TXE;
    if(u->tx_fifo.empty()) isr |= SIM_USART_ISR_TXFE;
    if(u->cts) isr |= SIM_USART_ISR_CTS;
    return isr;
}

void sim_usart_write_icr(SimUsart* u, uint32_t mask) {
    Access access(u, true);
    u->isr &= ~(mask & SIM_USART_ICR_MASK);
}

void sim_usart_write_rqr(SimUsart* u, uint32_t mask) {
    Access access(u, true);
    if(mask & SIM_USART_RQR_RXFRQ) u->rx_fifo.clear();
    if(mask & SIM_USART_RQR_TXFRQ) {
        u->tx_fifo.clear();
        if(!u->shifting) u->isr |= SIM_USART_ISR_TC;
    }
    if(mask & SIM_USART_RQR_ABRRQ) {
        u->isr &= ~(SIM_USART_ISR_ABRF | SIM_USART_ISR_ABRE);
        u->abr_done = false;
    }
    rts_changed(u);
}

void sim_usart_write_tdr(SimUsart* u, uint8_t byte) {
    Access access(u, true);
    if(u->tx_fifo.size() >= depth(u)) return; // lost, as on the chip
    u->tx_fifo.push_back(byte);
    u->isr &= ~SIM_USART_ISR_TC;
    start_shift(u);
}

uint8_t sim_usart_read_rdr(SimUsart* u) {
    Access access(u, false);
    if(u->rx_fifo.empty()) return 0;
    uint8_t byte = u->rx_fifo.front();
    u->rx_fifo.pop_front();
    rts_changed(u);
    update_irq(u);
    return byte;
}

void sim_usart_set_kernel_clock_hz(SimUsart* u, uint32_t hz) {
    Access access(u, true);
    u->kernel_clock_hz = hz;
}

uint32_t sim_usart_get_baud(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Lock lock(u->mutex);
    return baud_of(u);
}

namespace {

// Ends a send run where it stands and hands the peer the bytes it is owed so far, before the peer or its framing
// changes (then to `frame_bytes`, when given).
void tx_hand_out_owed(SimUsart* u, const size_t* frame_bytes) {
    {
        Lock lock(u->mutex);
        tx_settle(u);
        tx_cut(u);
        if(frame_bytes) {
            u->peer_frame = *frame_bytes;
            u->peer_taken = 0;
        }
    }
    tx_hand_out(u);
}

} // namespace

uint64_t sim_usart_char_ns(uint32_t baud) {
    return (uint64_t(kBitsPerChar) * 1000000000ull + baud / 2) / baud;
}

void sim_usart_attach_peer(SimUsart* u, const SimUsartPeer* peer) {
    tx_hand_out_owed(u, nullptr); // to the old peer
    Lock lock(u->mutex);
    rx_drop_run(u);
    u->peer_frame = 0;
    u->peer_taken = 0;
    u->peer = peer ? *peer : SimUsartPeer{};
    u->rts_reported = rts_ready(u);
    listen_dma(u);
}

namespace {

struct Output {
    int fd;
    std::string line;
    void (*tap)(void* context, const char* text, size_t size);
    void* tap_context;
};

void output_flush(Output* out) {
    if(out->tap) out->tap(out->tap_context, out->line.data(), out->line.size());
    const char* data = out->line.data();
    size_t left = out->line.size();
    while(left) {
        ssize_t written = write(out->fd, data, left);
        if(written <= 0) break;
        data += written;
        left -= size_t(written);
    }
    out->line.clear();
}

void output_byte(void* context, uint8_t byte, uint32_t) {
    auto* out = static_cast<Output*>(context);
    out->line.push_back(char(byte));
    if(byte != '\n' && out->line.size() < 4096) return;
    output_flush(out);
}

Output g_outputs[6];
SimUsart* const g_output_ports[6] = {&sim_usart1, &sim_usart2, &sim_usart3, &sim_uart4, &sim_uart5, &sim_usart6};

} // namespace

void sim_usart_attach_output(SimUsart* u, int fd) {
    for(int i = 0; i < 6; i++) {
        if(g_output_ports[i] != u) continue;
        g_outputs[i].fd = fd;
        g_outputs[i].line.clear();
        SimUsartPeer peer{output_byte, nullptr, &g_outputs[i], nullptr, nullptr, nullptr};
        sim_usart_attach_peer(u, &peer);
    }
}

void sim_usart_set_output_tap(SimUsart* u, void (*tap)(void* context, const char* text, size_t size), void* context) {
    for(int i = 0; i < 6; i++) {
        if(g_output_ports[i] != u) continue;
        g_outputs[i].tap = tap;
        g_outputs[i].tap_context = context;
    }
}

void sim_usart_drain(SimUsart* u) {
    // Also runs on the crash path, inside routines: the copy and the console's line stay on the host's heap.
    SimContextScope host(SimContextHost);
    std::deque<uint8_t> pending;
    SimUsartPeer peer;
    uint32_t baud;
    {
        Lock lock(u->mutex);
        tx_settle(u);
        if(u->shifting) pending.push_back(u->shift_byte);
        stop_shift(u);
        pending.insert(pending.end(), u->tx_fifo.begin(), u->tx_fifo.end());
        u->tx_fifo.clear();
        peer = u->peer;
        baud = baud_of(u);
    }
    tx_hand_out(u);
    if(peer.on_byte) {
        for(uint8_t byte : pending) peer.on_byte(peer.context, byte, baud);
    }
    for(int i = 0; i < 6; i++) {
        if(g_output_ports[i] == u && !g_outputs[i].line.empty()) output_flush(&g_outputs[i]);
    }
}

void sim_usart_peer_send(SimUsart* u, uint8_t byte, uint32_t peer_baud) {
    Lock lock(u->mutex);
    receive_byte(u, byte, peer_baud);
    // A routine's line raised by the receiver would be raised again at every character sent.
    if(irq_wanted(u)) tx_cut(u);
}

void sim_usart_peer_set_framing(SimUsart* u, size_t frame_bytes) {
    tx_hand_out_owed(u, &frame_bytes);
}

size_t sim_usart_peer_send_run(SimUsart* u, const uint8_t* bytes, size_t size, uint32_t baud) {
    Lock lock(u->mutex);
    rx_settle(u);
    if(!g_runs.load(std::memory_order_relaxed) || u->rx_run.active || !bytes || size < 2 || baud == 0) return 0;
    const size_t n = std::min(size, rx_quiet_room(u, baud));
    if(n < 2) return 0;
    RxRun& run = u->rx_run;
    run.bytes.assign(bytes, bytes + n);
    run.done = 0;
    run.baud = baud;
    run.active = true;
    u->run_generation++;
    const uint64_t char_ns = sim_usart_char_ns(baud);
    sim_event_run_start(&run.steps, char_ns, char_ns, n, n, rx_run_end, u);
    return n;
}

void sim_usart_peer_cancel_run(SimUsart* u) {
    Lock lock(u->mutex);
    rx_settle(u);
    rx_drop_run(u);
}

bool sim_usart_rts_ready(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Lock lock(u->mutex);
    return rts_ready(u);
}

void sim_usart_set_cts(SimUsart* u, bool clear_to_send) {
    Access access(u, true);
    u->cts = clear_to_send;
    if(clear_to_send) start_shift(u);
}

void sim_usart_set_runs(bool on) {
    g_runs.store(on);
}

uint32_t sim_usart_get_overrun_count(const SimUsart* u) {
    return u->overruns;
}

void sim_usart_reset(SimUsart* u) {
    Lock lock(u->mutex);
    rx_drop_run(u);
    stop_shift(u);
    u->cr1 = u->cr2 = u->cr3 = u->brr = u->presc = u->isr = 0;
    u->kernel_clock_hz = 160000000u;
    u->tx_fifo.clear();
    u->rx_fifo.clear();
    u->cts = true;
    u->abr_done = false;
    u->peer = {};
    u->rts_reported = true;
    u->overruns = 0;
    listen_dma(u);
}
