#pragma once

// A program started as a benchmark starts it: no shell, standard input from /dev/null, standard error thrown
// away, standard output read until a text shows (the program is then killed) or until the program closes it, and
// kept.

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sim_test {

struct ProgramRun {
    /** The text showed, or, without one, the program ended with status 0. */
    bool ok = false;
    double wall_ms = -1;
    /** The process's own CPU time: read the moment the text showed, else the system's account of the whole run. */
    double cpu_ms = -1;
    /** What it wrote on its standard output. */
    std::string output;
};

/** `arguments[0]` is looked up on PATH when it has no slash. An empty `until` runs the program to its end. */
inline ProgramRun program_run(const std::vector<std::string>& arguments, const std::string& until = "") {
    auto ms_between = [](const timespec& a, const timespec& b) {
        return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
    };
    ProgramRun run;
    int pipe_fds[2];
    if(pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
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
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if(spawned != 0) {
        close(pipe_fds[0]);
        return run;
    }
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
        if(until.empty()) continue;
        if(seen.find(until) != std::string::npos) {
            found = true;
            break;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const bool read_clock = found && have_clock && clock_gettime(cpu_clock, &cpu) == 0;
    if(!until.empty()) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    close(pipe_fds[0]);
    if(until.empty()) {
        run.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        run.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    } else {
        run.ok = found;
        if(read_clock) run.cpu_ms = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    }
    if(run.ok) run.wall_ms = ms_between(start, end);
    run.output = std::move(seen);
    return run;
}

} // namespace sim_test
