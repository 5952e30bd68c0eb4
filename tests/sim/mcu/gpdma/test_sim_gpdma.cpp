// The DMA controller model as the drivers see it: flags, counts, rings and the peripheral side.
#include <sim_context.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>

#include <gpdma_blocks.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Channel state belongs to the model, not to the fixture, so each test starts by powering the
// controller on again. Pending lines are kept on the interrupt controller's side and are cleared
// separately; one left over from an earlier test would satisfy a check that a line was raised.
class Gpdma : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_gpdma_power_on();
        for(uint32_t ch = 0; ch < SIM_GPDMA_CHANNELS; ch++) sim_nvic_clear_pending(SIM_GPDMA_IRQN(ch));
    }
};

// The source stays null because the bytes come from `sim_gpdma_peripheral_offer`. The channel
// writes into the caller's buffer as they arrive, so the buffer must live as long as the channel
// is enabled.
SimGpdmaConfig receive_ring(void* buffer, uint32_t size) {
    SimGpdmaConfig config{};
    config.request = SimGpdmaRequestUsart1Rx;
    config.direction = SimGpdmaDirectionPeripheralToMemory;
    config.destination = buffer;
    config.destination_increment = true;
    config.block_bytes = size;
    config.circular = true;
    return config;
}

using sim_test::transmit_block;

// Masks a status down to the events a test provokes; the idle flag, for one, shares the same
// register and would upset an exact comparison.
constexpr uint32_t kEvents = SIM_GPDMA_CSR_TCF | SIM_GPDMA_CSR_HTF | SIM_GPDMA_CSR_USEF;

// A serial receiver's ring: the count tells the write position, half and full raise the line, and the block
// wraps onto its start.
TEST_F(Gpdma, CircularReceiveRingWrapsWithHalfAndCompleteFlags) {
    char ring[8] = {};
    SimGpdmaConfig config = receive_ring(ring, sizeof(ring));
    sim_gpdma_configure(2, &config);
    sim_gpdma_set_control(2, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_HTIE | SIM_GPDMA_CCR_TCIE);
    EXPECT_TRUE(sim_gpdma_request_active(SimGpdmaRequestUsart1Rx));

    struct Step {
        const char* bytes;
        uint32_t remaining;
        uint32_t flags;
        const char* ring;
    };
    // The count falls from 8 and reloads at the block's end: 8 - 3 = 5, then 4, which is the half,
    // then 0, which reads as 8 again. The last step writes five bytes from the start, so 3 remain,
    // the half is crossed once more and "fgh" is left from the previous lap.
    const Step steps[] = {
        {"abc", 5, 0, "abc"},
        {"d", 4, SIM_GPDMA_CSR_HTF, "abcd"},
        {"efgh", 8, SIM_GPDMA_CSR_TCF, "abcdefgh"},
        {"XYZWV", 3, SIM_GPDMA_CSR_HTF, "XYZWVfgh"},
    };
    for(const Step& step : steps) {
        uint32_t size = uint32_t(std::strlen(step.bytes));
        EXPECT_EQ(size, sim_gpdma_peripheral_offer(SimGpdmaRequestUsart1Rx, step.bytes, size)) << step.bytes;
        EXPECT_EQ(step.remaining, sim_gpdma_get_remaining(2)) << step.bytes;
        EXPECT_EQ(step.flags, sim_gpdma_get_status(2) & kEvents) << step.bytes;
        // Both the half and the complete interrupt are enabled, so whichever flag a step sets must
        // also raise the line.
        EXPECT_EQ(step.flags != 0, sim_nvic_is_pending(SIM_GPDMA_IRQN(2))) << step.bytes;
        // The ring has no terminator once it is full, hence the explicit length.
        EXPECT_EQ(std::string(step.ring), std::string(ring, std::strlen(step.ring))) << step.bytes;
        // Flags stay set until cleared. Without this the third step would still show the half flag
        // of the second next to its own complete flag, and the line would stay pending.
        sim_gpdma_clear_flags(2, kEvents);
        sim_nvic_clear_pending(SIM_GPDMA_IRQN(2));
    }
    EXPECT_TRUE(sim_gpdma_get_control(2) & SIM_GPDMA_CCR_EN) << "a ring never stops by itself";
}

