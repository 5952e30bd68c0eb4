/*
 * Carries a stream of bytes from a sender to a receiver, either of which may be a task or an
 * interrupt routine. Sends and receives return the number of bytes moved, which can be less than
 * requested. A receiver that blocks on an empty buffer is woken when the trigger level is reached
 * or its ticks run out. By the FreeRTOS rule there is one writer and one reader at a time; more
 * need their own locking.
 */
#pragma once

#include "FreeRTOS.h"
#include "task.h"

#ifdef __cplusplus
extern "C" {
#endif

struct StreamBufferDef_t;
typedef struct StreamBufferDef_t* StreamBufferHandle_t;

/** `pucStreamBufferStorageArea` holds xBufferSizeBytes + 1 bytes; exactly xBufferSizeBytes fit. */
StreamBufferHandle_t xStreamBufferGenericCreateStatic(size_t xBufferSizeBytes, size_t xTriggerLevelBytes,
                                                      BaseType_t xIsMessageBuffer,
                                                      uint8_t* const pucStreamBufferStorageArea,
                                                      StaticStreamBuffer_t* const pxStaticStreamBuffer);
/* pdFALSE selects a plain byte stream without message boundaries. For a size of 64 the storage
   array needs 65 elements. */
#define xStreamBufferCreateStatic(size, trigger, storage, buffer)                                                      \
    xStreamBufferGenericCreateStatic((size), (trigger), pdFALSE, (storage), (buffer))
StreamBufferHandle_t xStreamBufferCreate(size_t xBufferSizeBytes, size_t xTriggerLevelBytes);
void vStreamBufferDelete(StreamBufferHandle_t xStreamBuffer);
/* With 10 bytes free and no waiting time, a send of 16 returns 10, and the caller must deal with
   the other 6. */
size_t xStreamBufferSend(StreamBufferHandle_t xStreamBuffer, const void* pvTxData, size_t xDataLengthBytes,
                         TickType_t xTicksToWait);
size_t xStreamBufferSendFromISR(StreamBufferHandle_t xStreamBuffer, const void* pvTxData, size_t xDataLengthBytes,
                                BaseType_t* const pxHigherPriorityTaskWoken);
size_t xStreamBufferReceive(StreamBufferHandle_t xStreamBuffer, void* pvRxData, size_t xBufferLengthBytes,
                            TickType_t xTicksToWait);
size_t xStreamBufferReceiveFromISR(StreamBufferHandle_t xStreamBuffer, void* pvRxData, size_t xBufferLengthBytes,
                                   BaseType_t* const pxHigherPriorityTaskWoken);
size_t xStreamBufferBytesAvailable(StreamBufferHandle_t xStreamBuffer);
size_t xStreamBufferSpacesAvailable(StreamBufferHandle_t xStreamBuffer);
BaseType_t xStreamBufferIsEmpty(StreamBufferHandle_t xStreamBuffer);
BaseType_t xStreamBufferIsFull(StreamBufferHandle_t xStreamBuffer);
/* A trigger level larger than the buffer could never be reached, so it is refused with pdFALSE. */
BaseType_t xStreamBufferSetTriggerLevel(StreamBufferHandle_t xStreamBuffer, size_t xTriggerLevel);
/** Empties the buffer; refused (pdFAIL) while a task is blocked sending to or receiving from it. */
BaseType_t xStreamBufferReset(StreamBufferHandle_t xStreamBuffer);

#ifdef __cplusplus
}
#endif
