// The timer app's run screens over the real timer service, in virtual time: which screen follows which for each
// kind of run, what Back and a request to leave do in each, the sounds of the last seconds, the loader priority,
// and a service that keeps going while the app is held up.

#include <golden.h>
#include <sim_png.h>
#include <gui_board.h>
#include <vorn_app_test.h>

#include <core/kernel.h>
#include <core/thread.h>
#include <teko_hal_rtc.h>

#include <cstring>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vorn_app_test::calls;

constexpr uint32_t kNoKey = InputKeyMAX;
constexpr const char* kTick = "/ext/apps_assets/vorn/sounds/countdown_tick.snd";
constexpr const char* kFinish = "/ext/apps_assets/vorn/sounds/countdown_finish.snd";
constexpr const char* kCompleted = "/ext/apps_assets/vorn/sounds/session_completed.snd";

// With demo steps an interval of 5 minutes passes in 14 s.
constexpr uint32_t kDemoIntervalMs = 16000;

enum class Kind { Simple5s, Simple62s, Simple1h, Simple3728s, Infinite, Interval, IntervalAutostart, Interval3 };

struct Step {
    uint32_t key; // pressed first, unless kNoKey
    uint32_t scene; // expected within `within_ms`
    uint32_t within_ms;
};

class VornRunScenes : public vorn_app_test::VornAppTest {
  protected:
    // The Vorn profile's timer; Interval runs are 5/5 minutes x 2 (x 3 for Interval3) with demo steps.
    void use(Kind kind, const char* theme = "vorn", bool work_only = false) {
        VornTimerPreset preset;
        vorn_timer_get_preset(timer, VornTimerProfileIdVorn, &preset);
        preset.is_demo_mode_enabled = false;
        strcpy(preset.app_config.theme_name, theme);
        preset.app_config.is_show_work_only_enabled = work_only;
        switch(kind) {
        case Kind::Simple5s:
            preset.timer_config.mode = VornTimerModeSimple;
            preset.timer_config.simple.total_time_ms = 5000;
            break;
        case Kind::Simple62s:
        case Kind::Simple1h:
        case Kind::Simple3728s:
            preset.timer_config.mode = VornTimerModeSimple;
            preset.timer_config.simple.total_time_ms =
                kind == Kind::Simple62s ? 62000 : (kind == Kind::Simple1h ? 3600000 : 3728000);
            break;
        case Kind::Infinite:
            preset.timer_config.mode = VornTimerModeInfinite;
            break;
        case Kind::Interval:
        case Kind::IntervalAutostart:
        case Kind::Interval3:
            preset.timer_config.mode = VornTimerModeInterval;
            preset.timer_config.interval = {300000, 300000, kind == Kind::Interval3 ? 3u : 2u,
                                            kind == Kind::IntervalAutostart};
            preset.is_demo_mode_enabled = true;
            break;
        }
        vorn_timer_set_preset(timer, VornTimerProfileIdVorn, &preset);
        settle();
    }

    bool wait_scene(uint32_t id, uint32_t within_ms) {
        for(uint32_t waited = 0; scene() != id; waited += 50) {
            if(waited >= within_ms) return false;
            settle(50);
        }
        return true;
    }

    void steps(const std::vector<Step>& list) {
        for(size_t i = 0; i < list.size(); i++) {
            SCOPED_TRACE("step " + std::to_string(i));
            if(list[i].key != kNoKey) press(InputKey(list[i].key));
            ASSERT_TRUE(wait_scene(list[i].scene, list[i].within_ms)) << "at scene " << scene();
        }
    }

    VornTimerState state() {
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        return info.state;
    }

    size_t last_priority() { return calls().priorities.empty() ? 0 : calls().priorities.back(); }
};

// Ok on the Start scene picks its first item, Start.
const std::vector<Step> kToOverview = {{InputKeyOk, VornAppSceneIdOverview, 1000}};
const std::vector<Step> kToTimer = {{InputKeyOk, VornAppSceneIdTimer, 1000}};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Step> kIntervalToProgress =
    kToOverview +
    std::vector<Step>{{kNoKey, VornAppSceneIdTimer, 3000}, {kNoKey, VornAppSceneIdProgress, kDemoIntervalMs}};
