// The runner on the storage board in virtual time: contexts, runs of files and snippets, the end rule, stops,
// timers, the console and the stub classes.
#include <js_runner.h>
#include "js_runner_i.h"

#include <storage_board.h>

#include <core/event_flag.h>
#include <core/kernel.h>
#include <core/memmgr.h>
#include <core/state.h>
#include <gui.h>
#include <sim_cpu.h>
#include <time/time.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// The board has no time service and no GUI: the clock is the simulated one, a test that wants a zone publishes
// "time" with a settings cell of its own, and programs run without keys.
TekoState* g_time_settings = nullptr;

extern "C" {
uint64_t time_get_timestamp_ms(void) {
    return 1767225600000ull + sim_clock_now_ns() / 1000000ull;
}
TekoState* time_get_settings_state(Time*) {
    return g_time_settings;
}
void gui_lock(Gui*) {}
void gui_unlock(Gui*) {}
GuiLayer* gui_get_layer(Gui*, GuiLayerId) {
    return nullptr;
}
void gui_layer_add_input_callback(GuiLayer*, GuiInputCallback, void*) {}
void gui_layer_remove_input_callback(GuiLayer*, GuiInputCallback) {}
}

namespace {

class JsRunnerTest : public board_test::StorageBoard {
  protected:
    JsRunner* runner = nullptr;
    std::string console;
    std::vector<std::string> events;

    void file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(host_path(2, "js/" + name)).parent_path());
        std::ofstream(host_path(2, "js/" + name), std::ios::binary) << text;
    }

    static void console_out(JsRunnerConsoleSeverity severity, const char* text, size_t length,
                            JsRunnerConsoleSeparator separator, void* context) {
        auto* self = static_cast<JsRunnerTest*>(context);
        if(severity == JsRunnerConsoleSeverityError) self->console += "E:";
        self->console.append(text, length);
        self->console += separator == JsRunnerConsoleSeparatorSpace ? "_" : separator ? "\n" : "|";
    }

    static void on_event(const JsRunnerEvent* event, void* context) {
        auto* self = static_cast<JsRunnerTest*>(context);
        self->events.push_back(std::string(event->type == JsRunnerEventTypeScriptStarted ? "started" : "finished") +
                               " " + std::to_string(int(event->error)));
    }

    // Runs `body` with a context of the default heap on a booted board.
    void with_context(const std::function<void(JsRunnerContextHandle*)>& body) {
        publish_storage_ = true;
        boot([&](Storage*) {
            runner = js_runner_alloc();
            JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
            ASSERT_EQ(context.error, JsRunnerErrorNone);
            body(context.handle);
            js_runner_context_free(context.handle);
            js_runner_free(runner);
        });
    }

    JsRunnerError run_file(JsRunnerContextHandle* context, const char* name, bool join = true) {
        std::string path = std::string("/ext/js/") + name;
        JsRunnerRunResult run = js_runner_run(context, path.c_str(), on_event, this);
        if(run.error != JsRunnerErrorNone) return run.error;
        EXPECT_NE(run.handle, nullptr);
        if(join) {
            EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        }
        return JsRunnerErrorNone;
    }
};

TEST(JsRunnerMessages, TextsAndAppIds) {
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorNone), "OK");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorResource), "Out of resources");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorTimeout), "Timeout");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerError(8)), "Unknown");
    for(const char* valid : {"a", "my-app.beta", "app_1", "x234567890123456789012345678901z"}) {
        EXPECT_TRUE(js_runner_is_valid_app_id(valid)) << valid;
    }
    for(const char* invalid : {"", ".hidden", "a b", "x2345678901234567890123456789012z", "a/b"}) {
        EXPECT_FALSE(js_runner_is_valid_app_id(invalid)) << invalid;
    }
}

TEST_F(JsRunnerTest, OneContextAtATimeAndValidIdsOnly) {
    attach();
    with_context([&](JsRunnerContextHandle*) {
        EXPECT_EQ(js_runner_context_alloc(runner, "other", 98304, nullptr, nullptr).error, JsRunnerErrorResource);
        EXPECT_EQ(js_runner_context_alloc(runner, ".bad", 98304, nullptr, nullptr).error, JsRunnerErrorInvalidAppId);
    });
}

