// The loader over tables of its own: apps that return, that wait for signal 0 and that have no signal
// handler; the events in order, the lock, priorities, the lookup order; the `loader` command through the
// desktop.

#include <gtest/gtest.h>

#include <command_test.h>
#include <core_test.h>
#include <gui_board.h>
#include <sim_test.h>

#include <applications.h>
#include <desktop.h>
#include <input.h>
#include <loader.h>
#include "loader_cli.h"

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>
#include <core/thread_reaper.h>
#include <teko_hal_power.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Ends no_handler_app, which no signal can stop. A test that starts it has to set this before it
// waits for the slot.
std::atomic<bool> g_release{false};
std::atomic<int> g_runs{0};
std::string g_context; // what the last app got as its argument
std::atomic<bool> g_set_priority{false};

// Writes a null argument as "(null)", so that it differs from the empty text SetUp leaves when no
// app has run.
void note_context(void* context) {
    g_context = context == nullptr ? "(null)" : static_cast<const char*>(context);
    g_runs++;
}

// Ends by itself after 10 ms, so a test needs no stop and can go straight to wait_free.
int32_t returns_app(void* context) {
    note_context(context);
    teko_delay_ms(10);
    return 7;
}

// Stops on signal 0: the event loop installs that handler.
int32_t waiting_app(void* context) {
    note_context(context);
    // The loop returns when signal 0 arrives, which is how loader_stop ends this app. Without a
    // loop the thread has no handler, as in no_handler_app.
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    return 0;
}

// Runs no event loop and so has no signal handler: stop and signals are refused, and it polls the
// flag instead.
int32_t no_handler_app(void* context) {
    note_context(context);
    while(!g_release) teko_delay_ms(5);
    return 1;
}

// The call is made on the app's own thread, the one place from which the loader accepts it. The
// app then waits for signal 0, so the test can read the priority while it runs.
int32_t priority_app(void* context) {
    note_context(context);
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    EXPECT_TRUE(loader_set_priority(loader, 55));
    teko_record_close(RECORD_LOADER);
    // Passes null, so the noted argument becomes "(null)" whatever this app was started with.
    return waiting_app(nullptr);
}

// Stands behind the system row named "about". It is there to be passed over, since the settings
// row has to win the lookup.
int32_t other_app(void* context) {
    return returns_app(context);
}

} // namespace

