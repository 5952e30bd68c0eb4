/*
 * Declares how tasks are created, scheduled, delayed, inspected and signalled. Tasks are known by
 * opaque handles, and calls that act on a task commonly take null to mean the caller.
 * vTaskStartScheduler hands the CPU to the created tasks and keeps its caller until
 * vTaskEndScheduler stops them. The notification macros expand to generic functions that take a
 * slot index, with slot 0 as the default, so a task can be signalled without a separate kernel
 * object.
 */
#pragma once

#include "FreeRTOS.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tskTaskControlBlock;
typedef struct tskTaskControlBlock* TaskHandle_t;
typedef const struct tskTaskControlBlock* ConstTaskHandle_t;

typedef enum {
    eRunning = 0,
    eReady,
    eBlocked,
    eSuspended,
    eDeleted,
    eInvalid,
} eTaskState;

/* How a notification changes the 32-bit value of the slot. With 0x01 stored, eSetBits with 0x04
   gives 0x05; eIncrement adds one and ignores the value passed. eSetValueWithoutOverwrite fails
   when an earlier notification is still pending, whereas eSetValueWithOverwrite replaces the value
   regardless. */
typedef enum {
    eNoAction = 0,
    eSetBits,
    eIncrement,
    eSetValueWithOverwrite,
    eSetValueWithoutOverwrite,
} eNotifyAction;

/* A snapshot of one task. The current priority exceeds the base priority while the task inherits
   urgency through a mutex it holds. The pointers refer to the task's own memory, so they must not
   be used after the task is gone. */
typedef struct xTASK_STATUS {
    TaskHandle_t xHandle;
    const char* pcTaskName;
    UBaseType_t xTaskNumber;
    eTaskState eCurrentState;
    UBaseType_t uxCurrentPriority;
    UBaseType_t uxBasePriority;
    configRUN_TIME_COUNTER_TYPE ulRunTimeCounter;
    StackType_t* pxStackBase;
    StackType_t* pxTopOfStack;
    StackType_t* pxEndOfStack;
    configSTACK_DEPTH_TYPE usStackHighWaterMark;
} TaskStatus_t;

/* Start of a timed wait. The overflow count goes with the tick because the tick counter wraps:
   from 0xFFFFFFF0 to 0x00000010 is 32 ticks, not a step backwards. */
typedef struct xTIME_OUT {
    BaseType_t xOverflowCount;
    TickType_t xTimeOnEntering;
} TimeOut_t;

/* The suspended state is 0 and "not started" is nonzero, so compare against these names instead of
   testing the result as a boolean. */
#define taskSCHEDULER_SUSPENDED ((BaseType_t)0)
#define taskSCHEDULER_NOT_STARTED ((BaseType_t)1)
#define taskSCHEDULER_RUNNING ((BaseType_t)2)

#define tskIDLE_PRIORITY ((UBaseType_t)0U)
#define tskDEFAULT_INDEX_TO_NOTIFY 0

#define taskYIELD() portYIELD()
#define taskENTER_CRITICAL() portENTER_CRITICAL()
#define taskEXIT_CRITICAL() portEXIT_CRITICAL()
/* Returns the previous interrupt mask, which must be handed to taskEXIT_CRITICAL_FROM_ISR so that
   nested sections restore the right level. */
#define taskENTER_CRITICAL_FROM_ISR() portSET_INTERRUPT_MASK_FROM_ISR()
#define taskEXIT_CRITICAL_FROM_ISR(x) portCLEAR_INTERRUPT_MASK_FROM_ISR(x)
#define taskDISABLE_INTERRUPTS() portDISABLE_INTERRUPTS()
#define taskENABLE_INTERRUPTS() portENABLE_INTERRUPTS()

/* ---- creation and deletion ---- */
TaskHandle_t xTaskCreateStatic(TaskFunction_t pxTaskCode, const char* pcName, uint32_t ulStackDepth, void* pvParameters,
                               UBaseType_t uxPriority, StackType_t* puxStackBuffer, StaticTask_t* pxTaskBuffer);
/* Priorities run from 0 to configMAX_PRIORITIES - 1, here 31, and a larger number is more urgent.
   Check the result: creation fails when memory for the stack or task record runs out. */
BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char* pcName, configSTACK_DEPTH_TYPE usStackDepth,
                       void* pvParameters, UBaseType_t uxPriority, TaskHandle_t* pxCreatedTask);
/** Deletes a task (null: the caller). A task blocked in any wait, also inside a queue send, is removed from it. */
void vTaskDelete(TaskHandle_t xTaskToDelete);

/* ---- scheduling ---- */
void vTaskStartScheduler(void);
/** Stops every task and returns from vTaskStartScheduler on the thread that called it (used by tests). */
void vTaskEndScheduler(void);
/* Stops task switches but not interrupts. Calls nest, so each needs its xTaskResumeAll, and the
   caller must not block in between. */
