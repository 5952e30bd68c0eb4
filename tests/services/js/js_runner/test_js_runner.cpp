// The runner in virtual time: contexts, runs of files and snippets, the end rule, stops, timers, keys, the
// console, the stub classes, the zone and the firmware heap.
#include "js_runner_board.h"

#include <core/event_flag.h>
#include <core/kernel.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <gui.h>
#include <log_capture.h>
#include <time_service.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using js_runner_board::press;

// Runs small scripts through the runner and compares what they leave behind with exact text:
// console output, delivered events and captured log lines. A fixture test calls attach(), writes
// its scripts with file(), then works inside with_context, or inside with_runner where it has to
// create records or the context itself. The return value of a run tells whether it could be
// started, while its later fate arrives as a "finished" event with an error number. The console
// and events records grow over a whole test, so the order of the runs inside a test is part of
// what is expected.
class JsRunnerTest : public js_runner_board::JsRunnerBoard {};

TEST(JsRunnerMessages, TextsAndAppIds) {
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorNone), "OK");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorResource), "Out of resources");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerErrorTimeout), "Timeout");
    EXPECT_STREQ(js_runner_get_error_message(JsRunnerError(8)), "Unknown");
    // The last valid id has 32 characters and the similar one in the invalid list has 33, so the
    // pair pins the longest length allowed. A dot is accepted inside an id but not as its first
    // character.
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
        // The second id is well formed, so the refusal comes from the context that is already
        // alive. The malformed id gets its own error even while that context exists, so the id is
        // judged before the free place is.
        EXPECT_EQ(js_runner_context_alloc(runner, "other", 98304, nullptr, nullptr).error, JsRunnerErrorResource);
        EXPECT_EQ(js_runner_context_alloc(runner, ".bad", 98304, nullptr, nullptr).error, JsRunnerErrorInvalidAppId);
    });
}

TEST_F(JsRunnerTest, FileSizesAndParseErrors) {
    attach();
    file("empty.js", "");
    file("big.js", std::string(256001, ' '));
    // The statement is 19 characters long, so the padding brings the file to exactly 256000 bytes,
    // the largest size that still runs. big.js is one byte above it.
    file("max.js", "console.log('max');" + std::string(256000 - 19, ' '));
    file("syntax.js", "let = ;");
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "missing.js"), JsRunnerErrorFilesystem);
        EXPECT_EQ(run_file(context, "empty.js"), JsRunnerErrorFilesystem);
        EXPECT_EQ(run_file(context, "big.js"), JsRunnerErrorFilesystem);
        // A file that is missing, empty or too large is refused by the call itself, so no event
        // has been delivered at this point.
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(run_file(context, "max.js"), JsRunnerErrorNone);
        EXPECT_EQ(console, "max\n");
        // A syntax error is not in the return value. It shows only as "finished 4", with no
        // "started" before it, because the script never began to run.
        EXPECT_EQ(run_file(context, "syntax.js"), JsRunnerErrorNone);
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0", "finished 4"}));
    });
}

TEST_F(JsRunnerTest, ImportsStayInsideTheFolder) {
    attach();
    file("main.js", "import { v } from './lib/../lib/v.js'; console.log(v);");
    file("lib/v.js", "export const v = 'from lib';");
    file("escape.js", "import '../x.js';");
    // The file is really there, one folder above the scripts, so the import in escape.js must fail
    // for leaving the folder and not for a missing target.
    std::ofstream(host_path(2, "x.js")) << "console.log('outside');";
    file("sizes.js", "import './max.js'; import './empty.js';");
    file("max.js", "console.log('max');" + std::string(256000 - 19, ' '));
    file("empty.js", "");
    file("large.js", "import './big.js';");
    file("big.js", std::string(256001, ' '));
    sim_test::LogCapture log;
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "main.js"), JsRunnerErrorNone);
        for(const char* refused : {"escape.js", "sizes.js", "large.js"}) {
            EXPECT_EQ(run_file(context, refused), JsRunnerErrorNone);
            EXPECT_EQ(events.back(), "finished 4") << refused;
        }
        // sizes.js imports max.js, which is fine by itself, before the empty file. Its "max" must
        // not appear: one import that can't be loaded stops the whole program before any of its
        // modules runs.
        EXPECT_EQ(console, "from lib\n");
    });
    std::vector<std::string> errors = log.lines('E');
    for(const char* line : {"JSGlue: Cannot open file ../x.js: outside /ext/js",
                            "JSGlue: File is empty /ext/js/empty.js", "JSGlue: File is too large /ext/js/big.js",
                            "JsRunner: Error linking modules: SyntaxError: Module file not found"}) {
        // Each line is looked up on its own, so neither the order of the errors nor further errors
        // in the log matter here.
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;
    }
}