TEST_F(Gpdma, SingleBlockTransmitStopsWhenDone) {
    const char text[] = "ping";
    const SimGpdmaConfig config = transmit_block(SimGpdmaRequestUsart6Tx, text, 4);
    sim_gpdma_configure(12, &config);
    // Only the complete interrupt is on, yet the final status also holds the half flag: an enable
    // bit decides about the line, not about the flag.
    sim_gpdma_set_control(12, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_TCIE);
    char sent[16] = {};
    // Sixteen bytes are asked for and four come back, as the block is the limit. The zeroed buffer
    // supplies the terminator for the string comparison.
    EXPECT_EQ(4u, sim_gpdma_peripheral_take(SimGpdmaRequestUsart6Tx, sent, sizeof(sent)));
    EXPECT_STREQ("ping", sent);
    EXPECT_FALSE(sim_gpdma_get_control(12) & SIM_GPDMA_CCR_EN);
    EXPECT_EQ(SIM_GPDMA_CSR_TCF | SIM_GPDMA_CSR_HTF | SIM_GPDMA_CSR_IDLEF, sim_gpdma_get_status(12));
    EXPECT_TRUE(sim_nvic_is_pending(SIM_GPDMA_IRQN(12))) << "line 84";
    EXPECT_EQ(0u, sim_gpdma_peripheral_take(SimGpdmaRequestUsart6Tx, sent, sizeof(sent)));
}

// One take that runs past a block's end goes on with the next node's own buffer.
TEST_F(Gpdma, ATakeAcrossLinkedBlocksReadsEachNodesBuffer) {
    static const char second[] = "DEF";
    static const SimGpdmaNode last{second, nullptr, 3, nullptr};
    const char first[] = "abc";
    SimGpdmaConfig config = transmit_block(SimGpdmaRequestUsart6Tx, first, 3);
    // The configuration describes the first block itself; the link names only what follows it. A
    // null next pointer in `last` ends the chain.
    config.link = &last;
    sim_gpdma_configure(12, &config);
    sim_gpdma_set_control(12, SIM_GPDMA_CCR_EN);
    char sent[8] = {};
    EXPECT_EQ(2u, sim_gpdma_peripheral_take(SimGpdmaRequestUsart6Tx, sent, 2));
    // Takes "c" from the first block and "DE" from the second, which leaves 3 - 2 = 1 byte.
    EXPECT_EQ(3u, sim_gpdma_peripheral_take(SimGpdmaRequestUsart6Tx, sent + 2, 3));
    EXPECT_STREQ("abcDE", sent);
    EXPECT_EQ(1u, sim_gpdma_get_remaining(12));
}

// What a peripheral may take before anything but the count changes: the byte that ends the block or raises the
// line (a half flag whose interrupt is on) is the room's last, and a flag already waiting leaves none.
TEST_F(Gpdma, QuietRoomEndsAtTheBlockEndOrAnInterruptingHalfFlag) {
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t taken_first;
        uint32_t room;
    };
    // All cases use a block of 100 bytes. After 60 the half at 50 is behind: with its interrupt
    // on, the waiting flag leaves no room, and with it off, the room is 100 - 60 = 40.
    const Case cases[] = {
        {"complete interrupt only: up to the last byte", SIM_GPDMA_CCR_TCIE, 0, 100},
        {"half interrupt on: up to the half", SIM_GPDMA_CCR_TCIE | SIM_GPDMA_CCR_HTIE, 0, 50},
        {"half flag waiting with its interrupt on: nothing", SIM_GPDMA_CCR_TCIE | SIM_GPDMA_CCR_HTIE, 60, 0},
        {"no interrupt, half flag set: up to the last byte", 0, 60, 40},
        {"one byte left", SIM_GPDMA_CCR_TCIE, 99, 1},
    };
    static const uint8_t source[100] = {};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses channel 3, so the power-on drops the flags and the enable bit of the
        // previous case; configuring an enabled channel would be refused.
        sim_gpdma_power_on();
        const SimGpdmaConfig config = transmit_block(SimGpdmaRequestOctospi1, source, sizeof source);
        sim_gpdma_configure(3, &config);
        sim_gpdma_set_control(3, SIM_GPDMA_CCR_EN | c.control);
        uint8_t sink[100];
        ASSERT_EQ(c.taken_first, sim_gpdma_peripheral_take(SimGpdmaRequestOctospi1, sink, c.taken_first));
        EXPECT_EQ(c.room, sim_gpdma_peripheral_quiet_room(SimGpdmaRequestOctospi1));
        sim_nvic_clear_pending(SIM_GPDMA_IRQN(3));
    }
    // Disabled: nothing moves.
    sim_gpdma_set_control(3, 0);
    EXPECT_EQ(0u, sim_gpdma_peripheral_quiet_room(SimGpdmaRequestOctospi1));
}

