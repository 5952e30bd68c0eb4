// The shell under a small app of two scenes that write down what reaches them: the road of a key, the signals,
// posts from other threads while the app is busy, the app's own posts, and the status-light previews.

#include <app_board.h>

#include <app_shell.h>

#include <core/kernel.h>
#include <core/semaphore.h>
#include <core/thread.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs a small app with one scene on its own thread and checks what reaches that scene. The
// scene's handler adds a line to g_seen for each Back and each event; the tests send keys, signals
// and posts and compare that log with the lines they expect. g_app is set just before the loop
// runs and cleared when it returns, and through it the tests and the poster thread find the shell.
// The log has no lock, so a test lets the app settle before it reads.
constexpr uint32_t kDepth = 4;
// Zero is an ordinary event number here, so the exit notice shows up in the log as "event 0".
constexpr uint32_t kAboutToExit = 0;
constexpr uint32_t kNotice = 50;
// The scene waits for the test at this event, so the app thread is busy.
constexpr uint32_t kEventBlock = 100;
// The scene sends itself kOwnEvents events at this one.
constexpr uint32_t kEventSendOwn = 101;
// More than kDepth: with 7 events and 4 slots they cannot all lie in the queue while the handler
// that sends them is still running.
constexpr uint32_t kOwnEvents = 7;

std::vector<std::string> g_seen;
// Only the busy-app test allocates this, so only that test may send kEventBlock.
TekoSemaphore* g_gate = nullptr;
// Read once, when the app fills its config, so a test has to change it before run_app.
bool g_own_handler = true;

struct ShellTestApp {
    AppShell* shell;
};

// Runs on the app thread from within the loop, so as long as it has not returned the loop serves
// nothing else. It claims Back and events alike by returning true.
bool scene_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<ShellTestApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        g_seen.push_back("back");
        return true;
    }
    g_seen.push_back("event " + std::to_string(event->event));
    // The line is logged before the wait, so a test can read "event 100" while the thread is still
    // held here.
    if(event->event == kEventBlock) teko_semaphore_acquire(g_gate, TekoWaitForever);
    if(event->event == kEventSendOwn) {
        // The sender is the thread that empties the queue: if a send waited for room here, it
        // would wait forever.
        for(uint32_t i = 0; i < kOwnEvents; i++) app_shell_send_event(app->shell, 200 + i);
    }
    return true;
}

// The two empty handlers write nothing, so each line in g_seen comes from scene_event.
const Scene kScene = {[](void*) {}, [](void*) {}, scene_event, 0};
const SceneArray kScenes[] = {&kScene};
const uint32_t kNotices[] = {kNotice};

ShellTestApp* g_app = nullptr;

int32_t shell_test_app(void*) {
    AppShellConfig config = {};
    config.scenes = kScenes;
    config.scene_count = 1;
    // Both queues are kept short so that a test can overfill them with a dozen posts.
    config.input_queue_depth = kDepth;
    config.event_queue_depth = kDepth;
    config.header_image = APP_SHELL_SETTINGS_HEADER_IMAGE;
    config.location = "TEST";
    config.bar_height = 16;
    config.own_signal_handler = g_own_handler;
    config.about_to_exit_event = kAboutToExit;
    config.notice_events = kNotices;
    config.notice_count = 1;
    ShellTestApp app = {};
    // The shell gets the address of app while its shell field is still null; the field is filled
    // on return, before the first scene is entered and the loop can call scene_event.
    app.shell = app_shell_alloc(&config, &app);
    app_shell_show(app.shell);
    scene_manager_next_scene(app_shell_get_scene_manager(app.shell), 0);
    g_app = &app;
    app_shell_run(app.shell);
    // app lives on this thread's stack, so the pointer is dropped before the shell is freed and
    // the function returns.
    g_app = nullptr;
    app_shell_hide(app.shell);
    app_shell_free(app.shell);
    return 0;
}

const board_test::AppRow kRow = {"Shell Test", "shell_test", shell_test_app};