void vTaskSuspendAll(void);
BaseType_t xTaskResumeAll(void);
BaseType_t xTaskGetSchedulerState(void);

void vTaskDelay(TickType_t xTicksToDelay);
/* Keeps a fixed period by counting from the previous wake time, not from now. With 1000 stored and
   an increment of 10 the task wakes at tick 1010, which is stored for the next round, so the time
   spent working adds no drift. Returns pdFALSE when that tick had already passed and no delay took
   place. */
BaseType_t xTaskDelayUntil(TickType_t* pxPreviousWakeTime, TickType_t xTimeIncrement);
#define vTaskDelayUntil(pxPreviousWakeTime, xTimeIncrement) ((void)xTaskDelayUntil(pxPreviousWakeTime, xTimeIncrement))
/* Ends the task's wait early as if it had timed out; fails when the task is not blocked. */
BaseType_t xTaskAbortDelay(TaskHandle_t xTask);

UBaseType_t uxTaskPriorityGet(TaskHandle_t xTask);
UBaseType_t uxTaskPriorityGetFromISR(TaskHandle_t xTask);
UBaseType_t uxTaskBasePriorityGet(TaskHandle_t xTask);
void vTaskPrioritySet(TaskHandle_t xTask, UBaseType_t uxNewPriority);
void vTaskSuspend(TaskHandle_t xTaskToSuspend);
void vTaskResume(TaskHandle_t xTaskToResume);
/* A pdTRUE result means the routine should request a task switch before it ends. */
BaseType_t xTaskResumeFromISR(TaskHandle_t xTaskToResume);
eTaskState eTaskGetState(TaskHandle_t xTask);

/* ---- queries ---- */
TickType_t xTaskGetTickCount(void);
TickType_t xTaskGetTickCountFromISR(void);
TaskHandle_t xTaskGetCurrentTaskHandle(void);
TaskHandle_t xTaskGetIdleTaskHandle(void);
/* Searches by name and returns null when nothing matches. Names hold at most 31 characters, as the
   limit of 32 includes the terminator. */
TaskHandle_t xTaskGetHandle(const char* pcNameToQuery);
char* pcTaskGetName(TaskHandle_t xTaskToQuery);
UBaseType_t uxTaskGetNumberOfTasks(void);
/** Lowest amount of stack (in words) that remained free since the task started. */
UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t xTask);
/* The array must have room for all tasks, otherwise nothing is filled in and the result is 0.
   Leave a margin, since tasks may be created after uxTaskGetNumberOfTasks was read. */
UBaseType_t uxTaskGetSystemState(TaskStatus_t* pxTaskStatusArray, UBaseType_t uxArraySize,
                                 configRUN_TIME_COUNTER_TYPE* pulTotalRunTime);
void vTaskGetInfo(TaskHandle_t xTask, TaskStatus_t* pxTaskStatus, BaseType_t xGetFreeStackSpace, eTaskState eState);
configRUN_TIME_COUNTER_TYPE ulTaskGetRunTimeCounter(TaskHandle_t xTask);
configRUN_TIME_COUNTER_TYPE ulTaskGetIdleRunTimeCounter(void);

void vTaskSetTimeOutState(TimeOut_t* pxTimeOut);
/* Call vTaskSetTimeOutState once before a retry loop, then this on each pass. If 30 of 100 ticks
   have gone, it lowers *pxTicksToWait to 70, so repeated waits together stay within the first
   limit. */
BaseType_t xTaskCheckForTimeOut(TimeOut_t* pxTimeOut, TickType_t* pxTicksToWait);

/* ---- thread-local slots ---- */
void vTaskSetThreadLocalStoragePointer(TaskHandle_t xTaskToSet, BaseType_t xIndex, void* pvValue);
/* Valid indexes are 0 and 1, as configNUM_THREAD_LOCAL_STORAGE_POINTERS is 2. */
void* pvTaskGetThreadLocalStoragePointer(TaskHandle_t xTaskToQuery, BaseType_t xIndex);

/* ---- notifications ---- */
BaseType_t xTaskGenericNotify(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify, uint32_t ulValue,
                              eNotifyAction eAction, uint32_t* pulPreviousNotificationValue);
BaseType_t xTaskGenericNotifyFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify, uint32_t ulValue,
                                     eNotifyAction eAction, uint32_t* pulPreviousNotificationValue,
                                     BaseType_t* pxHigherPriorityTaskWoken);
void vTaskGenericNotifyGiveFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify,
                                   BaseType_t* pxHigherPriorityTaskWoken);
/* The entry mask is applied only when no notification is pending, so it cannot erase one that has
   already arrived. The exit mask is applied after the value has been reported through
   pulNotificationValue. */