const std::vector<Step> kIntervalToNext = kIntervalToProgress + std::vector<Step>{{kNoKey, VornAppSceneIdNext, 3000}};
const std::vector<Step> kIntervalToEnding =
    kIntervalToNext + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 2000},
                                        {kNoKey, VornAppSceneIdProgress, kDemoIntervalMs},
                                        {kNoKey, VornAppSceneIdNext, 3000},
                                        {InputKeyStart, VornAppSceneIdTimer, 2000},
                                        {kNoKey, VornAppSceneIdEnding, kDemoIntervalMs}};

struct FlowCase {
    const char* name;
    Kind kind;
    std::vector<Step> steps;
};

void PrintTo(const FlowCase& c, std::ostream* out) {
    *out << c.name;
}

class VornRunFlows : public VornRunScenes, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(VornRunFlows, EachKindOfRunGoesThroughItsScreens) {
    run("", [&] {
        use(GetParam().kind);
        steps(GetParam().steps);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VornRunFlows,
    ::testing::Values(FlowCase{"Simple", Kind::Simple5s,
                               kToTimer + std::vector<Step>{{kNoKey, VornAppSceneIdFinish, 8000},
                                                            {InputKeyStart, VornAppSceneIdStart, 1000}}},
                      FlowCase{"IntervalWithoutAutostart", Kind::Interval,
                               kIntervalToEnding + std::vector<Step>{{kNoKey, VornAppSceneIdFinish, 10000},
                                                                     {InputKeyStart, VornAppSceneIdStart, 1000}}},
                      FlowCase{"IntervalWithAutostart", Kind::IntervalAutostart,
                               kToOverview + std::vector<Step>{{kNoKey, VornAppSceneIdTimer, 3000},
                                                               {kNoKey, VornAppSceneIdEnding, 3 * kDemoIntervalMs},
                                                               {kNoKey, VornAppSceneIdFinish, 10000},
                                                               {InputKeyStart, VornAppSceneIdStart, 1000}}},
                      FlowCase{"OverviewSkippedWithStart", Kind::Interval,
                               kToOverview + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 500}}},
                      FlowCase{"EndingSkippedWithStart", Kind::Interval,
                               kIntervalToEnding + std::vector<Step>{{InputKeyStart, VornAppSceneIdFinish, 1000}}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST_F(VornRunScenes, ThePlanShowsForTwoAndAQuarterSecondsAndTheProgressForTwo) {
    run("", [&] {
        use(Kind::Interval);
        steps(kToOverview);
        settle(2000);
        EXPECT_EQ(scene(), VornAppSceneIdOverview);
        settle(400);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        ASSERT_TRUE(wait_scene(VornAppSceneIdProgress, kDemoIntervalMs));
        settle(1800);
        EXPECT_EQ(scene(), VornAppSceneIdProgress);
        settle(400);
        EXPECT_EQ(scene(), VornAppSceneIdNext);
    });
}

TEST_F(VornRunScenes, AnInfiniteRunStaysOnTheTimerUntilBack) {
    run("", [&] {
        use(Kind::Infinite);
        steps(kToTimer);
        settle(5000);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_EQ(state(), VornTimerStateWork);
        // The infinite run has no last seconds.
        EXPECT_TRUE(calls().played.empty());
        press(InputKeyBack, 500);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        EXPECT_EQ(state(), VornTimerStateIdle);
    });
}

struct BackCase {
    const char* name;
    Kind kind;
    std::vector<Step> to;
    uint32_t after; // the scene after Back
    VornTimerState state; // the run after Back
};

void PrintTo(const BackCase& c, std::ostream* out) {
    *out << c.name;
}

class VornRunBack : public VornRunScenes, public ::testing::WithParamInterface<BackCase> {};

TEST_P(VornRunBack, BackInEachScreen) {
    const BackCase& c = GetParam();
    run("", [&] {
        use(c.kind);
        steps(c.to);
        press(InputKeyBack, 600);
        EXPECT_EQ(scene(), c.after);
        EXPECT_EQ(state(), c.state);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Screens, VornRunBack,
    ::testing::Values(
        BackCase{"Overview", Kind::Interval, kToOverview, VornAppSceneIdStart, VornTimerStateIdle},
        BackCase{"RunningTimerStopsTheRun", Kind::Simple1h, kToTimer, VornAppSceneIdStart, VornTimerStateIdle},
        BackCase{"PausedTimerResumesIt", Kind::Simple1h,
                 kToTimer + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 0}}, VornAppSceneIdTimer,
                 VornTimerStateWork},
        // The run waits at its next interval, which Start on the Start scene resumes.
        BackCase{"ProgressKeepsTheRun", Kind::Interval, kIntervalToProgress, VornAppSceneIdStart, VornTimerStateRest},
        BackCase{"NextStopsTheRun", Kind::Interval, kIntervalToNext, VornAppSceneIdStart, VornTimerStateIdle},
        BackCase{"Ending", Kind::Interval, kIntervalToEnding, VornAppSceneIdStart, VornTimerStateIdle},
        BackCase{"Finish", Kind::Simple5s, kToTimer + std::vector<Step>{{kNoKey, VornAppSceneIdFinish, 8000}},
                 VornAppSceneIdStart, VornTimerStateIdle}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

TEST_F(VornRunScenes, StartAfterBackFromProgressResumesTheWaitingInterval) {
    run("", [&] {
        use(Kind::Interval);
        steps(kIntervalToProgress);
        press(InputKeyBack, 600);
        ASSERT_EQ(scene(), VornAppSceneIdStart);
        steps({{InputKeyOk, VornAppSceneIdOverview, 1000}, {kNoKey, VornAppSceneIdTimer, 3000}});
        settle(1500);
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        EXPECT_EQ(info.state, VornTimerStateRest);
        EXPECT_EQ(info.current_interval_idx, 1u);
        EXPECT_EQ(last_priority(), 101u);
    });
}

// The run changes from outside (a stop, or a snapshot the service takes up) while the screen between two
// intervals shows: the next screen finds no series to show and must give way instead of ending the app.
TEST_F(VornRunScenes, AScreenBetweenIntervalsGivesWayToARunThatEndedMeanwhile) {
    run("", [&] {
        use(Kind::Interval);
        steps(kIntervalToProgress);
        vorn_timer_stop(timer);
        settle(3000);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        EXPECT_FALSE(app_ended());
        EXPECT_EQ(state(), VornTimerStateIdle);
    });
}

TEST_F(VornRunScenes, AScreenBetweenIntervalsGivesWayToAnotherRunWithoutStartingIt) {
    run("", [&] {
        use(Kind::Interval);
        steps(kIntervalToProgress);
        vorn_timer_stop(timer);
        use(Kind::Simple1h);
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        vorn_timer_toggle(timer); // the other run is paused, and stays so
        settle(3000);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        EXPECT_EQ(info.config.mode, VornTimerModeSimple);
        EXPECT_EQ(info.state, VornTimerStateWork);
        EXPECT_FALSE(info.is_running);
        // The service's own request to show it then finds the timer up.
        EXPECT_EQ(vorn_show_timer(app), VornStatusOk);
        settle(500);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
    });
}

TEST_F(VornRunScenes, TheLastSecondsAndTheEndSound) {
    run("", [&] {
        use(Kind::Simple5s);
        steps(kToTimer);
        // The run counts from its start: 3 s left after 2 s, 0 after 5, the end one second later.
        const std::vector<std::vector<std::string>> expected = {
            {}, {kTick}, {kTick, kTick}, {kTick, kTick, kTick}, {kTick, kTick, kTick, kFinish}};
        settle(1500);
        for(size_t i = 0; i < expected.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls().played, expected[i]);
            settle(1000);
        }
        ASSERT_TRUE(wait_scene(VornAppSceneIdFinish, 2000));
        settle();
        EXPECT_EQ(calls().played, (std::vector<std::string>{kTick, kTick, kTick, kFinish, kCompleted}));
    });
}

TEST_F(VornRunScenes, PriorityIsHighWhileARunningIntervalShows) {
    run("", [&] {
        use(Kind::Simple1h);
        steps(kToTimer);
        EXPECT_EQ(last_priority(), 101u);
        press(InputKeyStart, 500); // pause
        EXPECT_EQ(last_priority(), 9u);
        press(InputKeyStart, 500); // resume
        EXPECT_EQ(last_priority(), 101u);
        press(InputKeyBack, 500);
        EXPECT_EQ(last_priority(), 9u);
    });
}

// With "show work only" the front is blanked outside a running work interval; without it, never.
class VornRunWorkOnly : public VornRunScenes, public ::testing::WithParamInterface<bool> {};

TEST_P(VornRunWorkOnly, BlanksTheFrontOutsideARunningWorkIntervalOnlyWhenAsked) {
    const bool work_only = GetParam();
    run("", [&] {
        use(Kind::Interval, "vorn", work_only);
        steps(kToOverview + std::vector<Step>{{kNoKey, VornAppSceneIdTimer, 3000}});
        settle(500);
        EXPECT_FALSE(calls().blanked);
        press(InputKeyStart, 500); // paused
        EXPECT_EQ(calls().blanked, work_only);
        press(InputKeyStart, 500);
        EXPECT_FALSE(calls().blanked);
        ASSERT_TRUE(wait_scene(VornAppSceneIdProgress, kDemoIntervalMs));
        EXPECT_EQ(calls().blanked, work_only);
        steps({{kNoKey, VornAppSceneIdNext, 3000}, {InputKeyStart, VornAppSceneIdTimer, 2000}});
        settle(500);
        EXPECT_EQ(calls().blanked, work_only); // a rest
        press(InputKeyBack, 600);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        EXPECT_FALSE(calls().blanked);
    });
}
INSTANTIATE_TEST_SUITE_P(ShowWorkOnly, VornRunWorkOnly, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(VornRunScenes, TheKnobChangesTheTimeAndOkDoesNotSkipASimpleRun) {
    run("", [&] {
        use(Kind::Simple1h);
        steps(kToTimer);
        VornTimerSnapshot snapshot;
        press(InputKeyUp, 300);
        vorn_timer_get_snapshot(timer, &snapshot);
        EXPECT_EQ(snapshot.simple.time_left_ms, 3900000u);
        press(InputKeyDown, 300);
        press(InputKeyDown, 300);
        vorn_timer_get_snapshot(timer, &snapshot);
        EXPECT_EQ(snapshot.simple.time_left_ms, 3300000u);
        // Ok skips only in Interval runs.
        press(InputKeyOk, 500);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_EQ(state(), VornTimerStateWork);
    });
}

TEST_F(VornRunScenes, OkSkipsOnlyARunningInterval) {
    run("", [&] {
        use(Kind::Interval);
        steps(kToOverview + std::vector<Step>{{kNoKey, VornAppSceneIdTimer, 3000}});
        press(InputKeyStart, 300); // paused: Ok does nothing
        press(InputKeyOk, 500);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_EQ(state(), VornTimerStateWork);
        press(InputKeyStart, 300);
        press(InputKeyOk, 500);
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        EXPECT_EQ(info.state, VornTimerStateRest);
        EXPECT_EQ(scene(), VornAppSceneIdTimer); // a skip starts the next interval at once
    });
}

// A running Simple snapshot taken now, as the cloud or a restart hands the service one.
VornTimerSnapshot running_simple(int64_t now_ms, uint32_t left_ms) {
    VornTimerSnapshot snapshot = {};
    snapshot.type = VornTimerSnapshotTypeSimple;
    strcpy(snapshot.simple.common.card_id, "00000000-0000-0000-0000-000000000000");
    snapshot.simple.time_left_ms = left_ms;
    strcpy(snapshot.app_config.theme_name, "vorn");
    snapshot.timestamp_ms = now_ms;
    return snapshot;
}

class VornRunBroughtUp : public VornRunScenes, public ::testing::WithParamInterface<const char*> {};

TEST_P(VornRunBroughtUp, TheServiceBringsUpTheTimerWithoutTheAppStartingTheRun) {
    {
        run(GetParam(), [&] {
            // The app's own record calls, as the service makes them; the run is the service's to start.
            VornAppConfig config = {};
            strcpy(config.theme_name, "vorn");
            EXPECT_EQ(vorn_set_config(app, &config), VornStatusOk);
            EXPECT_EQ(vorn_show_timer(app), VornStatusOk);
            settle(500);
            EXPECT_EQ(scene(), VornAppSceneIdTimer);
            EXPECT_EQ(state(), VornTimerStateIdle);
            // Asked again while shown: nothing changes.
            EXPECT_EQ(vorn_show_timer(app), VornStatusOk);
            const VornTimerSnapshot snapshot = running_simple(int64_t(teko_hal_rtc_get_timestamp_ms()), 600000);
            vorn_timer_set_snapshot(timer, &snapshot);
            settle(1500);
            EXPECT_EQ(scene(), VornAppSceneIdTimer);
            EXPECT_EQ(state(), VornTimerStateWork);
            EXPECT_EQ(last_priority(), 101u);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(RunModes, VornRunBroughtUp, ::testing::Values("timer", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] ? "TimerMode" : "NormalMode");
                         });

TEST_F(VornRunScenes, ShowTimerGoesBackToTheTimerBelowWithoutResumingTheRun) {
    run("", [&] {
        use(Kind::Interval);
        steps(kIntervalToProgress);
        EXPECT_EQ(vorn_show_timer(app), VornStatusOk);
        settle(500);
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        // The rest still waits at its full length: the service, not the app, resumes it.
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        EXPECT_EQ(info.state, VornTimerStateRest);
        EXPECT_EQ(info.current_interval_idx, 1u);
        EXPECT_FALSE(info.is_running);
        // Back from this Timer goes to the Start scene below it.
        press(InputKeyBack, 600);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
    });
}

TEST_F(VornRunScenes, RequestExitInNormalModeReturnsToStart) {
    // The service ended the run before asking.
    run("", [&] {
        use(Kind::Simple1h);
        steps(kToTimer);
        vorn_timer_stop(timer);
        EXPECT_EQ(vorn_request_exit(app), VornStatusOk);
        ASSERT_TRUE(wait_scene(VornAppSceneIdStart, 1000));
        EXPECT_FALSE(app_ended());
    });
}

TEST_F(VornRunScenes, RequestExitInTimerModeEndsTheAppAndTheRun) {
    run("timer", [&] {
        const VornTimerSnapshot snapshot = running_simple(int64_t(teko_hal_rtc_get_timestamp_ms()), 600000);
        vorn_timer_set_snapshot(timer, &snapshot);
        settle(1500);
        ASSERT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_EQ(vorn_request_exit(app), VornStatusOk);
        settle(500);
        EXPECT_TRUE(app_ended());
        EXPECT_EQ(state(), VornTimerStateIdle);
    });
}

TEST_F(VornRunScenes, LeavingTheAppEndsTheRun) {
    run("", [&] {
        use(Kind::Simple1h);
        steps(kToTimer);
        stop_app();
        EXPECT_EQ(state(), VornTimerStateIdle);
    });
}

TEST_F(VornRunScenes, TheServiceIsNeverHeldUpByAnAppThatCannotKeepUp) {
    run("", [&] {
        use(Kind::Simple1h);
        steps(kToTimer);
        // The app thread stalls on the GUI lock at its next event; the service publishes far more than the
        // app's queue holds and must still answer. The commands come from a thread of their own, so a service
        // that waits for the app shows as a missing answer instead of a test that never ends.
        struct Probe {
            VornTimer* timer;
            std::atomic<bool> answered{false};
        } probe{timer};
        gui_lock(gui);
        TekoThread* commands = teko_thread_alloc_ex(
            "Commands", 4096,
            [](void* context) -> int32_t {
                auto* p = static_cast<Probe*>(context);
                for(int i = 0; i < 13; i++) vorn_timer_toggle(p->timer);
                VornTimerRunInfo info;
                vorn_timer_get_run_info(p->timer, &info);
                p->answered = info.state == VornTimerStateWork;
                return 0;
            },
            &probe);
        teko_thread_start(commands);
        settle(3000);
        EXPECT_TRUE(probe.answered) << "the timer service waited for the app";
        gui_unlock(gui);
        teko_thread_join(commands);
        teko_thread_free(commands);
        settle(1000);
        // The app caught up with the latest: thirteen toggles leave the run paused.
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_EQ(last_priority(), 9u);
        press(InputKeyStart, 500);
        EXPECT_EQ(last_priority(), 101u);
    });
}

// What the two displays show, from the GUI's frames.
struct ScreenCase {
    const char* name;
    Kind kind;
    std::vector<Step> to;
    uint32_t settle_ms;
    const char* theme = "vorn";
};

// A theme of the card whose background is an animation.
constexpr const char* kCustomTheme = "waves";

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class VornRunScreens : public VornRunScenes, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(VornRunScreens, LookAsDrawn) {
    const ScreenCase& c = GetParam();
    before_start = [this] {
        write_card_file("apps_assets/vorn/themes/waves/theme.json",
                        R"({"order":1,"bg_path":"/ext/apps_assets/vorn/animations/overview_72x16.anim"})");
    };
    run("", [&] {
        use(c.kind, c.theme);
        steps(c.to);
        settle(c.settle_ms);
        // Both as last drawn, under one taking of the lock.
        gui_lock(gui);
        const sim_png::Image front = board_test::gui_frame_locked(gui, GuiDisplayIdFront, false);
        const sim_png::Image back = board_test::gui_frame_locked(gui, GuiDisplayIdBack, false);
        gui_unlock(gui);
        EXPECT_TRUE(golden::matches(std::string("vorn_run_") + c.name + "_front", front));
        EXPECT_TRUE(golden::matches(std::string("vorn_run_") + c.name + "_back", back));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Screens, VornRunScreens,
    ::testing::Values(
        ScreenCase{"timer", Kind::Simple1h, kToTimer, 3000},
        ScreenCase{"paused", Kind::Simple1h, kToTimer + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 0}},
                   1500},
        ScreenCase{"infinite", Kind::Infinite, kToTimer, 3000},
        // Five more minutes make it a Simple run: the time slides in.
        ScreenCase{"infinite_plus_five", Kind::Infinite,
                   kToTimer + std::vector<Step>{{InputKeyUp, VornAppSceneIdTimer, 0}}, 1500},
        // The card's footer with an hour or more left, and with less than a minute.
        ScreenCase{"footer_hours", Kind::Simple3728s, kToTimer, 3000},
        ScreenCase{"footer_seconds", Kind::Simple62s, kToTimer, 3000},
        // A theme of its own keeps the time away but for 5 s in every 20.
        ScreenCase{"themed_hidden", Kind::Simple1h, kToTimer, 14000, kCustomTheme},
        ScreenCase{"themed_shown", Kind::Simple1h, kToTimer, 17000, kCustomTheme},
        ScreenCase{"themed_hidden_again", Kind::Simple1h, kToTimer, 22000, kCustomTheme},
        // The last 3 s show the time at once, long before the 15 s are up.
        ScreenCase{"themed_last_seconds", Kind::Simple5s, kToTimer, 2800, kCustomTheme},
        // Turning the knob shows the time at once.
        ScreenCase{"themed_after_turn", Kind::Simple1h,
                   kToTimer + std::vector<Step>{{InputKeyUp, VornAppSceneIdTimer, 0}}, 1500, kCustomTheme},
        ScreenCase{"overview", Kind::Interval, kToOverview, 1200},
        // After the first work of three cycles, 1 of 3; after the first rest, 1 of 2.
        ScreenCase{"progress", Kind::Interval3, kIntervalToProgress, 1500},
        ScreenCase{"progress_after_rest", Kind::Interval3,
                   kIntervalToNext + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 2000},
                                                       {kNoKey, VornAppSceneIdProgress, kDemoIntervalMs}},
                   1500},
        ScreenCase{"next", Kind::Interval, kIntervalToNext, 1500},
        ScreenCase{"rest", Kind::Interval,
                   kIntervalToNext + std::vector<Step>{{InputKeyStart, VornAppSceneIdTimer, 2000}}, 3000},
        ScreenCase{"ending", Kind::Interval, kIntervalToEnding, 1500},
        ScreenCase{"finish", Kind::Simple5s, kToTimer + std::vector<Step>{{kNoKey, VornAppSceneIdFinish, 8000}}, 1500}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

} // namespace
