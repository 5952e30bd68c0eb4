// Serial ports against the USART models: the baud divider, timing on the wire, receive errors, flow control,
// automatic baud detection, DMA transfers, and the serial control lending ports and moving the console log.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_serial.h>
#include <teko_hal_serial_control.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <sim_gpio.h>
#include <core_test.h>
#include <sim_test.h>
#include <sim_usart.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The far end of a port: records what arrives and at which rate.
struct Peer {
    // The three vectors grow together, so one index gives a byte, its rate and its arrival time.
    // The console test uses this to find the rate of a given piece of text.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> bauds;
    std::vector<uint64_t> times;
    // The model keeps this object as its context, so the object must stay in place for as long as
    // the port may still send.
    void attach(SimUsart* usart) {
        SimUsartPeer peer{[](void* context, uint8_t byte, uint32_t baud) {
                              auto* self = static_cast<Peer*>(context);
                              self->bytes.push_back(byte);
                              self->bauds.push_back(baud);
                              self->times.push_back(sim_clock_now_ns());
                          },
                          nullptr,
                          this,
                          nullptr,
                          nullptr,
                          nullptr};
        sim_usart_attach_peer(usart, &peer);
    }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

SimUsart* const kPorts[] = {&sim_usart1, &sim_usart2, &sim_usart3, &sim_uart4, &sim_uart5, &sim_usart6};

// Built by hand instead of being acquired from serial control, so the port tests do not depend on
// it. The handles outlive the single test, which is why each test that initialises one in this
// process also deinitialises it.
TekoHalSerialHandle g_usart1{TekoHalSerialIdUsart1, true};
TekoHalSerialHandle g_usart2{TekoHalSerialIdUsart2, true};

class Serial : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
    }
    // The ports, the channel table and the interrupt slots are all process-wide, so they are
    // cleared before the bus and DMA set-up runs again for the next test.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        hal_test::power_on_models();
        sim_gpio_reset();
        for(SimUsart* port : kPorts) sim_usart_reset(port);
        for(TekoHalGpdmaChannel& channel : teko_hal_gpdma_channel) channel = {};
        for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
            teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
        }
        teko_hal_bus_init_early();
        teko_hal_dma_init_early();
    }
};

// ---- the divider ----

struct BaudCase {
    // presc is the raw register code, not the factor the clock is divided by.
    uint32_t baud;
    bool over8;
    uint32_t presc;
};

// Up to 160 MHz / 16 = 10 Mbaud the port oversamples by 16; faster rates need 8. The divider has
// 16 bits, so slow rates need the prescaler: 2,000 baud would take 80,000, and halving the clock
// (code 1) brings that to 40,000. For 300 baud the clock is divided by ten (code 5), which gives
// 53,333.
TEST_F(Serial, BaudRateSelectsOversamplingAndPrescalerAndReadsBack) {
    const BaudCase cases[] = {
        {11250000, true, 0}, {20000000, true, 0}, {10000000, false, 0}, {230400, false, 0}, {115200, false, 0},
        {9600, false, 0},    {2000, false, 1},    {300, false, 5},      {100, false, 8},    {10, false, 11},
    };
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart2, 115200);
        for(const BaudCase& c : cases) {
            SCOPED_TRACE(c.baud);
            teko_hal_serial_set_baud_rate(&g_usart2, c.baud);
            EXPECT_EQ(c.over8, bool(sim_usart_read_cr1(&sim_usart2) & SIM_USART_CR1_OVER8));
            EXPECT_EQ(c.presc, sim_usart_read_presc(&sim_usart2));
            uint32_t got = teko_hal_serial_get_baud_rate(&g_usart2);
            // 11,250,000 comes out at 320 MHz / 28 = 11.43 Mbaud: the divider's step at that rate
            EXPECT_NEAR(double(c.baud), double(got), c.baud * 0.02);
            // The first check allows for the divider's rounding. This one is much tighter, because
            // the driver's answer and the model's rate come from the same registers.
            EXPECT_NEAR(double(got), double(sim_usart_get_baud(&sim_usart2)), got * 0.001);
        }
        // Both ends of the range: even with the clock divided by 256, 9 baud needs a divider of
        // 69,444, more than 16 bits hold, and 160 MHz / 8 is exactly 20,000,000.
        EXPECT_FALSE(teko_hal_serial_is_baud_rate_supported(&g_usart2, 9));
        EXPECT_FALSE(teko_hal_serial_is_baud_rate_supported(&g_usart2, 20000001));
        teko_hal_serial_deinit(&g_usart2);
    });
}

