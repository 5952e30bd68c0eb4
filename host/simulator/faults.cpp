#include "faults.h"

#include "control.h"

#include <js_runner.h>
#include <matter.h>

#include <core/check.h>
#include <core/pubsub.h>
#include <core/record.h>

#include "sim_context.h"
#include "sim_coprocessor.h"
#include "sim_cpu.h"
#include "sim_emmc.h"
#include "sim_kernel.h"

#include <FreeRTOS.h>
#include <task.h>
#include <teko_hal_nvm.h>
#include <timers.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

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

// ---- reactions of the supervisor that nothing on this board causes ----

// Firmware calls of the console: queued here and run on the kernel's timer task, through a line of the interrupt
// controller that the chip leaves reserved (exception 124): its routine may hand work to a task, a device event
// may not.
constexpr uint32_t kConsoleIrq = 108;
std::mutex g_calls_mutex;
std::vector<void (*)()>& calls() {
    static std::vector<void (*)()> pending;
    return pending;
}

void run_calls(void*, uint32_t) {
    std::vector<void (*)()> due;
    {
        SimContextScope host(SimContextHost);
        std::lock_guard<std::mutex> lock(g_calls_mutex);
        due.swap(calls());
    }
    for(void (*call)() : due) call();
    SimContextScope host(SimContextHost);
    due = {};
}

void console_routine() {
    BaseType_t woken = pdFALSE;
    xTimerPendFunctionCallFromISR(run_calls, nullptr, 0, &woken);
    portYIELD_FROM_ISR(woken);
}

void call_on_firmware(void (*call)()) {
    {
        SimContextScope host(SimContextHost);
        std::lock_guard<std::mutex> lock(g_calls_mutex);
        calls().push_back(call);
    }
    sim_nvic_set_vector(16 + kConsoleIrq, console_routine);
    sim_nvic_set_priority(kConsoleIrq, 15);
    sim_nvic_enable_irq(kConsoleIrq);
    sim_nvic_set_pending(kConsoleIrq);
}

// The record of a service that is up, or null (then the console says so on standard error).
void* record_if_up(const char* name) {
    if(teko_record_exists(name)) return teko_record_open(name);
    std::fprintf(stderr, "velmora-sim: \"%s\" is not up yet\n", name);
    return nullptr;
}

template <JsRunnerFatal kFatal> void publish_js_fatal() {
    auto* runner = static_cast<JsRunner*>(record_if_up(RECORD_JS_RUNNER));
    if(!runner) return;
    JsRunnerFatal fatal = kFatal;
    teko_pubsub_publish(js_runner_get_fatal_pubsub(runner), &fatal);
    teko_record_close(RECORD_JS_RUNNER);
}

void publish_matter_will_reboot() {
    auto* matter = static_cast<Matter*>(record_if_up(RECORD_MATTER));
    if(!matter) return;
    MatterEvent event = {};
    event.type = MatterEventTypeWillReboot;
    teko_pubsub_publish(matter_get_pubsub(matter), &event);
    teko_record_close(RECORD_MATTER);
}

bool js_fatal(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() == 2 && arguments[1] == "error") {
        call_on_firmware(publish_js_fatal<JsRunnerFatalGeneric>);
    } else if(arguments.size() == 2 && arguments[1] == "oom") {
        call_on_firmware(publish_js_fatal<JsRunnerFatalOutOfMemory>);
    } else {
        reply = "usage: js-fatal error|oom";
        return false;
    }
    return true;
}

bool matter_will_reboot(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() != 1) {
        reply = "usage: matter-will-reboot";
        return false;
    }
    call_on_firmware(publish_matter_will_reboot);
    return true;
}

bool link_error(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() == 2 && arguments[1] == "framing") {
        sim_coprocessor_inject(SimCoprocessorFaultBadCrc);
    } else if(arguments.size() == 2 && arguments[1] == "timeout") {
        sim_coprocessor_inject(SimCoprocessorFaultCtsHeld);
    } else {
        reply = "usage: link-error framing|timeout";
        return false;
    }
    return true;
}

// The boot sector of the card's partition 1 (bkp) or 2 (ext) is wiped and the device restarts: the volume has no
// file system any more, as after a card damaged or formatted elsewhere.
bool partition_lost(const std::vector<std::string>& arguments, std::string& reply) {
    int entry = -1;
    if(arguments.size() == 2 && arguments[1] == "bkp") entry = 0;
    if(arguments.size() == 2 && arguments[1] == "ext") entry = 1;
    if(entry < 0) {
        reply = "usage: partition-lost bkp|ext";
        return false;
    }
    uint8_t sector[512];
    if(!sim_emmc_raw_read(0, 1, sector) || sector[510] != 0x55 || sector[511] != 0xAA) {
        reply = "the card has no partition table";
        return false;
    }
    const uint8_t* row = sector + 446 + 16 * entry;
    const uint32_t start = uint32_t(row[8]) | uint32_t(row[9]) << 8 | uint32_t(row[10]) << 16 | uint32_t(row[11]) << 24;
    if(row[4] == 0 || start == 0) {
        reply = "the card has no such partition";
        return false;
    }
    std::memset(sector, 0, sizeof(sector));
    if(!sim_emmc_raw_write(start, 1, sector)) {
        reply = "the card takes no write";
        return false;
    }
    std::fflush(stderr);
    sim_cpu_reset();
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
    control_register({"js-fatal", "error|oom", "the JavaScript runner reports a fatal error (or running out of memory)",
                      false, js_fatal});
    control_register({"matter-will-reboot", "", "the smart-home service announces the co-processor's reboot", false,
                      matter_will_reboot});
    control_register({"link-error", "framing|timeout", "the co-processor sends a corrupt frame, or stops taking frames",
                      false, link_error});
    control_register({"partition-lost", "bkp|ext",
                      "the card's partition loses its file system, and the device restarts", false, partition_lost});
}

} // namespace sim_host