TEST_F(JsRunnerTest, TimersIdsDelaysAndTheEndRule) {
    attach();
    // The ids start at 0, so 0 is a real timer and not a "none" value. Delays of 0 and 5 both fire
    // at 10 ms, the shortest delay, and 10.9 is cut to 10, which gives ticks at 10, 20 and 30.
    // Timers due at the same moment fire in the order they were made.
    file("timers.js", R"(
        const start = Date.now();
        const at = (label) => console.log(label, Date.now() - start);
        console.info(setTimeout(() => at('zero'), 0), setTimeout(() => at('five'), 5));
        let n = 0;
        const every = setInterval(() => { at('tick'); if (++n === 3) clearInterval(every); }, 10.9);
        setTimeout(() => { throw Symbol('s'); }, 40);
        setTimeout(() => { throw new Error('late'); }, 41);
        clearInterval(setTimeout(() => at('cleared'), 20)); // either clear function clears either kind
        clearTimeout(99);
        try { setTimeout(() => {}); } catch (e) { console.log(e.message); }
    )");
    sim_test::LogCapture log;
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "timers.js"), JsRunnerErrorNone);
        // The ids and the argument error come first because they are printed while the script
        // itself runs, before any timer callback. The throw at 40 ms doesn't end the run: the
        // timer at 41 ms still fires, and the run finishes with 0.
        EXPECT_EQ(console, "0_1\nWrong argument count\nzero_10\nfive_10\ntick_10\ntick_20\ntick_30\n"
                           "E:Uncaught exception\nE:Uncaught:_E:Error: late\n");
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    });
    EXPECT_EQ(log.lines('E'), (std::vector<std::string>{"JsInterval: Interval with ID 99 is not found"}));
}

TEST_F(JsRunnerTest, ATopLevelThrowEndsTheRunAndCancelsItsTimers) {
    attach();
    // Both timers are set before the throw, so they are pending when the script fails and would
    // keep the run alive if the throw didn't cancel them.
    file("throws.js", "setTimeout(() => console.log('never'), 10); setInterval(() => {}, 10); throw new Error('top');");
    sim_test::LogCapture log;
    with_context([&](JsRunnerContextHandle* context) {
        EXPECT_EQ(run_file(context, "throws.js"), JsRunnerErrorNone);
        // Waits well past the 10 ms of both timers, so a callback that survived the throw would
        // show on the console.
        teko_delay_ms(50);
    });
    // A throw still counts as a normal finish with 0. For a file the error text goes to the log
    // and the console stays empty, unlike for a snippet.
    EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    EXPECT_EQ(console, "");
    EXPECT_EQ(log.lines('E'), (std::vector<std::string>{"JsRunner: Error running script: Error: top"}));
}

