// The commands `date` and `timezone` against the running time service.

#include "time_fixture.h"

#include <command_test.h>
#include "cli/time_cli_commands.h"

namespace {

using sim_test::run_command;
using time_test::TimeFixture;

// The steps share one running service and build on each other: the zone set on success is what the
// last query must still show after the failed save.
TEST_F(TimeFixture, TimezoneShowsSetsAndListsZones) {
    run([](Time* time, Wifi*) {
        EXPECT_EQ(run_command(cli_command_timezone, ""), "New York");
        // The name is found although spaces surround it, and the answer carries it without them.
        EXPECT_EQ(run_command(cli_command_timezone, " Berlin "), "Timezone set OK, new timezone: Berlin");
        TimeSettings settings;
        time_get_settings(time, &settings);
        EXPECT_STREQ(settings.timezone.name, "Berlin");
        // The save prints unformatted JSON, so the searched text has no space after the colon.
        EXPECT_NE(time_test::g_values.find("\"timezone\":\"Berlin\""), std::string::npos) << time_test::g_values;
        EXPECT_EQ(run_command(cli_command_timezone, "New York"), "Timezone set OK, new timezone: New York");

        std::string list = run_command(cli_command_timezone, "Atlantis");
        std::string expected = "Invalid timezone. Possible values:\r\n";
        for(size_t i = 0; i < utz_zone_count(); i++) expected += std::string(utz_zone_name(i)) + "\r\n";
        EXPECT_EQ(list, expected);
        EXPECT_EQ(run_command(cli_command_timezone, "new york"), expected) << "names match exactly";

        // A failed save must also leave the running zone alone: Tokyo is a valid name, yet the
        // next query still answers New York.
        time_test::g_save_fails = true;
        EXPECT_EQ(run_command(cli_command_timezone, "Tokyo"), "Error saving timezone");
        EXPECT_EQ(run_command(cli_command_timezone, ""), "New York");
    });
}

TEST_F(TimeFixture, DateShowsAndSetsTheClock) {
    run([](Time*, Wifi*) {
        // 12:00 at +02:00 is 10:00 UTC, which the clock stores; New York in June is four hours
        // behind UTC, so the answer reads 06:00 with -04:00. This relies on the fixture starting
        // without a settings file, which leaves the default zone.
        EXPECT_EQ(run_command(cli_command_date, "2025-06-01T12:00:00+02:00"),
                  "New datetime is: 2025-06-01T06:00:00-04:00");
        DateTimeMs utc = teko_hal_rtc_get_datetime();
        EXPECT_EQ(utc.dt.date.year, 2025);
        EXPECT_EQ(utc.dt.time.hour, 10);
        // The command's text carries no weekday, so it has to be derived from the date; Sunday
        // counts as 7, not 0.
        EXPECT_EQ(utc.dt.date.dayofweek, 7) << "a Sunday";
        EXPECT_EQ(run_command(cli_command_date, ""), "2025-06-01T06:00:00-04:00");

        struct Case {
            const char* args;
            const char* answer;
        } refused[] = {
            {"yesterday", "Invalid datetime format, use ISO 8601 timestamp"},
            {"2025-06-01T12:00:00", "Invalid datetime format, use ISO 8601 timestamp"}, // no offset
            {"2100-01-01T00:00:00Z", "Invalid datetime, the year must be 2000 to 2099"},
            {"2255-01-01T00:00:00Z", "Invalid datetime, the year must be 2000 to 2099"},
        };
        for(const Case& c : refused) {
            EXPECT_EQ(run_command(cli_command_date, c.args), c.answer) << c.args;
        }
        // Two of the refused inputs parse as timestamps and fail on the year alone, so an
        // unchanged 2025 shows that the range is checked before the clock is written.
        EXPECT_EQ(teko_hal_rtc_get_datetime().dt.date.year, 2025) << "the clock kept its time";
    });
}

} // namespace
