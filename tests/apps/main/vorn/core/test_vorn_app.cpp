// The timer app's instance and its start and setup screens on the GUI and timer services: how it starts for
// each argument, the record calls (also while it leaves), the theme it takes, and what the setup menus store.

#include <vorn_app_test.h>

#include <golden.h>

#include <menu.h>
#include <var_item_list.h>

#include <teko_hal_nvm.h>
#include <teko_hal_rtc.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using vorn_app_test::calls;

VornTimerPreset interval_preset(uint32_t work_min, uint32_t rest_min, uint32_t cycles, bool autostart) {
    VornTimerPreset preset = {};
    strcpy(preset.app_config.theme_name, "vorn");
    preset.timer_config.mode = VornTimerModeInterval;
    preset.timer_config.interval = {work_min * 60000, rest_min * 60000, cycles, autostart};
    return preset;
}

VornAppConfig config_with_theme(const char* name) {
    VornAppConfig config = {};
    strncpy(config.theme_name, name, sizeof(config.theme_name) - 1);
    return config;
}

class VornApp_ : public vorn_app_test::VornAppTest {
  protected:
    // The rows of the value list the current setup scene shows on the front display.
    // GUI lock held.
    lv_obj_t* front_row(uint32_t index) {
        lv_obj_t* list = lv_obj_get_child(reinterpret_cast<lv_obj_t*>(app->front_window), 0);
        return lv_obj_get_child(list, int32_t(index));
    }
    int32_t value(uint32_t index) {
        gui_lock(gui);
        const int32_t v = var_item_get_value(reinterpret_cast<VarItem*>(front_row(index)));
        gui_unlock(gui);
        return v;
    }
    // Which of the eight rows show, as "1" or "0" in row order.
    std::string shown() {
        std::string out;
        gui_lock(gui);
        for(uint32_t i = 0; i < 8; i++) out += lv_obj_has_flag(front_row(i), LV_OBJ_FLAG_HIDDEN) ? '0' : '1';
        gui_unlock(gui);
        return out;
    }
    // The value text of a row of the setup menu on the front display.
    std::string setup_value(uint32_t index) {
        gui_lock(gui);
        auto* menu = reinterpret_cast<Menu*>(lv_obj_get_child(reinterpret_cast<lv_obj_t*>(app->front_window), 0));
        const char* sub_label = menu_get_item_sub_label(menu, index);
        std::string text = sub_label ? sub_label : "";
        gui_unlock(gui);
        return text;
    }
    void set_preset(const VornTimerPreset& preset) {
        vorn_timer_set_preset(timer, VornTimerProfileIdVorn, &preset);
        settle();
    }
    VornTimerPreset preset() {
        VornTimerPreset p;
        vorn_timer_get_preset(timer, VornTimerProfileIdVorn, &p);
        return p;
    }
    // Start's choice of Setup as its front menu reports it, then the setup menu's first item, the timer values.
    void open_setup() {
        vorn_send_custom_event_nonblocking(app, 1);
        settle();
        ASSERT_EQ(scene(), VornAppSceneIdSetup);
    }
    // A running Simple snapshot handed to the service, as the cloud does: the service brings the app's timer up.
    void bring_up_run() {
        VornTimerSnapshot snapshot = {};
        snapshot.type = VornTimerSnapshotTypeSimple;
        strcpy(snapshot.simple.common.card_id, "00000000-0000-0000-0000-000000000000");
        snapshot.simple.time_left_ms = 600000;
        strcpy(snapshot.app_config.theme_name, "vorn");
        snapshot.app_config.is_show_work_only_enabled = true;
        snapshot.timestamp_ms = int64_t(teko_hal_rtc_get_timestamp_ms());
        vorn_timer_set_snapshot(timer, &snapshot);
        settle(1500);
    }
    void open_setup_timer() {
        open_setup();
        press(InputKeyOk);
        ASSERT_EQ(scene(), VornAppSceneIdSetupTimer);
    }
};