TEST_F(JsRunnerTest, JoinTimesOutThenAbortEndsTheRun) {
    attach();
    file("forever.js", "setInterval(() => {}, 100);");
    file("spin.js", "for (;;) {}");
    file("spin_job.js", "Promise.resolve().then(() => { for (;;) {} });");
    sim_test::LogCapture log;
    with_context([&](JsRunnerContextHandle* context) {
        JsRunnerRunResult run = js_runner_run(context, "/ext/js/forever.js", on_event, this);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        // One run at a time: the interval keeps the first run alive, so a second one in the same
        // context is refused.
        EXPECT_EQ(js_runner_run(context, "/ext/js/forever.js", nullptr, nullptr).error, JsRunnerErrorResource);
        EXPECT_EQ(js_runner_join(run.handle, 500), JsRunnerErrorTimeout);
        // A join that timed out leaves the handle usable, so it can be joined again and aborted
        // afterwards.
        EXPECT_EQ(js_runner_join(run.handle, 10), JsRunnerErrorTimeout);
        js_runner_abort(run.handle);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));

        // The two loops hang in different places, one in the script's top-level code and one in a
        // promise job, and an abort has to break into both.
        for(const char* endless : {"spin.js", "spin_job.js"}) {
            run = js_runner_run(context, (std::string("/ext/js/") + endless).c_str(), on_event, this);
            ASSERT_EQ(run.error, JsRunnerErrorNone);
            teko_delay_ms(20); // the loop runs: the caller still gets the processor
            // This stop goes through the runner and needs no run handle, unlike the abort above.
            // The handle is still joined afterwards.
            js_runner_abort_all(runner);
            EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
            EXPECT_EQ(events.back(), "finished 0") << endless;
        }
    });
    EXPECT_EQ(log.lines('E'),
              (std::vector<std::string>{"JsRunner: Error running script: aborted",
                                        "JsRunner: Exception when running jobs", "JsRunner: Must terminate"}));
}

TEST_F(JsRunnerTest, TheKeyListenerSeesTheMappedKeysUntilItIsUnbound) {
    attach();
    // The last group of calls checks the arguments of listen while the handler is bound. ['input',
    // () => {}] is refused as an override, but ['input', 1] is refused for its type, so the
    // argument types are checked before the existing binding.
    file("keys.js", R"(
        const off = listen('input', (e) => {
            if (e.key === 'start') throw new Error('key');
            console.log(e.key, e.action, 'delta' in e ? e.delta : '-');
            if (e.key === 'back' && e.action === 'release') off();
        });
        for (const args of [['input', () => {}], ['keys', () => {}], ['input'], [1, () => {}], ['input', 1]]) {
            try { listen(...args); } catch (e) { console.log(e instanceof TypeError, e.message); }
        }
    )");
    sim_test::LogCapture log;
    with_runner([&] {
        static int gui;
        // The record is created before the context and destroyed after the context is freed, so it
        // exists for the context's whole life. Its content is a bare int.
        teko_record_create(RECORD_GUI, &gui);
        JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
        ASSERT_EQ(context.error, JsRunnerErrorNone);
        JsRunnerRunResult run = js_runner_run(context.handle, "/ext/js/keys.js", on_event, this);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        // Gives the script time to bind its handler, since keys pressed before that would not
        // reach it.
        teko_delay_ms(20);
        struct Key {
            InputKey key;
            InputType type;
            // What press() must return. Up and Down count only as a press and reach the script as
            // encoder steps with a delta of 1 or -1. Right and Vorn aren't mapped and a long Back
            // isn't taken, so these stay unconsumed. The Back release must come last because the
            // handler unbinds itself on it.
            bool consumed;
        } keys[] = {
            {InputKeyUp, InputTypePress, true},     {InputKeyUp, InputTypeRelease, false},
            {InputKeyDown, InputTypePress, true},   {InputKeyDown, InputTypeShort, false},
            {InputKeyRight, InputTypePress, false}, {InputKeyVorn, InputTypePress, false},
            {InputKeyStart, InputTypePress, true},  {InputKeyOk, InputTypePress, true},
            {InputKeyOk, InputTypeShort, true},     {InputKeyOk, InputTypeRelease, true},
            {InputKeyBack, InputTypePress, true},   {InputKeyBack, InputTypeLong, false},
            {InputKeyBack, InputTypeRepeat, true},  {InputKeyBack, InputTypeRelease, true},
        };
        for(const Key& key : keys) {
            EXPECT_EQ(press(key.key, key.type), key.consumed) << int(key.key) << " " << int(key.type);
            // Lets the app thread handle one key before the next, so the console order follows the
            // table.
            teko_delay_ms(5);
        }
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone); // unbound: nothing left
        EXPECT_FALSE(press(InputKeyOk, InputTypePress)); // the layer's callback is gone
        js_runner_context_free(context.handle);
        teko_record_destroy(RECORD_GUI);
    });
    EXPECT_EQ(console, "true_Handler override is forbidden\ntrue_Unknown event type\n"
                       "true_At least 2 arguments required\ntrue_String argument required\n"
                       "true_Function argument required\nencoder_clockwise_1\nencoder_counterclockwise_-1\n"
                       "ok_press_-\nok_short_-\nok_release_-\nback_press_-\nback_repeat_-\nback_release_-\n");
    EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    // The start key was consumed although its handler threw. The error goes to the log only, and
    // the handler goes on receiving the later keys.
    EXPECT_EQ(log.lines('E'), (std::vector<std::string>{"JsInput: Exception: Error: key"}));
}

