/*
 * Maps the semaphore and mutex names onto the queue functions, with macros alone. Binary
 * semaphores are queues of length 1 with items of no size, so only the message count carries
 * meaning. Recursive mutexes need their own take and give pair, which must not be mixed with the
 * plain one.
 */
#pragma once

#include "queue.h"

typedef QueueHandle_t SemaphoreHandle_t;

/* A give does not wait: when a semaphore's count is already at its maximum, the call fails at
   once. */
#define semGIVE_BLOCK_TIME ((TickType_t)0U)

/* Items of size 0 need no storage, hence the NULL. The semaphore starts empty, so a take blocks
   until the first give. */
#define xSemaphoreCreateBinaryStatic(buffer)                                                                           \
    xQueueGenericCreateStatic(1, 0, NULL, (buffer), queueQUEUE_TYPE_BINARY_SEMAPHORE)
#define xSemaphoreCreateBinary() xQueueGenericCreate(1, 0, queueQUEUE_TYPE_BINARY_SEMAPHORE)
#define xSemaphoreCreateCountingStatic(max, initial, buffer)                                                           \
    xQueueCreateCountingSemaphoreStatic((max), (initial), (buffer))
#define xSemaphoreCreateCounting(max, initial) xQueueCreateCountingSemaphore((max), (initial))
#define xSemaphoreCreateMutexStatic(buffer) xQueueCreateMutexStatic(queueQUEUE_TYPE_MUTEX, (buffer))
#define xSemaphoreCreateMutex() xQueueCreateMutex(queueQUEUE_TYPE_MUTEX)
#define xSemaphoreCreateRecursiveMutexStatic(buffer) xQueueCreateMutexStatic(queueQUEUE_TYPE_RECURSIVE_MUTEX, (buffer))
#define xSemaphoreCreateRecursiveMutex() xQueueCreateMutex(queueQUEUE_TYPE_RECURSIVE_MUTEX)
#define vSemaphoreDelete(s) vQueueDelete((QueueHandle_t)(s))

#define xSemaphoreTake(s, ticks) xQueueSemaphoreTake((s), (ticks))
#define xSemaphoreGive(s) xQueueGenericSend((QueueHandle_t)(s), NULL, semGIVE_BLOCK_TIME, queueSEND_TO_BACK)
#define xSemaphoreTakeRecursive(m, ticks) xQueueTakeMutexRecursive((m), (ticks))
#define xSemaphoreGiveRecursive(m) xQueueGiveMutexRecursive((m))
#define xSemaphoreGiveFromISR(s, woken) xQueueGiveFromISR((QueueHandle_t)(s), (woken))
/* There is no item to copy out, so the buffer is NULL. Not for mutexes, whose holder must be a
   task. */
#define xSemaphoreTakeFromISR(s, woken) xQueueReceiveFromISR((QueueHandle_t)(s), NULL, (woken))
#define uxSemaphoreGetCount(s) uxQueueMessagesWaiting((QueueHandle_t)(s))
#define uxSemaphoreGetCountFromISR(s) uxQueueMessagesWaitingFromISR((QueueHandle_t)(s))
#define xSemaphoreGetMutexHolder(m) xQueueGetMutexHolder((m))
#define xSemaphoreGetMutexHolderFromISR(m) xQueueGetMutexHolderFromISR((m))