TEST_F(VornApp_, WithoutArgumentsTheStartSceneStaysOnBackAndOnRequestExit) {
    run(nullptr, [&] {
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        EXPECT_EQ(app->run_mode, VornAppRunModeNormal);
        EXPECT_EQ(vorn_get_profile_id(app), VornTimerProfileIdVorn);
        EXPECT_EQ(calls().priorities, std::vector<size_t>{9});
        EXPECT_FALSE(calls().blanked);
        press(InputKeyBack);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        EXPECT_EQ(vorn_request_exit(app), VornStatusOk);
        settle();
        EXPECT_FALSE(app_ended());
        EXPECT_EQ(scene(), VornAppSceneIdStart);
    });
}

// Start's choice of Start takes the stored preset's configuration and theme and goes to the plan of an Interval
// run, or straight to the timer; the back display then shows the timer card instead of the navigation bar.
TEST_F(VornApp_, StartGoesToTheOverviewOrTheTimerByTheStoredMode) {
    before_start = [&] {
        write_card_file("apps_assets/vorn/themes/sea/bg.png", "png");
        write_card_file("apps_assets/vorn/themes/sea/theme.json",
                        R"({"bg_path": "/ext/apps_assets/vorn/themes/sea/bg.png"})");
    };
    run(nullptr, [&] {
        struct Case {
            VornTimerMode mode;
            uint32_t next;
        };
        for(const Case& c :
            {Case{VornTimerModeInterval, VornAppSceneIdOverview}, Case{VornTimerModeSimple, VornAppSceneIdTimer},
             Case{VornTimerModeInfinite, VornAppSceneIdTimer}}) {
            SCOPED_TRACE(c.mode);
            VornTimerPreset start = interval_preset(25, 10, 4, false);
            start.timer_config.mode = c.mode;
            if(c.mode == VornTimerModeSimple) start.timer_config.simple.total_time_ms = 600000;
            strcpy(start.app_config.theme_name, "sea");
            start.app_config.is_show_work_only_enabled = true;
            set_preset(start);
            vorn_send_custom_event_nonblocking(app, 0);
            settle();
            EXPECT_EQ(scene(), c.next);
            EXPECT_STREQ(vorn_theme_get_name(app->theme), "sea");
            EXPECT_TRUE(app->config.is_show_work_only_enabled);
            gui_lock(gui);
            EXPECT_FALSE(widget_is_visible(nav_bar_get_base(app->nav_bar)));
            EXPECT_TRUE(widget_is_visible(mirror_card_get_base(app->timer_card)));
            gui_unlock(gui);
            press(InputKeyBack);
            ASSERT_EQ(scene(), VornAppSceneIdStart);
            gui_lock(gui);
            EXPECT_TRUE(widget_is_visible(nav_bar_get_base(app->nav_bar)));
            EXPECT_FALSE(widget_is_visible(mirror_card_get_base(app->timer_card)));
            gui_unlock(gui);
        }
    });
}

TEST_F(VornApp_, ForTheTimerServiceItWaitsWithoutAScreenAndLeavesOnRequestExit) {
    run("timer custom", [&] {
        EXPECT_EQ(scene(), SCENE_MANAGER_NO_SCENE);
        EXPECT_EQ(app->run_mode, VornAppRunModeTimer);
        EXPECT_EQ(vorn_get_profile_id(app), VornTimerProfileIdCustom);
        EXPECT_STREQ(vorn_get_global_preset(app)->header_img_path,
                     "/ext/apps_assets/vorn/images/header_custom_41x16.image");
        EXPECT_EQ(vorn_request_exit(app), VornStatusOk);
        settle();
        EXPECT_TRUE(app_ended());
        EXPECT_FALSE(teko_record_exists(RECORD_VORN_APP));
    });
}