TEST_F(Gpdma, MemoryCopyTakesItsTransferTime) {
    uint8_t source[100];
    uint8_t destination[100] = {};
    for(int n = 0; n < 100; n++) source[n] = uint8_t(n);
    SimGpdmaConfig config{};
    config.direction = SimGpdmaDirectionMemoryToMemory;
    config.source = source;
    config.destination = destination;
    config.source_increment = true;
    config.destination_increment = true;
    config.block_bytes = sizeof(source);
    sim_gpdma_configure(0, &config);
    sim_gpdma_set_control(0, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_TCIE);
    // The whole copy needs 100 * 10 = 1000 ns, so one nanosecond earlier the last byte must still
    // be 0. Its source value is 99, which makes the two states distinguishable.
    sim_clock_advance_ns(999);
    EXPECT_EQ(0, destination[99]) << "100 bytes at 10 ns each";
    sim_clock_advance_ns(1);
    EXPECT_EQ(0, std::memcmp(source, destination, sizeof(source)));
    EXPECT_TRUE(sim_nvic_is_pending(SIM_GPDMA_IRQN(0)));
}

TEST_F(Gpdma, UserSettingErrorsResetAndSuspend) {
    char ring[4] = {};
    SimGpdmaConfig config = receive_ring(ring, sizeof(ring));
    SimGpdmaConfig empty = config;
    empty.block_bytes = 0;
    sim_gpdma_configure(5, &empty);
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_USEIE);
    EXPECT_EQ(SIM_GPDMA_CSR_USEF, sim_gpdma_get_status(5) & kEvents) << "enabling an empty block";
    EXPECT_FALSE(sim_gpdma_get_control(5) & SIM_GPDMA_CCR_EN);

    // The reset also drops the error flag, leaving only the idle flag, so the next error can be
    // told from this one.
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_RESET);
    EXPECT_EQ(SIM_GPDMA_CSR_IDLEF, sim_gpdma_get_status(5));
    sim_gpdma_configure(5, &config);
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN);
    // A refused configuration leaves the running one in force: the error flag is set, but the
    // channel stays enabled and accepts the "a" offered below.
    SimGpdmaConfig other = config;
    other.block_bytes = 2;
    sim_gpdma_configure(5, &other);
    SimGpdmaConfig kept{};
    sim_gpdma_get_config(5, &kept);
    EXPECT_EQ(4u, kept.block_bytes) << "no configuration while enabled";
    EXPECT_TRUE(sim_gpdma_get_status(5) & SIM_GPDMA_CSR_USEF);

    EXPECT_EQ(1u, sim_gpdma_peripheral_offer(SimGpdmaRequestUsart1Rx, "a", 1));
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_SUSP);
    EXPECT_TRUE(sim_gpdma_get_status(5) & SIM_GPDMA_CSR_SUSPF);
    EXPECT_FALSE(sim_gpdma_request_active(SimGpdmaRequestUsart1Rx));
    // A suspended channel takes nothing and keeps its position. The refused "b" leaves no gap, so
    // "c" lands directly behind "a" after the resume.
    EXPECT_EQ(0u, sim_gpdma_peripheral_offer(SimGpdmaRequestUsart1Rx, "b", 1));
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN);
    EXPECT_EQ(1u, sim_gpdma_peripheral_offer(SimGpdmaRequestUsart1Rx, "c", 1));
    EXPECT_EQ(std::string("ac"), std::string(ring, 2));

    // The test has already reset this channel once, so the count is compared with a reading taken
    // just before.
    uint32_t resets = sim_gpdma_get_reset_count(5);
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_RESET);
    EXPECT_EQ(resets + 1, sim_gpdma_get_reset_count(5));
    // Two of the four bytes had arrived; the reset puts the count back to the full block.
    EXPECT_EQ(4u, sim_gpdma_get_remaining(5));
    EXPECT_FALSE(sim_gpdma_get_control(5) & SIM_GPDMA_CCR_EN);
}

