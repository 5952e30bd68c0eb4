// The real-time clock: first boot after a loss of the backup domain, read-back with milliseconds, reads right
// after a shift, boots that keep the time, the state file in virtual and real time.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_rtc.h>

#include <sim_rtc.h>
#include <sim_test.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Builds a date with a matching weekday, so that it can be set and compared field by field.
DateTimeMs make(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                uint16_t millis) {
    DateTimeMs value = {};
    value.dt.date.year = year;
    value.dt.date.month = month;
    value.dt.date.dayofmonth = day;
    value.dt.time.hour = hour;
    value.dt.time.minute = minute;
    value.dt.time.second = second;
    // The round trip through a timestamp computes the weekday. It replaces the whole dt, so the
    // milliseconds, which lie outside it, are set separately.
    value.dt = datetime_timestamp_to_datetime(datetime_datetime_to_timestamp(&value.dt)); // weekday
    value.millis = millis;
    return value;
}

// Signed, so differences between two times may be negative.
int64_t ms_of(const DateTimeMs& value) {
    return int64_t(datetime_datetime_to_timestamp_ms(&value));
}

// One boot of the chip: its models from power-on (the backup domain keeps its supply) and both RTC set-ups.
void boot() {
    // Models first, then the bus, then the clock: each step works on what the one before set up.
    // The late RTC init is left to the tests, which run it on a task.
    hal_test::power_on_models();
    teko_hal_bus_init_early();
    teko_hal_rtc_init_early();
}

// Starts each test in virtual time with a backup domain that has lost its power, and undoes a sync
// flag a previous test may have held.
class HalRtc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        sim_clock_set_mode(SimClockModeVirtual);
        sim_rtc_hold_sync_flag(false);
        sim_rtc_power_loss();
    }
};

TEST_F(HalRtc, FirstBootAfterLossOfBackupPowerStartsAtDefaultDateAndLaterBootsKeepTheTime) {
    // The counter runs on across the tests of one process, so later checks compare with this
    // starting value.
    const uint32_t resets = sim_rtc_domain_reset_count();
    boot();
    EXPECT_EQ(sim_rtc_domain_reset_count(), resets + 1); // the crystal was not selected yet
    EXPECT_EQ(sim_rtc_domain_get_clock(), SimRtcClockLse);
    sim_test::run([] {
        sim_test::LogCapture log;
        teko_hal_rtc_init();
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        EXPECT_EQ(now.dt.date.year, 2026);
        EXPECT_EQ(now.dt.date.month, 1);
        EXPECT_EQ(now.dt.date.dayofmonth, 1);
        // Weekdays count from Monday as 1, and 1 January 2026 is a Thursday.
        EXPECT_EQ(now.dt.date.dayofweek, 4);
        EXPECT_EQ(now.dt.time.hour, 0);
        EXPECT_EQ(now.dt.time.minute, 0);
        EXPECT_EQ(now.dt.time.second, 0);
        EXPECT_LT(now.millis, 4);
        // The marker in backup register 0 records that the clock has been set up. A later boot
        // that finds it keeps the time.
        EXPECT_EQ(sim_rtc_backup_read(0), TEKO_HAL_RTC_MARKER);
        EXPECT_NE(log.text().find("Init OK"), std::string::npos);
        const DateTimeMs set = make(2031, 7, 9, 10, 11, 12, 0);
        teko_hal_rtc_set_datetime(&set);
        sim_test::advance_ms(2500);
    });

    boot();
    EXPECT_EQ(sim_rtc_domain_reset_count(), resets + 1); // already on the crystal: no reset
    sim_test::run([] {
        teko_hal_rtc_init();
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        // 12 s plus the 2500 ms that passed before the second boot gives 14.5 s.
        const int64_t expected = ms_of(make(2031, 7, 9, 10, 11, 14, 500));
        EXPECT_NEAR(double(ms_of(now)), double(expected), 10.0);
        EXPECT_EQ(now.dt.date.dayofweek, 3); // a Wednesday
    });

    // Losing the backup supply again brings the default date back.
    sim_rtc_power_loss();
    boot();
    sim_test::run([] {
        teko_hal_rtc_init();
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        EXPECT_EQ(now.dt.date.year, 2026);
        EXPECT_EQ(now.dt.time.second, 0);
    });
}