TEST_F(VornApp_, SetConfigTakesTheNamedThemeOrFallsBackToTheDefault) {
    before_start = [&] {
        write_card_file("apps_assets/vorn/themes/sea/bg.png", "png");
        write_card_file("apps_assets/vorn/themes/sea/theme.json",
                        R"({"order": 2, "bg_path": "/ext/apps_assets/vorn/themes/sea/bg.png"})");
        write_card_file("apps_assets/vorn/themes/bare/readme.txt", "no theme here");
        write_card_file("apps_assets/vorn/theme.json", R"({"bg_path": "/ext/apps_assets/vorn/themes/sea/bg.png"})");
    };
    run("timer", [&] {
        struct Case {
            const char* name;
            const char* shown;
            bool warned;
        };
        const Case cases[] = {{"sea", "sea", false},
                              {"bare", "vorn", true},
                              {"..", "vorn", true},
                              {"sea/..", "vorn", true},
                              {"vorn", "vorn", false}};
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t warnings_before = log_lines('W').size();
            const VornAppConfig config = config_with_theme(c.name);
            EXPECT_EQ(vorn_set_config(app, &config), VornStatusOk);
            EXPECT_STREQ(vorn_theme_get_name(app->theme), c.shown);
            // The configuration keeps the name it was given, whatever is shown.
            EXPECT_STREQ(app->config.theme_name, c.name);
            const std::vector<std::string> warnings = log_lines('W');
            const bool warned = std::find(warnings.begin() + long(warnings_before), warnings.end(),
                                          "Vorn: Setting default theme") != warnings.end();
            EXPECT_EQ(warned, c.warned);
        }
    });
}

// The exit answers what is still queued with Aborted and then keeps the queue full, so a caller that still
// holds the record times out instead of waiting for an app that is gone.
TEST_F(VornApp_, SetConfigDuringTheExitIsAbortedOrTimesOut) {
    run("timer", [&] {
        const VornAppConfig config = config_with_theme("vorn");
        // Both queued before the app thread runs: the one behind the request to leave is not served.
        teko_thread_set_current_priority(TekoThreadPriorityHighest);
        EXPECT_EQ(vorn_request_exit(app), VornStatusOk);
        EXPECT_EQ(vorn_set_config(app, &config), VornStatusAborted);
        teko_thread_set_current_priority(TekoThreadPriorityNormal);
        settle();
        EXPECT_TRUE(app_ended());

        start_app("timer");
        auto* held = static_cast<VornApp*>(teko_record_open(RECORD_VORN_APP));
        EXPECT_EQ(vorn_request_exit(held), VornStatusOk);
        settle();
        // The app now waits for this holder to close the record.
        EXPECT_FALSE(app_ended());
        const uint32_t start = teko_get_tick();
        EXPECT_EQ(vorn_set_config(held, &config), VornStatusTimeout);
        EXPECT_EQ(vorn_show_timer(held), VornStatusTimeout);
        EXPECT_GE(teko_get_tick() - start, 2 * teko_ms_to_ticks(1000));
        teko_record_close(RECORD_VORN_APP);
        settle();
        EXPECT_TRUE(app_ended());
    });
}

struct ConfigSender {
    VornApp* app;
    VornAppConfig config;
    std::atomic<int> status;
};

int32_t send_config(void* context) {
    auto* sender = static_cast<ConfigSender*>(context);
    sender->status = vorn_set_config(sender->app, &sender->config);
    return 0;
}

// The app announces a new configuration to its own queue, which only it empties: with that queue full the
// configuration must still be taken and answered, and the announcement still reach the scene.
TEST_F(VornApp_, SetConfigIsAnsweredWhileTheAppsEventQueueIsFull) {
    run("timer", [&] {
        static ConfigSender sender;
        sender.app = app;
        sender.config = config_with_theme("vorn");
        sender.status = -1;
        // The sender's message is queued first, then the app's event queue is filled, before the app runs.
        teko_thread_set_current_priority(TekoThreadPriorityHigh);
        TekoThread* thread = teko_thread_alloc_ex("Sender", 2048, send_config, &sender);
        teko_thread_set_priority(thread, TekoThreadPriorityHighest);
        teko_thread_start(thread);
        for(uint32_t i = 0; i < VORN_APP_EVENT_QUEUE_SIZE; i++) {
            const uint32_t event = VornCustomEventMax + i;
            ASSERT_EQ(teko_message_queue_put(app->event_queue, &event, 0), TekoStatusOk);
        }
        teko_thread_set_current_priority(TekoThreadPriorityNormal);
        settle(500);
        EXPECT_EQ(sender.status, VornStatusOk);
        EXPECT_EQ(teko_message_queue_get_count(app->event_queue), 0u);
        teko_thread_join(thread);
        teko_thread_free(thread);
    });
}

