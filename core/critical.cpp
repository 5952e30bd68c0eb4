#include "core/critical.h"
#include "core/port.h"

#include <FreeRTOS.h>
#include <task.h>

extern "C" __TekoCriticalInfo __teko_critical_enter(void) {
    __TekoCriticalInfo info = {0, false, false};
    info.from_isr = teko_port_exception_number() != 0 || teko_port_interrupts_masked();
    info.kernel_running = xTaskGetSchedulerState() == taskSCHEDULER_RUNNING;
    if(info.from_isr) {
        info.isrm = ulSetInterruptMask();
    } else if(info.kernel_running) {
        vPortEnterCritical();
    } else {
        teko_port_interrupts_disable();
    }
    return info;
}

extern "C" void __teko_critical_exit(__TekoCriticalInfo info) {
    if(info.from_isr) {
        vClearInterruptMask(info.isrm);
    } else if(info.kernel_running) {
        vPortExitCritical();
    } else {
        teko_port_interrupts_enable();
    }
}
