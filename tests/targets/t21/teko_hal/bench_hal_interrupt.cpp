// Host cost of an interrupt taken through a slot (look-up, two cycle-counter reads, time accounting) against the
// same line with a bare vector.
#include <teko_hal_interrupt.h>

#include <sim_cpu.h>
#include <sim_kernel.h>

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kLine = 61; // USART1

volatile uint32_t g_count;

void count(void*) {
    g_count = g_count + 1;
}

void bare_vector() {
    g_count = g_count + 1;
}

void BM_SlotDispatch(benchmark::State& state) {
    teko_hal_interrupt_set_isr(TekoHalInterruptIdUsart1, count, nullptr);
    for(auto _ : state) {
        sim_nvic_set_pending(kLine);
        sim_kernel_take_interrupts();
    }
    teko_hal_interrupt_set_isr(TekoHalInterruptIdUsart1, nullptr, nullptr);
}
BENCHMARK(BM_SlotDispatch);

void BM_BareVector(benchmark::State& state) {
    SimVector slot_vector = sim_nvic_get_vector(16 + kLine);
    sim_nvic_set_vector(16 + kLine, bare_vector);
    sim_nvic_set_priority(kLine, 10);
    sim_nvic_enable_irq(kLine);
    for(auto _ : state) {
        sim_nvic_set_pending(kLine);
        sim_kernel_take_interrupts();
    }
    sim_nvic_disable_irq(kLine);
    sim_nvic_set_vector(16 + kLine, slot_vector);
}
BENCHMARK(BM_BareVector);

} // namespace

BENCHMARK_MAIN();