TEST_F(VornApp_, LeavingTheAppStopsAPausedRun) {
    run("timer", [&] {
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        vorn_timer_toggle(timer);
        settle();
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer, &info);
        ASSERT_NE(info.state, VornTimerStateIdle);
        stop_app();
        settle();
        vorn_timer_get_run_info(timer, &info);
        EXPECT_EQ(info.state, VornTimerStateIdle);
        EXPECT_FALSE(calls().blanked);
    });
}

// A change of mode gives the rows their first values, not the stored ones; leaving keeps what is shown.
TEST_F(VornApp_, SetupTimerModeRoundTripShowsTheFirstValues) {
    run(nullptr, [&] {
        set_preset(interval_preset(25, 10, 4, true));
        open_setup_timer();
        EXPECT_EQ(shown(), "10111110");
        EXPECT_EQ(value(2), 25);
        EXPECT_EQ(value(4), 4);
        press(InputKeyOk);
        press(InputKeyDown);
        EXPECT_EQ(value(0), VornTimerModeSimple);
        EXPECT_EQ(shown(), "11000010");
        EXPECT_EQ(value(1), 20);
        press(InputKeyUp);
        press(InputKeyOk);
        EXPECT_EQ(shown(), "10111110");
        EXPECT_EQ((std::vector<int32_t>{value(2), value(3), value(4), value(5)}), (std::vector<int32_t>{20, 5, 3, 0}));
        press(InputKeyBack);
        EXPECT_EQ(scene(), VornAppSceneIdSetup);
        const VornTimerPreset stored = preset();
        EXPECT_EQ(stored.timer_config.mode, VornTimerModeInterval);
        EXPECT_EQ(stored.timer_config.interval.work_time_ms, 20u * 60000);
        EXPECT_EQ(stored.timer_config.interval.rest_time_ms, 5u * 60000);
        EXPECT_EQ(stored.timer_config.interval.cycles_count, 3u);
        EXPECT_FALSE(stored.timer_config.interval.is_autostart_enabled);
    });
}

// Times the rows cannot show exactly (set from the cloud, say) survive a visit of the menu; what the user changed
// is stored as shown.
TEST_F(VornApp_, SetupTimerKeepsStoredValuesTheRowsRoundUnlessChanged) {
    run(nullptr, [&] {
        struct Case {
            const char* name;
            VornTimerPreset start;
            std::vector<InputKey> keys;
            std::vector<uint32_t> stored; // Simple: total; Interval: work, rest, cycles
        };
        VornTimerPreset simple = interval_preset(25, 10, 4, false);
        simple.timer_config.mode = VornTimerModeSimple;
        simple.timer_config.simple.total_time_ms = 90000;
        VornTimerPreset odd = interval_preset(22, 7, 4, false);
        const Case cases[] = {
            {"simple untouched", simple, {}, {90000}},
            {"interval untouched", odd, {}, {22 * 60000, 7 * 60000, 4}},
            {"interval work changed",
             odd,
             {InputKeyUp, InputKeyOk, InputKeyUp, InputKeyOk},
             {25 * 60000, 7 * 60000, 4}},
        };
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            set_preset(c.start);
            open_setup_timer();
            for(InputKey key : c.keys) press(key);
            press(InputKeyBack);
            ASSERT_EQ(scene(), VornAppSceneIdSetup);
            const VornTimerConfig stored = preset().timer_config;
            if(stored.mode == VornTimerModeSimple) {
                EXPECT_EQ(std::vector<uint32_t>{stored.simple.total_time_ms}, c.stored);
            } else {
                EXPECT_EQ((std::vector<uint32_t>{stored.interval.work_time_ms, stored.interval.rest_time_ms,
                                                 stored.interval.cycles_count}),
                          c.stored);
            }
            press(InputKeyBack);
            ASSERT_EQ(scene(), VornAppSceneIdStart);
        }
    });
}

