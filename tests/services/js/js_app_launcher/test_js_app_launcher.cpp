// The launcher over a runner double: each run of the double ends when the test says so, or, for an app that
// keeps its thread busy, never; the canvas service's two calls are noted. The apps lie on the card as the
// registry reads them.

#include "js_app_launcher_i.h"

#include <app_board.h>
#include <golden.h>

#include <apps_menu_control.h>
#include <canvas.h>
#include <storage.h>

#include <core/record.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// What the doubles below share with the tests. A test sets run_error and stuck to steer the
// launcher, and reads back runs, canvas and the two counts to see what it did.
struct FakeRunner {
    std::vector<std::string> runs; // "app path"
    JsRunnerError run_error = JsRunnerErrorNone;
    bool stuck = false; // join never sees the program end
    int aborts = 0;
    int contexts = 0;
    JsRunnerEventCallback callback = nullptr;
    void* callback_context = nullptr;
    std::vector<std::string> canvas; // "clear_on_back 0/1", "delete app"
};
FakeRunner* g_runner = nullptr;
// The two handles are bare marker addresses. The doubles ignore the handles passed to them, so
// nothing in this file reads through them.
JsRunnerContextHandle* const kContext = reinterpret_cast<JsRunnerContextHandle*>(0x10);
JsRunnerExecutionHandle* const kRun = reinterpret_cast<JsRunnerExecutionHandle*>(0x20);

// Plays the runner's side: it hands the launcher an event on the test's own thread. It needs a run
// that js_runner_run accepted, since a refused run stores no callback and the pointer would still
// be null.
void runner_event(JsRunnerEventType type, JsRunnerError error) {
    JsRunnerEvent event{type, error};
    g_runner->callback(&event, g_runner->callback_context);
}

} // namespace

extern "C" {

// Opens the entry in runs with the app id alone; js_runner_run adds the path to the same entry.
// The contexts count goes up here and down in js_runner_context_free, so 0 means that each context
// was given back.
JsRunnerContextInitResult js_runner_context_alloc(JsRunner*, const char* app_id, size_t, JsRunnerConsoleOutCallback,
                                                  void*) {
    g_runner->contexts++;
    g_runner->runs.push_back(app_id);
    return {JsRunnerErrorNone, kContext};
}

JsRunnerRunResult js_runner_run(JsRunnerContextHandle*, const char* path, JsRunnerEventCallback callback,
                                void* context) {
    g_runner->runs.back() += std::string(" ") + path;
    // A refused run is still noted in runs, but it leaves the callback as it was and gives no
    // handle.
    if(g_runner->run_error != JsRunnerErrorNone) return {g_runner->run_error, nullptr};
    g_runner->callback = callback;
    g_runner->callback_context = context;
    return {JsRunnerErrorNone, kRun};
}

// Unless stuck is set, a join succeeds at once, whether or not a finished event was sent. A stuck
// one uses up the caller's timeout and then reports it, as a program that ignores its abort would.
JsRunnerError js_runner_join(JsRunnerExecutionHandle*, uint32_t timeout) {
    if(g_runner->stuck) {
        EXPECT_NE(timeout, uint32_t(TekoWaitForever)) << "a stuck program would hold the launcher for ever";
        // An endless wait has already failed the check above; it is cut to 1000 so that the test
        // goes on to its end and does not hang.
        teko_delay_ms(timeout == TekoWaitForever ? 1000 : timeout);
        return JsRunnerErrorTimeout;
    }
    return JsRunnerErrorNone;
}

void js_runner_abort(JsRunnerExecutionHandle*) {
    g_runner->aborts++;
}

// Shares its counter with js_runner_abort, so a stop may count more than once. That is why the
// tests ask for at least one abort and not for an exact number.
void js_runner_abort_all(JsRunner*) {
    g_runner->aborts++;
}

void js_runner_context_free(JsRunnerContextHandle*) {
    g_runner->contexts--;
}

const char* js_runner_get_error_message(JsRunnerError) {
    return "error";
}

// Both canvas calls go into one list, so a test can check their order as well as their arguments.
void canvas_set_clear_on_back(CanvasSrv*, bool clear_on_back) {
    g_runner->canvas.push_back(std::string("clear_on_back ") + (clear_on_back ? "1" : "0"));
}

CanvasResult canvas_delete_elements(CanvasSrv*, const char* app_id, const char** element_ids) {
    EXPECT_EQ(element_ids, nullptr);
    g_runner->canvas.push_back(std::string("delete ") + app_id);
    return CanvasResultEmptyScreen;
}

} // extern "C"

