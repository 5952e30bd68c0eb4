// An idle device in virtual time: the simulator program on an existing state folder runs one simulated minute
// and then more, and the CPU the minutes between cost (the process's own user and system time, so boot and
// process start cancel out) gives the speed against real time. Medians of several pairs. Two pictures: the
// start-up app's animated screen as a fresh device shows it, and the apps position's still screen (the switch
// moved there by a control script), where the device's own idle work is left.

#include <program_run.h>
#include <scratch_folder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPairs = 5;
constexpr double kShortMinutes = 1;

// CPU seconds of one whole run of the program (output thrown away), or a negative number when it failed.
double cpu_seconds_of(const std::string& folder, double minutes, const std::string& script) {
    std::vector<std::string> arguments = {
        VELMORA_SIM_PATH, "--time", "virtual",      "--run-for", std::to_string(int64_t(minutes * 60000)),
        "--state",        folder,   "--sntp-silent"};
    if(!script.empty()) arguments.insert(arguments.end(), {"--script", script});
    const sim_test::ProgramRun run = sim_test::program_run(arguments);
    return run.ok ? run.cpu_ms / 1e3 : -1;
}

// `switch_line` is a control line run before the first simulated minute ends, or empty; `long_minutes` is long
// enough for the idle work to outweigh the noise of two process runs.
void idle_device(benchmark::State& state, const std::string& switch_line, double long_minutes) {
    const sim_test::ScratchFolder scratch("bench_idle");
    if(scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string& folder = scratch.path();
    std::string script;
    if(!switch_line.empty()) {
        script = folder + "/idle-script.txt";
        FILE* file = fopen(script.c_str(), "w");
        const bool written = file && fprintf(file, "%s\n", switch_line.c_str()) > 0;
        if(file) fclose(file);
        if(!written) {
            state.SkipWithError("cannot write the control script");
            return;
        }
    }
    bool ok = cpu_seconds_of(folder, 0.05, "") >= 0; // the first start makes the card
    std::vector<double> per_minute_ms, speeds;
    for(auto _ : state) {
        for(int i = 0; i < kPairs && ok; i++) {
            const double brief = cpu_seconds_of(folder, kShortMinutes, script);
            const double longer = cpu_seconds_of(folder, long_minutes, script);
            ok = brief >= 0 && longer > brief;
            if(!ok) break;
            const double idle = longer - brief;
            per_minute_ms.push_back(idle * 1e3 / (long_minutes - kShortMinutes));
            speeds.push_back((long_minutes - kShortMinutes) * 60 / idle);
        }
    }
    if(!ok) {
        state.SkipWithError("the simulator did not run its simulated minutes");
        return;
    }
    std::sort(per_minute_ms.begin(), per_minute_ms.end());
    std::sort(speeds.begin(), speeds.end());
    state.counters["cpu_ms_per_simulated_minute"] = per_minute_ms[per_minute_ms.size() / 2];
    state.counters["times_real_time"] = speeds[speeds.size() / 2];
}

void BM_IdleDeviceInVirtualTime(benchmark::State& state) {
    idle_device(state, "", 10);
}
BENCHMARK(BM_IdleDeviceInVirtualTime)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleDeviceStillScreenInVirtualTime(benchmark::State& state) {
    idle_device(state, "@3000 switch apps", 60);
}
BENCHMARK(BM_IdleDeviceStillScreenInVirtualTime)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