TEST_F(JsRunnerTest, FileSizesAndParseErrors) {
    attach();
    file("empty.js", "");
    file("big.js", std::string(256001, ' '));
    file("max.js", "console.log('max');" + std::string(256000 - 19, ' '));
    file("syntax.js", "let = ;");
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "missing.js"), JsRunnerErrorFilesystem);
        EXPECT_EQ(run_file(context, "empty.js"), JsRunnerErrorFilesystem);
        EXPECT_EQ(run_file(context, "big.js"), JsRunnerErrorFilesystem);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(run_file(context, "max.js"), JsRunnerErrorNone);
        EXPECT_EQ(console, "max\n");
        EXPECT_EQ(run_file(context, "syntax.js"), JsRunnerErrorNone);
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0", "finished 4"}));
    });
}

TEST_F(JsRunnerTest, ImportsStayInsideTheFolder) {
    attach();
    file("main.js", "import { v } from './lib/../lib/v.js'; console.log(v);");
    file("lib/v.js", "export const v = 'from lib';");
    file("escape.js", "import '../x.js';");
    std::ofstream(host_path(2, "x.js")) << "console.log('outside');";
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "main.js"), JsRunnerErrorNone);
        EXPECT_EQ(run_file(context, "escape.js"), JsRunnerErrorNone);
        EXPECT_EQ(console, "from lib\n");
        EXPECT_EQ(events.back(), "finished 4");
    });
}

TEST_F(JsRunnerTest, TimersIdsDelaysAndTheEndRule) {
    attach();
    file("timers.js", R"(
        const start = Date.now();
        const at = (label) => console.log(label, Date.now() - start);
        console.info(setTimeout(() => at('zero'), 0), setTimeout(() => at('five'), 5));
        let n = 0;
        const every = setInterval(() => { at('tick'); if (++n === 3) clearInterval(every); }, 10.9);
        setTimeout(() => { throw Symbol('s'); }, 40);
        setTimeout(() => { throw new Error('late'); }, 41);
        clearTimeout(99);
        try { setTimeout(() => {}); } catch (e) { console.log(e.message); }
    )");
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "timers.js"), JsRunnerErrorNone);
        EXPECT_EQ(console, "0_1\nWrong argument count\nzero_10\nfive_10\ntick_10\ntick_20\ntick_30\n"
                           "E:Uncaught exception\nE:Uncaught:_E:Error: late\n");
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    });
}

TEST_F(JsRunnerTest, JoinTimesOutThenAbortEndsTheRun) {
    attach();
    file("forever.js", "setInterval(() => {}, 100);");
    file("spin.js", "for (;;) {}");
    with_context([&](JsRunnerContextHandle* context) {
        JsRunnerRunResult run = js_runner_run(context, "/ext/js/forever.js", on_event, this);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        EXPECT_EQ(js_runner_run(context, "/ext/js/forever.js", nullptr, nullptr).error, JsRunnerErrorResource);
        EXPECT_EQ(js_runner_join(run.handle, 500), JsRunnerErrorTimeout);
        EXPECT_EQ(js_runner_join(run.handle, 10), JsRunnerErrorTimeout);
        js_runner_abort(run.handle);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));

        run = js_runner_run(context, "/ext/js/spin.js", on_event, this);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        js_runner_abort_all(runner);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        EXPECT_EQ(events.back(), "finished 0");
    });
}

// An Abort that comes after the run has ended belongs to that run: its further ScriptFinished is delivered before
// join returns or not at all, and it never stops the next run.
TEST_F(JsRunnerTest, AnAbortAfterTheEndReachesOnlyItsOwnRun) {
    attach();
    file("quick.js", "console.log('quick');");
    struct Slow {
        std::vector<std::string> seen;
        bool in_callback = false;
    } slow;
    auto slow_event = [](const JsRunnerEvent* event, void* context) {
        auto* self = static_cast<Slow*>(context);
        self->in_callback = true;
        teko_delay_ms(50); // the caller gets the processor meanwhile
        self->seen.push_back(event->type == JsRunnerEventTypeScriptStarted ? "started" : "finished");
        self->in_callback = false;
    };
    with_context([&](JsRunnerContextHandle* context) {
        JsRunnerRunResult run = js_runner_run(context, "/ext/js/quick.js", slow_event, &slow);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        teko_delay_ms(200);
        js_runner_abort(run.handle);
        teko_delay_ms(1); // the app thread takes the Abort and is delivering its ScriptFinished
        EXPECT_TRUE(slow.in_callback);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        EXPECT_FALSE(slow.in_callback);
        EXPECT_EQ(slow.seen, (std::vector<std::string>{"started", "finished", "finished"}));

        // Aborted after its end and joined at once: the Abort is still queued when the next run starts.
        run = js_runner_run(context, "/ext/js/quick.js", nullptr, nullptr);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        teko_delay_ms(200);
        js_runner_abort(run.handle);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        EXPECT_EQ(run_file(context, "quick.js"), JsRunnerErrorNone);
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    });
    EXPECT_EQ(console, "quick\nquick\nquick\n");
}

