// The desktop over the real loader with apps of its own and a mode switch cell the test moves: which apps start,
// with which arguments, and what the log says, in virtual time.

#include <gtest/gtest.h>

#include <core_test.h>
#include <log_capture.h>
#include <sim_test.h>

#include <applications.h>
#include <desktop.h>
#include <input.h>
#include <loader.h>

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>

#include <algorithm>
#include <task.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards g_starts, which app threads append to while the test body reads it.
std::mutex g_mutex;
std::vector<std::string> g_starts; // "name args" of every app that ran
// Lets deaf_app return; nothing else in these tests makes it end.
std::atomic<bool> g_release{false};
TekoState* g_switch = nullptr;

// Missing arguments are recorded as "-", so the expected lists can tell "vorn -" from "vorn
// timer".
void note(const char* name, void* context) {
    std::lock_guard lock(g_mutex);
    g_starts.push_back(std::string(name) + " " + (context ? static_cast<const char*>(context) : "-"));
}

// Keeps an app alive in an event loop until something outside stops that loop, which is how the
// desktop can replace it.
int32_t run_until_stopped() {
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    return 0;
}

// Defines an app that records its start and then waits to be stopped. The label is what the
// expected lists show and may differ from the registered name, as with "Power On" and "power_on".
#define WAITING_APP(fn, label)                                                                                         \
    int32_t fn(void* context) {                                                                                        \
        note(label, context);                                                                                          \
        return run_until_stopped();                                                                                    \
    }
WAITING_APP(power_on_app, "Power On")
WAITING_APP(vorn_app, "vorn")
WAITING_APP(soft_off_app, "soft_off")
WAITING_APP(apps_menu_app, "apps_menu")
WAITING_APP(settings_app, "settings_menu")
WAITING_APP(message_app, "message")

int32_t deaf_app(void* context) {
    // This app runs no event loop and only polls g_release, so a request to stop has no effect on
    // it.
    note("deaf", context);
    while(!g_release) teko_delay_ms(5);
    return 0;
}

} // namespace

extern "C" {
TekoState* input_get_switch_pos(Input*) {
    return g_switch;
}

const VelmoraInternalApplication VELMORA_SYSTEM_APPS[] = {
    {power_on_app, "Power On", "power_on", 2048, VelmoraInternalApplicationFlagDefault},
    {soft_off_app, "Software Power Off", "soft_off", 2048, VelmoraInternalApplicationFlagDefault},
    {apps_menu_app, "AppsMenu", "apps_menu", 2048, VelmoraInternalApplicationFlagDefault},
    {settings_app, "Settings menu", "settings_menu", 2048, VelmoraInternalApplicationFlagDefault},
    {message_app, "Message", "message", 2048, VelmoraInternalApplicationFlagDefault},
    {deaf_app, "Deaf", "deaf", 2048, VelmoraInternalApplicationFlagDefault},
};
// Must equal the number of rows above; a larger value would let a lookup run past the table.
const size_t VELMORA_SYSTEM_APPS_COUNT = 6;
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {};
const size_t VELMORA_SETTINGS_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {};
const size_t VELMORA_DEBUG_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_APPS[] = {
    {vorn_app, "Vorn", "vorn", 4096, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_APPS_COUNT = 1;
const char VELMORA_AUTORUN_APP_NAME[] = "";
}

namespace {

using Starts = std::vector<std::string>;

class DesktopTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        // The globals outlive a test case. If this stayed true after a case that released
        // deaf_app, the app would return at once the next time.
        g_release = false;
        g_starts.clear();
    }

    // Returns a copy made under the lock, so the comparison runs on a list that no app can change
    // meanwhile.
    static Starts starts() {
        std::lock_guard lock(g_mutex);
        return g_starts;
    }

    // Usable only inside a run() body, since run() creates the switch state.
    static void move(uint8_t pos) { teko_state_set(g_switch, &pos); }

    // Boots with the switch at `pos` and waits until the start-up app has handed over.
    void run(uint8_t pos, const std::function<void(Desktop*)>& body) {
        sim_test::run([&] {
            sim_test::start_reaper();
            g_switch = teko_state_alloc(1);
            // Set before the desktop starts, so that the first position it reads is the wanted
            // one.
            teko_state_set(g_switch, &pos);
            // Static, so the address held by the record stays valid after this lambda returns.
            static int input_stand_in;
            teko_record_create(RECORD_INPUT, &input_stand_in);
            TekoThread* loader = teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr);
            teko_thread_set_appid(loader, "loader");
            teko_thread_start(loader);
            teko_thread_start(teko_thread_alloc_service("DesktopSrv", 8192, desktop_srv, nullptr));
            // The record comes from the desktop service, so opening it also waits until that
            // service is up.
            auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
            teko_delay_ms(500);
            body(desktop);
            teko_record_close(RECORD_DESKTOP);
        });
    }
};

TEST_F(DesktopTest, StartUpAppHandsOverToThePositionsApp) {
    // The Status position starts the same app as the Vorn position, but with the argument
    // "custom".
    run(InputSwitchPositionStatus, [](Desktop*) { EXPECT_EQ(starts(), (Starts{"Power On -", "vorn custom"})); });
}

