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

void run_until_idle() {
    sim_kernel_wait_until_idle();
}

void advance_ms(uint32_t ms) {
    vTaskDelay(ms);
}

} // namespace sim_test