TEST_F(Serial, InitSetsEightNOneAndDeinitParksThePins) {
    sim_test::run([] {
        teko_hal_serial_init(&g_usart1, 11250000);
        uint32_t cr1 = sim_usart_read_cr1(&sim_usart1);
        EXPECT_TRUE(cr1 & SIM_USART_CR1_UE);
        EXPECT_TRUE(cr1 & SIM_USART_CR1_FIFOEN);
        // Both word-length bits and the parity bit clear mean eight data bits without parity; the
        // zero stop field below means one stop bit.
        EXPECT_EQ(0u, cr1 & (SIM_USART_CR1_M0 | SIM_USART_CR1_M1 | SIM_USART_CR1_PCE));
        EXPECT_EQ(0u, sim_usart_read_cr2(&sim_usart1) & SIM_USART_CR2_STOP_MASK);
        EXPECT_EQ(0u, sim_usart_read_cr3(&sim_usart1) & (SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE));
        EXPECT_EQ(SimGpioModeAlternate, sim_gpio_get_mode(GPIOB, 6));
        // The pull-up keeps an undriven line at the idle level, so that it is not taken for a
        // start bit.
        EXPECT_EQ(SimGpioPullUp, sim_gpio_get_pull(GPIOB, 7));
        EXPECT_EQ(7, sim_gpio_get_alternate(GPIOB, 7));
        EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusUSART1));
        teko_hal_serial_deinit(&g_usart1);
        EXPECT_FALSE(teko_hal_bus_is_enabled(TekoHalBusUSART1));
        // Pins 3 and 4 are the flow control lines. They are parked as well, although flow control
        // was not switched on here.
        for(uint8_t pin : {3, 4, 6, 7}) EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(GPIOB, pin));
        teko_hal_serial_deinit(&g_usart1); // not initialised: nothing happens
    });
}

// ---- the wire ----

TEST_F(Serial, BytesLeaveOneCharacterTimeApartAtThePortsRate) {
    Peer peer;
    peer.attach(&sim_usart2);
    const char text[] = "0123456789abcdef";
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart2, 115200);
        EXPECT_EQ(16u, teko_hal_serial_tx(&g_usart2, reinterpret_cast<const uint8_t*>(text), 16, 1000));
        EXPECT_TRUE(teko_hal_serial_tx_wait_complete(&g_usart2, 1000));
        // Lets the last character leave the wire before deinit; one takes about 87 µs at this
        // rate.
        sim_test::advance_ms(1);
        teko_hal_serial_deinit(&g_usart2);
    });
    ASSERT_EQ("0123456789abcdef", peer.text());
    for(uint32_t baud : peer.bauds) EXPECT_NEAR(115200.0, double(baud), 1200.0);
    for(size_t i = 1; i < peer.times.size(); i++) {
        // Ten bits at 115,200 baud take 86,806 ns. Only the distance between neighbours is
        // checked, so the delay before the first byte does not matter.
        EXPECT_NEAR(86806.0, double(peer.times[i] - peer.times[i - 1]), 1500.0) << "10 bits at 115200 baud";
    }
}

