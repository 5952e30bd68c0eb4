// The engine layer on a firmware task against Debian's js102 shell with its JIT off (--no-jit-backend, the mode
// the layer starts the engine in): a context made and freed against the shell run on an empty script; a new
// context's memory against what the shell counts for its own (performance.mozMemory.gc: the collected heap and
// the blocks it tracks); a compute loop, compiled and run, against the shell on the same script (less its empty
// run), in both clocks: in virtual time the program counts its own check points, in real time a ticker paces them.
// The shell's figures are medians of five runs.

#include <js_engine.h>

#include <core_test.h>
#include <program_run.h>

#include <core/log.h>
#include <sim_cpu.h>

#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kLoop[] = "(() => { let s = 0; for (let i = 0; i < 3e6; i++) s = (s + i * i) % 1000003; return s; })()";
const char kMemory[] = "const m = performance.mozMemory.gc; print(m.gcBytes + m.mallocBytes)";

// The shell's run of `script`: its wall time and what it printed, or a negative time when it failed.
sim_test::ProgramRun shell(const std::string& script) {
    return sim_test::program_run({"js102", "--no-jit-backend", "-e", script});
}

double median_wall_ms(const std::string& script, bool* ok) {
    std::vector<double> times;
    for(int run = 0; run < 5; run++) {
        sim_test::ProgramRun result = shell(script);
        *ok &= result.ok;
        times.push_back(result.wall_ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

JsEngine* make_engine() {
    JsEngineConfig config{};
    config.heap_size = 98304;
    JsEngineStatus status;
    return js_engine_alloc(&config, &status);
}

void on_task(const std::function<void()>& body) {
    sim_test::init_core_once();
    teko_log_set_level(TekoLogLevelError);
    sim_test::run_on_thread(body, "JsBench", 8192);
}

void BM_JsContextCreateFree(benchmark::State& state) {
    bool ok = true;
    on_task([&] {
        js_engine_free(make_engine()); // the first one compiles the built-in code that the later ones reuse
        for(auto _ : state) {
            JsEngine* engine = make_engine();
            ok &= engine != nullptr;
            js_engine_free(engine);
        }
    });
    state.counters["js102_empty_script_ms"] = median_wall_ms("", &ok);
    if(!ok) state.SkipWithError("a context or the shell failed");
}

void BM_JsContextBaseMemory(benchmark::State& state) {
    bool ok = true;
    JsEngineFigures figures{};
    on_task([&] {
        js_engine_free(make_engine());
        for(auto _ : state) {
            JsEngine* engine = make_engine();
            ok &= engine != nullptr;
            if(engine) figures = js_engine_get_figures(engine);
            js_engine_free(engine);
        }
    });
    sim_test::ProgramRun counted = shell(kMemory);
    ok &= counted.ok;
    state.counters["engine_heap_KiB"] = double(figures.base) / 1024;
    state.counters["collected_heap_KiB"] = double(figures.gc_bytes) / 1024;
    state.counters["ours_KiB"] = double(figures.base + figures.gc_bytes) / 1024;
    state.counters["js102_KiB"] = std::atof(counted.output.c_str()) / 1024;
    if(!ok) state.SkipWithError("a context or the shell failed");
}

void BM_JsComputeLoop(benchmark::State& state) {
    bool ok = true;
    auto mode = SimClockMode(state.range(0));
    state.SetLabel(mode == SimClockModeVirtual ? "virtual time" : "real time");
    sim_clock_set_mode(mode);
    on_task([&] {
        JsEngine* engine = make_engine();
        ok &= engine != nullptr;
        if(!engine) return;
        JSContext* cx = js_engine_get_context(engine);
        for(auto _ : state) {
            JS::RootedScript script(cx);
            JS::RootedValue result(cx);
            ok &= js_engine_compile_script(engine, "loop.js", kLoop, std::strlen(kLoop), &script) == JsEngineStatusOk;
            ok &= js_engine_run_script(engine, script, &result) == JsEngineStatusOk && result.isNumber() &&
                  result.toNumber() == 999718;
        }
        js_engine_free(engine);
    });
    sim_clock_set_mode(SimClockModeVirtual);
    const double loop = median_wall_ms(std::string("if (") + kLoop + " !== 999718) quit(1)", &ok);
    state.counters["js102_ms"] = loop - median_wall_ms("", &ok);
    if(!ok) state.SkipWithError("the loop or the shell failed");
}

BENCHMARK(BM_JsContextCreateFree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsContextBaseMemory)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JsComputeLoop)
    ->Arg(SimClockModeVirtual)
    ->Arg(SimClockModeReal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
