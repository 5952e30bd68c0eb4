#include "faults.h"

#include "control.h"

#include <core/check.h>

#include "sim_cpu.h"
#include "sim_emmc.h"
#include "sim_kernel.h"

#include <FreeRTOS.h>
#include <task.h>
#include <teko_hal_nvm.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace sim_host {

namespace {

std::atomic<uint32_t> g_cut_at_write{0};

[[noreturn]] void cut_power(const char* when) {
    // Only the simulator speaks here, straight to the descriptor: what the device had buffered is lost.
    const std::string line = std::string("velmora-sim: power cut") + when + "\n";
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    _exit(kPowerCutExitCode);
}

void on_fault(SimKernelFault fault) {
    if(fault == SimKernelFaultCrash) teko_crash("Crash injected by the simulator");
    // Hung: the task never runs again, whatever it waited for.
    for(;;) vTaskSuspend(nullptr);
}

// A report of the kernel's wait checker goes to the console's side as the stall report does; a freeze also
// leaves its crash record, as the watchdog's reset of a frozen device would. A lock-order inversion froze
// nothing yet.
void on_wait_report(const SimKernelWaitReport* report) {
    const ssize_t written = write(STDERR_FILENO, report->text, std::strlen(report->text));
    (void)written;
    if(report->kind == SimKernelWaitCycle)
        teko_hal_nvm_set_fault_data(uint32_t(reinterpret_cast<uintptr_t>("Wait cycle")));
    if(report->kind == SimKernelWaitTooLong) {
        teko_hal_nvm_set_fault_data(uint32_t(reinterpret_cast<uintptr_t>("Send to a full queue too long")));
    }
}

void on_card_write(uint32_t nth) {
    if(nth == g_cut_at_write.load()) cut_power(" before a card write");
}

void on_cut_event(void*) {
    cut_power("");
}

bool inject(const std::vector<std::string>& arguments, SimKernelFault fault, std::string& reply) {
    if(arguments.size() != 2) {
        reply = "usage: " + arguments[0] + " TASK";
        return false;
    }
    if(!sim_kernel_inject_fault(arguments[1].c_str(), fault)) {
        reply = "no task \"" + arguments[1] + "\" (tasks lists them)";
        return false;
    }
    return true;
}

bool crash(const std::vector<std::string>& arguments, std::string& reply) {
    return inject(arguments, SimKernelFaultCrash, reply);
}

bool hang(const std::vector<std::string>& arguments, std::string& reply) {
    return inject(arguments, SimKernelFaultHang, reply);
}

bool number(const std::string& text, uint64_t& value) {
    if(text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool power_cut(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() == 1) cut_power("");
    uint64_t value = 0;
    if(arguments.size() == 2 && arguments[1][0] == '@') {
        ControlLine line;
        if(!control_parse(arguments[1] + " power-cut", line, reply)) return false;
        const uint64_t origin = control_origin_ns();
        const uint64_t now = sim_clock_now_ns();
        if(line.at_ns <= origin + now) cut_power("");
        sim_event_schedule_at(line.at_ns - origin, on_cut_event, nullptr);
        reply = "power cut at " + arguments[1];
        return true;
    }
    if(arguments.size() == 3 && arguments[1] == "card-write" && number(arguments[2], value) && value > 0 &&
       value <= UINT32_MAX - sim_emmc_write_count()) {
        // Counted from now: a line at the start counts the set-up's writes of a new card too.
        const uint32_t target = sim_emmc_write_count() + uint32_t(value);
        g_cut_at_write.store(target);
        reply = "power cut before card write " + std::to_string(target);
        return true;
    }
    reply = "usage: power-cut [@MS | card-write N]";
    return false;
}

void list_task(const char* name, const char* state, void* context) {
    *static_cast<std::string*>(context) += std::string("  ") + name + " (" + state + ")\n";
}

bool tasks(const std::vector<std::string>&, std::string& reply) {
    reply = "tasks:\n";
    sim_kernel_for_each_task(list_task, &reply);
    reply.pop_back();
    return true;
}

} // namespace

void faults_register() {
    sim_kernel_set_fault_handler(on_fault);
    sim_kernel_set_wait_report_hook(on_wait_report);
    sim_emmc_set_write_hook(on_card_write);
    control_register({"crash", "TASK", "the task crashes: crash report, then the reboot", false, crash});
    control_register({"hang", "TASK", "the task stops for ever where it is", false, hang});
    control_register({"power-cut", "[@MS | card-write N]",
                      "the power goes at once (exit 73, nothing flushed), at a time, or before the Nth card write "
                      "from now",
                      true, power_cut});
    control_register({"tasks", "", "lists the firmware's tasks and their states", false, tasks});
}

} // namespace sim_host
