// The run and the Matter switch following each other, the status-light colours, and the timer app brought up
// and asked to leave.

#include "vorn_timer_fixture.h"

#include <teko_hal_rtc.h>

#include <atomic>

namespace {

using namespace vorn_test;

class VornTimerLinks : public VornTimerTest {
  protected:
    MatterSwitchState switch_state() {
        MatterSwitchState state;
        teko_state_get(matter_get_switch_state(matter_), &state);
        return state;
    }
    /** A smart-home controller turns the switch. */
    void controller_sets(MatterSwitchState state) {
        teko_state_set(matter_get_switch_state(matter_), &state);
        settle_links();
    }
    /** The service, then the switch's own thread, then the service again for the switch's notification. */
    void settle_links() {
        for(int i = 0; i < 3; i++) pass_ms(10);
    }
    BootOptions with_switch(MatterSwitchState first = MatterSwitchStateOff) {
        BootOptions options;
        options.with_matter = true;
        options.first_switch_state = first;
        return options;
    }
};

TEST_F(VornTimerLinks, FirstSwitchValueIsOnlyRecorded) {
    run(
        [&](VornTimer*) {
            settle_links();
            EXPECT_EQ(run_info().state, VornTimerStateIdle);
            EXPECT_EQ(switch_state(), MatterSwitchStateOn);
            EXPECT_TRUE(neighbours_.app_calls.empty());
            controller_sets(MatterSwitchStateOff); // now known: Off on an idle run changes nothing
            EXPECT_EQ(run_info().state, VornTimerStateIdle);
            EXPECT_TRUE(neighbours_.app_calls.empty());
        },
        with_switch(MatterSwitchStateOn));
}

TEST_F(VornTimerLinks, RunDrivesTheSwitch) {
    run(
        [&](VornTimer* timer) {
            set_preset(VornTimerProfileIdVorn, interval(300, 300, 2, false));
            vorn_timer_start(timer, VornTimerProfileIdVorn);
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOn);
            vorn_timer_toggle(timer);
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
            vorn_timer_toggle(timer);
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOn);
            pass_ms(302 * 1000); // the work interval ends by the clock
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
            vorn_timer_toggle(timer); // the rest runs: the switch stays Off
            settle_links();
            EXPECT_EQ(run_info().state, VornTimerStateRest);
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
        },
        with_switch());
}

TEST_F(VornTimerLinks, SwitchDrivesTheRun) {
    run(
        [&](VornTimer*) {
            set_preset(VornTimerProfileIdVorn, interval(300, 300, 2, false));
            controller_sets(MatterSwitchStateOn); // idle: the "vorn" profile starts in the app
            EXPECT_EQ(run_info().state, VornTimerStateWork);
            EXPECT_EQ(neighbours_.app_calls,
                      (std::vector<std::string>{"Replace vorn timer", "SetConfig vorn", "ShowTimer"}));
            EXPECT_EQ(switch_state(), MatterSwitchStateOn);

            pass_ms(302 * 1000); // a rest now waits at full length
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
            controller_sets(MatterSwitchStateOn);
            settle_links();
            // The rest starts and the switch is turned back Off.
            EXPECT_EQ(run_info().state, VornTimerStateRest);
            EXPECT_EQ(last(VornTimerEventTypePaused)->is_paused, false);
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);

            neighbours_.app_calls.clear();
            const size_t published = neighbours_.on("vorn/snapshot").size();
            controller_sets(MatterSwitchStateOn); // during a running rest: skip to work
            EXPECT_EQ(run_info().state, VornTimerStateWork);
            EXPECT_EQ(switch_state(), MatterSwitchStateOn);
            pass_ms(300);
            controller_sets(MatterSwitchStateOff); // during a run: stop, and the app leaves
            EXPECT_EQ(run_info().state, VornTimerStateIdle);
            EXPECT_EQ(neighbours_.app_calls, (std::vector<std::string>{"RequestExit"}));
            pass_ms(300);
            const auto snapshots = neighbours_.on("vorn/snapshot");
            ASSERT_GT(snapshots.size(), published);
            EXPECT_NE(snapshots.back().find("NOT_STARTED"), std::string::npos);
        },
        with_switch());
}

TEST_F(VornTimerLinks, WithoutSmartHomeTheRunLeavesTheSwitchButTheSwitchStillStartsIt) {
    run(
        [&](VornTimer* timer) {
            VornTimerPreset preset;
            vorn_timer_get_preset(timer, VornTimerProfileIdVorn, &preset);
            preset.app_config.is_smart_home_enabled = false;
            vorn_timer_set_preset(timer, VornTimerProfileIdVorn, &preset);
            vorn_timer_start(timer, VornTimerProfileIdVorn);
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
            vorn_timer_stop(timer);
            settle_links();
            controller_sets(MatterSwitchStateOn); // a start from the switch enables it for this run
            EXPECT_EQ(run_info().state, VornTimerStateWork);
            vorn_timer_toggle(timer);
            settle_links();
            EXPECT_EQ(switch_state(), MatterSwitchStateOff);
        },
        with_switch());
}