// The simulator sets a new board's domain as the factory leaves it: the firmware keeps that clock, weekday and all.
TEST_F(HalRtc, AClockSetAtTheFactoryIsKeptByTheFirstBoot) {
    const uint32_t resets = sim_rtc_domain_reset_count();
    // The simulator takes whole seconds here, hence the division.
    sim_rtc_factory_start(ms_of(make(2031, 7, 9, 10, 11, 12, 0)) / 1000);
    // Without the marker the firmware would take the domain for a fresh one and set the default
    // date.
    sim_rtc_backup_write(0, TEKO_HAL_RTC_MARKER);
    boot();
    EXPECT_EQ(sim_rtc_domain_reset_count(), resets);
    sim_test::run([] {
        teko_hal_rtc_init();
        sim_test::advance_ms(1500);
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        // 12 s plus 1500 ms is 13.5 s. The 10 ms allow for the coarse sub-second steps.
        EXPECT_NEAR(double(ms_of(now)), double(ms_of(make(2031, 7, 9, 10, 11, 13, 500))), 10.0);
        EXPECT_EQ(now.dt.date.dayofweek, 3);
    });
}

struct ReadBackCase {
    DateTimeMs set;
};

TEST_F(HalRtc, ReadBackRightAfterSettingKeepsTheSecondAndTheMillisecondsWithinOneStep) {
    // 3 and 4 ms lie around one sub-second step. The last millisecond of 2087 would spill into the
    // next year if rounded up, and 29 February needs the leap day.
    const ReadBackCase cases[] = {
        {make(2026, 3, 4, 12, 34, 56, 500)}, {make(2026, 3, 4, 12, 34, 56, 0)},     {make(2026, 3, 4, 12, 34, 56, 3)},
        {make(2026, 3, 4, 12, 34, 56, 4)},   {make(2087, 12, 31, 23, 59, 59, 999)}, {make(2028, 2, 29, 0, 0, 0, 250)},
    };
    boot();
    sim_test::run([&] {
        teko_hal_rtc_init();
        for(const auto& c : cases) {
            SCOPED_TRACE(c.set.millis);
            teko_hal_rtc_set_datetime(&c.set);
            const DateTimeMs now = teko_hal_rtc_get_datetime();
            EXPECT_EQ(now.dt.date.year, c.set.dt.date.year);
            EXPECT_EQ(now.dt.date.month, c.set.dt.date.month);
            EXPECT_EQ(now.dt.date.dayofmonth, c.set.dt.date.dayofmonth);
            EXPECT_EQ(now.dt.date.dayofweek, c.set.dt.date.dayofweek);
            EXPECT_EQ(now.dt.time.hour, c.set.dt.time.hour);
            EXPECT_EQ(now.dt.time.minute, c.set.dt.time.minute);
            EXPECT_EQ(now.dt.time.second, c.set.dt.time.second);
            // The sub-second counter advances in steps of about 4 ms, so the milliseconds may
            // differ by that much while the second may not.
            EXPECT_LE(std::abs(int(now.millis) - int(c.set.millis)), 4) << now.millis;
        }
    });
}

TEST_F(HalRtc, ReadAfterShiftReturnsTheEarlierSecondNeverTheFuture) {
    boot();
    sim_test::run([] {
        teko_hal_rtc_init();
        const DateTimeMs set = make(2026, 5, 6, 7, 8, 9, 250);
        teko_hal_rtc_set_datetime(&set);
        // The shift left the calendar a second ahead of the sub-second counter.
        EXPECT_GT(sim_rtc_read_subseconds(), sim_rtc_get_sync_prescaler());
        // Reading the sub-seconds locks the calendar's shadow registers until the date is read, so
        // this read releases them for the driver.
        sim_rtc_read_date();
        // The first read may fall one step short of the time that was set.
        int64_t previous = ms_of(set) - 4;
        // 300 passes of 3 ms make 900 ms, which carries 9.250 s past the wrap to about 10.15 s.
        for(int i = 0; i < 300; i++) {
            const DateTimeMs now = teko_hal_rtc_get_datetime();
            const int64_t ms = ms_of(now);
            // A wrong correction on either side of the wrap would show as time running backwards.
            EXPECT_GE(ms, previous);
            // The bound grows by 5 ms a pass while the clock advances 3, which leaves room for the
            // step size.
            EXPECT_LT(ms, ms_of(set) + 1000 + 5 * i) << i;
            previous = ms;
            sim_test::advance_ms(3);
        }
        // 900 ms later the counter has wrapped into the next second.
        EXPECT_EQ(teko_hal_rtc_get_datetime().dt.time.second, 10);
        EXPECT_LE(sim_rtc_read_subseconds(), sim_rtc_get_sync_prescaler());
        sim_rtc_read_date();
    });
}

TEST_F(HalRtc, TimestampsFollowTheSimulatedClock) {
    boot();
    sim_test::run([] {
        teko_hal_rtc_init();
        const DateTimeMs set = make(2026, 1, 1, 0, 0, 0, 0);
        teko_hal_rtc_set_datetime(&set);
        const uint64_t start = teko_hal_rtc_get_timestamp_ms();
        // Midnight UTC on 1 January 2026 in Unix seconds.
        EXPECT_EQ(teko_hal_rtc_get_timestamp(), 1767225600);
        sim_test::advance_ms(61500);
        EXPECT_NEAR(double(teko_hal_rtc_get_timestamp_ms() - start), 61500.0, 8.0);
        // 61500 ms are 61.5 s, and the timestamp in seconds drops the half.
        EXPECT_EQ(teko_hal_rtc_get_timestamp(), 1767225600 + 61);
    });
}