// The port's FIFOs are the model's: a task writing through it must not leave them on the firmware heap, where
// an event inside a routine would later free them (a release in interrupt context stops the system).
TEST_F(Serial, TransmittingLeavesNothingOnTheFirmwareHeap) {
    Peer peer;
    peer.attach(&sim_usart2);
    // Far more than the FIFO of eight holds, so the transmitter has to be refilled many times
    // during the call.
    std::vector<uint8_t> data(3000, 'x');
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart2, 11250000);
        // Taken after init, so memory the port may claim while being set up does not count.
        size_t before = memmgr_get_free_heap();
        EXPECT_EQ(data.size(), teko_hal_serial_tx(&g_usart2, data.data(), data.size(), 1000));
        EXPECT_TRUE(teko_hal_serial_tx_wait_complete(&g_usart2, 1000));
        EXPECT_EQ(before, memmgr_get_free_heap());
        sim_test::advance_ms(1); // the last byte leaves the shift register
        teko_hal_serial_deinit(&g_usart2);
    });
    EXPECT_EQ(data.size(), peer.bytes.size());
}

struct ErrorCase {
    uint32_t peer_baud;
    uint32_t events; // every event bit seen by the callback
};

// 120,000 baud is about 4% too fast for the port, which the byte survives with a noise report.
// 140,000 is over 21% too fast and breaks the frame. The events must match exactly, so an
// additional error report fails the case too.
TEST_F(Serial, ARateMismatchReachesTheCallbackAsNoiseOrFramingError) {
    const ErrorCase cases[] = {
        {115200, TekoHalSerialRxEventData},
        {120000, TekoHalSerialRxEventData | TekoHalSerialRxEventNoiseError},
        {140000, TekoHalSerialRxEventData | TekoHalSerialRxEventFrameError},
    };
    for(const ErrorCase& c : cases) {
        SCOPED_TRACE(c.peer_baud);
        // The cases share one port within a single test, so its state is cleared by hand between
        // them.
        sim_usart_reset(&sim_usart2);
        struct Seen { // filled in interrupt context: no allocation
            uint32_t events = 0;
            uint8_t bytes[4] = {};
            size_t count = 0;
        } seen;
        sim_test::run([&] {
            teko_hal_serial_init(&g_usart2, 115200);
            teko_hal_serial_set_rx_callback(
                &g_usart2,
                [](TekoHalSerialHandle* handle, TekoHalSerialRxEvent event, void* context) {
                    auto* s = static_cast<Seen*>(context);
                    s->events |= event;
                    // Drains the FIFO but stops at the size of the array, so an unexpected flood
                    // cannot write past it from the interrupt.
                    while(teko_hal_serial_rx_available(handle) && s->count < 4) {
                        s->bytes[s->count++] = teko_hal_serial_rx(handle);
                    }
                },
                &seen);
            teko_hal_serial_async_rx_start(&g_usart2, true);
            sim_usart_peer_send(&sim_usart2, 0x42, c.peer_baud);
            sim_test::advance_ms(1);
            teko_hal_serial_async_rx_stop(&g_usart2);
            teko_hal_serial_deinit(&g_usart2);
        });
        EXPECT_EQ(c.events, seen.events);
        // A byte with a framing error is still delivered; only its value cannot be relied on,
        // hence the condition below.
        ASSERT_EQ(1u, seen.count);
        if(!(c.events & TekoHalSerialRxEventFrameError)) {
            EXPECT_EQ(0x42, seen.bytes[0]);
        }
    }
}