namespace {

// A trailing plus asks for a resume and is cut from the id, but only when something stands before
// it: "abc+" gives "abc" and resume, while "+" stays an id.
TEST(JsAppLauncherArgument, TakesTheIdAndTheMode) {
    const std::string id32(32, 'a');
    const struct {
        const char* argument;
        bool usable;
        const char* id;
        JsAppLauncherStartMode mode;
    } cases[] = {
        {"abc", true, "abc", JsAppLauncherStartModeShowMenu}, {"abc+", true, "abc", JsAppLauncherStartModeResume},
        {"+", true, "+", JsAppLauncherStartModeShowMenu}, // the id itself, which then fails to load
        {"", false, "", JsAppLauncherStartModeShowMenu},      {nullptr, false, "", JsAppLauncherStartModeShowMenu},
    };
    for(const auto& c : cases) {
        char id[JS_APP_LAUNCHER_APP_ID_MAX + 1];
        JsAppLauncherStartMode mode;
        EXPECT_EQ(js_app_launcher_parse_argument(c.argument, id, &mode), c.usable)
            << (c.argument ? c.argument : "null");
        // Checked for refused arguments too: a null or empty argument must still leave an empty id
        // and the menu mode, not whatever the buffers held before.
        EXPECT_STREQ(id, c.id);
        EXPECT_EQ(mode, c.mode);
    }
    char id[JS_APP_LAUNCHER_APP_ID_MAX + 1];
    JsAppLauncherStartMode mode;
    // The length limit applies to the id without its plus: 32 letters and a plus make 33
    // characters and pass, while 33 letters do not.
    EXPECT_TRUE(js_app_launcher_parse_argument((id32 + "+").c_str(), id, &mode));
    EXPECT_EQ(mode, JsAppLauncherStartModeResume);
    EXPECT_EQ(std::string(id), id32);
    EXPECT_FALSE(js_app_launcher_parse_argument((id32 + "b").c_str(), id, &mode)); // 33 without a plus
    EXPECT_FALSE(js_app_launcher_parse_argument((id32 + "bc").c_str(), id, &mode)); // 34
}

// The folder's name must end where the path ends or at a slash, so "/ext/database/x" is refused
// though it begins with "/ext/data". Dot parts, backslashes, doubled slashes and a trailing slash
// after a subfolder are refused, even where the path would stay inside; only the folder itself may
// end in a slash.
TEST(JsAppLauncherPath, TranslatesOnlyTheDataFolder) {
    const struct {
        const char* path;
        const char* translated; // null: refused
    } cases[] = {
        {"/ext/data/notes.txt", "/ext/apps_data/js_apps/abc/notes.txt"},
        {"/ext/data/a/b.bin", "/ext/apps_data/js_apps/abc/a/b.bin"},
        {"/ext/data", "/ext/apps_data/js_apps/abc"},
        {"/ext/data/", "/ext/apps_data/js_apps/abc"},
        {"/ext/database/x", nullptr},
        {"/ext/other", nullptr},
        {"/ext/data/../x", nullptr},
        {"/ext/data/a/../../x", nullptr},
        {"/ext/data/..", nullptr},
        {"/ext/data/./x", nullptr},
        {"/ext/data/a\\..\\x", nullptr},
        {"/ext/data//x", nullptr},
        {"/ext/data/a/", nullptr},
        {"", nullptr},
    };
    TekoString* out = teko_string_alloc();
    for(const auto& c : cases) {
        EXPECT_EQ(js_app_launcher_translate_path("abc", out, c.path), c.translated != nullptr) << c.path;
        if(c.translated) {
            EXPECT_STREQ(teko_string_get_cstr(out), c.translated) << c.path;
        }
    }
    teko_string_free(out);
}

TEST(JsAppLauncherStatus, MapsFailures) {
    EXPECT_EQ(js_app_launcher_status_from_runner(JsRunnerErrorNone), JsAppLauncherShowStatusNone);
    EXPECT_EQ(js_app_launcher_status_from_runner(JsRunnerErrorOutOfMemory), JsAppLauncherShowStatusProgramCrashed);
    EXPECT_EQ(js_app_launcher_status_from_runner(JsRunnerErrorParseException), JsAppLauncherShowStatusSyntaxError);
    EXPECT_EQ(js_app_launcher_status_from_runner(JsRunnerErrorFilesystem), JsAppLauncherShowStatusLoadFailed);
    EXPECT_EQ(js_app_launcher_status_from_storage(JsAppSettingsStorageStatusSchemaMissing),
              JsAppLauncherShowStatusSettingsSchemaMissing);
    EXPECT_EQ(js_app_launcher_status_from_storage(JsAppSettingsStorageStatusSchemaInvalid),
              JsAppLauncherShowStatusSettingsSchemaInvalid);
}

const board_test::AppRow kLauncher = {"JsAppLauncher", "js_app_launcher", js_app_launcher_app, 4096};

// Runs the real launcher on the board, with the doubles writing into this fixture's runner. A test
// goes through run(), whose body presses keys, sends runner events and reads the two displays
// while the app is up.
class Launcher : public board_test::AppBoard {
  protected:
    // GoogleTest builds a new fixture for each test, so the notes and counts start empty each
    // time.
    FakeRunner runner;

