// Boot of the simulator program as a person starts it again on an existing state folder, in virtual time: from
// the program's start until "Startup complete" shows on its console, wall and CPU time (the process's own CPU
// clock, read at that moment). The reference is the same program starting and leaving at once (`--help`): the
// process start and dynamic loading that no boot can avoid.

#include <scratch_folder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 21;

struct Run {
    double wall_ms = -1;
    double cpu_ms = -1;
};

double ms_between(const timespec& a, const timespec& b) {
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// Starts the program with its standard output on a pipe and reads it until `until` shows (or, when empty, until
// the program closes it). The program is then killed.
Run run_program(const std::vector<std::string>& arguments, const std::string& until) {
    int pipe_fds[2];
    if(pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for(const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    timespec start, end, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    Run run;
    if(spawned == 0) {
        clockid_t cpu_clock;
        const bool have_clock = clock_getcpuclockid(pid, &cpu_clock) == 0;
        std::string seen;
        char buffer[4096];
        bool found = false;
        for(;;) {
            const ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
            if(got < 0 && errno == EINTR) continue;
            if(got <= 0) break;
            seen.append(buffer, size_t(got));
            if(!until.empty() && seen.find(until) != std::string::npos) {
                found = true;
                break;
            }
        }
        clock_gettime(CLOCK_MONOTONIC, &end);
        const bool read_clock = have_clock && !until.empty() && clock_gettime(cpu_clock, &cpu) == 0;
        if(!until.empty()) kill(pid, SIGKILL);
        int status;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if(until.empty()) {
            // A program that ran to its end: the system's account of it.
            cpu.tv_sec = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
            cpu.tv_nsec = (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000;
        }
        if(until.empty() || found) {
            run.wall_ms = ms_between(start, end);
            run.cpu_ms = read_clock || until.empty() ? double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6 : -1;
        }
    }
    close(pipe_fds[0]);
    return run;
}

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
    bool ok = run_program(boot, "Startup complete").wall_ms >= 0; // the first start makes the card
    for(auto _ : state) {
        for(int i = 0; i < kRuns && ok; i++) {
            const Run a = run_program(boot, "Startup complete");
            const Run b = run_program(start, "");
            ok = a.wall_ms >= 0 && b.wall_ms >= 0;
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