void profile_listener(const void* message, void* context) {
    const auto* event = static_cast<const VornTimerEvent*>(message);
    if(event->type != VornTimerEventTypeProfileChanged) return;
    static_cast<std::vector<VornTimerProfile>*>(context)->push_back(event->profile_changed.profile);
}

TEST_F(VornApp_, SetupTimerStoresASimpleRunOfFortyFiveMinutesAndPublishesIt) {
    run(nullptr, [&] {
        set_preset(interval_preset(25, 10, 4, true));
        std::vector<VornTimerProfile> published;
        TekoPubSubSubscription* subscription =
            teko_pubsub_subscribe(vorn_timer_get_pubsub(timer), profile_listener, &published);
        open_setup_timer();
        press(InputKeyOk);
        press(InputKeyDown);
        press(InputKeyOk);
        press(InputKeyUp);
        press(InputKeyOk);
        for(int i = 0; i < 5; i++) press(InputKeyUp);
        // Back ends the edit and keeps the value; the list keeps that Back from the app.
        press(InputKeyBack);
        ASSERT_EQ(scene(), VornAppSceneIdSetupTimer);
        EXPECT_EQ(value(1), 45);
        press(InputKeyBack);
        ASSERT_EQ(scene(), VornAppSceneIdSetup);
        EXPECT_EQ(setup_value(0), "Simple");
        press(InputKeyBack);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        settle(500);
        const VornTimerPreset stored = preset();
        EXPECT_EQ(stored.timer_config.mode, VornTimerModeSimple);
        EXPECT_EQ(stored.timer_config.simple.total_time_ms, 2700000u);
        ASSERT_FALSE(published.empty());
        EXPECT_EQ(published.back().timer_config.mode, VornTimerModeSimple);
        EXPECT_EQ(published.back().timer_config.simple.total_time_ms, 2700000u);
        teko_pubsub_unsubscribe(vorn_timer_get_pubsub(timer), subscription);
    });
}

class VornAppDemoRow : public VornApp_, public ::testing::WithParamInterface<bool> {};

// Without the Debug flag the row never shows, and the stored demo flag survives a visit of the menu.
TEST_P(VornAppDemoRow, ShowsOnlyWithTheDebugFlag) {
    const bool debug = GetParam();
    run(nullptr, [&] {
        if(debug) {
            teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        } else {
            teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
        }
        VornTimerPreset start = interval_preset(25, 10, 4, false);
        start.is_demo_mode_enabled = true;
        set_preset(start);
        open_setup_timer();
        EXPECT_EQ(shown()[7], debug ? '1' : '0');
        press(InputKeyBack);
        EXPECT_TRUE(preset().is_demo_mode_enabled);
    });
}

INSTANTIATE_TEST_SUITE_P(DebugFlag, VornAppDemoRow, ::testing::Bool());

TEST_F(VornApp_, SetupMenuRemembersTheItemUntilBackReturnsToStart) {
    run(nullptr, [&] {
        open_setup();
        press(InputKeyUp);
        press(InputKeyUp);
        press(InputKeyOk);
        EXPECT_EQ(scene(), VornAppSceneIdSetupSmartHome);
        press(InputKeyOk);
        press(InputKeyUp);
        press(InputKeyOk);
        press(InputKeyBack);
        EXPECT_EQ(scene(), VornAppSceneIdSetup);
        EXPECT_TRUE(preset().app_config.is_smart_home_enabled);
        EXPECT_TRUE(app->config.is_smart_home_enabled);
        // Entered again, the smart-home item is chosen straight away.
        press(InputKeyOk);
        EXPECT_EQ(scene(), VornAppSceneIdSetupSmartHome);
        press(InputKeyBack);
        press(InputKeyBack);
        EXPECT_EQ(scene(), VornAppSceneIdStart);
        open_setup();
        press(InputKeyOk);
        EXPECT_EQ(scene(), VornAppSceneIdSetupTimer);
    });
}

