#include "core/kernel.h"
#include "core/check.h"
#include "core/port.h"

#include <FreeRTOS.h>
#include <task.h>

extern "C" bool teko_kernel_is_irq_or_masked(void) {
    if(teko_port_exception_number() != 0) return true;
    return xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED && teko_port_interrupts_masked();
}

extern "C" bool teko_kernel_is_running(void) {
    return xTaskGetSchedulerState() == taskSCHEDULER_RUNNING;
}

extern "C" uint32_t teko_kernel_get_tick_frequency(void) {
    return configTICK_RATE_HZ;
}

extern "C" uint32_t teko_get_tick(void) {
    return teko_kernel_is_irq_or_masked() ? xTaskGetTickCountFromISR() : xTaskGetTickCount();
}

extern "C" uint32_t teko_ms_to_ticks(uint32_t milliseconds) {
    return milliseconds;
}

extern "C" void teko_delay_tick(uint32_t ticks) {
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(xTaskGetCurrentTaskHandle() != xTaskGetIdleTaskHandle());
    if(ticks == 0) {
        taskYIELD();
    } else {
        vTaskDelay(ticks);
    }
}

extern "C" void teko_delay_ms(uint32_t milliseconds) {
    if(!teko_kernel_is_irq_or_masked() && teko_kernel_is_running()) {
        if(milliseconds > 0 && milliseconds < 0xFFFFFFFEu) milliseconds += 1;
        teko_delay_tick(milliseconds);
        return;
    }
    // Spin in steps that each fit the cycle counter, so long waits neither wrap nor trip the overflow check.
    while(milliseconds > 0) {
        uint32_t step = milliseconds > 1000u ? 1000u : milliseconds;
        teko_delay_us(step * 1000u);
        milliseconds -= step;
    }
}

extern "C" void teko_delay_us(uint32_t microseconds) {
    uint32_t per_us = teko_port_cycles_per_us();
    teko_check(per_us != 0 && microseconds < 0xFFFFFFFFu / per_us);
    uint32_t start = teko_port_cycle_count();
    uint32_t cycles = microseconds * per_us;
    while(teko_port_cycle_count() - start < cycles) {
    }
}

// Kernel assertions end in the system's crash report.
extern "C" void vPortAssertFailed(const char* message) {
    __teko_crash_implementation(reinterpret_cast<uintptr_t>(message));
}