TEST_F(JsRunnerTest, KeysBeyondTheQueueAreDroppedAndConsumed) {
    attach();
    file("count.js", "let n = 0; listen('input', () => { if (++n === 32) console.log(n); });");
    sim_test::LogCapture log;
    with_runner([&] {
        static int gui;
        teko_record_create(RECORD_GUI, &gui);
        JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
        ASSERT_EQ(context.error, JsRunnerErrorNone);
        JsRunnerRunResult run = js_runner_run(context.handle, "/ext/js/count.js", nullptr, nullptr);
        ASSERT_EQ(run.error, JsRunnerErrorNone);
        teko_delay_ms(20);
        // The GUI thread offers them faster than the app takes them: the queue holds 32.
        for(int i = 0; i < 40; i++) EXPECT_TRUE(press(InputKeyOk, InputTypePress));
        // Lets the app thread empty the queue, so that the counter reaches 32 before the run is
        // stopped.
        teko_delay_ms(50);
        // A bound listener keeps the run alive, and this script never unbinds, so only an abort
        // lets the join return.
        js_runner_abort(run.handle);
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        js_runner_context_free(context.handle);
        teko_record_destroy(RECORD_GUI);
    });
    EXPECT_EQ(console, "32\n");
    // 40 presses less the 32 that fit leave 8 warnings. The dropped keys also returned true above,
    // so a full queue doesn't pass keys on to somebody else.
    EXPECT_EQ(log.lines('W'), std::vector<std::string>(8, "JsInput: Input event dropped"));
}

// An Abort that comes after the run has ended belongs to that run: its further ScriptFinished is delivered before
// join returns or not at all, and it never stops the next run.
TEST_F(JsRunnerTest, AnAbortAfterTheEndReachesOnlyItsOwnRun) {
    attach();
    file("quick.js", "console.log('quick');");
    // in_callback is true while an event is being delivered, which lets the test see whether join
    // returned in the middle of one.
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
        // The two events take 50 ms each, about 100 ms together, so the run has surely ended
        // before the abort is sent.
        teko_delay_ms(200);
        js_runner_abort(run.handle);
        teko_delay_ms(1); // the app thread takes the Abort and is delivering its ScriptFinished
        EXPECT_TRUE(slow.in_callback);
        // The delivery still has most of its 50 ms to go, so join has to wait for it. If it
        // returned early, the callback would write to slow after the caller believed the run was
        // over.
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
        // run_file is the only run here that records into events. Exactly one start and one finish
        // show that the stale abort added nothing to it.
        EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 0"}));
    });
    EXPECT_EQ(console, "quick\nquick\nquick\n");
}