TEST_F(JsRunnerTest, SnippetsShareGlobalsAndReportErrorsOnTheConsole) {
    attach();
    with_context([&](JsRunnerContextHandle* context) {
        auto snippet = [&](const char* code) {
            JsRunnerRunResult run = js_runner_run_snippet(context, code, true, nullptr, nullptr);
            if(run.error == JsRunnerErrorNone) js_runner_join(run.handle, TekoWaitForever);
            return run.error;
        };
        EXPECT_EQ(snippet("var x = 20; 1+1"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("x + 1"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("1 +"), JsRunnerErrorParseException);
        EXPECT_EQ(snippet("throw new Error('no')"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("console.log('s', 1, null, ''); typeof new FormData()"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("FormData()"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("Promise.reject(new Error('lost')); 0"), JsRunnerErrorNone);
        EXPECT_EQ(console, "2\n21\nE:SyntaxError: expected expression, got end of script\nE:Error: no\n"
                           "s_1_null_\nobject\nE:TypeError: Class constructor cannot be invoked without 'new'\n"
                           "0\nE:Uncaught (in promise)_E:Error: lost\n");
    });
}

TEST_F(JsRunnerTest, ProgramOutOfMemoryEndsItsRunAndContextsGiveTheFirmwareHeapBack) {
#if defined(TEKO_LIBC_HEAP)
    GTEST_SKIP() << "the C library heap of the sanitizer build does not route the engine's blocks to its budgeted heap";
#endif
    attach();
    file("hog.js", "const hog = []; for (;;) hog.push(new Array(1000).fill(hog.length));");
    file("after.js", "console.log('after');");
    publish_storage_ = true;
    boot([&](Storage* storage) {
        runner = js_runner_alloc();
        // The storage service keeps a little of its own from its first file on, and the test's records grow.
        File* warm_up = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(warm_up, "/ext/js/after.js", FSAM_READ, FSOM_OPEN_EXISTING));
        storage_file_close(warm_up);
        storage_file_free(warm_up);
        console.reserve(4096);
        events.reserve(16);
        for(const char* name : {"hog.js", "hog.js", "after.js"}) {
            size_t firmware_free = memmgr_get_free_heap();
            JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
            ASSERT_EQ(context.error, JsRunnerErrorNone);
            EXPECT_EQ(run_file(context.handle, name), JsRunnerErrorNone);
            js_runner_context_free(context.handle);
            EXPECT_EQ(memmgr_get_free_heap(), firmware_free) << name;
        }
        js_runner_free(runner);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 3", "started 0", "finished 3", "started 0",
                                                "finished 0"}));
    EXPECT_EQ(console, "after\n");
}

TEST_F(JsRunnerTest, DateFollowsTheZoneOfTheTimeSettingsWhileTheContextLives) {
    attach();
    TimeSettings settings{};
    ASSERT_TRUE(utz_get_zone_by_name("Delhi", &settings.timezone));
    publish_storage_ = true;
    boot([&](Storage*) {
        g_time_settings = teko_state_alloc(sizeof(TimeSettings));
        teko_state_set(g_time_settings, &settings);
        static int time_service;
        teko_record_create(RECORD_TIME, &time_service);
        runner = js_runner_alloc();
        JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
        ASSERT_EQ(context.error, JsRunnerErrorNone);
        auto offset = [&] {
            JsRunnerRunResult run =
                js_runner_run_snippet(context.handle, "new Date().getTimezoneOffset()", true, nullptr, nullptr);
            ASSERT_EQ(run.error, JsRunnerErrorNone);
            EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        };
        offset();
        ASSERT_TRUE(utz_get_zone_by_name("Universal", &settings.timezone));
        teko_state_set(g_time_settings, &settings);
        offset();
        js_runner_context_free(context.handle);
        // The runner holds neither the record nor its subscription past the context.
        teko_record_destroy(RECORD_TIME);
        ASSERT_TRUE(utz_get_zone_by_name("Delhi", &settings.timezone));
        teko_state_set(g_time_settings, &settings);
        teko_state_free(g_time_settings);
        g_time_settings = nullptr;
        js_runner_free(runner);
    });
    EXPECT_EQ(console, "-330\n0\n");
}

} // namespace
