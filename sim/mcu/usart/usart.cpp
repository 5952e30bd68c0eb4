#include "sim_usart.h"

#include "sim_cpu.h"
#include "sim_gpdma.h"
#include "sim_context.h"

#include <sim_context.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <deque>
#include <mutex>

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

void update_irq(SimUsart* u) {
    bool raise = false;
    if((u->cr1 & SIM_USART_CR1_RXNEIE) && !u->rx_fifo.empty()) raise = true;
    if((u->cr1 & SIM_USART_CR1_RXNEIE) && (u->isr & SIM_USART_ISR_ORE)) raise = true;
    if((u->cr1 & SIM_USART_CR1_TCIE) && (u->isr & SIM_USART_ISR_TC)) raise = true;
    if((u->cr3 & SIM_USART_CR3_EIE) && (u->isr & (SIM_USART_ISR_FE | SIM_USART_ISR_NE | SIM_USART_ISR_ORE)))
        raise = true;
    if((u->cr1 & SIM_USART_CR1_PEIE) && (u->isr & SIM_USART_ISR_PE)) raise = true;
    if(raise) sim_nvic_set_pending(u->irqn);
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

// Moves what the receive FIFO holds into an armed DMA channel.
void drain_rx_to_dma(SimUsart* u) {
    if(!(u->cr3 & SIM_USART_CR3_DMAR) || u->request_rx == SimGpdmaRequestNone) return;
    while(!u->rx_fifo.empty()) {
        uint8_t byte = u->rx_fifo.front();
        if(sim_gpdma_peripheral_offer(u->request_rx, &byte, 1) != 1) break;
        u->rx_fifo.pop_front();
    }
}

void fill_tx_from_dma(SimUsart* u) {
    if(!(u->cr3 & SIM_USART_CR3_DMAT) || u->request_tx == SimGpdmaRequestNone) return;
    if(!enabled(u, SIM_USART_CR1_TE)) return;
    while(u->tx_fifo.size() < depth(u)) {
        uint8_t byte;
        if(sim_gpdma_peripheral_take(u->request_tx, &byte, 1) != 1) break;
        u->tx_fifo.push_back(byte);
        u->isr &= ~SIM_USART_ISR_TC;
    }
}

void shift_done(void* context);

void start_shift(SimUsart* u) {
    fill_tx_from_dma(u);
    if(u->shifting || u->tx_fifo.empty() || !enabled(u, SIM_USART_CR1_TE)) return;
    if((u->cr3 & SIM_USART_CR3_CTSE) && !u->cts) return;
    uint32_t baud = baud_of(u);
    if(baud == 0) return;
    u->shift_byte = u->tx_fifo.front();
    u->tx_fifo.pop_front();
    u->shift_baud = baud;
    u->shifting = true;
    uint64_t char_ns = (uint64_t(kBitsPerChar) * 1000000000ull + baud / 2) / baud;
    u->shift_event = sim_event_schedule_in(char_ns, shift_done, u);
    fill_tx_from_dma(u);
}

void shift_done(void* context) {
    auto* u = static_cast<SimUsart*>(context);
    SimUsartPeer peer;
    uint8_t byte;
    uint32_t baud;
    {
        Lock lock(u->mutex);
        if(!u->shifting) return;
        u->shifting = false;
        byte = u->shift_byte;
        baud = u->shift_baud;
        peer = u->peer;
        start_shift(u);
        if(!u->shifting && u->tx_fifo.empty()) u->isr |= SIM_USART_ISR_TC;
        update_irq(u);
    }
    if(peer.on_byte) peer.on_byte(peer.context, byte, baud);
}

void stop_shift(SimUsart* u) {
    if(u->shifting) sim_event_cancel(u->shift_event);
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

void listen_dma(SimUsart* u) {
    if(u->request_rx != SimGpdmaRequestNone) sim_gpdma_set_request_listener(u->request_rx, on_dma_request, u);
    if(u->request_tx != SimGpdmaRequestNone) sim_gpdma_set_request_listener(u->request_tx, on_dma_request, u);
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

} // namespace

void sim_usart_write_cr1(SimUsart* u, uint32_t value) {
    Lock lock(u->mutex);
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
    Lock lock(u->mutex);
    u->cr2 = value;
}
uint32_t sim_usart_read_cr2(const SimUsart* u) {
    return u->cr2;
}
void sim_usart_write_cr3(SimUsart* u, uint32_t value) {
    Lock lock(u->mutex);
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
    Lock lock(u->mutex);
    u->brr = value & 0xFFFFu;
}
uint32_t sim_usart_read_brr(const SimUsart* u) {
    return u->brr;
}
void sim_usart_write_presc(SimUsart* u, uint32_t value) {
    Lock lock(u->mutex);
    u->presc = value & 0xFu;
}
uint32_t sim_usart_read_presc(const SimUsart* u) {
    return u->presc;
}

uint32_t sim_usart_read_isr(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Lock lock(u->mutex);
    uint32_t isr = u->isr & ~(SIM_USART_ISR_RXNE | SIM_USART_ISR_TXE | SIM_USART_ISR_TXFE | SIM_USART_ISR_CTS);
    if(!u->rx_fifo.empty()) isr |= SIM_USART_ISR_RXNE;
    if(u->tx_fifo.size() < depth(u)) isr |= SIM_USART_ISR_TXE;
    if(u->tx_fifo.empty()) isr |= SIM_USART_ISR_TXFE;
    if(u->cts) isr |= SIM_USART_ISR_CTS;
    return isr;
}

void sim_usart_write_icr(SimUsart* u, uint32_t mask) {
    Lock lock(u->mutex);
    u->isr &= ~(mask & SIM_USART_ICR_MASK);
}

void sim_usart_write_rqr(SimUsart* u, uint32_t mask) {
    Lock lock(u->mutex);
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
    Lock lock(u->mutex);
    if(u->tx_fifo.size() >= depth(u)) return; // lost, as on the chip
    u->tx_fifo.push_back(byte);
    u->isr &= ~SIM_USART_ISR_TC;
    start_shift(u);
}

uint8_t sim_usart_read_rdr(SimUsart* u) {
    Lock lock(u->mutex);
    if(u->rx_fifo.empty()) return 0;
    uint8_t byte = u->rx_fifo.front();
    u->rx_fifo.pop_front();
    rts_changed(u);
    update_irq(u);
    return byte;
}

void sim_usart_set_kernel_clock_hz(SimUsart* u, uint32_t hz) {
    Lock lock(u->mutex);
    u->kernel_clock_hz = hz;
}

uint32_t sim_usart_get_baud(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Lock lock(u->mutex);
    return baud_of(u);
}

void sim_usart_attach_peer(SimUsart* u, const SimUsartPeer* peer) {
    Lock lock(u->mutex);
    u->peer = peer ? *peer : SimUsartPeer{};
    u->rts_reported = rts_ready(u);
    listen_dma(u);
}

namespace {

struct Output {
    int fd;
    std::string line;
};

void output_flush(Output* out) {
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
        SimUsartPeer peer{output_byte, nullptr, &g_outputs[i]};
        sim_usart_attach_peer(u, &peer);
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
        if(u->shifting) {
            sim_event_cancel(u->shift_event);
            u->shifting = false;
            pending.push_back(u->shift_byte);
        }
        pending.insert(pending.end(), u->tx_fifo.begin(), u->tx_fifo.end());
        u->tx_fifo.clear();
        peer = u->peer;
        baud = baud_of(u);
    }
    if(peer.on_byte) {
        for(uint8_t byte : pending) peer.on_byte(peer.context, byte, baud);
    }
    for(int i = 0; i < 6; i++) {
        if(g_output_ports[i] == u && !g_outputs[i].line.empty()) output_flush(&g_outputs[i]);
    }
}

void sim_usart_peer_send(SimUsart* u, uint8_t byte, uint32_t peer_baud) {
    Lock lock(u->mutex);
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
    uint32_t diff = peer_baud > own ? peer_baud - own : own - peer_baud;
    // Beyond about 10 % the stop bit is sampled in the wrong place; from 3 % the sampling sees noise.
    if(uint64_t(diff) * 100 >= uint64_t(own) * 10) {
        u->isr |= SIM_USART_ISR_FE;
        byte = uint8_t(byte ^ 0xA5);
    } else if(uint64_t(diff) * 100 >= uint64_t(own) * 3) {
        u->isr |= SIM_USART_ISR_NE;
    }
    drain_rx_to_dma(u);
    if(u->rx_fifo.empty() && (u->cr3 & SIM_USART_CR3_DMAR) && u->request_rx != SimGpdmaRequestNone &&
       sim_gpdma_peripheral_offer(u->request_rx, &byte, 1) == 1) {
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

bool sim_usart_rts_ready(const SimUsart* cu) {
    auto* u = const_cast<SimUsart*>(cu);
    Lock lock(u->mutex);
    return rts_ready(u);
}

void sim_usart_set_cts(SimUsart* u, bool clear_to_send) {
    Lock lock(u->mutex);
    u->cts = clear_to_send;
    if(clear_to_send) start_shift(u);
}

uint32_t sim_usart_get_overrun_count(const SimUsart* u) {
    return u->overruns;
}

void sim_usart_reset(SimUsart* u) {
    Lock lock(u->mutex);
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