BaseType_t xTaskGenericNotifyWait(UBaseType_t uxIndexToWaitOn, uint32_t ulBitsToClearOnEntry,
                                  uint32_t ulBitsToClearOnExit, uint32_t* pulNotificationValue,
                                  TickType_t xTicksToWait);
/* Uses the slot as a light semaphore and returns the count from before the change. With a count of
   3 it returns 3 and leaves 0 if xClearCountOnExit is true, or 2 if false. A result of 0 means the
   wait timed out. */
uint32_t ulTaskGenericNotifyTake(UBaseType_t uxIndexToWaitOn, BaseType_t xClearCountOnExit, TickType_t xTicksToWait);
BaseType_t xTaskGenericNotifyStateClear(TaskHandle_t xTask, UBaseType_t uxIndexToClear);
uint32_t ulTaskGenericNotifyValueClear(TaskHandle_t xTask, UBaseType_t uxIndexToClear, uint32_t ulBitsToClear);

#define xTaskNotify(t, v, a) xTaskGenericNotify((t), tskDEFAULT_INDEX_TO_NOTIFY, (v), (a), NULL)
#define xTaskNotifyIndexed(t, i, v, a) xTaskGenericNotify((t), (i), (v), (a), NULL)
#define xTaskNotifyAndQuery(t, v, a, p) xTaskGenericNotify((t), tskDEFAULT_INDEX_TO_NOTIFY, (v), (a), (p))
#define xTaskNotifyAndQueryIndexed(t, i, v, a, p) xTaskGenericNotify((t), (i), (v), (a), (p))
/* Counterpart of ulTaskNotifyTake: the count goes up by one, and the 0 passed as value plays no
   part. */
#define xTaskNotifyGive(t) xTaskGenericNotify((t), tskDEFAULT_INDEX_TO_NOTIFY, 0, eIncrement, NULL)
#define xTaskNotifyGiveIndexed(t, i) xTaskGenericNotify((t), (i), 0, eIncrement, NULL)
#define xTaskNotifyFromISR(t, v, a, w) xTaskGenericNotifyFromISR((t), tskDEFAULT_INDEX_TO_NOTIFY, (v), (a), NULL, (w))
#define xTaskNotifyIndexedFromISR(t, i, v, a, w) xTaskGenericNotifyFromISR((t), (i), (v), (a), NULL, (w))
#define xTaskNotifyAndQueryFromISR(t, v, a, p, w)                                                                      \
    xTaskGenericNotifyFromISR((t), tskDEFAULT_INDEX_TO_NOTIFY, (v), (a), (p), (w))
#define xTaskNotifyAndQueryIndexedFromISR(t, i, v, a, p, w) xTaskGenericNotifyFromISR((t), (i), (v), (a), (p), (w))
#define vTaskNotifyGiveFromISR(t, w) vTaskGenericNotifyGiveFromISR((t), tskDEFAULT_INDEX_TO_NOTIFY, (w))
#define vTaskNotifyGiveIndexedFromISR(t, i, w) vTaskGenericNotifyGiveFromISR((t), (i), (w))
#define xTaskNotifyWait(e, x, v, t) xTaskGenericNotifyWait(tskDEFAULT_INDEX_TO_NOTIFY, (e), (x), (v), (t))
#define xTaskNotifyWaitIndexed(i, e, x, v, t) xTaskGenericNotifyWait((i), (e), (x), (v), (t))
#define ulTaskNotifyTake(c, t) ulTaskGenericNotifyTake(tskDEFAULT_INDEX_TO_NOTIFY, (c), (t))
#define ulTaskNotifyTakeIndexed(i, c, t) ulTaskGenericNotifyTake((i), (c), (t))
#define xTaskNotifyStateClear(t) xTaskGenericNotifyStateClear((t), tskDEFAULT_INDEX_TO_NOTIFY)
#define xTaskNotifyStateClearIndexed(t, i) xTaskGenericNotifyStateClear((t), (i))
#define ulTaskNotifyValueClear(t, b) ulTaskGenericNotifyValueClear((t), tskDEFAULT_INDEX_TO_NOTIFY, (b))
#define ulTaskNotifyValueClearIndexed(t, i, b) ulTaskGenericNotifyValueClear((t), (i), (b))

/* ---- memory of the kernel's own tasks, supplied by the application ---- */
void vApplicationGetIdleTaskMemory(StaticTask_t** ppxIdleTaskTCBBuffer, StackType_t** ppxIdleTaskStackBuffer,
                                   uint32_t* pulIdleTaskStackSize);
/* The buffers handed back stay in use for as long as the service task exists, so they must not be
   local variables of this function. */
void vApplicationGetTimerTaskMemory(StaticTask_t** ppxTimerTaskTCBBuffer, StackType_t** ppxTimerTaskStackBuffer,
                                    uint32_t* pulTimerTaskStackSize);

#ifdef __cplusplus
}
#endif
