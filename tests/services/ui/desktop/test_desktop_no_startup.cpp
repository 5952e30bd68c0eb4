// A build whose start-up app is missing: the desktop must still start the app of the first switch position.

#include <gtest/gtest.h>

#include <gui_board.h>

#include <applications.h>
#include <desktop.h>
#include <input.h>
#include <loader.h>

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>

#include <atomic>

namespace {

// Runs the loader and desktop services against a stub switch and a one-row app table, and counts
// how often the settings app starts. The test sets the switch to the settings position before
// either service thread starts, waits, then reads the count. The app raises that count while the
// test's own thread is waiting, so it is atomic.
std::atomic<int> g_settings_runs{0};
TekoState* g_switch = nullptr;

int32_t settings_app(void*) {
    // Counted before the loop is entered, so a start shows even while the app is still running.
    g_settings_runs++;
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    return 0;
}

} // namespace

extern "C" {
TekoState* input_get_switch_pos(Input*) {
    return g_switch;
}

const VelmoraInternalApplication VELMORA_SYSTEM_APPS[] = {
    {settings_app, "Settings menu", "settings_menu", 2048, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_SYSTEM_APPS_COUNT = 1;
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {};
const size_t VELMORA_SETTINGS_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {};
const size_t VELMORA_DEBUG_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_APPS[] = {};
const size_t VELMORA_APPS_COUNT = 0;
const char VELMORA_AUTORUN_APP_NAME[] = "";
}

namespace {

class DesktopNoStartupTest : public board_test::GuiBoard {};

TEST_F(DesktopNoStartupTest, TheFirstPositionStartsItsApp) {
    run_gui([] {},
            [] {
                // Must be ready before the desktop thread starts: input_get_switch_pos() hands out
                // this pointer as it stands, null until now.
                g_switch = teko_state_alloc(1);
                uint8_t pos = InputSwitchPositionSettings;
                teko_state_set(g_switch, &pos);
                // Only the address matters, as the input_get_switch_pos() above ignores its
                // argument. Static, so it outlives this lambda, which leaves the record in place.
                static int input_stand_in;
                teko_record_create(RECORD_INPUT, &input_stand_in);
                TekoThread* loader = teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr);
                teko_thread_set_appid(loader, "loader");
                teko_thread_start(loader);
                teko_thread_start(teko_thread_alloc_service("DesktopSrv", 8192, desktop_srv, nullptr));
                teko_record_open(RECORD_DESKTOP);
                teko_delay_ms(500);
                // Exactly 1, so a missing start and a repeated one both fail.
                EXPECT_EQ(g_settings_runs, 1);
                teko_record_close(RECORD_DESKTOP);
            });
}

} // namespace
