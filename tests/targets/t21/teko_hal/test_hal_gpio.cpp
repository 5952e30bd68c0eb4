// Pins: modes, pulls, pin interrupts through the shared lines.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_gpio.h>
#include <teko_hal_resources.h>

#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_test.h>

#include <ostream>
#include <string>

namespace {

const GpioPin pa6 = {GPIOA, 1u << 6};
const GpioPin pc6 = {GPIOC, 1u << 6};
const GpioPin pb9 = {GPIOB, 1u << 9};

class Gpio : public ::testing::Test {
  protected:
    void SetUp() override {
        hal_test::power_on_models();
        sim_gpio_reset();
        sim_exti_reset();
        teko_hal_bus_init_early();
        teko_hal_resources_init_early();
    }
};

// The expected result of one mode: sim_mode and open_drain describe the port, while rise, fall and
// event describe the interrupt line of the same number.
struct ModeCase {
    GpioMode mode;
    SimGpioMode sim_mode;
    bool open_drain;
    bool rise, fall, event;
};

void PrintTo(const ModeCase& value, std::ostream* out) {
    *out << "mode " << int(value.mode);
}

class GpioModes : public Gpio, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GpioModes, ConfigureThePortAndTheLine) {
    const ModeCase& c = GetParam();
    // Every mode gets the same pull, speed and alternate function, so differences in the result
    // come from the mode alone.
    teko_hal_gpio_init_ex(&pc6, c.mode, GpioPullDown, GpioSpeedHigh, GpioAltFn7USART6);
    EXPECT_EQ(c.sim_mode, sim_gpio_get_mode(GPIOC, 6));
    // Open drain is compared only where the pin can drive; for the input and analog modes the case
    // makes no claim about it.
    if(c.sim_mode == SimGpioModeOutput || c.sim_mode == SimGpioModeAlternate) {
        EXPECT_EQ(c.open_drain, sim_gpio_get_open_drain(GPIOC, 6));
    }
    EXPECT_EQ(SimGpioPullDown, sim_gpio_get_pull(GPIOC, 6));
    EXPECT_EQ(GpioSpeedHigh, sim_gpio_get_speed(GPIOC, 6));
    if(c.sim_mode == SimGpioModeAlternate) {
        EXPECT_EQ(7, sim_gpio_get_alternate(GPIOC, 6));
    }
    EXPECT_EQ(c.rise, sim_exti_get_rising_trigger(6));
    EXPECT_EQ(c.fall, sim_exti_get_falling_trigger(6));
    EXPECT_EQ(c.event, sim_exti_get_event_unmasked(6));
    if(c.rise || c.fall) {
        // Ports count from A as 0, so C is 2. The routing is checked only for modes that select an
        // edge.
        EXPECT_EQ(2, sim_exti_get_port(6)) << "line routed to port C";
    }
    EXPECT_FALSE(sim_exti_get_interrupt_unmasked(6)) << "masked until a callback is enabled";
}

// Interrupt and event modes both leave the pin an input and select the same edges; the event modes
// additionally unmask the event. The interrupt mask stays closed in all twelve.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpioModes,
    ::testing::Values(ModeCase{GpioModeInput, SimGpioModeInput, false, false, false, false},
                      ModeCase{GpioModeOutputPushPull, SimGpioModeOutput, false, false, false, false},
                      ModeCase{GpioModeOutputOpenDrain, SimGpioModeOutput, true, false, false, false},
                      ModeCase{GpioModeAltFunctionPushPull, SimGpioModeAlternate, false, false, false, false},
                      ModeCase{GpioModeAltFunctionOpenDrain, SimGpioModeAlternate, true, false, false, false},
                      ModeCase{GpioModeAnalog, SimGpioModeAnalog, false, false, false, false},
                      ModeCase{GpioModeInterruptRise, SimGpioModeInput, false, true, false, false},
                      ModeCase{GpioModeInterruptFall, SimGpioModeInput, false, false, true, false},
                      ModeCase{GpioModeInterruptRiseFall, SimGpioModeInput, false, true, true, false},
                      ModeCase{GpioModeEventRise, SimGpioModeInput, false, true, false, true},
                      ModeCase{GpioModeEventFall, SimGpioModeInput, false, false, true, true},
                      ModeCase{GpioModeEventRiseFall, SimGpioModeInput, false, true, true, true}));

