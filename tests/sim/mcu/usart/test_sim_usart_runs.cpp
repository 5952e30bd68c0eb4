// A serial line that moves runs of bytes lazily must look exactly as one that moves every character as an event:
// each case runs twice from the same start, once each way, and everything the firmware could see at each look (DMA
// counts and flags, the port's flags, RTS, the lines raised, what the far end got and when) must be the same.

#include "sim_cpu.h"
#include "sim_gpdma.h"
#include "sim_usart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBaud = 11250000;
constexpr uint32_t kRxChannel = 0, kTxChannel = 1;
constexpr uint32_t kRxLine = SIM_GPDMA_IRQN(kRxChannel), kTxLine = SIM_GPDMA_IRQN(kTxChannel), kUsartLine = 61;
constexpr size_t kFrame = 1024;

// The far end, paced as the co-processor model paces its line: the next byte starts at the end of the one before
// when the port's RTS lets it, a stretch the port can take goes as one run.
struct Far {
    std::vector<uint8_t> pending;
    size_t head = 0;
    bool busy = false;
    size_t run = 0;
    std::vector<uint8_t> got;
    std::vector<uint64_t> frames_at; // when each whole frame had arrived, from the case's start
    uint64_t start_ns = 0;
};

Far g_far;

void far_pump();

void far_byte_done(void*) {
    g_far.busy = false;
    if(g_far.head == g_far.pending.size()) return;
    sim_usart_peer_send(&sim_usart1, g_far.pending[g_far.head++], kBaud);
    far_pump();
}

void far_pump() {
    if(g_far.busy || g_far.head == g_far.pending.size() || !sim_usart_rts_ready(&sim_usart1)) return;
    g_far.busy = true;
    g_far.run = sim_usart_peer_send_run(&sim_usart1, g_far.pending.data() + g_far.head,
                                        g_far.pending.size() - g_far.head, kBaud);
    if(g_far.run == 0) sim_event_schedule_in(sim_usart_char_ns(kBaud), far_byte_done, nullptr);
}

void far_got(const uint8_t* bytes, size_t size) {
    for(size_t i = 0; i < size; i++) {
        g_far.got.push_back(bytes[i]);
        if(g_far.got.size() % kFrame == 0) g_far.frames_at.push_back(sim_clock_now_ns() - g_far.start_ns);
    }
}

const SimUsartPeer kFarPeer{
    [](void*, uint8_t byte, uint32_t) { far_got(&byte, 1); },
    [](void*, bool ready) {
        if(ready) far_pump();
    },
    nullptr,
    [](void*) {
        g_far.head += g_far.run;
        g_far.run = 0;
        g_far.busy = false;
        far_pump();
    },
    [](void*, size_t delivered, uint64_t next_end_ns) {
        g_far.head += delivered;
        g_far.run = 0;
        sim_event_schedule_at(next_end_ns, far_byte_done, nullptr);
    },
    [](void*, const uint8_t* bytes, size_t size, uint32_t) { far_got(bytes, size); },
};

struct Case {
    const char* name;
    size_t to_port; // bytes the far end sends
    bool from_port; // the port sends a frame from its DMA channel
    bool half_interrupt;
    uint64_t stop_rx_at_us; // the firmware disables the receive channel then (0: never)
    uint64_t cts_off_at_us; // the far end holds CTS for 40 us then (0: never)
    uint64_t look_every_ns; // between the firmware's looks, the clock moves by spins, waits and sleeps
};

uint8_t g_rx[kFrame];
uint8_t g_tx[kFrame];

void arm(uint32_t channel, bool half) {
    const bool rx = channel == kRxChannel;
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_RESET);
    SimGpdmaConfig config{};
    config.request = rx ? SimGpdmaRequestUsart1Rx : SimGpdmaRequestUsart1Tx;
    config.direction = rx ? SimGpdmaDirectionPeripheralToMemory : SimGpdmaDirectionMemoryToPeripheral;
    config.source = g_tx;
    config.destination = g_rx;
    config.source_increment = !rx;
    config.destination_increment = rx;
    config.block_bytes = kFrame;
    sim_gpdma_configure(channel, &config);
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_TCIE | (half ? SIM_GPDMA_CCR_HTIE : 0) | SIM_GPDMA_CCR_EN);
}

std::string look(uint64_t start_ns) {
    char line[256];
    std::string raised;
    for(uint32_t irq : {kRxLine, kTxLine, kUsartLine}) {
        if(!sim_nvic_is_pending(irq)) continue;
        raised += ' ';
        raised += std::to_string(irq);
        sim_nvic_clear_pending(irq);
    }
    // Registers first: the buffer holds what the channel's count says has arrived.
    const uint32_t rx_left = sim_gpdma_get_remaining(kRxChannel), rx_status = sim_gpdma_get_status(kRxChannel);
    const uint32_t tx_left = sim_gpdma_get_remaining(kTxChannel), tx_status = sim_gpdma_get_status(kTxChannel);
    const uint32_t isr = sim_usart_read_isr(&sim_usart1);
    const bool rts = sim_usart_rts_ready(&sim_usart1);
    std::snprintf(line, sizeof line, "%llu rx %u/%04x tx %u/%04x isr %08x rts %d frames %zu sum %u%s",
                  (unsigned long long)(sim_clock_now_ns() - start_ns), rx_left, rx_status, tx_left, tx_status, isr, rts,
                  g_far.frames_at.size(), unsigned(g_rx[0] + g_rx[511] + g_rx[1023]), raised.c_str());
    return line;
}

