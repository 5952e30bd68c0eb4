#include "sim_test.h"

#include "sim_context.h"
#include "sim_kernel.h"

#include <memory>
#include <mutex>
#include <vector>

namespace sim_test {
namespace {

struct Spawned {
    StaticTask_t record;
    std::unique_ptr<StackType_t[]> stack;
    std::function<void()> body;
};

struct Harness {
    std::vector<std::unique_ptr<Spawned>> tasks;
    std::function<void()> routines[SIM_NVIC_LINES];
};

Harness& harness() {
    static Harness* instance = [] {
        SimContextScope host(SimContextHost);
        return new Harness();
    }();
    return *instance;
}

void task_entry(void* argument) {
    static_cast<Spawned*>(argument)->body();
    vTaskDelete(nullptr);
}

void vector_trampoline() {
    uint32_t irqn = sim_cpu_get_ipsr() - 16;
    if(irqn < SIM_NVIC_LINES && harness().routines[irqn]) harness().routines[irqn]();
}

} // namespace

TaskHandle_t spawn(const char* name, UBaseType_t priority, std::function<void()> body, uint32_t stack_words) {
    Spawned* task;
    {
        SimContextScope host(SimContextHost);
        auto owned = std::make_unique<Spawned>();
        owned->stack = std::make_unique<StackType_t[]>(stack_words);
        owned->body = std::move(body);
        task = owned.get();
        harness().tasks.push_back(std::move(owned));
    }
    return xTaskCreateStatic(task_entry, name, stack_words, task, priority, task->stack.get(), &task->record);
}

void run(std::function<void()> body, const Options& options) {
    sim_clock_set_mode(options.clock);
    sim_kernel_set_wait_limit_ms(options.wait_limit_ms);
    sim_kernel_set_initial_tick(options.initial_tick);
    spawn(
        options.name, options.priority,
        [body = std::move(body)] {
            body();
            vTaskEndScheduler();
        },
        options.stack_words);
    vTaskStartScheduler();
    SimContextScope host(SimContextHost);
    harness().tasks.clear();
    for(uint32_t n = 0; n < SIM_NVIC_LINES; n++) {
        if(harness().routines[n]) clear_irq(n);
    }
}

void set_irq(uint32_t irqn, std::function<void()> routine, uint8_t priority) {
    {
        SimContextScope host(SimContextHost);
        harness().routines[irqn] = std::move(routine);
    }
    sim_nvic_set_vector(16 + irqn, vector_trampoline);
    sim_nvic_set_priority(irqn, priority);
    sim_nvic_clear_pending(irqn);
    sim_nvic_enable_irq(irqn);
}

void clear_irq(uint32_t irqn) {
    sim_nvic_disable_irq(irqn);
    sim_nvic_clear_pending(irqn);
    sim_nvic_set_vector(16 + irqn, nullptr);
    SimContextScope host(SimContextHost);
    harness().routines[irqn] = nullptr;
}

void raise_irq(uint32_t irqn) {
    // Marked pending as a device would, then taken at this point like at any kernel entry.
    sim_nvic_set_pending(irqn);
    sim_kernel_take_interrupts();
}

void allow_blocking(const char* task_name) {
    sim_kernel_wait_check_allow(task_name);
}

namespace {

std::mutex g_reports_mutex;
std::vector<WaitReport>* g_reports = nullptr;
SimKernelWaitReportHook g_replaced_hook = nullptr;

void keep_report(const SimKernelWaitReport* report) {
    WaitReport kept{report->kind, report->time_ns, {}, report->text};
    for(size_t i = 0; i < report->link_count; i++) {
        const SimKernelWaitLink& link = report->links[i];
        kept.links.push_back({link.task, link.wait, link.object, link.other, link.peers,
                              std::vector<void*>(link.frames, link.frames + link.frame_count)});
    }
    std::lock_guard<std::mutex> guard(g_reports_mutex);
    if(g_reports) g_reports->push_back(std::move(kept));
}

} // namespace

WaitReports::WaitReports() {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> guard(g_reports_mutex);
    g_reports = new std::vector<WaitReport>();
    g_replaced_hook = sim_kernel_set_wait_report_hook(keep_report);
}

WaitReports::~WaitReports() {
    sim_kernel_set_wait_report_hook(g_replaced_hook);
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> guard(g_reports_mutex);
    delete g_reports;
    g_reports = nullptr;
}

std::vector<WaitReport> WaitReports::all() const {
    std::lock_guard<std::mutex> guard(g_reports_mutex);
    return *g_reports;
}

void run_until_idle() {
    sim_kernel_wait_until_idle();
}

void advance_ms(uint32_t ms) {
    vTaskDelay(ms);
}

} // namespace sim_test