TEST_F(Gpio, LevelsThroughThePort) {
    teko_hal_gpio_init_simple(&pb9, GpioModeOutputPushPull);
    teko_hal_gpio_write(&pb9, true);
    EXPECT_TRUE(sim_gpio_get_level(GPIOB, 9));
    // Reading works on an output too and returns the level at the pin.
    EXPECT_TRUE(teko_hal_gpio_read(&pb9));
    teko_hal_gpio_write(&pb9, false);
    EXPECT_FALSE(sim_gpio_get_level(GPIOB, 9));

    teko_hal_gpio_init(&pa6, GpioModeInput, GpioPullUp, GpioSpeedLow);
    EXPECT_TRUE(teko_hal_gpio_read(&pa6)) << "pulled up";
    // The outside level overrides the weak pull-up, so the same input now reads low.
    sim_gpio_drive(GPIOA, 6, 0);
    EXPECT_FALSE(teko_hal_gpio_read(&pa6));
    // Turns the mask 0x40 back into the pin number 6.
    EXPECT_EQ(6, teko_hal_gpio_get_pin_num(&pa6));
}

struct EdgeCase {
    GpioMode mode;
    int calls_on_fall, calls_on_rise;
};

void PrintTo(const EdgeCase& value, std::ostream* out) {
    *out << "mode " << int(value.mode);
}

class GpioEdges : public Gpio, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(GpioEdges, CallTheCallbackInInterruptContext) {
    static int calls;
    static bool in_interrupt;
    // The statics outlive each parameter's run, so both are set again here.
    calls = 0;
    in_interrupt = true;
    sim_test::run([&] {
        teko_hal_gpio_init(&pc6, GetParam().mode, GpioPullUp, GpioSpeedLow);
        teko_hal_gpio_add_int_callback(
            &pc6,
            [](void* context) {
                calls++;
                in_interrupt = in_interrupt && sim_cpu_get_ipsr() == 16 + SIM_EXTI0_IRQN + 6 && context == &calls;
            },
            &calls);
        // The pull-up holds the pin high at first, so driving 0 makes a falling edge and driving 1
        // afterwards a rising one. The totals are checked after each, which ties every call to its
        // edge.
        sim_gpio_drive(GPIOC, 6, 0);
        sim_test::run_until_idle();
        EXPECT_EQ(GetParam().calls_on_fall, calls);
        sim_gpio_drive(GPIOC, 6, 1);
        sim_test::run_until_idle();
        EXPECT_EQ(GetParam().calls_on_fall + GetParam().calls_on_rise, calls);

        teko_hal_gpio_disable_int_callback(&pc6);
        // Both edges are repeated with the callback disabled, so the total must not move in any of
        // the modes.
        sim_gpio_drive(GPIOC, 6, 0);
        sim_gpio_drive(GPIOC, 6, 1);
        sim_test::run_until_idle();
        EXPECT_EQ(GetParam().calls_on_fall + GetParam().calls_on_rise, calls) << "masked";
    });
    EXPECT_TRUE(in_interrupt);
    // A masked line may still latch an edge. Only a line that is both pending and unmasked would
    // call the routine again.
    EXPECT_FALSE(sim_exti_is_rising_pending(6) && sim_exti_get_interrupt_unmasked(6));
}

INSTANTIATE_TEST_SUITE_P(Cases, GpioEdges,
                         ::testing::Values(EdgeCase{GpioModeInterruptFall, 1, 0}, EdgeCase{GpioModeInterruptRise, 0, 1},
                                           EdgeCase{GpioModeInterruptRiseFall, 1, 1}));