extern "C" {
// The desktop follows the mode switch; here it never leaves its unknown position.
TekoState* input_get_switch_pos(Input*) {
    // Built on the first call and shared by later ones. The argument is ignored, which is why the
    // test can create the input record from the address of a plain int.
    static TekoState* cell = [] {
        TekoState* state = teko_state_alloc(1);
        // One byte, to match the size the state was allocated with.
        uint8_t unknown = InputSwitchPositionMAX;
        teko_state_set(state, &unknown);
        return state;
    }();
    return cell;
}

// The first text is the display name, which running() reports, and the second is the id. Asking
// for "about" matches this row by id and the first system row by name, so the result shows which
// table is searched first.
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {
    {waiting_app, "About", "about", 4096, VelmoraInternalApplicationFlagDefault},
};
// This count and the ones below are kept by hand and must equal the rows of their tables.
const size_t VELMORA_SETTINGS_APPS_COUNT = 1;
const VelmoraInternalApplication VELMORA_SYSTEM_APPS[] = {
    {other_app, "about", "about_again", 2048, VelmoraInternalApplicationFlagDefault},
    {waiting_app, "Waiter", "waiter", 2048, VelmoraInternalApplicationFlagDefault},
    {priority_app, "Prioritiser", "prioritiser", 2048, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_SYSTEM_APPS_COUNT = 3;
// One app that ignores signals, and one that returns by itself and carries the flag that leaves
// sleep allowed.
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {
    {no_handler_app, "Deaf", "deaf", 2048, VelmoraInternalApplicationFlagDefault},
    {returns_app, "Quick", "quick", 2048, VelmoraInternalApplicationFlagInsomniaSafe},
};
const size_t VELMORA_DEBUG_APPS_COUNT = 2;
const VelmoraInternalApplication VELMORA_APPS[] = {
    {waiting_app, "Vorn", "vorn", 4096, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_APPS_COUNT = 1;
const char VELMORA_AUTORUN_APP_NAME[] = "";
}

namespace {

using Events = std::vector<std::string>;

// Waits until the slot is free again.
void wait_free(Loader* loader) {
    TekoString* name = teko_string_alloc();
    // Gives up after 1000 polls of 5 ms, about five seconds, and reports nothing. An app that
    // hangs shows up in the checks that follow the call.
    for(int i = 0; i < 1000 && loader_get_application_name(loader, name); i++) teko_delay_ms(5);
    teko_string_free(name);
}

// Empty when no app runs, and also while the loader is merely locked.
std::string running(Loader* loader) {
    TekoString* name = teko_string_alloc();
    std::string text = loader_get_application_name(loader, name) ? teko_string_get_cstr(name) : "";
    teko_string_free(name);
    return text;
}

class LoaderTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        // An earlier test may have left this true, and then the app without a handler would end at
        // once.
        g_release = false;
        g_runs = 0;
        g_context.clear();
    }

    void run(const std::function<void(Loader*)>& body) {
        sim_test::run([&] {
            sim_test::start_reaper();
            TekoThread* service = teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr);
            teko_thread_set_appid(service, "loader");
            teko_thread_start(service);
            // Opening the record waits for the service that was just started, so the loader is
            // ready from here on.
            auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
            // Subscribes before the body runs, so that the first app's "BeforeLoad" is not missed.
            teko_pubsub_subscribe(loader_get_pubsub(loader), record_event, this);
            body(loader);
            teko_record_close(RECORD_LOADER);
        });
    }

    static void record_event(const void* message, void* context) {
        auto* self = static_cast<LoaderTest*>(context);
        const auto* event = static_cast<const LoaderEvent*>(message);
        // Indexed by the event's type, so the order has to follow the enum and a new type needs an
        // entry here.
        static const char* const kNames[] = {"BeforeLoad", "LoadFailed", "Stopped", "Priority"};
        std::string text = kNames[event->type];
        if(event->type == LoaderEventTypePriorityChanged) text += " " + std::to_string(event->priority);
        // Events arrive on the publishing thread while the test reads the list on its own.
        // events() takes the same lock and returns a copy.
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(text);
    }

    Events events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::mutex mutex_;
    Events events_;
};

TEST_F(LoaderTest, AppThatReturnsGivesTheEventsInOrder) {
    run([this](Loader* loader) {
        TekoString* text = teko_string_alloc();
        EXPECT_EQ(loader_start(loader, "quick", "x y", text), LoaderStatusOk);
        EXPECT_STREQ(teko_string_get_cstr(text), "App started");
        wait_free(loader);
        EXPECT_EQ(g_context, "x y");
        // The priority rises to 10 for the app and is back at 0 before "Stopped" goes out, so a
        // listener that gets "Stopped" already knows the priority is reset.
        EXPECT_EQ(events(), (Events{"BeforeLoad", "Priority 10", "Priority 0", "Stopped"}));
        EXPECT_EQ(loader_get_priority(loader), 0u);
        EXPECT_TRUE(teko_hal_power_sleep_available()) << "an insomnia-safe app keeps sleep allowed";
        teko_string_free(text);
    });
}

TEST_F(LoaderTest, LookupFindsSettingsRowsFirstByNameOrId) {
    run([](Loader* loader) {
        struct Case {
            const char* asked;
            const char* args;
            const char* runs;
            const char* context;
        } cases[] = {
            {"about", "", "About", "(null)"},
            {"About", nullptr, "About", "(null)"},
            {"vorn", "", "Vorn", "(null)"},
            {"Vorn", " arg ", "Vorn", " arg "},
        };
        for(const Case& c : cases) {
            ASSERT_EQ(loader_start(loader, c.asked, c.args, nullptr), LoaderStatusOk) << c.asked;
            // Lets the app's thread run far enough to note its argument.
            teko_delay_ms(5);
            EXPECT_EQ(running(loader), c.runs) << c.asked;
            EXPECT_EQ(g_context, c.context) << c.asked;
            // These rows lack the insomnia-safe flag, so sleep is blocked while they run and
            // allowed again once the slot is free.
            EXPECT_FALSE(teko_hal_power_sleep_available()) << c.asked;
            EXPECT_EQ(loader_stop(loader), LoaderStatusOk);
            wait_free(loader);
            EXPECT_TRUE(teko_hal_power_sleep_available()) << c.asked;
        }
        TekoString* text = teko_string_alloc();
        // The lookup respects case: neither "About" nor "about" answers to this spelling.
        EXPECT_EQ(loader_start(loader, "ABOUT", nullptr, text), LoaderStatusErrorUnknownApp);
        EXPECT_STREQ(teko_string_get_cstr(text), "App not found \"ABOUT\"");
        teko_string_free(text);
    });
}

TEST_F(LoaderTest, OneAppAtATimeAndStopNeedsASignalHandler) {
    run([this](Loader* loader) {
        TekoString* text = teko_string_alloc();
        ASSERT_EQ(loader_start(loader, "Waiter", nullptr, nullptr), LoaderStatusOk);
        EXPECT_EQ(loader_start(loader, "quick", nullptr, text), LoaderStatusErrorAppStarted);
        EXPECT_STREQ(teko_string_get_cstr(text), "Loader is locked, please close the \"Waiter\" first");
        // A running app holds the same lock, so it cannot be taken a second time.
        EXPECT_FALSE(loader_lock(loader));
        EXPECT_EQ(loader_stop(loader), LoaderStatusOk);
        wait_free(loader);
        EXPECT_EQ(loader_stop(loader), LoaderStatusErrorAppNotRunning);

        ASSERT_EQ(loader_start(loader, "deaf", nullptr, nullptr), LoaderStatusOk);
        // A refused stop changes nothing: the app stays in its slot until it returns by itself.
        EXPECT_EQ(loader_stop(loader), LoaderStatusErrorNoSignalHandler);
        EXPECT_FALSE(loader_send_signal(loader, 5, nullptr));
        EXPECT_EQ(running(loader), "Deaf");
        g_release = true;
        wait_free(loader);
        // Two full rounds and nothing else: the refused start, the failed lock and the refused
        // stops publish no event.
        EXPECT_EQ(events(), (Events{"BeforeLoad", "Priority 10", "Priority 0", "Stopped", "BeforeLoad", "Priority 10",
                                    "Priority 0", "Stopped"}));
        teko_string_free(text);
    });
}

TEST_F(LoaderTest, WhileLockedNoCallTreatsTheLockAsAnApp) {
    run([this](Loader* loader) {
        // The lock is held with no app behind it. Starting is refused as if one were running,
        // while stop, name, signal and priority answer as if none were.
        ASSERT_TRUE(loader_lock(loader));
        EXPECT_FALSE(loader_lock(loader));
        TekoString* text = teko_string_alloc();
        EXPECT_EQ(loader_start(loader, "quick", nullptr, text), LoaderStatusErrorAppStarted);
        // No app's name can be given here, so the text differs from the one shown while an app
        // runs.
        EXPECT_STREQ(teko_string_get_cstr(text), "Loader is locked, please close the running command first");
        EXPECT_EQ(loader_start(loader, "quick", nullptr, nullptr), LoaderStatusErrorAppStarted);
        EXPECT_EQ(loader_stop(loader), LoaderStatusErrorAppNotRunning);
        EXPECT_FALSE(loader_get_application_name(loader, text));
        EXPECT_FALSE(loader_send_signal(loader, 0, nullptr));
        EXPECT_FALSE(loader_set_priority(loader, 3));
        EXPECT_EQ(loader_get_priority(loader), 0u);
        EXPECT_EQ(events(), Events{}) << "locking publishes nothing";
        loader_unlock(loader);
        EXPECT_EQ(loader_start(loader, "quick", nullptr, nullptr), LoaderStatusOk);
        wait_free(loader);
        teko_string_free(text);
    });
}

TEST_F(LoaderTest, OnlyTheRunningAppSetsItsPriority) {
    run([this](Loader* loader) {
        ASSERT_EQ(loader_start(loader, "prioritiser", nullptr, nullptr), LoaderStatusOk);
        // The app sets its priority on its own thread, so it needs a moment before the value can
        // be read.
        teko_delay_ms(10);
        EXPECT_EQ(loader_get_priority(loader), 55u);
        EXPECT_FALSE(loader_set_priority(loader, 3)) << "a foreign thread";
        EXPECT_EQ(loader_get_priority(loader), 55u);
        EXPECT_EQ(loader_stop(loader), LoaderStatusOk);
        wait_free(loader);
        // The refused 3 leaves no trace. The reset to 0 starts from 55 just as it does from the
        // default 10.
        EXPECT_EQ(events(), (Events{"BeforeLoad", "Priority 10", "Priority 55", "Priority 0", "Stopped"}));
    });
}

// The desktop draws its cover through the GUI service.
class LoaderCommand : public board_test::GuiBoard {};

TEST_F(LoaderCommand, OpensThroughTheDesktopAndKills) {
    run_gui([] {},
            [] {
                TekoThread* service = teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr);
                teko_thread_set_appid(service, "loader");
                teko_thread_start(service);
                auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
                static int input_stand_in;
                // Created before the desktop starts, because the desktop follows the input's
                // switch. The address alone matters, as the function above never looks at it.
                teko_record_create(RECORD_INPUT, &input_stand_in);
                teko_thread_start(teko_thread_alloc_service("DesktopSrv", 8192, desktop_srv, nullptr));
                // Waits until the desktop is ready, since `open` goes through it.
                teko_record_open(RECORD_DESKTOP);
                using sim_test::run_command;
                EXPECT_EQ(run_command(loader_cli_command, "kill"), "No app running");
                std::string usage = "Usage:\r\nloader <cmd> <args>\r\nCmd list:\r\n"
                                    "\topen <Application Name:string>\t - Open application by name\r\n"
                                    "\tkill\t - Kill the current application\r\n";
                EXPECT_EQ(run_command(loader_cli_command, ""), usage);
                EXPECT_EQ(run_command(loader_cli_command, "start Waiter"), usage);
                EXPECT_EQ(run_command(loader_cli_command, "open"), "No application provided\r\n");

                // An empty answer means the request was accepted. The app starts later, on the
                // desktop's side, hence the delay before the check.
                EXPECT_EQ(run_command(loader_cli_command, "open Waiter"), "");
                teko_delay_ms(150); // the desktop covers the change for 100 ms first
                EXPECT_EQ(running(loader), "Waiter");
                // The desktop stops the running app first, then starts the new one with the trimmed rest as
                // arguments.
                EXPECT_EQ(run_command(loader_cli_command, "open \"Vorn\"  two words \r\n"), "");
                teko_delay_ms(250);
                EXPECT_EQ(running(loader), "Vorn");
                EXPECT_EQ(g_context, "two words");
                // A name no table has: the running app stays, and the command says so.
                EXPECT_EQ(run_command(loader_cli_command, "open Nonexistent"), "App not found \"Nonexistent\"");
                teko_delay_ms(250);
                EXPECT_EQ(running(loader), "Vorn");
                EXPECT_EQ(run_command(loader_cli_command, "kill"), "App stopped successfully");
                wait_free(loader);
                // Started without the desktop, because the check concerns just the text `kill`
                // gives for an app that takes no signals.
                ASSERT_EQ(loader_start(loader, "deaf", nullptr, nullptr), LoaderStatusOk);
                EXPECT_EQ(run_command(loader_cli_command, "kill"), "Failed to stop: update app to support signals");
                // The refused `kill` left the app running, so it is let go here and the slot is
                // free before the records are closed.
                g_release = true;
                wait_free(loader);
                teko_record_close(RECORD_DESKTOP);
                teko_record_close(RECORD_LOADER);
            });
}

} // namespace