struct Seen {
    std::vector<std::string> looks;
    size_t rx_ends = 0, tx_ends = 0, frames = 0;
};

Seen run_case(const Case& c, bool runs) {
    sim_usart_set_runs(runs);
    sim_gpdma_power_on();
    sim_usart_reset(&sim_usart1);
    g_far = Far{};
    for(size_t i = 0; i < kFrame; i++) g_tx[i] = uint8_t(i * 7 + 3);
    std::fill(std::begin(g_rx), std::end(g_rx), 0);
    for(size_t i = 0; i < c.to_port; i++) g_far.pending.push_back(uint8_t(i * 13 + 1));
    for(uint32_t irq : {kRxLine, kTxLine, kUsartLine}) sim_nvic_clear_pending(irq);

    SimUsart* u = &sim_usart1;
    sim_usart_attach_peer(u, &kFarPeer);
    sim_usart_peer_set_framing(u, kFrame);
    sim_usart_set_kernel_clock_hz(u, 160000000);
    sim_usart_write_brr(u, 22); // 11.43 Mbaud with oversampling by 8
    sim_usart_write_cr3(u, SIM_USART_CR3_DMAR | SIM_USART_CR3_DMAT | SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE);
    sim_usart_write_cr1(u, SIM_USART_CR1_UE | SIM_USART_CR1_RE | SIM_USART_CR1_TE | SIM_USART_CR1_FIFOEN |
                               SIM_USART_CR1_OVER8);
    g_far.start_ns = sim_clock_now_ns();
    arm(kRxChannel, c.half_interrupt);
    if(c.from_port) arm(kTxChannel, c.half_interrupt);
    far_pump();

    Seen result;
    std::vector<std::string>& seen = result.looks;
    const uint64_t start = g_far.start_ns;
    bool stopped = false, cts_off = false, cts_back = false;
    for(int i = 0; sim_clock_now_ns() - start < 2500000; i++) {
        switch(i % 3) {
        case 0:
            sim_clock_advance_ns(c.look_every_ns);
            break;
        case 1:
            for(uint64_t spent = 0; spent < c.look_every_ns; spent += 1000) sim_cpu_get_cycle_count();
            break;
        default:
            sim_cpu_set_wake_deadline(sim_clock_now_ns() + c.look_every_ns);
            sim_cpu_wfi();
            sim_cpu_set_wake_deadline(UINT64_MAX);
        }
        const uint64_t at_us = (sim_clock_now_ns() - start) / 1000;
        if(c.stop_rx_at_us && !stopped && at_us >= c.stop_rx_at_us) {
            stopped = true;
            sim_gpdma_set_control(kRxChannel, sim_gpdma_get_control(kRxChannel) & ~SIM_GPDMA_CCR_EN);
        }
        if(c.cts_off_at_us && !cts_off && at_us >= c.cts_off_at_us) {
            cts_off = true;
            sim_usart_set_cts(u, false);
        }
        if(cts_off && !cts_back && at_us >= c.cts_off_at_us + 40) {
            cts_back = true;
            sim_usart_set_cts(u, true);
        }
        seen.push_back(look(start));
        if(sim_gpdma_get_status(kTxChannel) & SIM_GPDMA_CSR_TCF) {
            result.tx_ends++;
            sim_gpdma_clear_flags(kTxChannel, SIM_GPDMA_CSR_TCF | SIM_GPDMA_CSR_HTF);
        }
        // The firmware's routine: a finished reception is taken and the channel armed again.
        if(sim_gpdma_get_status(kRxChannel) & SIM_GPDMA_CSR_TCF) {
            result.rx_ends++;
            sim_gpdma_clear_flags(kRxChannel, SIM_GPDMA_CSR_TCF | SIM_GPDMA_CSR_HTF);
            arm(kRxChannel, c.half_interrupt);
        }
    }
    for(const uint64_t at : g_far.frames_at) {
        std::string line = "frame at ";
        line += std::to_string(at);
        seen.push_back(line);
    }
    std::string got = "got ";
    got.append(g_far.got.begin(), g_far.got.end());
    seen.push_back(got);
    result.frames = g_far.frames_at.size();
    sim_usart_attach_peer(u, nullptr);
    sim_usart_reset(u);
    sim_usart_set_runs(true);
    return result;
}

const Case kCases[] = {
    {"FramesInAndOut", 2600, true, false, 0, 0, 3700}, {"RarelyLookedAt", 2600, true, false, 0, 0, 190000},
    {"HalfInterrupts", 1500, true, true, 0, 0, 5300},  {"ReceptionStoppedHalfway", 1500, false, false, 450, 0, 2900},
    {"CtsHeldMidFrame", 0, true, false, 0, 300, 4100}, {"SpinsShorterThanACharacter", 1100, true, false, 0, 0, 700},
};

class SerialRuns : public ::testing::TestWithParam<Case> {};

TEST_P(SerialRuns, LookTheSameAsOneEventPerCharacter) {
    const Case& c = GetParam();
    const Seen reference = run_case(c, false);
    const Seen lazy = run_case(c, true);
    EXPECT_EQ(lazy.looks, reference.looks);
    // The case moved what it is about.
    EXPECT_EQ(reference.rx_ends, c.stop_rx_at_us ? 0u : c.to_port / kFrame);
    EXPECT_EQ(reference.tx_ends, c.from_port ? 1u : 0u);
    EXPECT_EQ(reference.frames, c.from_port ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialRuns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
