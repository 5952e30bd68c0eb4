#pragma once

// Fixed-size message queue: the inbox of every service. Messages are copied in and out.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekoMessageQueue TekoMessageQueue;

TekoMessageQueue* teko_message_queue_alloc(uint32_t msg_count, uint32_t msg_size);
void teko_message_queue_free(TekoMessageQueue* queue);

/** Copies one message to the back. From an interrupt (or with interrupts masked) the timeout must be 0. */
TekoStatus teko_message_queue_put(TekoMessageQueue* queue, const void* message, uint32_t timeout);
/** Takes the front message; the same rules as put. */
TekoStatus teko_message_queue_get(TekoMessageQueue* queue, void* message, uint32_t timeout);
/** Copies the front message without taking it. */
TekoStatus teko_message_queue_peek(TekoMessageQueue* queue, void* message, uint32_t timeout);

uint32_t teko_message_queue_get_count(TekoMessageQueue* queue);
uint32_t teko_message_queue_get_space(TekoMessageQueue* queue);
TekoStatus teko_message_queue_reset(TekoMessageQueue* queue);

#ifdef __cplusplus
}
#endif