TEST_F(Gpio, PinsOfOneNumberShareOneLine) {
    auto nothing = [](void*) {};
    teko_hal_gpio_init_simple(&pa6, GpioModeInterruptRise);
    teko_hal_gpio_add_int_callback(&pa6, nothing, nullptr);
    EXPECT_CRASH(teko_hal_gpio_add_int_callback(&pc6, nothing, nullptr), "teko_check failed");
    EXPECT_CRASH(teko_hal_gpio_add_int_callback(&pa6, nothing, nullptr), "teko_check failed");

    // Reconfiguring the other port's pin of that number leaves the line to its owner.
    teko_hal_gpio_init_simple(&pc6, GpioModeOutputPushPull);
    // pc6 became an output without edges, yet the mask and the rising trigger that pa6 set up on
    // the shared line must survive.
    EXPECT_TRUE(sim_exti_get_interrupt_unmasked(6));
    EXPECT_TRUE(sim_exti_get_rising_trigger(6));
}

// Leaving interrupt mode has to mask the line, drop both triggers and clear an edge that is
// already pending. If the pending edge survived, the callback could run for a pin that is now an
// output.
TEST_F(Gpio, AnOwnerLeavingInterruptModeMasksItsLine) {
    static int calls = 0;
    sim_test::run([] {
        teko_hal_gpio_init_simple(&pa6, GpioModeInterruptRise);
        teko_hal_gpio_add_int_callback(
            &pa6, [](void*) { calls++; }, nullptr);
        // An edge arrives inside a critical section, then the pin becomes an output before the routine runs.
        taskENTER_CRITICAL();
        // The critical section holds the interrupt back, so the edge stays pending until the mode
        // has changed.
        sim_gpio_drive(GPIOA, 6, 1);
        EXPECT_TRUE(sim_exti_is_rising_pending(6));
        teko_hal_gpio_init_simple(&pa6, GpioModeOutputPushPull);
        taskEXIT_CRITICAL();
        sim_test::run_until_idle();
    });
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(sim_exti_get_interrupt_unmasked(6));
    EXPECT_FALSE(sim_exti_is_rising_pending(6));
    EXPECT_FALSE(sim_exti_get_rising_trigger(6));
    EXPECT_FALSE(sim_exti_get_falling_trigger(6));
}

TEST_F(Gpio, MisuseStopsTheSystem) {
    const GpioPin no_port = {nullptr, 1u << 3};
    // The mask must have exactly one bit set: 0x0003 selects two pins and 0 selects none, and both
    // are refused like a missing port.
    const GpioPin two_bits = {GPIOA, 0x0003};
    const GpioPin no_bit = {GPIOA, 0};
    EXPECT_CRASH(teko_hal_gpio_init_simple(&no_port, GpioModeInput), "Invalid argument");
    EXPECT_CRASH(teko_hal_gpio_init_simple(&two_bits, GpioModeInput), "Invalid argument");
    EXPECT_CRASH(teko_hal_gpio_init_simple(&no_bit, GpioModeInput), "Invalid argument");
    EXPECT_CRASH(teko_hal_gpio_init(&pa6, GpioModeInput, GpioPull(3), GpioSpeedLow), "Incorrect GpioPull");
    EXPECT_CRASH(teko_hal_gpio_init_simple(&pa6, GpioMode(12)), "Incorrect GpioMode");
    // The simple init takes no alternate function number, so alternate modes must go through
    // teko_hal_gpio_init_ex.
    EXPECT_CRASH(teko_hal_gpio_init_simple(&pa6, GpioModeAltFunctionPushPull), "teko_check failed");
    EXPECT_CRASH(teko_hal_gpio_add_int_callback(&pa6, nullptr, nullptr), "teko_check failed");
}

} // namespace
