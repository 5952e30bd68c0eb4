// The time service against the computer's time server on the USB link, in virtual time: the three triggers of
// a synchronisation, the 30 s limit and the retry, the settings and their checks, and local time.

#include "time_fixture.h"

#include <cstring>

namespace {

using time_test::count_of;
using time_test::tick_of;
using time_test::TimeFixture;

// Follows the clock through its first synchronisation and into the background schedule, without
// any Wi-Fi event that could start an update earlier.
TEST_F(TimeFixture, FirstBootSetsTheClockAfterTheBootDelay) {
    responder_.set_offset_ms(-7200000); // the computer's clock two hours behind this machine's
    run([this](Time* time, Wifi*) {
        // The two steps bracket the 300 s boot delay: no request at 299 s, one at 301 s.
        sim_test::advance_ms(299000);
        EXPECT_EQ(responder_.requests(), 0);
        sim_test::advance_ms(2000);
        EXPECT_EQ(responder_.requests(), 1);
        const std::string& log = log_.text();
        long adjusted = tick_of(log, "RTC time adjusted by ");
        ASSERT_GE(adjusted, 0) << log;
        // Measured from the boot tick, so time spent before the service started does not count.
        EXPECT_NEAR(double(adjusted - long(boot_tick_)), 300000.0, 50.0);
        EXPECT_NE(log.find("Exact UTC time: "), std::string::npos);
        // The server's offset is part of the expected time, so the clock must have moved by about
        // two hours to pass.
        EXPECT_LT(std::llabs(clock_error_ms()), 2000);
        EXPECT_EQ(time->status, TimeStatusInSync);
        EXPECT_FALSE(time->is_time_update_ongoing);
        TimeSettings settings;
        time_get_settings(time, &settings);
        EXPECT_STREQ(settings.server_address, "udp://10.0.4.21:123");
        EXPECT_STREQ(settings.timezone.name, "New York");
        EXPECT_EQ(settings.boot_delay, 300);
        EXPECT_EQ(settings.background_sync_interval, 10800);
        // The next one follows the background interval.
        sim_test::advance_ms(10800000 - 2000);
        // Time is now 301 + 10798 = 11099 s. The update at 300 s makes the next one due at 11100
        // s, which the following 3 s step crosses.
        EXPECT_EQ(responder_.requests(), 1);
        sim_test::advance_ms(3000);
        EXPECT_EQ(responder_.requests(), 2);
    });
}

// A server that never replies must end in the retry state with the clock untouched, and a later
// answer must bring the service back in sync.
TEST_F(TimeFixture, SilentServerTimesOutAt30SecondsAndIsRetriedLater) {
    responder_.set_silent(true);
    run([this](Time* time, Wifi*) {
        sim_test::advance_ms(300000 + 35000);
        const std::string& log = log_.text();
        long timeout = tick_of(log, "SNTP time update timeout");
        ASSERT_GE(timeout, 0) << log;
        // The request leaves at 300 s and the limit is 30 s, giving 330 s; the tolerance lets the
        // timeout be noticed up to about a second late.
        EXPECT_NEAR(double(timeout - long(boot_tick_)), 330000.0, 1100.0);
        EXPECT_GE(tick_of(log, "SNTP time update failed"), timeout);
        EXPECT_EQ(log.find("RTC time adjusted"), std::string::npos);
        EXPECT_EQ(time->status, TimeStatusRetry);
        EXPECT_EQ(responder_.requests(), 1);
        // The retry comes after retry_sync_interval and succeeds once the server answers.
        responder_.set_silent(false);
        // From 335 s this reaches 929 s. The retry is due 600 s after the failure at about 330 s,
        // so it falls inside the next 3 s step, between 929 and 932 s.
        sim_test::advance_ms(600000 - 6000);
        EXPECT_EQ(responder_.requests(), 1);
        sim_test::advance_ms(3000);
        EXPECT_EQ(responder_.requests(), 2);
        EXPECT_EQ(time->status, TimeStatusInSync);
    });
}

// Only the change into the connected state triggers an update. Switching synchronisation off stops
// the timers but not this trigger.
TEST_F(TimeFixture, WifiConnectedSynchronisesAtOnceEvenWhenDisabled) {
    run([this](Time* time, Wifi* wifi) {
        sim_test::advance_ms(1000);
        set_wifi(wifi, WifiStateConnecting);
        sim_test::advance_ms(100);
        EXPECT_EQ(responder_.requests(), 0);
        set_wifi(wifi, WifiStateConnected);
        sim_test::advance_ms(100);
        EXPECT_EQ(responder_.requests(), 1);
        set_wifi(wifi, WifiStateConnected); // no change of state: no new update
        sim_test::advance_ms(100);
        EXPECT_EQ(responder_.requests(), 1);

        TimeSettings settings;
        time_get_settings(time, &settings);
        settings.is_enabled = false;
        ASSERT_TRUE(time_set_settings(time, &settings));
        // 20000 s is well past the 10800 s background interval, so a timer left running would have
        // sent a request.
        sim_test::advance_ms(20000000); // no timer runs
        EXPECT_EQ(responder_.requests(), 1);
        // Passing through Disconnected makes the next Connected a real change; repeating Connected
        // alone does nothing, as shown above.
        set_wifi(wifi, WifiStateDisconnected);
        set_wifi(wifi, WifiStateConnected);
        sim_test::advance_ms(100);
        EXPECT_EQ(responder_.requests(), 2);
        // The update started by Wi-Fi must not arm the background timer while synchronisation is
        // disabled.
        sim_test::advance_ms(20000000);
        EXPECT_EQ(responder_.requests(), 2);
    });
}

// Wi-Fi is already connected when the service starts, so no change event will come; the service
// has to look at the initial state and not wait out the boot delay.
TEST_F(TimeFixture, AlreadyConnectedWifiSynchronisesAtStart) {
    WifiInfo connected = {};
    connected.state = WifiStateConnected;
    run(
        [this](Time*, Wifi*) {
            sim_test::advance_ms(200);
            EXPECT_EQ(responder_.requests(), 1);
            EXPECT_GE(tick_of(log_.text(), "RTC time adjusted by "), 0);
        },
        &connected);
}

TEST_F(TimeFixture, SetSettingsRefusesWhatTheFileWouldRefuse) {
    run([this](Time* time, Wifi*) {
        TimeSettings good;
        time_get_settings(time, &good);
        // A copy of a valid zone with only the name replaced, so the refusal must come from
        // looking up the name.
        utz_zone_t stray = good.timezone;
        stray.name = "Atlantis";
        // Each row spoils a single field of otherwise valid settings. The numbers lie one step
        // outside the ranges of 60 to 600 s for the boot delay, 7200 to 172800 s for the
        // background interval and 300 to 3600 s for the retry. The server row fills the whole
        // array, leaving no terminating zero.
        struct Case {
            const char* what;
            std::function<void(TimeSettings&)> change;
        } cases[] = {
            {"boot delay 59", [](TimeSettings& s) { s.boot_delay = 59; }},
            {"boot delay 601", [](TimeSettings& s) { s.boot_delay = 601; }},
            {"background 7199", [](TimeSettings& s) { s.background_sync_interval = 7199; }},
            {"background 172801", [](TimeSettings& s) { s.background_sync_interval = 172801; }},
            {"retry 299", [](TimeSettings& s) { s.retry_sync_interval = 299; }},
            {"retry 3601", [](TimeSettings& s) { s.retry_sync_interval = 3601; }},
            {"unterminated server",
             [](TimeSettings& s) { std::memset(s.server_address, 'a', sizeof(s.server_address)); }},
            {"unknown zone", [&](TimeSettings& s) { s.timezone = stray; }},
            {"zone without a name", [](TimeSettings& s) { s.timezone.name = nullptr; }},
            {"format 2", [](TimeSettings& s) { s.time_format = 2; }},
        };
        // Compared as a difference, so saves made during start-up do not matter.
        int saves = time_test::g_saves;
        for(const Case& c : cases) {
            TimeSettings bad = good;
            c.change(bad);
            EXPECT_FALSE(time_set_settings(time, &bad)) << c.what;
        }
        EXPECT_EQ(time_test::g_saves, saves) << "nothing written";
        TimeSettings now;
        time_get_settings(time, &now);
        EXPECT_EQ(std::memcmp(&now, &good, sizeof(now)), 0) << "nothing changed";

        // The range ends are valid; a save that fails changes nothing either.
        TimeSettings edge = good;
        edge.boot_delay = 60, edge.background_sync_interval = 172800, edge.retry_sync_interval = 3600;
        // The values are valid now, so only the failed write can refuse them; the settings in
        // memory must then stay as they were.
        time_test::g_save_fails = true;
        EXPECT_FALSE(time_set_settings(time, &edge));
        time_get_settings(time, &now);
        EXPECT_EQ(now.boot_delay, good.boot_delay);
        time_test::g_save_fails = false;
        EXPECT_TRUE(time_set_settings(time, &edge));
        TimeSettings published;
        // Subscribers read the settings from this state, so an accepted change has to appear there
        // too.
        teko_state_get(time_get_settings_state(time), &published);
        EXPECT_EQ(published.retry_sync_interval, 3600);
        // A successful change with synchronisation on updates at once.
        sim_test::advance_ms(200);
        // Exactly one request in total: the refused changes and the failed save must not have
        // started an update.
        EXPECT_EQ(responder_.requests(), 1);
    });
}

// Bad fields are replaced one by one: the boot delay of 30 becomes 300 and the unknown zone New
// York. The intervals of 7200 and 300 sit on their lower limits and are kept.
TEST_F(TimeFixture, FileValuesOutOfRangeOrUnknownLoadAsDefaults) {
    time_test::g_has_file = true;
    time_test::g_values = R"({"is_enabled":true,"server_address":"udp://10.0.4.21:123","timezone":"Atlantis",)"
                          R"("boot_delay":30,"background_sync_interval":7200,"retry_sync_interval":300,)"
                          R"("time_format":"12h"})";
    run([](Time* time, Wifi*) {
        TimeSettings s;
        time_get_settings(time, &s);
        EXPECT_EQ(s.boot_delay, 300);
        EXPECT_STREQ(s.timezone.name, "New York");
        EXPECT_EQ(s.background_sync_interval, 7200);
        EXPECT_EQ(s.retry_sync_interval, 300);
        EXPECT_EQ(s.time_format, TimeSettingTimeFormat12h);
    });
}

// With no address there is nothing to wait for, so the failure comes at the 60 s boot delay itself
// and not 30 s later.
TEST_F(TimeFixture, EmptyServerFailsAtOnceAndRetriesAfterTheRetryInterval) {
    time_test::g_has_file = true;
    time_test::g_values = R"({"server_address":"","boot_delay":60})";
    run([this](Time* time, Wifi*) {
        sim_test::advance_ms(60500);
        const std::string& log = log_.text();
        long failed = tick_of(log, "SNTP time update failed");
        ASSERT_GE(failed, 0) << log;
        EXPECT_NEAR(double(failed - long(boot_tick_)), 60000.0, 50.0);
        EXPECT_EQ(time->status, TimeStatusRetry);
        // Reaches 660.5 s, just past the retry due at 660 s, hence two failures and still no
        // request on the link.
        sim_test::advance_ms(600000);
        EXPECT_EQ(count_of(log, "SNTP time update failed"), 2u);
        EXPECT_EQ(responder_.requests(), 0);
    });
}

// The accepted range runs from the first instant of 2000 up to, but not including, the first of
// 2100. The rows around 946684800000 and 4102444800000 test both edges.
TEST_F(TimeFixture, TimesOutsideTheClocksYearsAreRefused) {
    struct Case {
        const char* what;
        int64_t utc_ms;
        bool set;
    } cases[] = {
        {"1970", 0, false},
        {"1999-12-31T23:59:59.999", 946684799999, false},
        {"2000-01-01", 946684800000, true},
        {"2099-12-31T23:59:59", 4102444799000, true},
        {"2100-01-01", 4102444800000, false},
    };
    run([&](Time*, Wifi*) {
        for(const Case& c : cases) {
            // Written before each row, so that a refused time can be recognised by the clock still
            // showing this date.
            DateTimeMs marker = {{{2026, 3, 3, 2}, {3, 3, 3}}, 0};
            teko_hal_rtc_set_datetime(&marker);
            EXPECT_EQ(rtc_adjust_time(c.utc_ms), c.set) << c.what;
            uint64_t now = teko_hal_rtc_get_timestamp_ms();
            if(c.set) {
                // The clock keeps running between the write and the read, so a few milliseconds
                // are allowed.
                EXPECT_NEAR(double(now), double(c.utc_ms), 10.0) << c.what;
            } else {
                EXPECT_NEAR(double(now), double(datetime_datetime_to_timestamp_ms(&marker)), 10.0) << c.what;
            }
        }
    });
}

TEST_F(TimeFixture, ServerTimeAfter2099FailsTheUpdate) {
    // 80 * 365 = 29200 days, nearly 80 years, which takes a clock of the 2020s past 2099. The cast
    // comes first because the product, about 2.5e12 ms, does not fit in 32 bits.
    responder_.set_offset_ms(int64_t(80) * 365 * 86400 * 1000);
    WifiInfo connected = {};
    connected.state = WifiStateConnected;
    run(
        [this](Time* time, Wifi*) {
            sim_test::advance_ms(500);
            EXPECT_EQ(responder_.requests(), 1);
            EXPECT_GE(tick_of(log_.text(), "outside the clock's years"), 0);
            // A reply that arrives but cannot be used counts as a failure and leaves the service
            // waiting for a retry.
            EXPECT_EQ(time->status, TimeStatusRetry);
            EXPECT_LT(teko_hal_rtc_get_datetime().dt.date.year, 2100);
        },
        &connected);
}

// Compares the local date, time and UTC offset as one text. New York appears in June and in
// January to show both of its offsets, and Tokyo crosses into the next year: 23:30 UTC plus 9 h is
// 08:30 on 1 January.
TEST_F(TimeFixture, LocalTimeFollowsTheZoneAndItsDaylightSaving) {
    run([](Time* time, Wifi*) {
        struct Case {
            DateTimeMs utc;
            const char* zone;
            const char* text;
        } cases[] = {
            {{{{2025, 6, 1, 7}, {10, 0, 0}}, 0}, "New York", "2025-06-01T06:00:00-04:00"},
            {{{{2025, 1, 1, 3}, {10, 0, 0}}, 0}, "New York", "2025-01-01T05:00:00-05:00"},
            {{{{2025, 6, 1, 7}, {10, 0, 0}}, 0}, "Berlin", "2025-06-01T12:00:00+02:00"},
            {{{{2025, 12, 31, 3}, {23, 30, 0}}, 0}, "Tokyo", "2026-01-01T08:30:00+09:00"},
        };
        for(const Case& c : cases) {
            TimeSettings s;
            time_get_settings(time, &s);
            ASSERT_TRUE(utz_get_zone_by_name(c.zone, &s.timezone));
            // An accepted change with synchronisation on would start an update at once, and that
            // could overwrite the clock set below.
            s.is_enabled = false;
            ASSERT_TRUE(time_set_settings(time, &s));
            // The clock holds UTC; the zone is applied only when the local time is read.
            teko_hal_rtc_set_datetime(&c.utc);
            LocalTime local = time_get_local_time(time);
            char text[DATETIME_TIMESTAMP_TEXT_SIZE];
            datetime_format_timestamp(&local, text);
            EXPECT_STREQ(text, c.text) << c.zone;
        }
    });
}

} // namespace