TEST_F(Gpdma, PeripheralHearsOfItsChannelInDeviceContext) {
    struct Heard {
        int calls = 0;
        uint32_t channel = 0;
        SimContext context = SimContextHost;
    };
    // Static because a lambda passed as a plain function pointer cannot capture, and because the
    // listener stays registered after the test returns.
    static Heard heard;
    sim_gpdma_set_request_listener(
        SimGpdmaRequestSpi1Tx,
        [](SimGpdmaRequest, uint32_t channel, void*) {
            heard.calls++;
            heard.channel = channel;
            heard.context = sim_context_get();
        },
        nullptr);
    const uint8_t frame[2] = {1, 2};
    const SimGpdmaConfig config = transmit_block(SimGpdmaRequestSpi1Tx, frame, 2);
    sim_gpdma_configure(7, &config);
    sim_gpdma_set_control(7, SIM_GPDMA_CCR_EN);
    EXPECT_EQ(0, heard.calls) << "not on the enabling thread";
    // Advancing by zero runs what is already due at the current time, which is how the notice
    // reaches the listener without time passing.
    sim_clock_advance_ns(0);
    EXPECT_EQ(1, heard.calls);
    EXPECT_EQ(7u, heard.channel);
    EXPECT_EQ(SimContextDevice, heard.context);
    EXPECT_EQ(0u, sim_gpdma_peripheral_offer(SimGpdmaRequestSpi1Rx, frame, 2)) << "no channel serves it";
}

} // namespace

// A channel triggered by a timer moves one byte per trigger without an event per byte: counts and flags follow
// time, a node that points at itself repeats its block, a changed node applies from the next block, and the
// complete interrupt comes at the trigger that ends a block.
TEST_F(Gpdma, TriggeredLinkedListFollowsTheTriggersTime) {
    static const uint8_t table_a[4] = {1, 2, 3, 4};
    static const uint8_t table_b[2] = {9, 8};
    // The node, like the tables, is static because the channel keeps reading them by address. It
    // names itself as its successor, so the block repeats until the node is changed.
    static SimGpdmaNode node{table_a, nullptr, 4, &node};
    SimGpdmaConfig config = transmit_block(SimGpdmaRequestSpi2Tx, table_a, 4);
    config.link = &node;
    config.trigger = SimGpdmaTriggerTim5Trgo;
    const uint64_t t0 = sim_clock_now_ns();
    sim_gpdma_set_trigger_timing(SimGpdmaTriggerTim5Trgo, true, t0 + 1000, 1000);
    sim_gpdma_configure(5, &config);
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN);
    EXPECT_EQ(sim_gpdma_peripheral_take(SimGpdmaRequestSpi2Tx, nullptr, 0), 0u) << "not served on request";
    // Triggers come at 1000, 2000 and so on after `t0`. By 2500 two have passed, so 4 - 2 = 2
    // bytes remain.
    sim_clock_advance_ns(2500);
    EXPECT_EQ(sim_gpdma_get_remaining(5), 2u);
    EXPECT_FALSE(sim_gpdma_get_status(5) & SIM_GPDMA_CSR_TCF);
    sim_clock_advance_ns(2000); // fourth trigger at 4000: the block ends and starts over
    EXPECT_EQ(sim_gpdma_get_remaining(5), 4u);
    EXPECT_TRUE(sim_gpdma_get_status(5) & SIM_GPDMA_CSR_TCF);
    uint8_t block[8] = {};
    EXPECT_EQ(sim_gpdma_triggered_block(SimGpdmaRequestSpi2Tx, block, sizeof(block)), 4u);
    EXPECT_EQ(block[3], 4);

    // Written at 4500, while the block that began at 4000 is under way: that one still runs its
    // four bytes, and the two bytes of `table_b` follow from 8000.
    node = SimGpdmaNode{table_b, nullptr, 2, &node};
    // The flag set at 4000 is cleared before its interrupt is enabled, so the line checked below
    // can only come from the block ending at 8000.
    sim_gpdma_clear_flags(5, SIM_GPDMA_CSR_TCF);
    sim_gpdma_set_control(5, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_TCIE);
    sim_clock_advance_ns(3499); // the block of four ends at 8000
    EXPECT_FALSE(sim_nvic_is_pending(SIM_GPDMA_IRQN(5)));
    sim_clock_advance_ns(1);
    EXPECT_TRUE(sim_nvic_is_pending(SIM_GPDMA_IRQN(5)));
    // The block now in force is the changed node's, so the size is 2 and the first byte comes from
    // `table_b`.
    EXPECT_EQ(sim_gpdma_triggered_block(SimGpdmaRequestSpi2Tx, block, sizeof(block)), 2u);
    EXPECT_EQ(block[0], 9);
    sim_gpdma_set_trigger_timing(SimGpdmaTriggerTim5Trgo, false, 0, 1000);
    sim_clock_advance_ns(10000);
    EXPECT_EQ(sim_gpdma_get_remaining(5), 2u) << "no triggers, no bytes";
}