TEST_F(DesktopTest, ASweepStartsOnlyThePositionWhereTheSwitchRests) {
    run(InputSwitchPositionVorn, [](Desktop*) {
        move(InputSwitchPositionStatus);
        // Status and Off are each held for 50 ms and must leave no entry, while the positions held
        // for 500 ms each start their app. Off appears once in the list, from the final move.
        teko_delay_ms(50);
        move(InputSwitchPositionOff);
        teko_delay_ms(50);
        move(InputSwitchPositionApps);
        teko_delay_ms(500);
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        move(InputSwitchPositionOff);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -", "settings_menu -", "soft_off -"}));
    });
}

TEST_F(DesktopTest, APinnedAppStaysAndUnpinningReplaysNothing) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        desktop_pin_current_app(desktop, true);
        // The move happens while the app is pinned. The first check shows that it is dropped, not
        // kept for later: unpinning alone starts nothing, and only the next move does.
        move(InputSwitchPositionApps);
        teko_delay_ms(500);
        desktop_pin_current_app(desktop, false);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -"}));
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "settings_menu -"}));
    });
}

TEST_F(DesktopTest, AnAppRequestReplacesTheRunningApp) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        // True means that the request was queued, not that the app started; the start is seen in
        // starts() after the delay.
        EXPECT_TRUE(desktop_replace_current_app(desktop, "apps_menu", nullptr));
        teko_delay_ms(500);
        EXPECT_TRUE(desktop_replace_current_app(desktop, "vorn", "timer"));
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -", "vorn timer"}));
    });
}

TEST_F(DesktopTest, AStartFailureShowsTheMessageAppWithTheLoadersText) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        sim_test::LogCapture log;
        TekoLogLevel level = teko_log_get_level();
        // The lines checked below are debug messages, so the level is raised for the capture and
        // put back afterwards.
        teko_log_set_level(TekoLogLevelDebug);
        // No table holds this name. The request is still accepted, and the failure appears only
        // when the loader tries to start it.
        EXPECT_TRUE(desktop_replace_current_app(desktop, "nowhere", nullptr));
        teko_delay_ms(500);
        Starts got = starts();
        ASSERT_EQ(got.size(), 3u);
        // rfind with position 0 tests for a prefix: the third start must be the message app.
        EXPECT_EQ(got[2].rfind("message ", 0), 0u);
        // Skips the 8 characters of "message ", leaving the argument, which is the loader's error
        // text. Both log lines below must contain exactly that text.
        std::string text = got[2].substr(8);
        EXPECT_NE(text.find("nowhere"), std::string::npos) << text;
        Starts debug = log.lines('D');
        teko_log_set_level(level);
        EXPECT_NE(std::find(debug.begin(), debug.end(), "Desktop: Error starting app: " + text), debug.end());
        EXPECT_NE(
            std::find(debug.begin(), debug.end(), "Desktop: Starting application 'message' with args '" + text + "'"),
            debug.end());
    });
}

TEST_F(DesktopTest, AnAppWithoutSignalHandlerKeepsRunningAfterTwoTries) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        EXPECT_TRUE(desktop_replace_current_app(desktop, "deaf", nullptr));
        teko_delay_ms(500);
        // Capturing starts once deaf_app is running, so the warnings counted below come from the
        // attempts to replace it.
        sim_test::LogCapture log;
        EXPECT_TRUE(desktop_replace_current_app(desktop, "apps_menu", nullptr));
        teko_delay_ms(500);
        // One warning for each of the two attempts to stop the app, after which it is left
        // running.
        EXPECT_EQ(log.lines('W'),
                  (Starts{"Desktop: no signal handler installed", "Desktop: no signal handler installed"}));
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "deaf -"}));
        // The request stays current, a switch default cannot displace it, and it follows once the app ends by
        // itself.
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        // Lets deaf_app return by itself. The waiting apps_menu request then starts, and
        // settings_menu from the switch move does not.
        g_release = true;
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "deaf -", "apps_menu -"}));
    });
}

TEST_F(DesktopTest, AFullQueueDropsTheFourthRequest) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        sim_test::LogCapture log;
        bool accepted[4];
        {
            // Held by the test so that the desktop cannot drain the queue between the calls.
            vTaskSuspendAll();
            // Results are only stored here and checked after the scheduler resumes, because code
            // that might block must not run while it is suspended.
            for(int i = 0; i < 4; i++) accepted[i] = desktop_replace_current_app(desktop, "apps_menu", nullptr);
            xTaskResumeAll();
        }
        EXPECT_TRUE(accepted[0] && accepted[1] && accepted[2]);
        // The queue holds three requests, so the fourth is refused at once and logged.
        EXPECT_FALSE(accepted[3]);
        EXPECT_EQ(log.lines('W'), (Starts{"Desktop: Dropping request for app 'apps_menu': queue full"}));
        teko_delay_ms(500);
        // The three accepted requests name the same app and lead to a single start.
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -"}));
    });
}

} // namespace