    void SetUp() override {
        AppBoard::SetUp();
        g_runner = &runner;
    }
    void TearDown() override {
        g_runner = nullptr;
        AppBoard::TearDown();
    }

    // Creates the parent folder first, so callers can name any depth. A failed ASSERT leaves only
    // this helper; the test is marked failed but carries on.
    static void write(Storage* storage, const std::string& path, const std::string& text) {
        const std::string folder = path.substr(0, path.rfind('/'));
        ASSERT_TRUE(storage_simply_mkpath(storage, folder.c_str()));
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(file, path.c_str(), FSAM_WRITE, FSOM_CREATE_ALWAYS));
        EXPECT_EQ(storage_file_write(file, text.data(), text.size()), text.size());
        storage_file_close(file);
        storage_file_free(file);
    }
    // Puts down the two files of an app: its manifest and its main script. The name is made from
    // the id, so "hello" becomes "hello app", which the start screen shows as "HELLO APP".
    static void install(const std::string& id, const std::string& api_version = "27.15.0") {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        const std::string root = "/ext/user_assets/" + id;
        write(storage, root + "/appmeta/manifest.json",
              "{\"format_version\":1,\"id\":\"" + id + "\",\"name\":\"" + id +
                  " app\",\"version\":\"1.0.0\",\"api_version\":\"" + api_version + "\"}");
        write(storage, root + "/scripts/main.js", "console.log(1);\n");
        teko_record_close(RECORD_STORAGE);
    }
    // The services the launcher opens beyond the board's, then the apps.
    std::function<void()> services(const std::vector<std::string>& apps) {
        // The list of apps is captured by copy, so the returned function does not depend on the
        // caller's vector still being there when the board calls it.
        return [this, apps] {
            // The runner object and the canvas marker are static and each record is created only
            // if missing, so a later test in the same process can find them already in place.
            static JsRunner* runner_object = js_runner_stand_in_alloc();
            if(!teko_record_exists(RECORD_JS_RUNNER)) teko_record_create(RECORD_JS_RUNNER, runner_object);
            static int canvas_marker;
            if(!teko_record_exists(RECORD_CANVAS)) teko_record_create(RECORD_CANVAS, &canvas_marker);
            if(!teko_record_exists(RECORD_APPS_MENU_CONTROL)) apps_menu_on_system_start();
            forget_requested(); // a request left by an earlier test
            // Only the app called "newer" asks for API 27.16.0; the failure cases use it to get
            // the status "App not supported".
            for(const auto& id : apps) install(id, id == "newer" ? "27.16.0" : "27.15.0");
        };
    }
    // Reading takes the request away: the flag is cleared, so a second call gives false until the
    // launcher asks again. Tests rely on this to tell one request from the next.
    static bool forget_requested() {
        auto* control = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
        const bool set =
            teko_event_flag_clear(control->flags, APPS_MENU_CONTROL_FLAG_FORGET) & APPS_MENU_CONTROL_FLAG_FORGET;
        teko_record_close(RECORD_APPS_MENU_CONTROL);
        return set;
    }
    void run(const char* args, const std::function<void()>& body, const std::vector<std::string>& apps = {"hello"}) {
        run_app(kLauncher, args, body, services(apps));
    }
    std::vector<std::string> front() { return shown_texts(GuiDisplayIdFront); }
    std::vector<std::string> back() { return shown_texts(GuiDisplayIdBack); }
    // Looks for a whole text, not a part of one. On failure the message lists everything on the
    // display, such as "shown: [Start][Setup]".
    static ::testing::AssertionResult has(const std::vector<std::string>& texts, const std::string& text) {
        std::string shown;
        for(const auto& t : texts) {
            if(t == text) return ::testing::AssertionSuccess();
            shown += "[" + t + "]";
        }
        return ::testing::AssertionFailure() << "shown: " << shown;
    }
    // Joins the status number and the id into one text to compare: "0 hello" while hello is open,
    // "2 " with an empty id when no app is.
    std::string running_id() {
        TekoString* id = teko_string_alloc();
        const JsAppLauncherStatus status = js_app_launcher_get_running_app_id(id);
        std::string result = std::to_string(int(status)) + " " + teko_string_get_cstr(id);
        teko_string_free(id);
        return result;
    }
    // Sends no Short event, so that a test can send one afterwards and see what the launcher makes
    // of it.
    void long_back() {
        key(InputKeyBack, InputTypePress, 10);
        key(InputKeyBack, InputTypeLong, 100);
        key(InputKeyBack, InputTypeRelease, 100);
    }
};

