/*
 * Feeds argument lists to the simulator's option functions and compares what comes back, without
 * starting the program. One table drives the parser and another the rewriting of arguments after a
 * reset; two plain tests cover the "=" form and the options whose values need more than a whole
 * number. A row carries its input together with the expected result, so new behaviour is usually
 * covered by adding a row. Parsing fills an Options the test made itself, so a value no argument
 * set is the struct's own default.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct OptionsCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    // When false, the test stops after looking at the error text, so the expected values that
    // follow are mere fillers in such a row.
    bool valid;
    SimClockMode clock;
    int64_t run_for_ms;
    uint64_t seed;
    std::string state_dir;
    // The initialiser lets rows leave the field out. The WaitLimit row sets it to 0, which shows
    // that zero is taken as a real value and not as "not given".
    uint32_t wait_limit_ms = 10000;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class SimOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(SimOptions, ParseAsDocumented) {
    const OptionsCase& c = GetParam();
    sim_host::Options options;
    std::string error;
    // An ASSERT, because after a wrong verdict the fields hold nothing worth comparing.
    ASSERT_EQ(sim_host::parse_options(c.arguments, options, error), c.valid) << error;
    if(!c.valid) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(options.clock, c.clock);
    EXPECT_EQ(options.run_for_ms, c.run_for_ms);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.state_dir, c.state_dir);
    EXPECT_EQ(options.wait_limit_ms, c.wait_limit_ms);
}

// 4294967296 is 2^32, one more than a uint32_t can hold: it must be refused, not wrapped round to
// a limit of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SimOptions,
    testing::Values(OptionsCase{"Defaults", {}, true, SimClockModeReal, -1, 0, "./sim-state"},
                    OptionsCase{"All",
                                {"--time", "virtual", "--run-for", "2500", "--seed", "42", "--state", "/tmp/board"},
                                true,
                                SimClockModeVirtual,
                                2500,
                                42,
                                "/tmp/board"},
                    OptionsCase{"UnknownMode", {"--time", "fast"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"MissingValue", {"--run-for"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"NegativeDuration", {"--run-for", "-5"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"TrailingGarbage", {"--seed", "12x"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"UnknownOption", {"--fast"}, false, SimClockModeReal, -1, 0, ""},
                    OptionsCase{"WaitLimit", {"--wait-limit", "0"}, true, SimClockModeReal, -1, 0, "./sim-state", 0},
                    OptionsCase{
                        "WaitLimitTooLong", {"--wait-limit", "4294967296"}, false, SimClockModeReal, -1, 0, ""}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

TEST(SimOptionValues, EqualsSplitsAnOptionFromItsValue) {
    // Splitting needs two dashes and a name before the "=". So "a=b" stays whole as the value of
    // --state, "-x=1" has one dash, and "--=3" has no name.
    EXPECT_EQ(sim_host::split_option_values({"--run-for=500", "--state", "a=b", "--forward=1:2", "-x=1", "--=3"}),
              (std::vector<std::string>{"--run-for", "500", "--state", "a=b", "--forward", "1:2", "-x=1", "--=3"}));
}

TEST(SimOptionValues, StartTimeAndLux) {
    // A time without a zone counts as UTC, and an offset is subtracted: 01:30 at +01:30 is 00:00
    // UTC. 29 February passes in 2024 but not in 2025, and the last second of 1999 is refused
    // while the next one is accepted.
    struct Case {
        const char* text;
        bool valid;
        int64_t seconds;
    } const cases[] = {
        {"2026-01-01T00:00:00Z", true, sim_host::kVirtualStartTime},
        {"2026-01-01T00:00:00", true, sim_host::kVirtualStartTime},
        {"2026-01-01T01:30:00+01:30", true, sim_host::kVirtualStartTime},
        {"2024-02-29T12:00:00Z", true, 1709208000},
        {"2000-01-01T00:00:00Z", true, 946684800},
        {"2025-02-29T12:00:00Z", false, 0},
        {"2026-13-01T00:00:00Z", false, 0},
        {"2026-01-01 00:00:00", false, 0},
        {"2026-01-01T00:00:00+0100", false, 0},
        {"1999-12-31T23:59:59Z", false, 0},
        {"2026-01-01T00:00:00Zjunk", false, 0},
    };
    for(const Case& c : cases) {
        sim_host::Options options;
        std::string error;
        EXPECT_EQ(sim_host::parse_options({"--start-time", c.text}, options, error), c.valid) << c.text;
        if(c.valid) {
            EXPECT_EQ(options.start_time, c.seconds) << c.text;
        }
    }
    sim_host::Options options;
    std::string error;
    EXPECT_EQ(options.lux, 300);
    EXPECT_FALSE(options.seed_given);
    // A seed of 0 equals the default, so only seed_given can tell that it was asked for.
    ASSERT_TRUE(sim_host::parse_options({"--lux", "12.5", "--seed", "0"}, options, error)) << error;
    EXPECT_EQ(options.lux, 12.5);
    EXPECT_TRUE(options.seed_given);
    EXPECT_FALSE(sim_host::parse_options({"--lux", "60001"}, options, error));
    EXPECT_FALSE(sim_host::parse_options({"--lux", "dim"}, options, error));
}

struct ResetCase {
    const char* name;
    std::vector<std::string> arguments;
    uint64_t elapsed_ms;
    std::vector<std::string> expected;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class SimReset : public testing::TestWithParam<ResetCase> {};

// The board's time goes on across a reset, so the re-executed program only gets what is left of the run.
TEST_P(SimReset, KeepsTheTimeLeftOfTheRun) {
    const ResetCase& c = GetParam();
    // The elapsed time comes off the value of --run-for and nothing else: 5000 - 200 leaves 4800,
    // while a seed of 5000 stays. With 250 gone from a run of 100 the result stops at 0, since an
    // unsigned difference would wrap to a huge run.
    EXPECT_EQ(sim_host::arguments_after_reset(c.arguments, c.elapsed_ms), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SimReset,
                         testing::Values(ResetCase{"TimeLeft",
                                                   {"--state", "s", "--run-for", "5000", "--seed", "7"},
                                                   200,
                                                   {"--state", "s", "--run-for", "4800", "--seed", "7"}},
                                         ResetCase{"RunUsedUp", {"--run-for", "100"}, 250, {"--run-for", "0"}},
                                         ResetCase{"NoRunLimit",
                                                   {"--time", "virtual", "--seed", "5000"},
                                                   200,
                                                   {"--time", "virtual", "--seed", "5000"}},
                                         ResetCase{"EveryOccurrence",
                                                   {"--run-for", "300", "--run-for", "900"},
                                                   200,
                                                   {"--run-for", "100", "--run-for", "700"}}),
                         [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

} // namespace
