// The engine layer on a firmware task in virtual time: paths, the engine heap and its budget, modules through the
// port, stops, promise jobs and rejections, the device's clock and zone.
#include <js_engine.h>
#include <js_heap.h>
#include <js_path.h>

#include <core_test.h>

#include <core/memmgr.h>
#include <sim_cpu.h>

#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies a C string that the engine layer returned and frees the original, so an expectation can
// compare by value without leaking. A null becomes "(null)", which lets a refusal stand in a table
// as plain text.
std::string take(char* text) {
    std::string copy = text ? text : "(null)";
    std::free(text);
    return copy;
}

TEST(JsPath, BaseAndNormalize) {
    // The base is the length of the folder part with its slash: "lib/" has 4 characters. A name
    // without a slash has no folder and gives 0.
    EXPECT_EQ(js_path_base("lib/util.js"), 4u);
    EXPECT_EQ(js_path_base("main.js"), 0u);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"./a/./b/../c.js", "a/c.js"},
        {"../../x.js", "../../x.js"},
        {"a/../../b.js", "../b.js"},
        {"lib/../util.js", "util.js"},
        {"/a/../../b", "/b"},
        {"/x/./y//z", "/x/y/z"},
        {"..", ".."},
        {"", ""},
    };
    // A ".." removes the folder before it. Where none is left, a relative path keeps it and an
    // absolute one drops it: "a/../../b.js" loses "a" to the first ".." and keeps the second,
    // giving "../b.js", while "/a/../../b" stops at the root and gives "/b".
    for(const Case& c : cases) {
        EXPECT_EQ(take(js_path_normalize(c.in, std::strlen(c.in))), c.out) << c.in;
    }
}

// A module name must resolve to something strictly below the root, or the result is null.
// "../scripts2/x.js" is the case to watch: its folder begins with the same characters as the root,
// so a comparison that ignores the separator would let it through. The empty name and "." come out
// as the root itself and are refused too.
TEST(JsPath, InsideTheRootOnly) {
    const char* root = "/ext/user_assets/app1/scripts";
    struct Case {
        const char* module;
        const char* out;
    } cases[] = {
        {"lib/util.js", "/ext/user_assets/app1/scripts/lib/util.js"},
        {"lib/../util.js", "/ext/user_assets/app1/scripts/util.js"},
        {" /util.js/ ", "/ext/user_assets/app1/scripts/util.js"},
        {"../x.js", "(null)"},
        {"../scripts2/x.js", "(null)"},
        {"a/../../../../../../etc/passwd", "(null)"},
        {"", "(null)"},
        {".", "(null)"},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(take(js_path_in_root(root, c.module)), c.out) << c.module;
    }
    // A root that already ends in a slash gets no second one.
    EXPECT_EQ(take(js_path_in_root("/ext/js/", "a.js")), "/ext/js/a.js");
}