TEST_F(Serial, ATransmitterHeldByCtsReturnsAShortCountAtItsLimit) {
    Peer peer;
    peer.attach(&sim_usart1);
    // The far end refuses data from the start, so nothing can leave the FIFO while the first call
    // runs.
    sim_usart_set_cts(&sim_usart1, false);
    std::vector<uint8_t> data(64, 0x5A);
    size_t sent = 0;
    uint32_t ticks = 0;
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart1, 11250000);
        teko_hal_serial_set_hw_flow_control(&g_usart1, TekoHalSerialHwFlowControlRtsCts);
        uint32_t start = teko_get_tick();
        sent = teko_hal_serial_tx(&g_usart1, data.data(), data.size(), 10);
        ticks = teko_get_tick() - start;
        // The eight accepted bytes are still waiting in the FIFO, so the port is not done until
        // CTS is released.
        EXPECT_FALSE(teko_hal_serial_tx_wait_complete(&g_usart1, 5));
        sim_usart_set_cts(&sim_usart1, true);
        EXPECT_TRUE(teko_hal_serial_tx_wait_complete(&g_usart1, 5));
        sim_test::advance_ms(1); // the last byte leaves the shifter
        teko_hal_serial_deinit(&g_usart1);
    });
    // The remaining 56 bytes were not accepted and are the caller's to send again. The eight that
    // were counted do arrive once CTS allows it, so the short count is exact.
    EXPECT_EQ(8u, sent) << "the FIFO's worth";
    EXPECT_EQ(10u, ticks);
    EXPECT_EQ(8u, peer.bytes.size()) << "released by CTS";
}

TEST_F(Serial, FlowControlSetsPinsAndEnablesOnlyWhereThePortHasBothLines) {
    sim_test::run([] {
        teko_hal_serial_init(&g_usart1, 11250000);
        teko_hal_serial_set_hw_flow_control(&g_usart1, TekoHalSerialHwFlowControlRtsCts);
        EXPECT_EQ(SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE,
                  sim_usart_read_cr3(&sim_usart1) & (SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE));
        EXPECT_EQ(SimGpioModeAlternate, sim_gpio_get_mode(GPIOB, 3));
        EXPECT_EQ(SimGpioModeAlternate, sim_gpio_get_mode(GPIOB, 4));
        EXPECT_EQ(SimGpioPullUp, sim_gpio_get_pull(GPIOB, 4));
        EXPECT_TRUE(sim_usart_read_cr1(&sim_usart1) & SIM_USART_CR1_UE) << "running again after the change";
        // Going from both lines to RTS alone has to undo the CTS half: its enable bit is cleared
        // and PB4 is parked again.
        teko_hal_serial_set_hw_flow_control(&g_usart1, TekoHalSerialHwFlowControlRts);
        EXPECT_EQ(SIM_USART_CR3_RTSE, sim_usart_read_cr3(&sim_usart1) & (SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE));
        EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(GPIOB, 4));
        // The level is forced from outside, so the pin state is seen to come from the pin itself.
        sim_gpio_drive(GPIOB, 3, 0);
        EXPECT_FALSE(teko_hal_serial_get_pin_state(&g_usart1, TekoHalSerialPinRts));
        teko_hal_serial_deinit(&g_usart1);

        teko_hal_serial_init(&g_usart2, 115200);
        // USART2 lacks the pair of lines. The request is ignored without a crash, which the
        // unchanged control register shows.
        uint32_t before = sim_usart_read_cr3(&sim_usart2);
        teko_hal_serial_set_hw_flow_control(&g_usart2, TekoHalSerialHwFlowControlRtsCts);
        EXPECT_EQ(before, sim_usart_read_cr3(&sim_usart2));
        teko_hal_serial_deinit(&g_usart2);
    });
}

// ---- automatic baud detection ----

struct AutoBaudCase {
    const char* name;
    TekoHalSerialAutoBaudRateMode mode;
    int byte; // -1: the peer stays silent
    bool locked;
};