TEST_F(JsRunnerTest, SnippetsShareGlobalsAndReportErrorsOnTheConsole) {
    attach();
    with_context([&](JsRunnerContextHandle* context) {
        auto snippet = [&](const char* code) {
            JsRunnerRunResult run = js_runner_run_snippet(context, code, true, nullptr, nullptr);
            // A snippet that didn't start has nothing to join. The value returned is that of the
            // start, so code that throws later still gives JsRunnerErrorNone.
            if(run.error == JsRunnerErrorNone) js_runner_join(run.handle, TekoWaitForever);
            return run.error;
        };
        EXPECT_EQ(snippet("var x = 20; 1+1"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("x + 1"), JsRunnerErrorNone);
        // A snippet is parsed before the call returns, so its syntax error is in the return value,
        // where a file reports it by event.
        EXPECT_EQ(snippet("1 +"), JsRunnerErrorParseException);
        EXPECT_EQ(snippet("throw new Error('no')"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("console.log('s', 1, null, ''); typeof new FormData()"), JsRunnerErrorNone);
        EXPECT_EQ(snippet("FormData()"), JsRunnerErrorNone);
        // The value 0 is printed before the lost rejection is reported, since a rejection counts
        // as unhandled only after the snippet's own code is done.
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
    with_runner([&] {
        Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        // The storage service keeps a little of its own from its first file on, and the test's records grow.
        File* warm_up = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(warm_up, "/ext/js/after.js", FSAM_READ, FSOM_OPEN_EXISTING));
        storage_file_close(warm_up);
        storage_file_free(warm_up);
        teko_record_close(RECORD_STORAGE);
        console.reserve(4096);
        events.reserve(16);
        // The second hog.js shows that the first left the runner usable, and after.js that an
        // ordinary program still runs after both.
        for(const char* name : {"hog.js", "hog.js", "after.js"}) {
            size_t firmware_free = memmgr_get_free_heap();
            JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
            ASSERT_EQ(context.error, JsRunnerErrorNone);
            EXPECT_EQ(run_file(context.handle, name), JsRunnerErrorNone);
            js_runner_context_free(context.handle);
            // The free heap must match to the byte, so even a small block left by the context
            // fails the test.
            EXPECT_EQ(memmgr_get_free_heap(), firmware_free) << name;
        }
    });
    // Running out of memory is reported as "finished 3", apart from the 0 of an ordinary throw and
    // the 4 of a program that can't be loaded.
    EXPECT_EQ(events, (std::vector<std::string>{"started 0", "finished 3", "started 0", "finished 3", "started 0",
                                                "finished 0"}));
    EXPECT_EQ(console, "after\n");
}

TEST_F(JsRunnerTest, DateFollowsTheZoneOfTheTimeSettingsWhileTheContextLives) {
    attach();
    TimeSettings settings{};
    ASSERT_TRUE(utz_get_zone_by_name("Delhi", &settings.timezone));
    with_runner([&] {
        // A reference to the board's pointer, so that assigning to it puts the state where the
        // board's code finds it, and the nullptr at the end takes it away again.
        TekoState*& cell = js_runner_board::time_settings;
        cell = teko_state_alloc(sizeof(TimeSettings));
        teko_state_set(cell, &settings);
        static int time_service;
        teko_record_create(RECORD_TIME, &time_service);
        JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
        ASSERT_EQ(context.error, JsRunnerErrorNone);
        // ASSERT returns only from this lambda, so after a failed start the test itself goes on.
        auto offset = [&] {
            JsRunnerRunResult run =
                js_runner_run_snippet(context.handle, "new Date().getTimezoneOffset()", true, nullptr, nullptr);
            ASSERT_EQ(run.error, JsRunnerErrorNone);
            EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
        };
        offset();
        // The zone changes under a living context, and the next snippet must see it without a new
        // context.
        ASSERT_TRUE(utz_get_zone_by_name("Universal", &settings.timezone));
        teko_state_set(cell, &settings);
        offset();
        js_runner_context_free(context.handle);
        // The runner holds neither the record nor its subscription past the context.
        teko_record_destroy(RECORD_TIME);
        ASSERT_TRUE(utz_get_zone_by_name("Delhi", &settings.timezone));
        // Changes the settings once more after the context is gone, which would call a
        // subscription that had been left behind.
        teko_state_set(cell, &settings);
        teko_state_free(cell);
        cell = nullptr;
    });
    // Delhi is 5 h 30 min ahead of UTC, and getTimezoneOffset counts minutes the other way round:
    // -(5 * 60 + 30) = -330.
    EXPECT_EQ(console, "-330\n0\n");
}

} // namespace
