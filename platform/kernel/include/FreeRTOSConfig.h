#pragma once

// Configuration of the kernel for the board (1 kHz tick, 32 priorities, static creation).

#define configTICK_RATE_HZ 1000u
#define configMAX_PRIORITIES 32
#define configMINIMAL_STACK_SIZE 128u
#define configMAX_TASK_NAME_LEN 32
#define configNUM_THREAD_LOCAL_STORAGE_POINTERS 2
#define configTASK_NOTIFICATION_ARRAY_ENTRIES 3
#define configUSE_PREEMPTION 1
#define configUSE_TIME_SLICING 1
#define configIDLE_SHOULD_YIELD 1
#define configUSE_MUTEXES 1
#define configUSE_RECURSIVE_MUTEXES 1
#define configUSE_COUNTING_SEMAPHORES 1
#define configUSE_TIMERS 1
#define configUSE_TRACE_FACILITY 1
#define configGENERATE_RUN_TIME_STATS 1
#define configSUPPORT_STATIC_ALLOCATION 1
#define configSUPPORT_DYNAMIC_ALLOCATION 1
#define configUSE_TICKLESS_IDLE 2
#define configTIMER_TASK_PRIORITY 2
#define configTIMER_QUEUE_LENGTH 32
#define configTIMER_TASK_STACK_DEPTH 256u
#define configIDLE_TASK_NAME "(-_-)"
#define configTIMER_SERVICE_TASK_NAME "TimersSrv"
#define configRECORD_STACK_HIGH_ADDRESS 1

/* Interrupt controller: 4 priority bits; the kernel's critical sections mask levels 5 to 15, so more urgent
 * lines (levels 0 to 4) stay deliverable but must not call the kernel. */
#define configPRIO_BITS 4
#define configLIBRARY_LOWEST_INTERRUPT_PRIORITY 15
#define configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY 5
#define configKERNEL_INTERRUPT_PRIORITY (configLIBRARY_LOWEST_INTERRUPT_PRIORITY << (8 - configPRIO_BITS))
#define configMAX_SYSCALL_INTERRUPT_PRIORITY (configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY << (8 - configPRIO_BITS))

#ifdef __cplusplus
extern "C" {
#endif
/** Failed kernel assertion; the core runtime turns it into a crash report. Never returns. */
__attribute__((noreturn)) void vPortAssertFailed(const char* message);
#ifdef __cplusplus
}
#endif

#define configASSERT(x)                                                                                                \
    do {                                                                                                               \
        if(!(x)) vPortAssertFailed("FreeRTOS Assert");                                                                 \
    } while(0)

#define INCLUDE_vTaskPrioritySet 1
#define INCLUDE_uxTaskPriorityGet 1
#define INCLUDE_vTaskDelete 1
#define INCLUDE_vTaskSuspend 1
#define INCLUDE_xTaskDelayUntil 1
#define INCLUDE_vTaskDelay 1
#define INCLUDE_xTaskGetSchedulerState 1
#define INCLUDE_xTaskGetCurrentTaskHandle 1
#define INCLUDE_uxTaskGetStackHighWaterMark 1
#define INCLUDE_xTaskGetIdleTaskHandle 1
#define INCLUDE_eTaskGetState 1
#define INCLUDE_xTimerPendFunctionCall 1
#define INCLUDE_xTaskAbortDelay 1
#define INCLUDE_xTaskGetHandle 1
#define INCLUDE_xSemaphoreGetMutexHolder 1