// The port starts at 9,600 baud and the peer sends at 57,600, so a matching rate afterwards can
// only come from the detection.
TEST_F(Serial, AutoBaudReportsWhetherItLockedOn) {
    const AutoBaudCase cases[] = {
        {"0x7F frame", TekoHalSerialAutoBaudRateMode0x7FFrame, 0x7F, true},
        {"0x55 frame", TekoHalSerialAutoBaudRateMode0x55Frame, 0x55, true},
        {"start bit", TekoHalSerialAutoBaudRateModeStartBit, 0x01, true},
        {"wrong pattern", TekoHalSerialAutoBaudRateMode0x7FFrame, 0x00, false},
        {"silence until the time runs out", TekoHalSerialAutoBaudRateMode0x55Frame, -1, false},
    };
    for(const AutoBaudCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usart_reset(&sim_usart2);
        // Starts as the opposite of the expected result, so a run that ends before the call cannot
        // pass by accident.
        bool locked = !c.locked;
        uint32_t baud = 0;
        sim_test::run([&] {
            teko_hal_serial_init(&g_usart2, 9600);
            if(c.byte >= 0) {
                // The detection blocks its caller, so the byte has to come from a second thread.
                // The 5 ms delay lets the detection begin before the byte arrives; the limit of 50
                // leaves ample time after that.
                sim_test::spawn("Peer", 20, [&] {
                    teko_delay_ms(5);
                    sim_usart_peer_send(&sim_usart2, uint8_t(c.byte), 57600);
                });
            }
            locked = teko_hal_serial_set_auto_baud_rate(&g_usart2, c.mode, 50);
            baud = teko_hal_serial_get_baud_rate(&g_usart2);
            teko_hal_serial_deinit(&g_usart2);
        });
        EXPECT_EQ(c.locked, locked);
        // The rate after a failed detection is not specified here.
        if(c.locked) {
            EXPECT_NEAR(57600.0, double(baud), 600.0);
        }
    }
}

// ---- DMA ----

TEST_F(Serial, DmaMovesWholeBuffersAndReportsEachEnd) {
    Peer peer;
    peer.attach(&sim_usart1);
    std::vector<uint8_t> out(1024), in(300, 0);
    for(size_t i = 0; i < out.size(); i++) out[i] = uint8_t(i * 7);
    // Counts completions: one per buffer and direction is expected, not one per byte or per half.
    struct Seen {
        int tx = 0;
        int rx = 0;
    } seen;
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart1, 11250000);
        teko_hal_serial_set_hw_flow_control(&g_usart1, TekoHalSerialHwFlowControlRtsCts);
        teko_hal_serial_set_tx_callback(
            &g_usart1,
            [](TekoHalSerialHandle*, TekoHalSerialTxEvent event, void* context) {
                EXPECT_EQ(TekoHalSerialTxEventComplete, event);
                static_cast<Seen*>(context)->tx++;
            },
            &seen);
        teko_hal_serial_set_rx_callback(
            &g_usart1,
            [](TekoHalSerialHandle*, TekoHalSerialRxEvent event, void* context) {
                EXPECT_EQ(TekoHalSerialRxEventData, event);
                static_cast<Seen*>(context)->rx++;
            },
            &seen);
        teko_hal_serial_dma_init(&g_usart1);
        // Reception is armed before the peer sends anything, and transmission starts right after,
        // so both directions are under way together.
        teko_hal_serial_dma_rx_start(&g_usart1, in.data(), in.size());
        teko_hal_serial_dma_tx(&g_usart1, out.data(), out.size());
        // The peer sends at 11.25 Mbaud to a port that really runs at 11.43 Mbaud. The difference
        // of 1.6% is small enough for clean reception, and the callback accepts nothing but plain
        // data events.
        for(size_t i = 0; i < in.size(); i++) sim_usart_peer_send(&sim_usart1, uint8_t(0xFF - i), 11250000);
        // 1,024 characters take about 0.9 ms at this rate, so both transfers are over before the
        // port is shut down.
        sim_test::advance_ms(2);
        teko_hal_serial_deinit(&g_usart1);
    });
    EXPECT_EQ(1, seen.tx);
    EXPECT_EQ(1, seen.rx);
    EXPECT_EQ(out, peer.bytes);
    for(size_t i = 0; i < in.size(); i++) ASSERT_EQ(uint8_t(0xFF - i), in[i]) << i;
    // back to back at the port's rate (11.43 Mbaud from the divider)
    EXPECT_NEAR(1023 * 1e10 / (320e6 / 28), double(peer.times.back() - peer.times.front()), 2000.0);
}

