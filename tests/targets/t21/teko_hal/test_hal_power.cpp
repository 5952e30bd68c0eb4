#include <hal_test.h>

#include <teko_hal_power.h>

#include <sim_gpio.h>
#include <sim_test.h>

#include <vector>

namespace {

TEST(Power, InsomniaCountsHolders) {
    EXPECT_TRUE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_enter();
    teko_hal_power_insomnia_enter();
    EXPECT_FALSE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_exit();
    EXPECT_FALSE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_exit();
    EXPECT_TRUE(teko_hal_power_sleep_available());
}

TEST(Power, UnbalancedInsomniaIsFatal) {
    EXPECT_CRASH(teko_hal_power_insomnia_exit(), "teko_check failed");
    EXPECT_CRASH(
        {
            for(int n = 0; n < 255; n++) teko_hal_power_insomnia_enter();
            teko_hal_power_insomnia_enter();
        },
        "teko_check failed");
}

struct Edge {
    uint64_t at_ms;
    char pin; // 'R' reset (PA4), 'S' SWO (PC7)
    bool level;
    bool operator==(const Edge&) const = default;
};

std::vector<Edge> co_processor_edges(uint64_t since_ns) {
    std::vector<Edge> edges;
    for(size_t n = 0; n < sim_gpio_trace_count(); n++) {
        SimGpioChange change{};
        sim_gpio_trace_get(n, &change);
        char pin = change.port == 0 && change.pin == 4 ? 'R' : change.port == 2 && change.pin == 7 ? 'S' : '?';
        if(pin == '?') continue;
        edges.push_back({(change.time_ns - since_ns) / 1000000, pin, change.level});
    }
    return edges;
}

// Reset held low for the 20 ms pulse (one tick more, as every thread delay); for the bootloader SWO is low
// before reset rises and stays low 150 ms after. Both pins end released (analog).
TEST(Power, CoProcessorResetSequence) {
    struct Case {
        bool to_dfu;
        std::vector<Edge> edges;
    };
    const Case cases[] = {
        {false, {{0, 'S', true}, {0, 'R', true}, {0, 'R', false}, {21, 'R', true}}},
        {true, {{0, 'S', true}, {0, 'R', true}, {0, 'S', false}, {0, 'R', false}, {21, 'R', true}}},
    };
    for(const Case& c : cases) {
        sim_gpio_reset();
        uint64_t start = 0;
        uint64_t took_ms = 0;
        sim_test::run([&] {
            sim_gpio_trace_clear();
            start = sim_clock_now_ns();
            teko_hal_power_reset_917(c.to_dfu);
            took_ms = (sim_clock_now_ns() - start) / 1000000;
        });
        std::vector<Edge> edges = co_processor_edges(start);
        // The release to analog may or may not show as an edge; compare what the sequence drives.
        edges.resize(std::min(edges.size(), c.edges.size()));
        EXPECT_EQ(c.edges, edges) << "to_dfu " << c.to_dfu;
        EXPECT_EQ(c.to_dfu ? 172u : 21u, took_ms) << "to_dfu " << c.to_dfu;
        EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(&sim_gpio_port_a, 4));
        EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(&sim_gpio_port_c, 7));
    }
}

TEST(Power, ResetRestartsTheBoard) {
    EXPECT_EXIT(teko_hal_power_reset(), testing::ExitedWithCode(SIM_EXIT_CODE_RESET), "");
}

} // namespace