// What reaches the layer below the app's.
std::vector<std::string> g_below;
bool below_callback(const InputEvent* event, void*) {
    g_below.push_back(std::to_string(event->key) + "/" + std::to_string(event->type));
    return true;
}

// Counts whole lines that are equal to the text, so a longer line that merely contains it does not
// count.
size_t count_of(const std::vector<std::string>& lines, const std::string& what) {
    return size_t(std::count(lines.begin(), lines.end(), what));
}

class AppShellTest : public board_test::AppBoard {
  protected:
    // The logs and the flag are globals that outlive a test, so each test starts by resetting
    // them.
    void SetUp() override {
        AppBoard::SetUp();
        g_seen.clear();
        g_below.clear();
        g_own_handler = true;
    }
    // Returns after the app has settled, so the result can be read at once. The ASSERT leaves only
    // this helper: with a null g_app the calling test still goes on.
    void post_from_app(uint32_t event) {
        ASSERT_NE(nullptr, g_app);
        app_shell_send_event(g_app->shell, event);
        settle();
    }
};

struct KeyCase {
    InputKey key;
    InputType type;
    bool reaches_scenes;
};

TEST_F(AppShellTest, OnlyAShortBackReachesTheScenesAndNoLayerBelowSeesIt) {
    const KeyCase cases[] = {
        {InputKeyBack, InputTypeLong, false},  {InputKeyBack, InputTypeRepeat, false},
        {InputKeyBack, InputTypePress, false}, {InputKeyBack, InputTypeRelease, false},
        {InputKeyOk, InputTypeShort, false},   {InputKeyStart, InputTypeShort, false},
        {InputKeyBack, InputTypeShort, true},
    };
    run_app(kRow, nullptr, [&] {
        gui_lock(gui);
        gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdBottom), below_callback, nullptr);
        gui_unlock(gui);
        for(const KeyCase& c : cases) {
            g_seen.clear();
            g_below.clear();
            key(c.key, c.type);
            const std::string what = std::to_string(c.key) + "/" + std::to_string(c.type);
            // Each key must land in exactly one of the two logs: the short Back gives one "back"
            // and leaves g_below empty, the other six give no "back" and at least one line below.
            EXPECT_EQ(c.reaches_scenes, count_of(g_seen, "back") == 1) << what;
            EXPECT_EQ(c.reaches_scenes, g_below.empty()) << what;
        }
        gui_lock(gui);
        gui_layer_remove_input_callback(gui_get_layer(gui, GuiLayerIdBottom), below_callback);
        gui_unlock(gui);
    });
}

TEST_F(AppShellTest, SignalOneAnnouncesTheExitAndSignalZeroEndsTheApp) {
    run_app(kRow, nullptr, [&] {
        EXPECT_TRUE(signal(1));
        settle();
        EXPECT_EQ(std::vector<std::string>{"event 0"}, g_seen);
        EXPECT_FALSE(app_ended());
        EXPECT_FALSE(signal(7)) << "other signals are not the app's";
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
    });
}

TEST_F(AppShellTest, WithoutItsOwnHandlerTheLoopIgnoresSignalOne) {
    g_own_handler = false;
    run_app(kRow, nullptr, [&] {
        // Without the app's handler signal 1 is refused and logs nothing, yet signal 0 still ends
        // the loop.
        EXPECT_FALSE(signal(1));
        settle();
        EXPECT_TRUE(g_seen.empty());
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
    });
}

// Sends events 1 to 12 against 4 slots, then five equal notices and the exit notice. None of the
// twelve numbers is 0 or 50, so the log tells queued events from notices.
int32_t poster(void*) {
    for(uint32_t i = 0; i < 3 * kDepth; i++) app_shell_send_event(g_app->shell, i + 1);
    for(uint32_t i = 0; i < 5; i++) app_shell_send_notice(g_app->shell, kNotice);
    app_shell_send_notice(g_app->shell, kAboutToExit);
    return 0;
}

