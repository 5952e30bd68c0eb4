// The octo-SPI port fed by its DMA channel: what leaves on the wire and when, whether the CPU sleeps through the
// transfer or is awake and reading the clock.

#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_octospi.h>

#include <gpdma_blocks.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

constexpr uint32_t kChannel = 4;
constexpr uint64_t kByteNs = 200; // divider 8 on two lines
constexpr uint64_t kSliceNs = 256 * kByteNs;

struct Delivery {
    uint64_t at_ns;
    size_t size;
    bool idle;
};

struct Wire {
    std::vector<uint8_t> bytes;
    std::vector<Delivery> deliveries;
};

void receive(void* context, const uint8_t* bytes, size_t size, uint32_t, bool idle) {
    auto* wire = static_cast<Wire*>(context);
    wire->bytes.insert(wire->bytes.end(), bytes, bytes + size);
    wire->deliveries.push_back({sim_clock_now_ns(), size, idle});
}

class Octospi : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_gpdma_power_on();
        sim_octospi_reset();
        sim_octospi_set_receiver(receive, &wire);
        SimOctospiConfig config{};
        config.clock_divider = 8;
        config.data_lines = 2;
        config.dma_enabled = true;
        sim_octospi_set_config(&config);
        sim_octospi_set_enabled(true);
        source.resize(2000);
        std::iota(source.begin(), source.end(), uint8_t(1));
        sim_nvic_set_priority(SIM_GPDMA_IRQN(kChannel), 5);
        sim_nvic_enable_irq(SIM_GPDMA_IRQN(kChannel));
        sim_nvic_clear_pending(SIM_GPDMA_IRQN(kChannel));
        sim_cpu_set_wake_deadline(UINT64_MAX);
    }
    void TearDown() override {
        sim_octospi_set_receiver(nullptr, nullptr);
        sim_nvic_clear_pending(SIM_GPDMA_IRQN(kChannel));
        sim_nvic_disable_irq(SIM_GPDMA_IRQN(kChannel));
    }

    // Starts the block and returns when the port's request is served (the transfer's start on the wire).
    uint64_t start(uint32_t interrupts) {
        const SimGpdmaConfig config =
            sim_test::transmit_block(SimGpdmaRequestOctospi1, source.data(), uint32_t(source.size()));
        sim_gpdma_configure(kChannel, &config);
        sim_gpdma_set_control(kChannel, SIM_GPDMA_CCR_EN | interrupts);
        const uint64_t at = sim_clock_now_ns();
        sim_clock_advance_ns(0);
        return at;
    }

    // Until the channel's line is raised: asleep, or awake reading the clock in steps of `step_ns`.
    void until_line(bool asleep, uint64_t step_ns) {
        while(!sim_nvic_is_pending(SIM_GPDMA_IRQN(kChannel))) {
            if(asleep) {
                sim_cpu_wfi();
            } else {
                sim_clock_advance_ns(step_ns);
            }
        }
    }

    std::vector<uint8_t> source;
    Wire wire;
};

// 2000 bytes: seven slices of 256 and one of 208. The half flag comes with the fourth slice, the end with the last;
// asleep or awake, each comes at its slice's time and the bytes leave in order.
class OctospiAsleepOrAwake : public Octospi, public ::testing::WithParamInterface<bool> {};

TEST_P(OctospiAsleepOrAwake, FlagsAndTheBlocksEndKeepTheirSliceTimes) {
    const bool asleep = GetParam();
    const uint64_t t0 = start(SIM_GPDMA_CCR_TCIE | SIM_GPDMA_CCR_HTIE);
    until_line(asleep, 300);
    if(asleep) {
        EXPECT_EQ(t0 + 4 * kSliceNs, sim_clock_now_ns()) << "woken by the half flag";
    }
    EXPECT_EQ(1024u, wire.bytes.size()) << "nothing of the later slices before the half";
    sim_gpdma_clear_flags(kChannel, SIM_GPDMA_CSR_HTF);
    sim_nvic_clear_pending(SIM_GPDMA_IRQN(kChannel));
    until_line(asleep, 300);
    ASSERT_FALSE(wire.deliveries.empty());
    const uint64_t end_at = t0 + 7 * kSliceNs + 208 * kByteNs;
    EXPECT_EQ(end_at, wire.deliveries.back().at_ns);
    EXPECT_TRUE(wire.deliveries.back().idle);
    for(size_t i = 0; i + 1 < wire.deliveries.size(); i++) EXPECT_FALSE(wire.deliveries[i].idle) << i;
    EXPECT_EQ(source, wire.bytes);
    uint64_t start_ns = 0, end_ns = 0, bytes = 0;
    sim_octospi_last_transfer(&start_ns, &end_ns, &bytes);
    EXPECT_EQ(t0, start_ns);
    EXPECT_EQ(end_at, end_ns);
    EXPECT_EQ(2000u, bytes);
}
INSTANTIATE_TEST_SUITE_P(Cpu, OctospiAsleepOrAwake, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Asleep" : "AwakeReadingTheClock"; });

uint64_t g_sent_seen = 0;

// Another event in the middle of a transfer the CPU sleeps through finds on the wire what the slices due by
// then sent, neither more nor less.
TEST_F(Octospi, AnEventDuringASleptTransferSeesTheSlicesDueByThen) {
    const uint64_t t0 = sim_clock_now_ns();
    const uint64_t before = sim_octospi_bytes_sent();
    sim_event_schedule_at(
        t0 + 3 * kSliceNs + 10, [](void*) { g_sent_seen = sim_octospi_bytes_sent(); }, nullptr);
    start(SIM_GPDMA_CCR_TCIE);
    until_line(true, 0);
    EXPECT_EQ(3u * 256, g_sent_seen - before);
    EXPECT_EQ(source, wire.bytes);
}

} // namespace
