#pragma once

// Kernel base types and port layer of the simulated Cortex-M33. Include this before any other kernel header.

#include <stddef.h>
#include <stdint.h>

#include "FreeRTOSConfig.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef long BaseType_t;
typedef unsigned long UBaseType_t;
typedef uint32_t TickType_t;
typedef uint32_t StackType_t;
#define portSTACK_TYPE uint32_t
#define portBASE_TYPE long
#define configSTACK_DEPTH_TYPE uint32_t
#define configRUN_TIME_COUNTER_TYPE uint32_t

#define portMAX_DELAY ((TickType_t)0xFFFFFFFFu)
#define portTICK_PERIOD_MS ((TickType_t)1000u / configTICK_RATE_HZ)
#define portBYTE_ALIGNMENT 8
#define portNUM_CONFIGURABLE_REGIONS 1

#define pdFALSE ((BaseType_t)0)
#define pdTRUE ((BaseType_t)1)
#define pdPASS (pdTRUE)
#define pdFAIL (pdFALSE)
#define errQUEUE_EMPTY ((BaseType_t)0)
#define errQUEUE_FULL ((BaseType_t)0)
#define errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY (-1)
#define errQUEUE_BLOCKED (-4)
#define errQUEUE_YIELD (-5)

#define pdMS_TO_TICKS(xTimeInMs) ((TickType_t)(((uint64_t)(xTimeInMs) * (uint64_t)configTICK_RATE_HZ) / 1000u))
#define pdTICKS_TO_MS(xTicks) ((TickType_t)(((uint64_t)(xTicks)*1000u) / (uint64_t)configTICK_RATE_HZ))

typedef void (*TaskFunction_t)(void*);

/* Static object records. Their content belongs to the kernel; only their size matters to the caller. */
typedef struct xSTATIC_TCB {
    void* pvDummy[4];
} StaticTask_t;
typedef struct xSTATIC_QUEUE {
    void* pvDummy[24];
} StaticQueue_t;
typedef StaticQueue_t StaticSemaphore_t;
typedef struct xSTATIC_EVENT_GROUP {
    void* pvDummy[8];
} StaticEventGroup_t;
typedef struct xSTATIC_STREAM_BUFFER {
    void* pvDummy[16];
} StaticStreamBuffer_t;
typedef StaticStreamBuffer_t StaticMessageBuffer_t;
typedef struct xSTATIC_TIMER {
    void* pvDummy[12];
} StaticTimer_t;

/* ---- port: interrupts and critical sections ---- */
void vPortEnterCritical(void);
void vPortExitCritical(void);
/** Raises the kernel's interrupt mask (levels 5..15) and returns the previous mask. */
uint32_t ulSetInterruptMask(void);
void vClearInterruptMask(uint32_t ulMask);
/** True in an interrupt routine (the active exception number is not 0). */
BaseType_t xPortIsInsideInterrupt(void);
void vPortYield(void);
void vPortYieldFromISR(BaseType_t xSwitchRequired);
/** Idle hook: waits for the next interrupt (or the kernel's next timeout). The board may provide its own. */
void vPortSuppressTicksAndSleep(TickType_t xExpectedIdleTime);
/** Called on every context switch (and at scheduler start) with the incoming task's lowest stack address. */
void vPortStackGuardHook(StackType_t* pxStackBase);

void* pvPortMalloc(size_t xSize);
void vPortFree(void* pv);

#define portYIELD() vPortYield()
#define portYIELD_WITHIN_API() vPortYield()
#define portYIELD_FROM_ISR(x) vPortYieldFromISR((BaseType_t)(x))
#define portEND_SWITCHING_ISR(x) vPortYieldFromISR((BaseType_t)(x))
#define portENTER_CRITICAL() vPortEnterCritical()
#define portEXIT_CRITICAL() vPortExitCritical()
#define portSET_INTERRUPT_MASK_FROM_ISR() ulSetInterruptMask()
#define portCLEAR_INTERRUPT_MASK_FROM_ISR(x) vClearInterruptMask(x)
#define portDISABLE_INTERRUPTS() ((void)ulSetInterruptMask())
#define portENABLE_INTERRUPTS() vClearInterruptMask(0)
#define portASSERT_IF_IN_ISR() configASSERT(xPortIsInsideInterrupt() == pdFALSE)

#ifdef __cplusplus
}
#endif
