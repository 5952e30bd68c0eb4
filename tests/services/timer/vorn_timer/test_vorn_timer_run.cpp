// The run in virtual time: event sequences of the commands, interval series, demo steps, the clock moving,
// the minute overrides and applied snapshots.

#include "vorn_timer_fixture.h"

#include <teko_hal_rtc.h>

namespace {

using namespace vorn_test;
using T = VornTimerEventType;
constexpr T Tick = VornTimerEventTypeTick;
constexpr T Mode = VornTimerEventTypeModeChanged;
constexpr T State = VornTimerEventTypeStateChanged;
constexpr T Ended = VornTimerEventTypeIntervalEnded;
constexpr T Paused = VornTimerEventTypePaused;
constexpr T Snap = VornTimerEventTypeSnapshotCreated;

class VornTimerRun : public VornTimerTest {
  protected:
    // Commands 300 ms apart, so each snapshot goes out at once and none trails.
    void command(const std::function<void()>& send) {
        // Clearing before the send lets events_ hold what this one command caused, so the tests
        // can index from events_[0]. The events of an earlier command are gone by the time of the
        // next check.
        events_.clear();
        send();
        pass_ms(300);
    }
};

// One timer walks through the commands, and each step starts from the state the previous one left:
// running, paused, resumed, rest, last work, idle. Moving or removing a command changes what the
// later ones are expected to publish.
TEST_F(VornTimerRun, EachCommandPublishesItsEventsInOrder) {
    run([&](VornTimer* timer) {
        // Two cycles give work, rest, work: there is no rest after the last work. From the first
        // work it therefore takes three skips to reach idle.
        set_preset(VornTimerProfileIdVorn, interval(1200, 300, 2, false));
        command([&] { vorn_timer_start(timer, VornTimerProfileIdVorn); });
        EXPECT_EQ(types(), (std::vector<T>{Mode, State, Tick, Snap}));
        EXPECT_EQ(events_[1].state, VornTimerStateWork);

        command([&] { vorn_timer_toggle(timer); });
        EXPECT_EQ(types(), (std::vector<T>{Paused, Snap}));
        EXPECT_TRUE(events_[0].is_paused);

        command([&] { vorn_timer_skip(timer); }); // paused: nothing
        command([&] { vorn_timer_add_time(timer, 5); });
        EXPECT_TRUE(events_.empty());

        command([&] { vorn_timer_start(timer, VornTimerProfileIdCustom); }); // resumes, the id ignored
        // Resuming a paused run by a start publishes more than a fresh start does: Tick comes
        // before State, and a Paused event with is_paused false is added. The mode stays Interval,
        // which shows that the custom profile was not loaded.
        EXPECT_EQ(types(), (std::vector<T>{Mode, Tick, State, Paused, Snap}));
        EXPECT_EQ(events_[0].mode, VornTimerModeInterval);
        EXPECT_FALSE(events_[3].is_paused);

        command([&] { vorn_timer_add_time(timer, 5); });
        EXPECT_EQ(types(), (std::vector<T>{Tick, Snap}));

        command([&] { vorn_timer_skip(timer); }); // to the rest
        EXPECT_EQ(types(), (std::vector<T>{State, Tick, Snap}));
        EXPECT_EQ(events_[0].state, VornTimerStateRest);

        command([&] { vorn_timer_skip(timer); }); // to the last work
        command([&] { vorn_timer_skip(timer); }); // past the last work
        // Skipping past the last work ends the series, so Ended follows the change to idle, and
        // is_forced tells it from an interval that ran out by itself.
        EXPECT_EQ(types(), (std::vector<T>{State, Ended, Snap}));
        EXPECT_EQ(events_[0].state, VornTimerStateIdle);
        EXPECT_TRUE(events_[1].is_forced);

        command([&] { vorn_timer_finalize(timer); });
        // The timer is already idle here, so finalize has no state change to announce and sends
        // just a NotStarted snapshot.
        EXPECT_EQ(types(), (std::vector<T>{Snap}));
        EXPECT_EQ(events_[0].snapshot.type, VornTimerSnapshotTypeNotStarted);

        command([&] { vorn_timer_stop(timer); }); // idle: nothing
        EXPECT_TRUE(events_.empty());
        command([&] { vorn_timer_start(timer, VornTimerProfileIdVorn); });
        command([&] { vorn_timer_stop(timer); });
        // A stop gives State and Snap but no Ended, unlike the skip that ran past the last work.
        EXPECT_EQ(types(), (std::vector<T>{State, Snap}));
        command([&] { vorn_timer_finalize(timer); });
        EXPECT_EQ(types(), (std::vector<T>{Snap}));
    });
}

TEST_F(VornTimerRun, SeriesWithoutAutostartWaitsAtEachIntervalAndEndsAfterTheLastWork) {
    run([&](VornTimer* timer) {
        // The built-in "vorn" profile: 3 cycles of 20/5 minutes, no autostart.
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(300);
        // Three works and the two rests between them make five intervals. Even indexes are works
        // of 1200 s, odd ones rests of 300 s.
        for(uint32_t index = 0; index < 5; index++) {
            const bool work = index % 2 == 0;
            const uint32_t length = work ? 1200 : 300;
            events_.clear();
            // The 300 ms passed after the start, and again after each toggle, keep the checks off
            // the second boundaries. The first work is looked at after 1200.3 s, showing 0 but not
            // ended, and then after 1201.3 s, ended.
            pass_ms(length * 1000);
            EXPECT_EQ(run_info().current_interval_idx, index) << index;
            EXPECT_EQ(remaining(), 0u) << index;
            EXPECT_EQ(last(Ended), nullptr) << index;
            events_.clear();
            pass_ms(1000); // the interval ends in its (length + 1)th second
            if(index < 4) {
                // Between intervals the series publishes Ended alone. The move to the next
                // interval shows in run_info(): after index 0 it already reports the rest at index
                // 1, without a StateChanged event.
                EXPECT_EQ(types(), (std::vector<T>{Ended})) << index;
                EXPECT_FALSE(last(Ended)->is_forced);
                const VornTimerRunInfo info = run_info();
                EXPECT_EQ(info.state, work ? VornTimerStateRest : VornTimerStateWork) << index;
                EXPECT_EQ(info.current_interval_idx, index + 1);
                // Waits at full length until toggled.
                pass_ms(5000);
                EXPECT_EQ(remaining(), 0u);
                VornTimerSnapshot snapshot;
                vorn_timer_toggle(timer);
                pass_ms(300);
                vorn_timer_get_snapshot(timer, &snapshot);
                // remaining() still reads 0 during the wait, so the new length is taken from the
                // snapshot once the toggle has started the interval: 300000 ms after a work,
                // 1200000 ms after a rest.
                EXPECT_EQ(snapshot.interval.state.time_left_ms, (work ? 300u : 1200u) * 1000) << index;
                EXPECT_FALSE(snapshot.interval.common.is_paused);
            } else {
                EXPECT_EQ(types(), (std::vector<T>{State, Ended}));
                EXPECT_EQ(last(State)->state, VornTimerStateIdle);
                EXPECT_EQ(run_info().state, VornTimerStateIdle);
            }
        }
    });
}

TEST_F(VornTimerRun, SeriesWithAutostartRunsThroughByItself) {
    run([&](VornTimer* timer) {
        // The shortest intervals the profile rules allow: the series is the same, its virtual hours fewer.
        set_preset(VornTimerProfileIdVorn, interval(300, 300, 3, true));
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(300);
        events_.clear();
        // A 300 s interval ends in its 301st second, so five of them take 5 * 301 = 1505 s. With
        // the 300 ms already passed, the run stands just beyond its end.
        pass_ms((3 + 2) * 301 * 1000);
        std::vector<VornTimerState> states;
        for(const auto& e : events_)
            if(e.type == State) states.push_back(e.state);
        // The first work is missing from the list because its StateChanged was cleared together
        // with the start's other events.
        EXPECT_EQ(states, (std::vector<VornTimerState>{VornTimerStateRest, VornTimerStateWork, VornTimerStateRest,
                                                       VornTimerStateWork, VornTimerStateIdle}));
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
        // Each autostarted interval is announced by StateChanged and Tick; only the series' end has
        // IntervalEnded.
        for(size_t i = 0; i + 1 < events_.size(); i++) {
            if(events_[i].type == State && events_[i].state != VornTimerStateIdle) {
                EXPECT_EQ(events_[i + 1].type, Tick);
            }
        }
        EXPECT_EQ(events_.back().type, Ended);
    });
}

TEST_F(VornTimerRun, DemoModeCountsInLargerStepsOneSecondApart) {
    run([&](VornTimer* timer) {
        set_preset(VornTimerProfileIdCustom, simple(1200), true);
        vorn_timer_start(timer, VornTimerProfileIdCustom);
        pass_ms(300);
        std::vector<uint32_t> seen = {remaining()};
        // The limit of 60 readings ends the loop if the run never goes idle. The expected series
        // has 29 values, so a correct run stays well below it.
        while(run_info().state != VornTimerStateIdle && seen.size() < 60) {
            pass_ms(1000);
            // The state is asked again because the second just passed may have ended the run. The
            // reading of 0 is still recorded, since the run goes idle one step after it.
            if(run_info().state != VornTimerStateIdle) seen.push_back(remaining());
        }
        std::vector<uint32_t> expected;
        // This yields 1200, 1140, ... 60, twenty values. The bound of 60 matters for the unsigned
        // counter: after 60 it becomes 0 and the loop stops, where a bound of 0 would wrap around
        // and never end.
        for(uint32_t v = 1200; v >= 60; v -= 60) expected.push_back(v);
        for(uint32_t v : {30, 15, 10, 5, 4, 3, 2, 1, 0}) expected.push_back(v);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
    });
}

// Moves the clock by a signed number of milliseconds. The calendar conversion takes whole seconds,
// so the rest is set separately: 1700000000250 becomes 1700000000 s and 250 ms. The shifted time
// must not be negative and its seconds must fit 32 bits.
void shift_clock(int64_t ms) {
    const int64_t now = int64_t(teko_hal_rtc_get_timestamp_ms()) + ms;
    DateTimeMs value = {};
    value.dt = datetime_timestamp_to_datetime(uint32_t(now / 1000));
    value.millis = uint16_t(now % 1000);
    teko_hal_rtc_set_datetime(&value);
}

// The first time sync on a new card moves the clock by a year, a user sets it back by an hour: the run's
// intervals keep their length, and the saved state follows the run at each of their ends.
TEST_F(VornTimerRun, ClockCorrectionsLeaveTheRunAlone) {
    run([&](VornTimer* timer) {
        // The built-in "vorn" profile: 20/5 minutes, no autostart.
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(10300);
        EXPECT_EQ(remaining(), 1190u);
        events_.clear();
        // The LL suffix is needed because the product, 31339785000, does not fit a 32-bit int. The
        // jump is far longer than the 1200 s interval, so a run counted by the wall clock would
        // end at once.
        shift_clock(31339785LL * 1000);
        pass_ms(1000);
        EXPECT_EQ(run_info().state, VornTimerStateWork);
        EXPECT_EQ(remaining(), 1189u);
        shift_clock(-3600 * 1000);
        pass_ms(5000);
        // The 5 s that passed are counted and the hour is not: 1189 - 5 = 1184. Neither correction
        // may end the interval or save the next one.
        EXPECT_EQ(remaining(), 1184u);
        EXPECT_EQ(last(Ended), nullptr);
        EXPECT_EQ(read("state.json").find(R"("current_interval":1,)"), std::string::npos);

        // The interval ends in its 1201st second, as without the corrections.
        pass_ms(1184 * 1000);
        EXPECT_EQ(last(Ended), nullptr);
        EXPECT_EQ(run_info().current_interval_idx, 0u);
        pass_ms(1000);
        ASSERT_NE(last(Ended), nullptr);
        EXPECT_EQ(run_info().current_interval_idx, 1u);
        const std::string saved = read("state.json");
        EXPECT_NE(saved.find(R"("type":"INTERVAL")"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("current_interval":1,)"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("is_paused":true)"), std::string::npos) << saved;
        // The file already holds the interval that follows: index 1, paused for want of autostart,
        // with the rest's whole 300000 ms left.
        EXPECT_NE(saved.find(R"("current_interval_time_left_ms":300000)"), std::string::npos) << saved;
    });
}

// One row: a run with remaining_s left gets a step of the given minutes, negative to shorten. An
// ignored step must publish nothing and leave the time as it was, so expected_s then repeats
// remaining_s.
struct AddTimeCase {
    uint32_t remaining_s;
    int32_t minutes;
    uint32_t expected_s;
    bool ignored;
};

TEST_F(VornTimerRun, AddTimeMovesToTheNextMultipleWithinItsBounds) {
    // The step sets the grid. With 5 minutes, 1234 s lies between 1200 and 1500 and goes to one of
    // them, not to 1534 or 934. 1200 s is on the grid already and goes a full step down to 900.
    // Shortening stops at 300 s and does nothing below that, and lengthening stops at 86400 s.
    const AddTimeCase cases[] = {
        {1234, 5, 1500, false},   {1234, -5, 1200, false}, {1200, -5, 900, false},
        {299, -5, 299, true},     {320, -5, 300, false},   {86100, 5, 86400, false},
        {86400, 5, 86400, false}, {1234, 0, 1234, true}, // a step of 0 minutes has no multiple
    };
    run([&](VornTimer* timer) {
        for(const auto& c : cases) {
            set_preset(VornTimerProfileIdCustom, simple(c.remaining_s));
            vorn_timer_start(timer, VornTimerProfileIdCustom);
            pass_ms(300);
            events_.clear();
            vorn_timer_add_time(timer, c.minutes);
            settle();
            if(c.ignored) EXPECT_TRUE(events_.empty()) << c.remaining_s << " " << c.minutes;
            else EXPECT_EQ(remaining(), c.expected_s) << c.remaining_s << " " << c.minutes;
            VornTimerSnapshot snapshot;
            vorn_timer_get_snapshot(timer, &snapshot);
            // This check also covers the ignored rows, where no event carries a time to compare.
            EXPECT_EQ(snapshot.simple.time_left_ms, c.expected_s * 1000) << c.remaining_s << " " << c.minutes;
            // The run is stopped so that the next row's start begins a new run with its own
            // preset.
            vorn_timer_stop(timer);
            pass_ms(300);
        }
    });
}

TEST_F(VornTimerRun, AddTimeKeepsAnIntervalWithinWhatTheSnapshotCheckAccepts) {
    run([&](VornTimer* timer) {
        set_preset(VornTimerProfileIdVorn, interval(28500, 300, 2, false));
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(300);
        vorn_timer_add_time(timer, 10);
        pass_ms(300);
        // 28500 s is 47.5 steps of 600 s, so the next multiple is 48 * 600 = 28800 s. Plain
        // addition would have given 29100 s.
        EXPECT_EQ(remaining(), 28800u);
        VornTimerSnapshot snapshot;
        vorn_timer_get_snapshot(timer, &snapshot);
        EXPECT_TRUE(vorn_timer_snapshot_is_valid(&snapshot));
    });
}

TEST_F(VornTimerRun, InfiniteRunTurnsIntoFiveMinutesOnAPositiveAddTime) {
    run([&](VornTimer* timer) {
        vorn_timer_start(timer, VornTimerProfileIdCustom); // built-in: Infinite
        pass_ms(300);
        // UINT32_MAX stands for a run without an end, so it must not be used in arithmetic as a
        // number of seconds.
        EXPECT_EQ(remaining(), UINT32_MAX);
        events_.clear();
        vorn_timer_add_time(timer, -5);
        pass_ms(300);
        EXPECT_TRUE(events_.empty());
        vorn_timer_add_time(timer, 5);
        pass_ms(300);
        // The run changes from Infinite to Simple under way, so the whole state is announced
        // again, in the same five-event order as a resume by start.
        EXPECT_EQ(types(), (std::vector<T>{Mode, Tick, State, Paused, Snap}));
        EXPECT_EQ(events_[0].mode, VornTimerModeSimple);
        EXPECT_EQ(events_[1].tick.time_remaining_s, 300u);
        EXPECT_FALSE(events_[3].is_paused);
        events_.clear();
        vorn_timer_add_time(timer, -5); // 300 left: stays 300, the count restarts
        settle();
        EXPECT_EQ(types(), (std::vector<T>{Tick, Snap}));
        EXPECT_EQ(remaining(), 300u);
    });
}

TEST_F(VornTimerRun, ToggleWhileIdleDoesNothing) {
    run([&](VornTimer* timer) {
        vorn_timer_toggle(timer);
        // Five seconds are enough for a tick or a trailing snapshot to show up if the toggle had
        // started anything.
        pass_ms(5000);
        EXPECT_TRUE(events_.empty());
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
    });
}

// Builds a simple run that had left_s seconds to go at timestamp_ms; the timer itself takes off
// the time since then. The fields not set here are zero.
VornTimerSnapshot running_simple(int64_t timestamp_ms, uint32_t left_s, bool paused = false) {
    VornTimerSnapshot s = {};
    s.type = VornTimerSnapshotTypeSimple;
    strcpy(s.simple.common.card_id, "00000000-0000-0000-0000-0000000000aa");
    s.simple.common.is_paused = paused;
    s.simple.time_left_ms = left_s * 1000;
    strcpy(s.app_config.theme_name, "vorn");
    s.timestamp_ms = timestamp_ms;
    return s;
}

TEST_F(VornTimerRun, NewerSnapshotIsAppliedAndCountsFromItsTimestamp) {
    run([&](VornTimer* timer) {
        const int64_t now = int64_t(teko_hal_rtc_get_timestamp_ms());
        VornTimerSnapshot interval_snapshot = {};
        interval_snapshot.type = VornTimerSnapshotTypeInterval;
        strcpy(interval_snapshot.interval.common.card_id, "00000000-0000-0000-0000-0000000000bb");
        interval_snapshot.interval.state = {1, 300000, 200000};
        interval_snapshot.interval.config = {1200000, 300000, 3, true};
        interval_snapshot.timestamp_ms = now - 90000;
        vorn_timer_set_snapshot(timer, &interval_snapshot);
        settle();
        EXPECT_EQ(types(), (std::vector<T>{Mode, Tick, State, Paused, Snap}));
        EXPECT_EQ(last(State)->state, VornTimerStateRest);
        pass_ms(40);
        EXPECT_EQ(remaining(), 110u); // 200 s left 90 s ago

        events_.clear();
        // The copy differs in type alone. Had it been applied, the run would be idle, so the rest
        // still running shows that an equal timestamp is refused. One millisecond more is enough
        // to be accepted.
        VornTimerSnapshot same = interval_snapshot;
        same.type = VornTimerSnapshotTypeNotStarted;
        vorn_timer_set_snapshot(timer, &same); // same timestamp: ignored
        settle();
        EXPECT_EQ(run_info().state, VornTimerStateRest);
        same.timestamp_ms += 1;
        vorn_timer_set_snapshot(timer, &same);
        settle();
        // Within 250 ms of the last applied one: its snapshot trails the burst.
        EXPECT_EQ(types(), (std::vector<T>{State}));
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
        pass_ms(300);
        EXPECT_EQ(types(), (std::vector<T>{State, Snap}));
        EXPECT_EQ(events_.back().snapshot.type, VornTimerSnapshotTypeNotStarted);
    });
}

TEST_F(VornTimerRun, SnapshotOlderThanTheThirtyTwoBitMillisecondRangeIsCountedInFull) {
    run([&](VornTimer* timer) {
        // 2^32 ms + 10 s ago: counted in 32 bits this day-long run would have lost only 10 s.
        const int64_t now = int64_t(teko_hal_rtc_get_timestamp_ms());
        // The 1 is widened before the shift because shifting a 32-bit int by 32 is undefined. 2^32
        // ms are about 49.7 days, far more than the 86400 s left, so the run must be over.
        const VornTimerSnapshot snapshot = running_simple(now - (int64_t(1) << 32) - 10000, 86400);
        ASSERT_TRUE(vorn_timer_snapshot_is_valid(&snapshot));
        vorn_timer_set_snapshot(timer, &snapshot);
        pass_ms(1000); // the app comes up first, then the poll counts
        pass_ms(100);
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
        // Idle is also the state before the snapshot arrives. The Ended event is what shows that
        // the run was taken over and then ran out.
        EXPECT_NE(last(Ended), nullptr);
    });
}

} // namespace
