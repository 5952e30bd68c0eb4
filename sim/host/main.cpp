// The simulator: prepares the board (clock mode, state folder, reset by re-execution) and starts the firmware.

#include "options.h"

#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_kernel.h"

#include <FreeRTOS.h>
#include <task.h>

#include <core/kernel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<char*> g_argv;

// A reset starts the same program afresh in the same process, with the same arguments. Buffered
// output would be lost with the old image, so it is flushed first. execv returns only when it
// fails.
void reexecute() {
    std::fflush(stdout);
    std::fflush(stderr);
    execv("/proc/self/exe", g_argv.data());
    std::perror("velmora-sim: reset failed");
}

// _exit skips static destructors and the flushing of stdio, so the output is flushed by hand.
void stop_run(void*) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

// Creates each parent in turn: for "/a/b" it makes "/a", then "/a/b". A folder that exists is no
// error; since a plain file of that name gives EEXIST too, the final stat decides. An empty path
// fails there.
bool make_folder(const std::string& path) {
    std::string partial;
    for(size_t i = 0; i <= path.size(); i++) {
        if(i == path.size() || path[i] == '/') {
            if(!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if(i < path.size()) partial += path[i];
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

StaticTask_t g_init_record;
// The size must match the depth given to xTaskCreateStatic; the task keeps using this memory while
// it exists.
StackType_t g_init_stack[1024];

void init_task(void*) {
    std::printf("velmora-sim: firmware running\n");
    std::fflush(stdout);
    for(;;) teko_delay_ms(1000);
}

} // namespace

int main(int argc, char** argv) {
    g_argv.assign(argv, argv + argc);
    g_argv.push_back(nullptr);

    sim_host::Options options;
    std::string error;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if(!sim_host::parse_options(arguments, options, error)) {
        std::fprintf(stderr, "velmora-sim: %s\n%s", error.c_str(), sim_host::usage());
        return 2;
    }
    if(!make_folder(options.state_dir)) {
        std::fprintf(stderr, "velmora-sim: cannot create the state folder %s\n", options.state_dir.c_str());
        return 2;
    }

    sim_clock_set_mode(options.clock);
    sim_cpu_set_reset_handler(reexecute);
    sim_cpu_set_interactive(isatty(STDIN_FILENO) != 0);
    if(options.cpu_affinity != -2) sim_kernel_set_cpu_affinity(options.cpu_affinity);
    // A negative value sets no limit. Milliseconds become nanoseconds: 1500 puts the stop
    // 1500000000 ns from now.
    if(options.run_for_ms >= 0) {
        sim_event_schedule_at(sim_clock_now_ns() + uint64_t(options.run_for_ms) * 1000000u, stop_run, nullptr);
    }

    // From here on the main thread runs firmware code.
    sim_context_set(SimContextTask);
    xTaskCreateStatic(init_task, "Init", 1024, nullptr, 4, g_init_stack, &g_init_record);
    vTaskStartScheduler();
    std::fprintf(stderr, "velmora-sim: the scheduler returned\n");
    return 1;
}
