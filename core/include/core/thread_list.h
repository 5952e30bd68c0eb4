#pragma once

// A snapshot of every task with its memory figures and its CPU load between two refreshes. The owner keeps one
// list and refreshes it with teko_thread_enumerate.

#include "thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    TekoThread* thread; /**< the task's handle: the key */
    const char* app_id; /**< owned by the item: stays valid after the task is gone */
    const char* name; /**< owned by the item */
    TekoThreadPriority priority;
    uintptr_t stack_address;
    size_t heap;
    uint32_t stack_size;
    uint32_t stack_min_free;
    const char* state;
    float cpu;
    uint32_t counter_previous;
    uint32_t counter_current;
    uint32_t tick;
} TekoThreadListItem;

TekoThreadList* teko_thread_list_alloc(void);
void teko_thread_list_free(TekoThreadList* list);
size_t teko_thread_list_size(const TekoThreadList* list);
TekoThreadListItem* teko_thread_list_get_at(TekoThreadList* list, size_t position);
/** The item of that task, or a new zero-filled one; either way it counts as seen by the refresh in progress. */
TekoThreadListItem* teko_thread_list_get_or_insert(TekoThreadList* list, TekoThread* thread);
/** Copies the texts into the item (null stores null). */
void teko_thread_list_item_set_names(TekoThreadListItem* item, const char* app_id, const char* name);
/** Closes a refresh: drops the items it did not see and computes the load of the others. */
void teko_thread_list_process(TekoThreadList* list, uint32_t runtime, uint32_t tick);
/** Share of time spent in interrupts between the last two refreshes (a fraction, not a percent). */
float teko_thread_list_get_isr_time(const TekoThreadList* list);

#ifdef __cplusplus
}
#endif
