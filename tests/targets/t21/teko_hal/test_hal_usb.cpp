// USB bring-up: the controller's state after a good start, and where each failing wait stops it.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_usb.h>

#include <sim_gpio.h>
#include <sim_test.h>
#include <sim_usb_phy.h>

#include <string>

namespace {

class Usb : public ::testing::Test {
  protected:
    // The log is set up once for the suite, because the tests judge the bring-up by the text it
    // logs.
    static void SetUpTestSuite() { teko_log_init(); }
    // Also called by hand for each failure case below, so it must bring the models back to a fresh
    // state however the last bring-up ended.
    void SetUp() override {
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_usb_phy_power_on();
        teko_hal_bus_init_early();
        // Empties the interrupt slot, so a routine found there later was installed by the test
        // itself.
        teko_hal_interrupt_set_isr(TekoHalInterruptIdUSBHS, nullptr, nullptr);
    }
};

TEST_F(Usb, BringUpLeavesTheControllerResetPoweredAndDisconnected) {
    sim_test::run([] {
        sim_test::LogCapture log;
        teko_hal_usb_init();
        EXPECT_NE(log.text().find("Init OK"), std::string::npos);
    });
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusUSBPHY));
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusOTG_HS));
    EXPECT_EQ(sim_usb_phy_get_reference(), SimUsbPhyReference16MHz);
    EXPECT_TRUE(sim_usb_phy_get_enabled());
    EXPECT_TRUE(sim_usb_pwr_get_supply_valid());
    EXPECT_FALSE(sim_usb_otg_get_global_interrupt());
    EXPECT_EQ(sim_usb_otg_core_reset_count(), 1u);
    EXPECT_FALSE(sim_usb_otg_get_vbus_sense());
    EXPECT_TRUE(sim_usb_otg_get_b_session_valid());
    // The controller is ready but stays off the bus: a host sees no device until the soft
    // disconnect is lifted.
    EXPECT_TRUE(sim_usb_otg_get_soft_disconnect());
    for(uint8_t pin : {11, 12}) {
        EXPECT_EQ(sim_gpio_get_mode(&sim_gpio_port_a, pin), SimGpioModeAlternate);
        EXPECT_EQ(sim_gpio_get_alternate(&sim_gpio_port_a, pin), 10);
        EXPECT_EQ(sim_gpio_get_speed(&sim_gpio_port_a, pin), 2);
    }
}

TEST_F(Usb, EachFailedWaitIsLoggedAndStopsTheBringUp) {
    // The rows follow the order of the waits. A wait that sticks before the core reset expects 0
    // resets; from the reset itself onwards the count is 1, because a reset that never completes
    // has still been requested.
    const struct {
        uint32_t hold;
        const char* line;
        uint32_t resets;
    } cases[] = {
        {SimUsbHoldEpodBooster, "Failed to enable EPOD booster", 0},
        {SimUsbHoldUsbBooster, "Failed to enable USBEPOD booster", 0},
        {SimUsbHoldAhbBusy, "AHB is not idle before core reset", 0},
        {SimUsbHoldCoreReset, "Failed to reset USB core", 1},
        {SimUsbHoldAhbBusyAfterReset, "AHB is not idle after core reset", 1},
    };
    for(const auto& c : cases) {
        // The cases share one test body, and the reset count is compared as an absolute number, so
        // each case needs its own fresh start.
        SetUp();
        sim_usb_hold(c.hold);
        std::string text;
        sim_test::run([&] {
            sim_test::LogCapture log;
            teko_hal_usb_init();
            // The capture ends with the lambda, so its text is copied out for the checks below.
            text = log.text();
        });
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("Init OK"), std::string::npos);
        EXPECT_EQ(sim_usb_otg_core_reset_count(), c.resets) << c.line;
        // A good start ends with this flag set; finding it clear shows that the bring-up returned
        // before that step.
        EXPECT_FALSE(sim_usb_otg_get_soft_disconnect());
        // Lifts the hold, so that the next case is stopped only by its own.
        sim_usb_hold(0);
    }
}

TEST_F(Usb, InterruptRoutineIsInstalledAndRemoved) {
    // The routine does nothing, since the test looks at the interrupt table and the NVIC and never
    // raises the interrupt.
    auto isr = [](void*) {};
    teko_hal_usb_set_irq(isr, nullptr);
    EXPECT_NE(teko_hal_interrupt.isr[TekoHalInterruptIdUSBHS].isr, nullptr);
    EXPECT_TRUE(sim_nvic_is_enabled(teko_hal_interrupt_irqn[TekoHalInterruptIdUSBHS]));
    teko_hal_usb_set_irq(nullptr, nullptr);
    EXPECT_EQ(teko_hal_interrupt.isr[TekoHalInterruptIdUSBHS].isr, nullptr);
}

} // namespace
