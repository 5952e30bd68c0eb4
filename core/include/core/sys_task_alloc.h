#pragma once

// Memory of the kernel's own threads: the idle thread "(-_-)" and the timer service "TimersSrv". The kernel asks
// for it when the scheduler starts; both blocks come from the memory pool and are never freed.

#include <FreeRTOS.h>
#include <task.h>

#ifdef __cplusplus
extern "C" {
#endif

void vApplicationGetIdleTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth);
void vApplicationGetTimerTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth);

#ifdef __cplusplus
}
#endif
