/*
 * Feeds argument lists to `sim_host::parse_options` and compares the outcome with a table. Each
 * row becomes its own named test: an accepted row has its four parsed values compared, a rejected
 * one needs a non-empty error text.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool valid;
    SimClockMode clock;
    int64_t run_for_ms;
    uint64_t seed;
    std::string state_dir;
};

// Must stay in the namespace of `OptionsCase`: googletest finds it by argument-dependent lookup
// and would otherwise print the row by its own fallback.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class SimOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(SimOptions, ParseAsDocumented) {
    const OptionsCase& c = GetParam();
    sim_host::Options options;
    std::string error;
    ASSERT_EQ(sim_host::parse_options(c.arguments, options, error), c.valid) << error;
    // A rejected row stops here, so the values after `false` in the table are fillers that nothing
    // compares.
    if(!c.valid) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(options.clock, c.clock);
    EXPECT_EQ(options.run_for_ms, c.run_for_ms);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.state_dir, c.state_dir);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, SimOptions,
    testing::Values(OptionsCase{"Defaults", {}, true, SimClockModeReal, -1, 0, "./sim-state"},
                    OptionsCase{"All",
                                {"--time", "virtual", "--run-for", "2500", "--seed", "42", "--state", "/tmp/board"},
                                true, SimClockModeVirtual, 2500, 42, "/tmp/board"},
                    OptionsCase{"UnknownMode", {"--time", "fast"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"MissingValue", {"--run-for"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"NegativeDuration", {"--run-for", "-5"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"TrailingGarbage", {"--seed", "12x"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"UnknownOption", {"--fast"}, false, SimClockModeReal, -1, 0, ""}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

} // namespace