TEST_F(Serial, ReceptionWithoutRoomHoldsThePeerBackThroughRts) {
    sim_test::run([&] {
        teko_hal_serial_init(&g_usart1, 11250000);
        teko_hal_serial_set_hw_flow_control(&g_usart1, TekoHalSerialHwFlowControlRtsCts);
        EXPECT_TRUE(sim_usart_rts_ready(&sim_usart1));
        // Eight bytes are exactly what the FIFO holds, so RTS has to drop before a ninth could be
        // lost.
        for(int i = 0; i < 8; i++) sim_usart_peer_send(&sim_usart1, uint8_t(i), 11250000);
        EXPECT_FALSE(sim_usart_rts_ready(&sim_usart1)) << "FIFO full";
        // The oldest byte, 0, comes out first, and the one free place is enough to let the peer go
        // on. The clear below discards the other seven.
        EXPECT_EQ(0u, teko_hal_serial_rx(&g_usart1));
        EXPECT_TRUE(sim_usart_rts_ready(&sim_usart1));
        teko_hal_serial_clear(&g_usart1, TekoHalSerialDirectionRx);
        EXPECT_FALSE(teko_hal_serial_rx_available(&g_usart1));
        teko_hal_serial_deinit(&g_usart1);
    });
    EXPECT_EQ(0u, sim_usart_get_overrun_count(&sim_usart1));
}

// ---- misuse ----

// A null or uninitialised handle names itself; every other misuse is a plain fatal check, not some other crash.
TEST_F(Serial, MisuseStopsTheSystem) {
    // A port that init does not accept, although the handle itself is well formed.
    static TekoHalSerialHandle usart3{TekoHalSerialIdUsart3, true};
    EXPECT_CRASH(sim_test::run([] { teko_hal_serial_rx(nullptr); }), "Serial: handle is NULL");
    EXPECT_CRASH(sim_test::run([] { teko_hal_serial_rx(&g_usart2); }), "Serial: handle is not initialized");
    EXPECT_CRASH(sim_test::run([] { teko_hal_serial_init(&usart3, 115200); }), "teko_check failed");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_serial_init(&g_usart2, 115200);
                     teko_hal_serial_async_rx_start(&g_usart2, false);
                     // Reception must be stopped before it can be started again, so the second
                     // start is the one that fails.
                     teko_hal_serial_async_rx_start(&g_usart2, false);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_serial_init(&g_usart2, 115200);
                     // The Max value is a bound rather than a pin, so it is out of range.
                     teko_hal_serial_get_pin_state(&g_usart2, TekoHalSerialPinMax);
                 }),
                 "teko_check failed");
}

// ---- serial control ----

using sim_test::start_reaper;

