/*
 * Checks how DMA channels are handed out, how each is tied to an interrupt slot, and one complete
 * transfer. The driver's channel table and the interrupt slots are globals shared by all tests, so
 * the fixture empties both before the early init. A channel must be allocated before its slot can
 * be asked for, and freeing it resets the hardware channel and empties the slot.
 */
#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>

#include <FreeRTOS.h>
#include <semphr.h>
#include <sim_test.h>

#include <cstring>
#include <vector>

namespace {

class Dma : public ::testing::Test {
  protected:
    void SetUp() override {
        hal_test::power_on_models();
        for(TekoHalGpdmaChannel& channel : teko_hal_gpdma_channel) channel = {};
        for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
            teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
        }
        teko_hal_dma_init_early();
    }
};

// 99 is no valid channel number, so a failed allocation that leaves the output untouched is easy
// to tell from a real result.
uint32_t allocate() {
    uint32_t channel = 99;
    EXPECT_TRUE(teko_hal_dma_allocate_gpdma_channel(&channel));
    return channel;
}

TEST_F(Dma, ChannelsGoFromElevenDownAndAFreedOneComesBackFirst) {
    std::vector<uint32_t> order;
    for(int n = 0; n < 12; n++) order.push_back(allocate());
    EXPECT_EQ((std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), order);
    uint32_t channel = 99;
    EXPECT_FALSE(teko_hal_dma_allocate_gpdma_channel(&channel)) << "12 to 15 are never handed out";
    EXPECT_EQ(99u, channel);
    // The slot number is the channel plus one, so channel 11 uses slot 12. The query is made while
    // all twelve are allocated, because it is fatal for a free channel.
    for(uint32_t c : order) EXPECT_EQ(c + 1, teko_hal_dma_get_gpdma_interrupt_id(c));

    teko_hal_dma_free_gpdma_channel(11);
    teko_hal_dma_free_gpdma_channel(4);
    EXPECT_EQ(11u, allocate());
    EXPECT_EQ(4u, allocate());
}

TEST_F(Dma, AllocationAndReleaseResetTheChannelAndEmptyItsSlot) {
    int calls = 0;
    auto count = [](void* context) { ++*static_cast<int*>(context); };
    // A stale routine is planted in the slot of channel 11, the first one handed out, to show that
    // allocation removes it.
    teko_hal_interrupt_set_isr(TekoHalInterruptIdGPDMA1Channel11, count, &calls);
    uint32_t resets = sim_gpdma_get_reset_count(11);
    EXPECT_EQ(11u, allocate());
    EXPECT_EQ(resets + 1, sim_gpdma_get_reset_count(11));
    EXPECT_EQ(nullptr, teko_hal_interrupt.isr[TekoHalInterruptIdGPDMA1Channel11].isr);
    EXPECT_FALSE(sim_nvic_is_enabled(SIM_GPDMA_IRQN(11)));

    teko_hal_interrupt_set_isr(TekoHalInterruptIdGPDMA1Channel11, count, &calls);
    teko_hal_dma_free_gpdma_channel(11);
    // One reset came from the allocation and the second from the release.
    EXPECT_EQ(resets + 2, sim_gpdma_get_reset_count(11));
    EXPECT_EQ(nullptr, teko_hal_interrupt.isr[TekoHalInterruptIdGPDMA1Channel11].isr);
    EXPECT_FALSE(teko_hal_gpdma_channel[11].allocated);
}

TEST_F(Dma, ClocksOfBothControllers) {
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusGPDMA1));
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusLPDMA1));
    // The early init in SetUp turned both clocks on; the matching deinit must turn off both.
    teko_hal_dma_deinit_early();
    EXPECT_FALSE(teko_hal_bus_is_enabled(TekoHalBusGPDMA1));
    EXPECT_FALSE(teko_hal_bus_is_enabled(TekoHalBusLPDMA1));
}

TEST_F(Dma, ChannelNumbersAreChecked) {
    struct Case {
        const char* name;
        void (*call)();
        const char* text;
    };
    // Numbers up to 15 pass the range check even though 12 to 15 are not handed out. Channel 3 is
    // in range but free after SetUp, so it gets a different message from 16.
    const Case cases[] = {
        {"slot of channel 16", [] { teko_hal_dma_get_gpdma_interrupt_id(16); }, "Invalid GPDMA channel"},
        {"slot of a free channel", [] { teko_hal_dma_get_gpdma_interrupt_id(3); }, "GPDMA channel is not allocated"},
        {"freeing channel 16", [] { teko_hal_dma_free_gpdma_channel(16); }, "Invalid GPDMA channel"},
    };
    for(const Case& c : cases) EXPECT_CRASH(c.call(), c.text) << c.name;
}

// A driver's whole path: a channel, its slot, a transfer, the completion interrupt handed to a thread.
TEST_F(Dma, TransferCompletesThroughTheChannelsSlot) {
    static uint8_t source[64];
    static uint8_t destination[64];
    // The low byte of n * 7 differs for all 64 positions (the last is 441 - 256 = 185), so a
    // shifted or repeated copy cannot compare equal.
    for(size_t n = 0; n < sizeof(source); n++) source[n] = uint8_t(n * 7);
    std::memset(destination, 0, sizeof(destination));
    sim_test::run([] {
        uint32_t channel = allocate();
        SemaphoreHandle_t done = xSemaphoreCreateBinary();
        teko_hal_interrupt_set_isr(
            TekoHalInterruptId(teko_hal_dma_get_gpdma_interrupt_id(channel)),
            [](void* context) {
                // The context already carries the semaphore and the routine cannot capture, so the
                // channel is fixed at 11, which is what the first allocation from an empty table
                // returns.
                uint32_t ch = 11;
                sim_gpdma_clear_flags(ch, SIM_GPDMA_CSR_TCF);
                BaseType_t woken = pdFALSE;
                xSemaphoreGiveFromISR(static_cast<SemaphoreHandle_t>(context), &woken);
                // Switches to the waiting thread on leaving the interrupt if the semaphore woke
                // one of higher priority.
                portYIELD_FROM_ISR(woken);
            },
            done);
        SimGpdmaConfig config{};
        config.direction = SimGpdmaDirectionMemoryToMemory;
        config.source = source;
        config.destination = destination;
        config.source_increment = true;
        config.destination_increment = true;
        config.block_bytes = sizeof(source);
        sim_gpdma_configure(channel, &config);
        // The channel is started last, after its routine and configuration are in place, so the
        // completion cannot arrive at an empty slot.
        sim_gpdma_set_control(channel, SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_TCIE);
        // The wait is limited to 10 ticks, so a lost interrupt fails the test instead of hanging
        // it.
        EXPECT_EQ(pdTRUE, xSemaphoreTake(done, 10));
        EXPECT_EQ(0, std::memcmp(source, destination, sizeof(source)));
        // The slot holds the semaphore as its context. Freeing the channel empties the slot, so it
        // has to come before the semaphore is deleted.
        teko_hal_dma_free_gpdma_channel(channel);
        vSemaphoreDelete(done);
    });
}

} // namespace