// Follows one run from the start screen and back. The canvas list must grow in order: clearing on
// Back is switched off for the run, then switched on again, and the app's elements are deleted
// once it ends.
TEST_F(Launcher, StartScreenRunsTheProgramAndComesBackWhenItEnds) {
    run("hello", [&] {
        EXPECT_TRUE(has(back(), "HELLO APP"));
        EXPECT_TRUE(has(front(), "Start"));
        EXPECT_TRUE(has(back(), "Setup"));
        EXPECT_TRUE(golden::matches("launcher_start_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("launcher_start_back", frame(GuiDisplayIdBack)));
        EXPECT_EQ(running_id(), "0 hello");

        press(InputKeyOk);
        ASSERT_EQ(runner.runs.size(), 1u);
        EXPECT_EQ(runner.runs[0], "hello /ext/user_assets/hello/scripts/main.js");
        EXPECT_TRUE(has(front(), "Loading..."));
        EXPECT_EQ(runner.canvas, std::vector<std::string>{"clear_on_back 0"});
        runner_event(JsRunnerEventTypeScriptStarted, JsRunnerErrorNone);
        press(InputKeyBack); // a short Back never leaves the run
        EXPECT_TRUE(has(front(), "Loading..."));
        runner_event(JsRunnerEventTypeScriptFinished, JsRunnerErrorNone);
        settle();
        EXPECT_TRUE(has(front(), "Start"));
        EXPECT_EQ(runner.contexts, 0);
        EXPECT_EQ(runner.canvas, (std::vector<std::string>{"clear_on_back 0", "clear_on_back 1", "delete hello"}));
        // A program that ends by itself does not ask the menu to forget the app; leaving the start
        // screen with Back, below, does.
        EXPECT_FALSE(forget_requested());

        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
        EXPECT_TRUE(forget_requested());
    });
}

TEST_F(Launcher, LongBackStopsTheProgram) {
    // The plus starts the program with no key pressed, so the run already exists when the body
    // begins.
    run("hello+", [&] {
        ASSERT_EQ(runner.runs.size(), 1u);
        long_back();
        EXPECT_GE(runner.aborts, 1);
        EXPECT_TRUE(has(front(), "Start"));
        // The long press's own Short is not Back at the start screen: its press began under the run.
        key(InputKeyBack, InputTypeShort, 100);
        EXPECT_FALSE(app_ended());
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

// A run can fail at two moments: js_runner_run returns run_error, or the finished event carries
// finish_error. When both are none, the launcher fails before it has a program to run.
struct FailureCase {
    const char* args;
    JsRunnerError run_error; // at the run's start
    JsRunnerError finish_error; // when the run ends
    const char* back_title;
    bool opened; // the start screen lies below the status
    const char* golden;
};

class LauncherFailure : public Launcher, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LauncherFailure, EndsOnItsStatus) {
    const FailureCase& c = GetParam();
    // Must be set before run(), because a "+" argument starts the program before the body gets
    // control.
    runner.run_error = c.run_error;
    run(c.args,
        [&] {
            if(c.finish_error != JsRunnerErrorNone) {
                runner_event(JsRunnerEventTypeScriptFinished, c.finish_error);
                settle();
            }
            EXPECT_TRUE(has(back(), c.back_title));
            if(c.golden) {
                EXPECT_TRUE(golden::matches(std::string(c.golden) + "_front", frame(GuiDisplayIdFront)));
                EXPECT_TRUE(golden::matches(std::string(c.golden) + "_back", frame(GuiDisplayIdBack)));
            }
            // A failed app is never resumed.
            EXPECT_TRUE(forget_requested());
            // An app that never opened has no running id and no screen under its status, so a
            // single Back ends the launcher.
            if(!c.opened) {
                EXPECT_EQ(running_id(), "2 ");
                press(InputKeyBack);
                EXPECT_TRUE(wait_for_end());
            } else {
                press(InputKeyBack); // the start screen is below
                EXPECT_TRUE(has(front(), "Start"));
                EXPECT_FALSE(app_ended());
            }
        },
        {"hello", "newer"});
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, LauncherFailure,
    ::testing::Values(
        FailureCase{"nothere", JsRunnerErrorNone, JsRunnerErrorNone, "App failed to load", false, nullptr},
        FailureCase{"+", JsRunnerErrorNone, JsRunnerErrorNone, "App failed to load", false, nullptr},
        FailureCase{"newer", JsRunnerErrorNone, JsRunnerErrorNone, "App not supported", false,
                    "launcher_not_supported"},
        FailureCase{"hello+", JsRunnerErrorParseException, JsRunnerErrorNone, "Syntax error", true,
                    "launcher_syntax_error"},
        FailureCase{"hello+", JsRunnerErrorNone, JsRunnerErrorOutOfMemory, "App crashed", true, "launcher_crashed"},
        FailureCase{"hello+", JsRunnerErrorFilesystem, JsRunnerErrorNone, "App failed to load", true, nullptr}));

// The stop is called from the test's thread while the program runs. It must abort the run, free
// the context and end the app; a second stop then finds nothing running.
TEST_F(Launcher, StopsForOtherThreads) {
    run("hello+", [&] {
        EXPECT_EQ(js_app_launcher_stop(JsAppLauncherStopModeForget), JsAppLauncherStatusOk);
        EXPECT_TRUE(wait_for_end());
        EXPECT_TRUE(forget_requested());
        EXPECT_GE(runner.aborts, 1);
        EXPECT_EQ(runner.contexts, 0);
        EXPECT_EQ(js_app_launcher_stop(JsAppLauncherStopModeNormal), JsAppLauncherStatusNotRunning);
        EXPECT_EQ(running_id(), "2 ");
    });
}

TEST_F(Launcher, AProgramThatNeverEndsIsLeftBehindAndReported) {
    run("hello+", [&] {
        // Set only once the program is running, so that the joins made for the stop time out.
        runner.stuck = true;
        long_back();
        // Long enough for two full join timeouts and a second more, after which the launcher must
        // have given up and be back at its start screen.
        teko_delay_ms(2 * JS_APP_LAUNCHER_JOIN_TIMEOUT_MS + 1000);
        EXPECT_TRUE(has(front(), "Start"));
        bool reported = false;
        for(const auto& line : log_lines('E')) reported |= line.find("did not stop") != std::string::npos;
        EXPECT_TRUE(reported);
        // The runner is still held: another run is refused on its status, not waited for.
        runner.stuck = false;
        press(InputKeyOk);
        EXPECT_TRUE(has(back(), "App failed to load"));
        // The one context is that of the program left behind, which is not freed; the refused run
        // must not add another.
        EXPECT_EQ(runner.contexts, 1);
    });
}

TEST_F(Launcher, SetupWithoutSettingsSaysSo) {
    run("hello", [&] {
        // Up moves from Start to Setup. The installed app has only a manifest and a script, so
        // there are no settings to show.
        press(InputKeyUp);
        press(InputKeyOk);
        EXPECT_TRUE(has(back(), "No settings"));
        press(InputKeyBack);
        EXPECT_TRUE(has(front(), "Start"));
    });
}

TEST_F(Launcher, StartAsksTheDesktop) {
    run("hello", [&] {
        EXPECT_EQ(js_app_launcher_start(std::string(33, 'a').c_str(), JsAppLauncherStartModeShowMenu),
                  JsAppLauncherStatusInvalidAppId);
        // Queues the priority that the board reports next: with 11 the start is turned down, with
        // 10 it goes through.
        board_test::calls().priorities.push_back(11);
        EXPECT_EQ(js_app_launcher_start("keys", JsAppLauncherStartModeResume), JsAppLauncherStatusLowPriority);
        board_test::calls().priorities.push_back(10);
        board_test::calls().replaced.clear();
        EXPECT_EQ(js_app_launcher_start("keys", JsAppLauncherStartModeResume), JsAppLauncherStatusOk);
        EXPECT_EQ(js_app_launcher_start("hello", JsAppLauncherStartModeShowMenu), JsAppLauncherStatusOk);
        // The argument is the reverse of what the parser takes: resume adds the plus, the menu
        // mode passes the bare id.
        EXPECT_EQ(board_test::calls().replaced,
                  (std::vector<std::string>{"js_app_launcher keys+", "js_app_launcher hello"}));
    });
}

} // namespace
