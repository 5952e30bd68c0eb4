// The front display's power line: open drain seen from both sides, and its edge interrupt.

#include <hal_test.h>

#include <teko_hal_display.h>
#include <teko_hal_bus.h>
#include <teko_hal_gpio.h>
#include <teko_hal_resources.h>

#include <core/kernel.h>

#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_test.h>

namespace {

// Pin and edge-line models are reset separately from the power-on models, so a level driven from
// outside in one test does not reach the next.
class DisplayPower : public ::testing::Test {
  protected:
    void SetUp() override {
        hal_test::power_on_models();
        sim_gpio_reset();
        sim_exti_reset();
        teko_hal_bus_init_early();
        teko_hal_resources_init_early(); // the pin interrupt lines
    }
};

TEST_F(DisplayPower, LineIsOpenDrainWithPullUpAndSeesTheSupplyPullingLow) {
    sim_test::run([] {
        teko_hal_display_power_pin_init();
        EXPECT_EQ(sim_gpio_get_mode(&sim_gpio_port_b, 12), SimGpioModeOutput);
        EXPECT_TRUE(sim_gpio_get_open_drain(&sim_gpio_port_b, 12));
        EXPECT_EQ(sim_gpio_get_pull(&sim_gpio_port_b, 12), SimGpioPullUp);
        teko_hal_display_power_enable();
        EXPECT_TRUE(teko_hal_display_power_pin_read());
        // The third argument is the outside level: 0 pulls the line low against the released open
        // drain, and -1 lets go again so that the pull-up wins.
        sim_gpio_drive(&sim_gpio_port_b, 12, 0); // the supply pulls the line down
        EXPECT_FALSE(teko_hal_display_power_pin_read());
        sim_gpio_drive(&sim_gpio_port_b, 12, -1);
        EXPECT_TRUE(teko_hal_display_power_pin_read());
        // With nothing driving from outside, the low level now comes from the board's own output.
        teko_hal_display_power_disable();
        EXPECT_FALSE(teko_hal_display_power_pin_read());
    });
}

TEST_F(DisplayPower, EdgesReachTheCallbackOnlyWhileEnabled) {
    // The callback has no captures and gets a null context, so it counts in a static, which must
    // be cleared by hand on each run.
    static int calls;
    calls = 0;
    sim_test::run([] {
        teko_hal_display_power_pin_init();
        teko_hal_display_power_pin_attach_callback([](void*) { calls++; }, nullptr);
        teko_delay_us(1);
        // Counts are compared with a baseline taken after a short delay, so the test does not
        // depend on whether attaching itself causes a call.
        const int attached = calls;
        teko_hal_display_power_enable();
        teko_hal_display_power_disable();
        teko_delay_us(1);
        EXPECT_EQ(calls, attached); // attached but masked
        teko_hal_display_power_pin_interrupt_enable();
        teko_delay_us(1);
        // A new baseline is needed: edges made while masked may have been latched and delivered on
        // unmasking.
        const int enabled = calls;
        teko_hal_display_power_enable();
        teko_delay_us(1);
        EXPECT_EQ(calls, enabled + 1);
        sim_gpio_drive(&sim_gpio_port_b, 12, 0); // the supply pulling low is seen too
        teko_delay_us(1);
        EXPECT_EQ(calls, enabled + 2);
        // Letting go makes one more rising edge just before masking. The baseline is read after
        // the mask and a delay, so it does not matter whether that edge was still delivered.
        sim_gpio_drive(&sim_gpio_port_b, 12, -1);
        teko_hal_display_power_pin_interrupt_disable();
        teko_delay_us(1);
        const int disabled = calls;
        teko_hal_display_power_disable();
        teko_delay_us(1);
        EXPECT_EQ(calls, disabled);
    });
}

} // namespace