TEST(JsHeap, LimitRefusesOnceThenGrantsTheReserve) {
    // The heap may hold blocks from before this test, so the limit and the last check are taken
    // relative to what is in use now.
    JsHeapFigures start = js_heap_get_figures();
    // Worked through: the first 4000 bytes fit under 4096. Another 4000 would pass the limit and
    // is refused, and that refusal opens the 8192 of reserve, 12288 in all. The same request now
    // fits at about 8000, and 8000 more would make about 16000, so it is the second refusal.
    js_heap_set_limit(start.used + 4096, 8192);
    void* first = js_heap_alloc(4000, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(js_heap_contains(first));
    EXPECT_GE(js_heap_usable_size(first), 4000u);
    EXPECT_EQ(js_heap_alloc(4000, 16), nullptr);
    EXPECT_EQ(js_heap_get_figures().refusals, 1u);
    void* reserve = js_heap_alloc(4000, 16); // from the reserve now
    ASSERT_NE(reserve, nullptr);
    EXPECT_EQ(js_heap_alloc(8000, 16), nullptr);
    EXPECT_EQ(js_heap_get_figures().refusals, 2u);
    js_heap_free(first);
    js_heap_free(reserve);
    EXPECT_EQ(js_heap_get_figures().used, start.used);
    // The limit belongs to the heap and not to this test, so it has to be lifted again or later
    // allocations would meet it. Setting a limit also starts the refusal count from 0.
    js_heap_set_limit(SIZE_MAX, 0);
    EXPECT_EQ(js_heap_get_figures().refusals, 0u);
}

TEST(JsHeap, AlignmentReallocAndReuse) {
    for(size_t alignment : {16u, 64u, 4096u}) {
        void* block = js_heap_alloc(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        std::memset(block, 0x5A, 100);
        js_heap_free(block);
    }
    auto* grown = static_cast<char*>(js_heap_alloc(10, 16));
    // Ten bytes are the nine letters and their terminator, which the string comparison after the
    // move relies on.
    std::memcpy(grown, "abcdefghi", 10);
    // Growing from 10 to 100000 bytes must carry the old contents along, wherever the block ends
    // up.
    grown = static_cast<char*>(js_heap_realloc(grown, 100000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abcdefghi");
    js_heap_free(grown);
    // Sizes 48 and 40 share a class, so the smaller request gets the very block just freed. This
    // holds only while nothing else allocates between the two calls.
    void* a = js_heap_alloc(48, 16);
    js_heap_free(a);
    EXPECT_EQ(js_heap_alloc(40, 16), a); // the class's free list serves it again
    js_heap_free(a);
    int on_stack = 0;
    EXPECT_FALSE(js_heap_contains(&on_stack));
}

// One engine on a task, with a port over an in-memory folder of modules.
class JsEngineTest : public sim_test::CoreTest {
  protected:
    // Module sources by normalized path, which is the key the port's reader looks up.
    std::map<std::string, std::string> files;
    // Reads asked for per path, counted before the lookup, so a missing module counts as well.
    std::map<std::string, int> reads;
    // Atomic because a second task may set it while the engine polls it from the running program.
    std::atomic<bool> stop{false};
    double now = 1767225600000.0; // 2026-01-01T00:00:00Z
    // Reported rejections in order, each ended by a newline, so one string shows both their texts
    // and their number.
    std::string rejections;
    JsEngine* engine = nullptr;

    // Builds a configuration whose port leads back to this fixture. The callbacks capture nothing
    // and reach the test's state through the context pointer, so the fixture must outlive any
    // engine made from it.
    JsEngineConfig config(size_t heap_size = 1024 * 1024) {
        JsEngineConfig c{};
        c.heap_size = heap_size;
        c.port.context = this;
        c.port.read_module = [](void* context, const char* path, size_t* size) -> char* {
            auto* self = static_cast<JsEngineTest*>(context);
            self->reads[path]++;
            auto found = self->files.find(path);
            if(found == self->files.end()) return nullptr;
            *size = found->second.size();
            // Each read hands out a new block, so the map keeps its own text. The extra byte keeps
            // the request above zero for an empty file, where malloc could return null and look
            // like a missing module. It is not set, so the length comes from the size and not from
            // a terminator.
            auto* copy = static_cast<char*>(std::malloc(found->second.size() + 1));
            std::memcpy(copy, found->second.data(), found->second.size());
            return copy;
        };
        c.port.should_terminate = [](void* context) { return static_cast<JsEngineTest*>(context)->stop.load(); };
        c.port.now_ms = [](void* context) { return static_cast<JsEngineTest*>(context)->now; };
        c.port.report_rejection = [](void* context, const char* text, size_t length) {
            static_cast<JsEngineTest*>(context)->rejections += std::string(text, length) + "\n";
        };
        return c;
    }

    // Runs `body` on a task with a fresh engine.
    void with_engine(const std::function<void()>& body, size_t heap_size = 1024 * 1024) {
        // The engine is made, used and freed on the same task. Rooted values declared in the body
        // end when the body returns, before the engine is freed, which SpiderMonkey requires of
        // them.
        sim_test::run_on_thread(
            [&] {
                JsEngineConfig c = config(heap_size);
                JsEngineStatus status;
                engine = js_engine_alloc(&c, &status);
                ASSERT_EQ(status, JsEngineStatusOk);
                // A failed assertion returns from this lambda only, so the body is skipped and
                // never sees a null engine.
                ASSERT_NE(engine, nullptr);
                body();
                js_engine_free(engine);
                engine = nullptr;
            },
            "JsTest", 8192);
    }

    JSContext* cx() { return js_engine_get_context(engine); }

    // Runs a script; the result's text, or "!" and the exception's text.
    std::string eval(const char* source) {
        // Rooted handles keep the script and its result alive and up to date if the collector runs
        // in between.
        JS::RootedScript script(cx());
        JsEngineStatus status = js_engine_compile_script(engine, "test.js", source, std::strlen(source), &script);
        JS::RootedValue value(cx());
        if(status == JsEngineStatusOk) status = js_engine_run_script(engine, script, &value);
        if(status == JsEngineStatusOk) return take(js_engine_value_to_text(engine, value, nullptr));
        // The number is the status: 1 for an exception, including a refused compile, 2 for a
        // stopped program, 3 for one that ran out of memory.
        return "!" + std::to_string(int(status)) + " " + exception_text();
    }

    std::string exception_text() {
        // A rooted value starts as undefined, so a failure that left no exception, such as a stop,
        // reads "undefined".
        JS::RootedValue exception(cx());
        js_engine_take_exception(engine, &exception);
        return take(js_engine_value_to_text(engine, exception, nullptr));
    }

    // Compiles, links and evaluates in that order, giving up at the first failure and returning
    // its status. The source comes straight from the map, so the entry module does not appear in
    // the read counts; its imports do. A name that is not in the map throws from at().
    JsEngineStatus run_module(const char* name) {
        JS::RootedObject module(cx());
        const std::string& source = files.at(name);
        JsEngineStatus status = js_engine_compile_module(engine, name, source.data(), source.size(), &module);
        if(status == JsEngineStatusOk) status = js_engine_link_module(engine, module);
        if(status == JsEngineStatusOk) status = js_engine_evaluate_module(engine, module);
        return status;
    }
};

TEST_F(JsEngineTest, ScriptsResultsAndExceptionTexts) {
    with_engine([&] {
        EXPECT_EQ(eval("1+1"), "2");
        EXPECT_EQ(eval("var kept = 'x' + 1; kept"), "x1");
        EXPECT_EQ(eval("kept"), "x1"); // one global object across scripts
        EXPECT_EQ(eval("throw new TypeError('bad')"), "!1 TypeError: bad");
        EXPECT_EQ(eval("1 +"), "!1 SyntaxError: expected expression, got end of script");
        EXPECT_EQ(eval("throw Symbol('s')"), "!1 (null)"); // no string form
        EXPECT_EQ(eval("typeof Date.now()"), "number");
    });
}

// "./lib/../one.js" from main.js and "../one.js" from lib/util.js both normalize to "one.js", so
// the two importers must share one module and one read. The result is twice(1) = 2 * 1 + 1 - 1 =
// 2.
TEST_F(JsEngineTest, ModulesResolveFromTheImportersFolderOncePerPath) {
    files["main.js"] = "import { twice } from './lib/util.js'; import { one } from './lib/../one.js';"
                       "globalThis.result = twice(one);";
    files["lib/util.js"] = "import { one } from '../one.js'; export const twice = (x) => 2 * x + one - 1;";
    files["one.js"] = "export const one = 1;";
    with_engine([&] {
        EXPECT_EQ(run_module("main.js"), JsEngineStatusOk);
        EXPECT_EQ(eval("result"), "2");
        EXPECT_EQ(reads["one.js"], 1);
        EXPECT_EQ(reads["lib/util.js"], 1);
    });
}

TEST_F(JsEngineTest, MissingModuleAndTopLevelThrow) {
    files["main.js"] = "import './gone.js';";
    files["throws.js"] = "globalThis.before = 1; throw new Error('top');";
    with_engine([&] {
        // The steps are called one by one here to show where a missing import surfaces: compiling
        // succeeds, and linking, which loads the imports, fails.
        JS::RootedObject module(cx());
        const std::string& source = files["main.js"];
        ASSERT_EQ(js_engine_compile_module(engine, "main.js", source.data(), source.size(), &module), JsEngineStatusOk);
        EXPECT_EQ(js_engine_link_module(engine, module), JsEngineStatusException);
        EXPECT_EQ(exception_text(), "SyntaxError: Module file not found");
        EXPECT_EQ(run_module("throws.js"), JsEngineStatusException);
        EXPECT_EQ(exception_text(), "Error: top");
        // What the module did before its throw stays in the global object.
        EXPECT_EQ(eval("before"), "1");
        // The jobs must run before the list is checked, or a rejection reported late would go
        // unnoticed.
        EXPECT_EQ(js_engine_run_jobs(engine), JsEngineStatusOk);
        EXPECT_EQ(rejections, ""); // the evaluation's own rejection is its exception, not an unhandled one
    });
}

TEST_F(JsEngineTest, StopRequestsRefuseParsesAndEndLoops) {
    with_engine([&] {
        // With the stop already asked for, not even a one-character script is compiled: the
        // refusal comes as an exception, status 1, unlike the stopped loop below with status 2.
        stop = true;
        EXPECT_EQ(eval("1"), "!1 SyntaxError: Interrupted");
        // The port goes on answering yes until the flag is cleared, so each later script needs
        // this first.
        stop = false;
        // A second task asks for the stop after 5 ms of simulated time, which the loop's check points move.
        TaskHandle_t stopper = sim_test::spawn("Stopper", tskIDLE_PRIORITY + 17, [&] {
            vTaskDelay(pdMS_TO_TICKS(5));
            stop = true;
        });
        (void)stopper;
        EXPECT_EQ(eval("for(;;) {}"), "!2 undefined"); // stopped: no exception
        stop = false;
        EXPECT_EQ(eval("'runs again'"), "runs again");
        // The refusal is the engine's own error, whatever the program made of the global name.
        EXPECT_EQ(eval("SyntaxError = function() { return 7; }; 0"), "0");
        stop = true;
        EXPECT_EQ(eval("1"), "!1 SyntaxError: Interrupted");
        stop = false;
    });
}

// A computing program's simulated time is what it computed, never what the host took for it: the same loop takes
// the same time on every run, however loaded the host is, and the time moves while it runs.
TEST_F(JsEngineTest, AComputeLoopTakesTheSameSimulatedTimeOnEveryRun) {
    with_engine([&] {
        std::vector<uint64_t> took;
        for(int run = 0; run < 5; run++) {
            uint64_t start = sim_clock_now_ns();
            // The braces keep x local to the block; a global let would make the second run fail as
            // a redeclaration. The sum of 0 to 199999 is 199999 * 200000 / 2 = 19999900000.
            EXPECT_EQ(eval("{ let x = 0; for (let i = 0; i < 200000; i++) x += i; x }"), "19999900000");
            took.push_back(sim_clock_now_ns() - start);
        }
        // The bound is 100 ms in nanoseconds, so each check point, one per 1000 loop heads, has to
        // move the clock by at least half a millisecond on average.
        EXPECT_GE(took[0], 100u * 1000000u); // 200000 loop heads are 200 check points
        for(int run = 1; run < 5; run++) EXPECT_EQ(took[run], took[0]) << run;
    });
}

TEST_F(JsEngineTest, JobsRunInOrderAndUnhandledRejectionsAreReported) {
    with_engine([&] {
        // Reactions are jobs and do not run inside the script that queued them, so the array is
        // still empty when the script ends.
        EXPECT_EQ(eval("var order = []; Promise.resolve().then(() => order.push(1));"
                       "Promise.resolve().then(() => { throw new Error('job'); });"
                       "Promise.resolve().then(() => order.push(3)); order.length"),
                  "0");
        EXPECT_TRUE(js_engine_has_jobs(engine));
        EXPECT_EQ(js_engine_run_jobs(engine), JsEngineStatusOk); // a throwing reaction only rejects its promise
        EXPECT_EQ(eval("order.join()"), "1,3");
        EXPECT_EQ(rejections, "Error: job\n");
        rejections.clear();
        // Two edge cases: a symbol has no string form, so the report falls back to a fixed text,
        // and the rejection with a catch is handled and must not be reported.
        eval("Promise.reject(Symbol()); Promise.reject(2).catch(() => {});");
        EXPECT_EQ(js_engine_run_jobs(engine), JsEngineStatusOk);
        EXPECT_EQ(rejections, "Uncaught exception\n");
    });
}

TEST_F(JsEngineTest, DateShowsTheDeviceClockAndZone) {
    with_engine([&] {
        EXPECT_EQ(eval("Date.now()"), "1767225600000");
        EXPECT_EQ(eval("new Date().toISOString()"), "2026-01-01T00:00:00.000Z");
        // An explicit time must win over the device's clock, and the two checks after it make sure
        // Date still behaves as an ordinary constructor, for instanceof and for subclasses.
        EXPECT_EQ(eval("new Date(0).getTime()"), "0");
        EXPECT_EQ(eval("new Date() instanceof Date && Date.prototype.constructor === Date"), "true");
        EXPECT_EQ(eval("class Later extends Date {}; new Later(5).getTime()"), "5");
        js_engine_set_time_zone("Asia/Kolkata");
        // The offset is UTC minus local time in minutes, so a zone 5 h 30 min ahead gives -330.
        EXPECT_EQ(eval("new Date().getTimezoneOffset()"), "-330");
        // The zone belongs to the process and outlives this engine, so it is put back for the
        // tests that follow.
        js_engine_set_time_zone("UTC");
        EXPECT_EQ(eval("new Date().getTimezoneOffset()"), "0");
    });
}

// The process's engine state (its start, the zone) is the host's: what the firmware heap shows stays what the
// firmware did, run after run.
TEST_F(JsEngineTest, ProcessStartAndZoneChangesTakeNothingOfTheFirmwareHeap) {
#if defined(TEKO_LIBC_HEAP)
    GTEST_SKIP() << "the C library heap of the sanitizer build has no firmware heap figure to compare";
#endif
    sim_test::run_on_thread(
        [&] {
            // Taken before the engine's start, so that anything the start itself drew from the
            // firmware heap would show.
            size_t firmware_free = memmgr_get_free_heap();
            js_engine_process_init();
            EXPECT_EQ(memmgr_get_free_heap(), firmware_free);
            for(const char* zone : {"Asia/Kolkata", "UTC", "America/New_York"}) {
                js_engine_set_time_zone(zone);
                JsEngineConfig c = config();
                JsEngineStatus status;
                engine = js_engine_alloc(&c, &status);
                ASSERT_EQ(status, JsEngineStatusOk);
                // True for each zone in the list, with offsets of -330, 0 and 300 in January 1970.
                // The point is to make the engine use the zone before the heap is compared.
                EXPECT_EQ(eval("new Date(0).getTimezoneOffset() >= -330"), "true") << zone;
                js_engine_free(engine);
                engine = nullptr;
                EXPECT_EQ(memmgr_get_free_heap(), firmware_free) << zone;
            }
        },
        "JsTest", 8192);
}

TEST_F(JsEngineTest, ProgramThatTakesTooMuchEndsOutOfMemoryAndTheNextOneRuns) {
#if defined(TEKO_LIBC_HEAP)
    GTEST_SKIP() << "the C library heap of the sanitizer build does not route the engine's blocks to its budgeted heap";
#endif
    sim_test::run_on_thread(
        [&] {
            size_t firmware_free = memmgr_get_free_heap();

            // Several rounds in one process, so that a block or a limit left behind by one
            // exhausted program would show in the next.
            for(int round = 0; round < 4; round++) {
                JsEngineConfig c = config(256 * 1024);
                JsEngineStatus status;
                engine = js_engine_alloc(&c, &status);
                ASSERT_EQ(status, JsEngineStatusOk);
                // Each array holds 1000 values of 8 bytes, so some thirty of them fill the 256
                // KiB. Only the status is compared, as the text that goes with running out of
                // memory is not the point.
                EXPECT_EQ(eval("var hog = []; for(;;) hog.push(new Array(1000).fill(hog.length));").substr(0, 2), "!3");
                JsEngineFigures figures = js_engine_get_figures(engine);
                EXPECT_EQ(figures.heap_size, 256u * 1024);
#if !defined(TEKO_LIBC_HEAP)
                // With the C library heap (sanitizers) the engine's blocks are not routed: only the collected
                // heap's limit ends the program there.
                EXPECT_GT(figures.base, 0u);
                // The peak must show that the program really used its whole budget on top of what
                // the bare context takes, and was not ended early.
                EXPECT_GE(figures.peak, figures.base + figures.heap_size);
#endif
                js_engine_free(engine);
                engine = nullptr;
                EXPECT_EQ(memmgr_get_free_heap(), firmware_free) << round; // the engine took none of the firmware's
            }
        },
        "JsTest", 8192);
}

} // namespace