// The timer service takes over a run while the smart-home switch is open: it waits for the app's answer, so the
// switch's store must not wait for the service, and the run keeps the configuration the service gave it.
TEST_F(VornApp_, SmartHomeLeftForARunOfTheServiceStoresTheSwitchAndKeepsTheRunsConfiguration) {
    run(nullptr, [&] {
        set_preset(interval_preset(25, 10, 4, false));
        open_setup();
        press(InputKeyUp);
        press(InputKeyUp);
        press(InputKeyOk);
        ASSERT_EQ(scene(), VornAppSceneIdSetupSmartHome);
        press(InputKeyOk);
        press(InputKeyUp);
        press(InputKeyOk);

        bring_up_run();
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        EXPECT_TRUE(app->config.is_show_work_only_enabled);
        EXPECT_FALSE(app->config.is_smart_home_enabled);
        const VornTimerPreset stored = preset();
        EXPECT_TRUE(stored.app_config.is_smart_home_enabled);
        EXPECT_FALSE(stored.app_config.is_show_work_only_enabled);
    });
}

// Values being edited when the service takes the screen for its run are not what the user chose to keep.
TEST_F(VornApp_, SetupTimerLeftForARunOfTheServiceStoresNothing) {
    run(nullptr, [&] {
        set_preset(interval_preset(25, 10, 4, false));
        open_setup_timer();
        press(InputKeyOk);
        press(InputKeyDown);
        ASSERT_EQ(value(0), VornTimerModeSimple);
        bring_up_run();
        EXPECT_EQ(scene(), VornAppSceneIdTimer);
        const VornTimerConfig stored = preset().timer_config;
        EXPECT_EQ(stored.mode, VornTimerModeInterval);
        EXPECT_EQ(stored.interval.work_time_ms, 25u * 60000);
    });
}

// Ok picks the theme shown first: the stored one when the list has it, else the first of the list.
TEST_F(VornApp_, SetupThemeStartsAtTheStoredThemeAndStoresThePickedOne) {
    before_start = [&] {
        write_card_file("apps_assets/vorn/themes/sea/bg.png", "png");
        write_card_file("apps_assets/vorn/themes/sea/theme.json",
                        R"({"order": 2, "bg_path": "/ext/apps_assets/vorn/themes/sea/bg.png"})");
        write_card_file("apps_assets/vorn/themes/bare/readme.txt", "no theme here");
    };
    run(nullptr, [&] {
        struct Case {
            const char* stored;
            const char* picked;
        };
        for(const Case& c : {Case{"sea", "sea"}, Case{"gone", "vorn"}, Case{"vorn", "vorn"}}) {
            SCOPED_TRACE(c.stored);
            VornTimerPreset start = interval_preset(25, 10, 4, false);
            strcpy(start.app_config.theme_name, c.stored);
            set_preset(start);
            open_setup();
            press(InputKeyUp);
            press(InputKeyOk);
            ASSERT_EQ(scene(), VornAppSceneIdSetupTheme);
            press(InputKeyOk);
            EXPECT_EQ(scene(), VornAppSceneIdSetup);
            EXPECT_STREQ(preset().app_config.theme_name, c.picked);
            EXPECT_STREQ(app->config.theme_name, c.picked);
            press(InputKeyBack);
            ASSERT_EQ(scene(), VornAppSceneIdStart);
        }
    });
}

// The start menu and the setup menu as both displays show them, the setup menu's path in the navigation bar.
TEST_F(VornApp_, StartAndSetupMenusOnBothDisplays) {
    run(nullptr, [&] {
        set_preset(interval_preset(25, 10, 4, false));
        settle(1000);
        EXPECT_TRUE(golden::matches("vorn_start_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("vorn_start_back", frame(GuiDisplayIdBack)));
        open_setup();
        settle(1000);
        EXPECT_TRUE(golden::matches("vorn_setup_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("vorn_setup_back", frame(GuiDisplayIdBack)));
    });
}

} // namespace