TEST_F(AppShellTest, PostersOnOtherThreadsNeverWaitForABusyApp) {
    g_gate = teko_semaphore_alloc(1, 0);
    run_app(kRow, nullptr, [&] {
        // The handler has already taken event 100 out of the queue when it blocks, so all four
        // slots are free for the poster.
        post_from_app(kEventBlock);
        ASSERT_EQ(std::vector<std::string>{"event 100"}, g_seen);
        // The app thread waits in its scene: its queues fill, and neither the poster nor the GUI thread waits.
        TekoThread* thread = teko_thread_alloc_ex("Poster", 2048, poster, nullptr);
        teko_thread_start(thread);
        for(uint32_t i = 0; i < 3 * kDepth; i++) press(InputKeyBack, 0);
        settle();
        // Checked before the join, because the join itself waits and would hide a poster that is
        // stuck.
        EXPECT_EQ(TekoThreadStateStopped, teko_thread_get_state(thread));
        teko_thread_join(thread);
        teko_thread_free(thread);
        EXPECT_GE(count_of(log_lines('W'), "AppShell: Input queue full, Back dropped"), 1u);

        teko_semaphore_release(g_gate);
        settle();
        // What fitted the queues in order, each notice once.
        std::vector<std::string> expected = {"event 100"};
        for(uint32_t i = 0; i < kDepth; i++) expected.push_back("event " + std::to_string(i + 1));
        for(uint32_t i = 0; i < kDepth; i++) expected.push_back("back");
        expected.push_back("event 0");
        expected.push_back("event 50");
        std::vector<std::string> seen = g_seen;
        // The loop serves its queues and its notices in an order of its own; within each the order holds.
        std::vector<std::string> sorted_seen = seen, sorted_expected = expected;
        // Sorting both lists checks that the same lines came the same number of times: one "event
        // 100", four events, four Backs and the two notices, 11 in all.
        std::sort(sorted_seen.begin(), sorted_seen.end());
        std::sort(sorted_expected.begin(), sorted_expected.end());
        EXPECT_EQ(sorted_expected, sorted_seen);
        std::vector<std::string> events;
        for(const std::string& s : seen) {
            // rfind with position 0 tests for a prefix. Backs and the two notices are left out, so
            // what remains came through the event queue.
            if(s.rfind("event ", 0) == 0 && s != "event 0" && s != "event 50") events.push_back(s);
        }
        // The first 1 + 4 expected lines are "event 100" and events 1 to 4, here compared
        // unsorted.
        EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 1 + kDepth), events);
    });
    teko_semaphore_free(g_gate);
}

TEST_F(AppShellTest, TheAppsOwnEventsBeyondItsQueueArriveInOrder) {
    run_app(kRow, nullptr, [&] {
        post_from_app(kEventSendOwn);
        std::vector<std::string> expected = {"event 101"};
        // Events 200 to 203 would fill the four slots; 204 to 206 must still come, and after them.
        for(uint32_t i = 0; i < kOwnEvents; i++) expected.push_back("event " + std::to_string(200 + i));
        EXPECT_EQ(expected, g_seen);
    });
}

TEST_F(AppShellTest, AStatusLightPreviewIsUndoneOnExit) {
    run_app(kRow, nullptr, [&] {
        app_shell_status_lights_preview_enter(StatusLightsPresetBlink, Color{255, 0, 0, 255}, true);
        app_shell_status_lights_preview_exit(true);
        app_shell_status_lights_preview_enter(StatusLightsPresetStaticColor, Color{255, 255, 255, 255}, false);
        app_shell_status_lights_preview_exit(false);
    });
    const std::vector<std::string> expected = {"override 100", "preset 4 #FF0000FF", "preset 0 #00000000",
                                               "reset",        "preset 1 #FFFFFFFF", "preset 0 #00000000"};
    // With true, the preview sets an override before its preset and the exit adds a reset after
    // preset 0; with false only the two presets appear.
    EXPECT_EQ(expected, board_test::calls().lights);
}

} // namespace
