// The pin model: levels from configuration, outside drivers and pulls; the trace; edges to the line controller.

#include "sim_exti.h"
#include "sim_gpio.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The ports and lines are global objects shared by the whole process, so both models are reset
// before each test; otherwise a level or mask left by one test would decide the next.
class SimGpio : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_gpio_reset();
        sim_exti_reset();
    }
};

TEST_F(SimGpio, LevelsFollowTheConfiguration) {
    SimGpioPort* a = &sim_gpio_port_a;
    sim_gpio_set_mode(a, 3, SimGpioModeOutput);
    // The third argument is the mask of output bits to set, the fourth the mask to clear.
    sim_gpio_set_reset(a, 1u << 3, 0);
    sim_gpio_drive(a, 3, 0);
    EXPECT_TRUE(sim_gpio_get_level(a, 3)) << "push-pull wins over the outside";

    // The output bit is still 1, which in open drain means released, so the outside 0 now decides
    // the level.
    sim_gpio_set_open_drain(a, 3, true);
    EXPECT_FALSE(sim_gpio_get_level(a, 3)) << "let go, pulled low outside";
    // A drive of -1 withdraws the outside driver, leaving the pull-up as the only source of the
    // high level.
    sim_gpio_drive(a, 3, -1);
    sim_gpio_set_pull(a, 3, SimGpioPullUp);
    EXPECT_TRUE(sim_gpio_get_level(a, 3));
    sim_gpio_set_reset(a, 0, 1u << 3);
    EXPECT_FALSE(sim_gpio_get_level(a, 3)) << "open drain drives low";

    sim_gpio_set_mode(a, 3, SimGpioModeAnalog);
    EXPECT_EQ(0, sim_gpio_read_input(a) & (1u << 3)) << "no input stage in analog";
}

TEST_F(SimGpio, TraceRecordsEveryChange) {
    SimGpioPort* b = &sim_gpio_port_b;
    sim_gpio_set_mode(b, 2, SimGpioModeOutput);
    // Cleared after the mode change, so that nothing recorded by the configuration is counted. The
    // writes then go low to high, high to high and high to low: two entries.
    sim_gpio_trace_clear();
    sim_gpio_set_reset(b, 1u << 2, 0);
    sim_gpio_set_reset(b, 1u << 2, 0);
    sim_gpio_set_reset(b, 0, 1u << 2);
    ASSERT_EQ(2u, sim_gpio_trace_count()) << "a write that changes nothing is not a change";
    SimGpioChange change;
    ASSERT_TRUE(sim_gpio_trace_get(0, &change));
    EXPECT_EQ(1, change.port);
    EXPECT_EQ(2, change.pin);
    EXPECT_TRUE(change.level);
    ASSERT_TRUE(sim_gpio_trace_get(1, &change));
    EXPECT_FALSE(change.level);
}

TEST_F(SimGpio, EdgesReachOnlyTheRoutedPortsSelectedTrigger) {
    sim_exti_set_port(4, 2);
    sim_exti_set_falling_trigger(4, true);
    sim_gpio_set_mode(&sim_gpio_port_a, 4, SimGpioModeInput);
    sim_gpio_set_mode(&sim_gpio_port_c, 4, SimGpioModeInput);

    // The pin is raised first so that the following 0 is a real falling edge, the selected kind.
    sim_gpio_drive(&sim_gpio_port_a, 4, 1);
    sim_gpio_drive(&sim_gpio_port_a, 4, 0);
    EXPECT_FALSE(sim_exti_is_falling_pending(4)) << "port A is not routed";

    sim_gpio_drive(&sim_gpio_port_c, 4, 1);
    EXPECT_FALSE(sim_exti_is_rising_pending(4)) << "rising not selected";
    sim_gpio_drive(&sim_gpio_port_c, 4, 0);
    EXPECT_TRUE(sim_exti_is_falling_pending(4));
    sim_exti_clear_falling_pending(4);
    EXPECT_FALSE(sim_exti_is_falling_pending(4));
}

// The lock-free answer a device event's quiet test reads follows both masks of its line alone.
TEST_F(SimGpio, ALineCountsAsUnmaskedWhileItsInterruptOrEventIs) {
    EXPECT_FALSE(sim_exti_line_unmasked(5));
    sim_exti_set_event_unmasked(5, true);
    sim_exti_set_interrupt_unmasked(5, true);
    // Removing one mask while the other remains would expose a model that keeps a single shared
    // flag per line.
    sim_exti_set_event_unmasked(5, false);
    EXPECT_TRUE(sim_exti_line_unmasked(5)) << "the interrupt is still unmasked";
    EXPECT_FALSE(sim_exti_line_unmasked(4));
    EXPECT_FALSE(sim_exti_line_unmasked(SIM_EXTI_LINES));
    sim_exti_set_interrupt_unmasked(5, false);
    EXPECT_FALSE(sim_exti_line_unmasked(5));
    // Unmasked again so that the reset has something to clear.
    sim_exti_set_event_unmasked(5, true);
    sim_exti_reset();
    EXPECT_FALSE(sim_exti_line_unmasked(5));
}

} // namespace

namespace {

// A chip model following a line: it must see every change, also of a pin left analog, and nothing once
// removed.
TEST_F(SimGpio, WatcherSeesEveryChangeOfItsPinOnly) {
    struct Seen {
        std::vector<bool> levels;
    } seen;
    SimGpioPort* a = &sim_gpio_port_a;
    sim_gpio_watch(
        a, 4, [](void* context, bool level) { static_cast<Seen*>(context)->levels.push_back(level); }, &seen);
    sim_gpio_drive(a, 4, 1); // analog: no input stage, but the wire still moves
    sim_gpio_drive(a, 4, 1);
    sim_gpio_drive(a, 5, 1);
    // The output bit is still 0, so push-pull pulls the wire low against the outside 1, giving the
    // watcher its second level.
    sim_gpio_set_mode(a, 4, SimGpioModeOutput); // output low wins
    sim_gpio_set_reset(a, 1u << 4, 0);
    // The watcher holds a pointer to a local variable, so it must be removed before the test
    // returns.
    sim_gpio_watch(a, 4, nullptr, nullptr);
    sim_gpio_set_reset(a, 0, 1u << 4);
    EXPECT_EQ(seen.levels, (std::vector<bool>{true, false, true}));
}

} // namespace
