// Under the fuzzer a crash of the firmware (a failed check, abort, a fault, a stalled task) must end as a
// crash of the input, so that libFuzzer keeps the input; the firmware's own way out is a reset, which would
// lose it.

#include <sim_cpu.h>

#include <csignal>
#include <cstdio>

namespace {

[[noreturn]] void crash_instead() {
    std::raise(SIGABRT);
    for(;;) {
    }
}

[[maybe_unused]] const bool g_installed = [] {
    sim_cpu_set_reset_handler([] { crash_instead(); });
    sim_cpu_set_stall_hook([](const char* reason) {
        std::fprintf(stderr, "\nsim: stalled: %s\n", reason);
        crash_instead();
    });
    return true;
}();

} // namespace
