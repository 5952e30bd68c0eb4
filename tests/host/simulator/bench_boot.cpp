// Boot of the simulator program as a person starts it again on an existing state folder, in virtual time: from
// the program's start until "Startup complete" shows on its console, wall and CPU time (the process's own CPU
// clock, read at that moment). The reference is the same program starting and leaving at once (`--help`): the
// process start and dynamic loading that no boot can avoid.

#include <program_run.h>
#include <scratch_folder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 21;

double median(std::vector<double> values) {
    if(values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_BootToStartupComplete(benchmark::State& state) {
    const sim_test::ScratchFolder scratch("bench_boot");
    if(scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string& folder = scratch.path();
    const std::string program = VELMORA_SIM_PATH;
    const std::vector<std::string> boot = {program, "--time", "virtual", "--run-for", "600000", "--state", folder};
    const std::vector<std::string> start = {program, "--help"};
    std::vector<double> boot_wall, boot_cpu, start_wall, start_cpu;
    bool ok = sim_test::program_run(boot, "Startup complete").ok; // the first start makes the card
    for(auto _ : state) {
        for(int i = 0; i < kRuns && ok; i++) {
            const sim_test::ProgramRun a = sim_test::program_run(boot, "Startup complete");
            const sim_test::ProgramRun b = sim_test::program_run(start);
            ok = a.ok && b.ok;
            boot_wall.push_back(a.wall_ms), boot_cpu.push_back(a.cpu_ms);
            start_wall.push_back(b.wall_ms), start_cpu.push_back(b.cpu_ms);
        }
    }
    if(!ok) {
        state.SkipWithError("the simulator did not reach \"Startup complete\"");
        return;
    }
    state.counters["boot_wall_ms"] = median(boot_wall);
    state.counters["boot_cpu_ms"] = median(boot_cpu);
    state.counters["start_wall_ms"] = median(start_wall);
    state.counters["start_cpu_ms"] = median(start_cpu);
}
BENCHMARK(BM_BootToStartupComplete)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
