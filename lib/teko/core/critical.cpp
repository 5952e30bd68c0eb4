/*
 * Masks interrupts in one of three ways and returns which one, so that exit undoes the same way
 * even if the scheduler has started in between.
 */
#include "critical.h"

#include <FreeRTOS.h>
#include <task.h>
#include <teko_hal_cmsis.h>

extern "C" __TekoCriticalInfo __teko_critical_enter(void) {
    __TekoCriticalInfo info = {0, false, false};
    // Interrupts that are already masked count as an ISR: a nested exit then leaves PRIMASK set
    // instead of enabling interrupts early.
    info.from_isr = __get_IPSR() != 0 || __get_PRIMASK() != 0;
    info.kernel_running = xTaskGetSchedulerState() == taskSCHEDULER_RUNNING;
    if(info.from_isr) {
        info.isrm = ulSetInterruptMask();
    } else if(info.kernel_running) {
        vPortEnterCritical();
    } else {
        __disable_irq();
    }
    return info;
}

extern "C" void __teko_critical_exit(__TekoCriticalInfo info) {
    if(info.from_isr) {
        vClearInterruptMask(info.isrm);
    } else if(info.kernel_running) {
        vPortExitCritical();
    } else {
        __enable_irq();
    }
}