TEST_F(VornTimerLinks, StatusLightsShowTheRun) {
    run([&](VornTimer* timer) {
        set_preset(VornTimerProfileIdVorn, interval(300, 300, 2, false));
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        vorn_timer_toggle(timer);
        vorn_timer_toggle(timer);
        settle();
        pass_ms(302 * 1000); // work ends: off while the rest waits
        vorn_timer_toggle(timer);
        vorn_timer_stop(timer);
        settle();
        struct Expected {
            VornTimerLightPreset preset;
            uint8_t r, g, b;
        } expected[] = {
            {VornTimerLightPresetStaticColor, 150, 0, 0}, // Start
            {VornTimerLightPresetOff, 0, 0, 0}, // paused
            {VornTimerLightPresetStaticColor, 150, 0, 0}, // resumed
            {VornTimerLightPresetOff, 0, 0, 0}, // interval ended
            {VornTimerLightPresetStaticColor, 10, 150, 5}, // the rest resumed
            {VornTimerLightPresetOff, 0, 0, 0}, // stopped
        };
        ASSERT_EQ(neighbours_.lights.size(), std::size(expected));
        for(size_t i = 0; i < std::size(expected); i++) {
            EXPECT_EQ(neighbours_.lights[i].preset, expected[i].preset) << i;
            EXPECT_EQ(neighbours_.lights[i].r, expected[i].r) << i;
            EXPECT_EQ(neighbours_.lights[i].g, expected[i].g) << i;
            EXPECT_EQ(neighbours_.lights[i].b, expected[i].b) << i;
        }
    });
}

TEST_F(VornTimerLinks, AppThatNeverComesUpReleasesTheServiceAfterTheBound) {
    neighbours_.desktop_starts_app = false;
    run([&](VornTimer* timer) {
        sim_test::LogCapture log;
        VornTimerSnapshot snapshot = {};
        snapshot.type = VornTimerSnapshotTypeInfinite;
        strcpy(snapshot.infinite.common.card_id, "00000000-0000-0000-0000-0000000000e1");
        snapshot.timestamp_ms = int64_t(teko_hal_rtc_get_timestamp_ms());
        const uint32_t before = teko_get_tick();
        vorn_timer_set_snapshot(timer, &snapshot);
        settle();
        const uint32_t waited = teko_get_tick() - before;
        EXPECT_GE(waited, teko_ms_to_ticks(10000));
        EXPECT_LT(waited, teko_ms_to_ticks(11000));
        EXPECT_GE(neighbours_.desktop_requests, 1);
        EXPECT_NE(log.text().find("Timer app did not take the run within 10000 ms"), std::string::npos);
        // The run was taken over all the same, and the service serves again.
        EXPECT_EQ(run_info().state, VornTimerStateWork);
    });
}

// The app serves SetConfig only once the call it is making returns: neither a command meeting a full queue
// nor a read may wait for the service meanwhile.
TEST_F(VornTimerLinks, AppCallingTheServiceWhileBroughtUpIsServed) {
    neighbours_.app_running = true;
    static constexpr int kToggles = VORN_TIMER_QUEUE_DEPTH + 2;
    run([&](VornTimer* timer) {
        struct AppThread {
            VornTimer* timer;
            VornTimerPreset preset;
            VornTimerRunInfo info;
            std::atomic<bool> done{false};
        } app = {timer, {}, {}};
        bool answered_in_time = false;
        neighbours_.on_set_config = [&] {
            TekoThread* thread = teko_thread_alloc_ex(
                "VornApp", 4096,
                [](void* context) -> int32_t {
                    auto* a = static_cast<AppThread*>(context);
                    for(int i = 0; i < kToggles; i++) vorn_timer_toggle(a->timer); // more than the queue holds
                    vorn_timer_get_preset(a->timer, VornTimerProfileIdVorn, &a->preset);
                    vorn_timer_get_run_info(a->timer, &a->info);
                    a->done = true;
                    return 0;
                },
                &app);
            teko_thread_start(thread);
            for(int ms = 0; ms < 2000 && !app.done; ms++) teko_delay_ms(1);
            answered_in_time = app.done;
            teko_thread_join(thread);
            teko_thread_free(thread);
        };
        VornTimerSnapshot snapshot = {};
        snapshot.type = VornTimerSnapshotTypeInterval;
        strcpy(snapshot.interval.common.card_id, "00000000-0000-0000-0000-0000000000e2");
        snapshot.interval.state = {1, 300000, 200000};
        snapshot.interval.config = {1200000, 300000, 3, false};
        strcpy(snapshot.app_config.theme_name, "vorn");
        snapshot.timestamp_ms = int64_t(teko_hal_rtc_get_timestamp_ms());
        vorn_timer_set_snapshot(timer, &snapshot);
        settle();
        EXPECT_TRUE(answered_in_time);
        // The run as the snapshot made it, and the stored profile.
        EXPECT_EQ(app.info.state, VornTimerStateRest);
        EXPECT_EQ(app.info.config.mode, VornTimerModeInterval);
        EXPECT_EQ(app.info.current_interval_idx, 1u);
        EXPECT_STREQ(app.preset.app_config.theme_name, "vorn");
        EXPECT_EQ(neighbours_.app_calls, (std::vector<std::string>{"SetConfig vorn", "ShowTimer"}));
        // Every toggle served after the run was taken over, in the order sent.
        std::vector<bool> paused;
        for(const Seen& e : events_)
            if(e.type == VornTimerEventTypePaused) paused.push_back(e.is_paused);
        std::vector<bool> expected = {false};
        for(int i = 0; i < kToggles; i++) expected.push_back(i % 2 == 0);
        EXPECT_EQ(paused, expected);
        EXPECT_EQ(run_info().state, VornTimerStateRest);
    });
}

} // namespace