TEST_F(HalRtc, MisuseIsFatal) {
    boot();
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_rtc_init();
                     // Held only after init, so the timeout comes from the read and not from the
                     // set-up.
                     sim_rtc_hold_sync_flag(true);
                     teko_hal_rtc_get_datetime();
                 }),
                 "RTC sync timeout: RS flag not set in time");
    EXPECT_CRASH(sim_test::run([] { teko_hal_rtc_set_datetime(nullptr); }), "");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_rtc_init();
                     // Reading the clock from an interrupt handler is refused.
                     sim_test::set_irq(40, [] { teko_hal_rtc_get_datetime(); });
                     sim_test::raise_irq(40);
                 }),
                 "");
}

TEST_F(HalRtc, ReadsWorkBeforeTheScheduler) {
    boot();
    sim_test::run([] { teko_hal_rtc_init(); });
    const DateTimeMs set = make(2026, 8, 9, 10, 11, 12, 0);
    sim_test::run([&] { teko_hal_rtc_set_datetime(&set); });
    // Both runs have ended by now, so this read takes place with no scheduler running.
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    EXPECT_EQ(now.dt.time.minute, 11);
    EXPECT_EQ(now.dt.time.second, 12);
}

// The state folder as a new execution of the simulator sees it: the file is mapped afresh.
class HalRtcState : public HalRtc {
  protected:
    void SetUp() override {
        // The base class cuts the domain's power before the file is opened, so nothing from an
        // earlier test is carried into it.
        HalRtc::SetUp();
        char pattern[] = "/tmp/hal_rtc_XXXXXX";
        dir_ = mkdtemp(pattern);
        ASSERT_TRUE(sim_rtc_state_open(dir_.c_str()));
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

TEST_F(HalRtcState, VirtualTimeContinuesFromTheLastValueAcrossExecutions) {
    boot();
    sim_test::run([] {
        teko_hal_rtc_init(); // a fresh file is a domain without power: default date
        EXPECT_EQ(teko_hal_rtc_get_datetime().dt.date.year, 2026);
        const DateTimeMs set = make(2030, 5, 6, 7, 8, 9, 0);
        teko_hal_rtc_set_datetime(&set);
        // The extra 10 ms keep the reading clear of the second's edge: 9 s plus 3.01 s is safely
        // within second 12 despite the coarse steps.
        sim_test::advance_ms(3010);
        EXPECT_EQ(teko_hal_rtc_get_datetime().dt.time.second, 12);
    });
    // Simulated time that passes outside a run of this board does not count.
    sim_clock_advance_ns(3600ull * 1000000000ull);
    // Opening the folder again stands in for a new execution, so the time must now come from the
    // file.
    ASSERT_TRUE(sim_rtc_state_open(dir_.c_str()));
    boot();
    sim_test::run([] {
        teko_hal_rtc_init();
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        EXPECT_EQ(now.dt.date.year, 2030);
        EXPECT_EQ(now.dt.time.hour, 7);
        EXPECT_EQ(now.dt.time.second, 12);
    });
}

TEST_F(HalRtcState, RealTimeFollowsTheHostClockPlusTheStoredOffset) {
    sim_clock_set_mode(SimClockModeReal);
    boot();
    const int64_t set_ms = ms_of(make(2040, 1, 2, 3, 4, 5, 0));
    int64_t host_at_set = 0;
    sim_test::run(
        [&] {
            teko_hal_rtc_init();
            const DateTimeMs set = make(2040, 1, 2, 3, 4, 5, 0);
            teko_hal_rtc_set_datetime(&set);
            // Whole seconds only, so the host time can be almost a second behind. The same holds
            // for the later reading.
            host_at_set = int64_t(std::time(nullptr)) * 1000;
        },
        {.clock = SimClockModeReal});
    ASSERT_TRUE(sim_rtc_state_open(dir_.c_str()));
    boot();
    sim_test::run(
        [&] {
            teko_hal_rtc_init();
            // How far the board's clock is ahead of the host's. It has to equal the lead it had
            // when the date was set, however much host time has passed since.
            const int64_t offset = int64_t(teko_hal_rtc_get_timestamp_ms()) - int64_t(std::time(nullptr)) * 1000;
            // Two host readings cut to whole seconds can each be off by up to one second, hence
            // 2000 ms.
            EXPECT_NEAR(double(offset), double(set_ms - host_at_set), 2000.0);
        },
        {.clock = SimClockModeReal});
    // The mode outlives the test, so it is put back for whatever runs next.
    sim_clock_set_mode(SimClockModeVirtual);
}

} // namespace
