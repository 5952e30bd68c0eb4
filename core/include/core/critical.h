#pragma once

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

/** State handed from a critical section's entry to its exit. */
typedef struct {
    uint32_t isrm; /**< interrupt mask in force before (interrupt or masked entry only) */
    bool from_isr; /**< entered in an interrupt handler or with interrupts masked */
    bool kernel_running; /**< the scheduler was running at entry */
} __TekoCriticalInfo;

/** Enters a critical section that works in threads, interrupts and before the scheduler starts. */
__TekoCriticalInfo __teko_critical_enter(void);
void __teko_critical_exit(__TekoCriticalInfo info);

#define TEKO_CRITICAL_ENTER() __TekoCriticalInfo __teko_critical_info = __teko_critical_enter()
#define TEKO_CRITICAL_EXIT() __teko_critical_exit(__teko_critical_info)

#ifdef __cplusplus
}
#endif