// The console port is lent like the others. While it is out, log text must not mix with the
// borrower's data, and on its return logging has to resume at the console's own rate whatever the
// borrower had set.
TEST_F(Serial, ControlLendsOnePortAtATimeAndMovesTheConsoleLog) {
    Peer console;
    console.attach(&sim_usart6);
    std::string while_lent, after;
    sim_test::run([&] {
        start_reaper();
        teko_hal_serial_control_init();
        teko_log_print_format(TekoLogLevelInfo, "Test", "before");
        // Gives the log line time to leave the port before its state is changed.
        sim_test::advance_ms(20);

        TekoHalSerialHandle* link = teko_hal_serial_control_acquire(TekoHalSerialIdUsart1);
        ASSERT_NE(nullptr, link);
        EXPECT_TRUE(link->in_use);
        // A held port is refused at once with null; the caller does not wait for it.
        EXPECT_EQ(nullptr, teko_hal_serial_control_acquire(TekoHalSerialIdUsart1)) << "held";

        TekoHalSerialHandle* port = teko_hal_serial_control_acquire(TekoHalSerialIdUsart6);
        ASSERT_NE(nullptr, port);
        // Remembers how much had arrived, so that the text cut out later holds only what came
        // after this point.
        size_t mark = console.bytes.size();
        teko_log_print_format(TekoLogLevelInfo, "Test", "while lent");
        sim_test::advance_ms(20);
        while_lent.assign(console.bytes.begin() + long(mark), console.bytes.end());

        // A rate far from the console's 230,400, so the release has to set the old one again for
        // the last log line to arrive properly.
        teko_hal_serial_init(port, 9600);
        teko_hal_serial_tx(port, reinterpret_cast<const uint8_t*>("own"), 3, 100);
        teko_hal_serial_tx_wait_complete(port, 100);
        // Three characters at 9,600 baud take about 3 ms; the release must not cut off the last
        // one.
        sim_test::advance_ms(5);
        teko_hal_serial_control_release(port);
        EXPECT_FALSE(port->in_use);
        mark = console.bytes.size();
        teko_log_print_format(TekoLogLevelInfo, "Test", "after");
        sim_test::advance_ms(20);
        after.assign(console.bytes.begin() + long(mark), console.bytes.end());

        teko_hal_serial_control_release(link);
        teko_hal_serial_control_deinit();
    });
    EXPECT_NE(std::string::npos, console.text().find("before"));
    EXPECT_EQ("", while_lent);
    EXPECT_NE(std::string::npos, console.text().find("own"));
    EXPECT_NE(std::string::npos, after.find("after"));
    // The last byte belongs to the line logged after the release, so its rate shows that the
    // console setting is back.
    EXPECT_NEAR(230400.0, double(console.bauds.back()), 2400.0);
    // The position of the text is also the index of its rate, as the peer records both together.
    EXPECT_NEAR(9600.0, double(console.bauds[console.text().find("own")]), 100.0);
}

TEST_F(Serial, AConsoleOutputWritesWhatThePortSendsLineByLine) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    sim_usart_attach_output(&sim_usart6, fds[1]);
    static TekoHalSerialHandle console{TekoHalSerialIdUsart6, true};
    sim_test::run([] {
        teko_hal_serial_init(&console, 230400);
        // Ten bytes: a complete line of six and four more without a line end.
        teko_hal_serial_tx(&console, reinterpret_cast<const uint8_t*>("boot\r\nhalf"), 10, 100);
        teko_hal_serial_tx_wait_complete(&console, 100);
        sim_test::advance_ms(2);
        teko_hal_serial_deinit(&console);
    });
    // With the write end closed, the read below returns instead of blocking should nothing have
    // been written.
    close(fds[1]);
    char buffer[32] = {};
    // One byte less than the buffer is read, so the zero-filled array stays terminated for the
    // string comparison.
    EXPECT_EQ(6, read(fds[0], buffer, sizeof(buffer) - 1)) << "the unfinished line stays back";
    EXPECT_STREQ("boot\r\n", buffer);
    close(fds[0]);
}

TEST_F(Serial, ControlRefusesAFreeHandleAndBadLogSettings) {
    // Once serial control runs, the report goes out on the console port rather than to standard output.
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_serial_control_init();
                     TekoHalSerialHandle* port = teko_hal_serial_control_acquire(TekoHalSerialIdUsart2);
                     teko_hal_serial_control_release(port);
                     // The first release is valid; the second one meets a handle that is already
                     // free.
                     teko_hal_serial_control_release(port);
                 }),
                 "");
    // Serial control is not running here, so the message can be matched, unlike in the cases
    // around it.
    EXPECT_CRASH(sim_test::run([] { teko_hal_serial_control_set_logging_config(TekoHalSerialIdUsart6, 4000001); }),
                 "teko_check failed");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_serial_control_init();
                     // Initialising twice without a deinit in between is refused as well.
                     teko_hal_serial_control_init();
                 }),
                 "");
}

} // namespace
