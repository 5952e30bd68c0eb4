#pragma once

// Threads over kernel tasks: name, application id, priority, stack, body and return code, state callbacks, a
// signal callback, redirectable stdout and stdin, thread flags. A thread ends by returning from its body; the
// reaper then deletes its task and reports it Stopped. Service threads live for the whole run.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoThreadStateStopped,
    TekoThreadStateStopping,
    TekoThreadStateStarting,
    TekoThreadStateRunning,
} TekoThreadState;

typedef enum {
    TekoThreadPriorityIdle = 0,
    TekoThreadPriorityInit = 4,
    TekoThreadPriorityLowest = 14,
    TekoThreadPriorityLow = 15,
    TekoThreadPriorityNormal = 16,
    TekoThreadPriorityHigh = 17,
    TekoThreadPriorityHighest = 18,
    TekoThreadPriorityIsr = 31,
} TekoThreadPriority;

typedef struct TekoThread TekoThread;
/** The kernel task handle; the address of a TekoThread is its id. */
typedef void* TekoThreadId;

typedef struct TekoThreadList TekoThreadList;

typedef int32_t (*TekoThreadCallback)(void* context);
typedef void (*TekoThreadStateCallback)(TekoThread* thread, TekoThreadState state, void* context);
typedef bool (*TekoThreadSignalCallback)(uint32_t signal, void* arg, void* context);
typedef void (*TekoThreadStdoutWriteCallback)(const char* data, size_t size, void* context);
typedef size_t (*TekoThreadStdinReadCallback)(char* buffer, size_t size, uint32_t timeout, void* context);

/** Largest stack a thread may ask for, in bytes. */
#define TEKO_THREAD_STACK_SIZE_MAX 0x3FFFCU

TekoThread* teko_thread_alloc(void);
TekoThread* teko_thread_alloc_ex(const char* name, uint32_t stack_size, TekoThreadCallback callback, void* context);
/** Object and stack come from the memory pool and are never freed; the body must never return. */
TekoThread* teko_thread_alloc_service(const char* name, uint32_t stack_size, TekoThreadCallback callback,
                                      void* context);
/** Only a Stopped thread that is not a service. */
void teko_thread_free(TekoThread* thread);

// Setters take a Stopped thread.
void teko_thread_set_name(TekoThread* thread, const char* name);
void teko_thread_set_appid(TekoThread* thread, const char* appid);
void teko_thread_set_stack_size(TekoThread* thread, size_t stack_size);
void teko_thread_set_callback(TekoThread* thread, TekoThreadCallback callback);
void teko_thread_set_context(TekoThread* thread, void* context);
void teko_thread_set_priority(TekoThread* thread, TekoThreadPriority priority);
void teko_thread_set_state_callback(TekoThread* thread, TekoThreadStateCallback callback);
void teko_thread_set_state_context(TekoThread* thread, void* context);
/** Also allowed on the running thread by itself. */
void teko_thread_set_signal_callback(TekoThread* thread, TekoThreadSignalCallback callback, void* context);
void teko_thread_enable_heap_trace(TekoThread* thread);
void teko_thread_disable_heap_trace(TekoThread* thread);

/** A thread of higher priority than the caller runs before this returns. */
void teko_thread_start(TekoThread* thread);
/** Polls every 2 ticks until the thread is Stopped. */
bool teko_thread_join(TekoThread* thread);
TekoThreadState teko_thread_get_state(TekoThread* thread);
/** Only for a Stopped thread. */
int32_t teko_thread_get_return_code(TekoThread* thread);
TekoThreadId teko_thread_get_id(TekoThread* thread);
TekoThreadSignalCallback teko_thread_get_signal_callback(const TekoThread* thread);
/** Calls the signal callback on the caller's thread; false when there is none. */
bool teko_thread_signal(const TekoThread* thread, uint32_t signal, void* arg);
/** Bytes the thread still had allocated when its body returned (heap trace on only). */
size_t teko_thread_get_heap_size(TekoThread* thread);

TekoThread* teko_thread_get_current(void);
TekoThreadId teko_thread_get_current_id(void);
TekoThreadPriority teko_thread_get_current_priority(void);
void teko_thread_set_current_priority(TekoThreadPriority priority);
void teko_thread_yield(void);
void teko_thread_suspend(TekoThreadId thread_id);

/** ORs `flags` into the thread's flags from any context; returns the flags now set or TekoFlagErrorParameter. */
uint32_t teko_thread_flags_set(TekoThreadId thread_id, uint32_t flags);
/** Waits on the calling thread's own flags; returns the flags that satisfied the wait or a TekoFlag error. */
uint32_t teko_thread_flags_wait(uint32_t flags, uint32_t options, uint32_t timeout);

const char* teko_thread_get_name(TekoThreadId thread_id);
const char* teko_thread_get_appid(TekoThreadId thread_id);
/** Bytes of stack never used. */
uint32_t teko_thread_get_stack_space(TekoThreadId thread_id);
/** Slot 0 only. */
void* teko_thread_local_storage_pointer_get(TekoThreadId thread_id, uint32_t index);
void teko_thread_local_storage_pointer_set(TekoThreadId thread_id, uint32_t index, void* value);
/** Fills the list with every kernel task and closes the refresh. */
bool teko_thread_enumerate(TekoThreadList* thread_list);

// Standard output and input of the calling thread, which must be a TekoThread.
/** Flushes to the old destination first; null restores the log handlers. */
void teko_thread_set_stdout_callback(TekoThreadStdoutWriteCallback callback, void* context);
void teko_thread_set_stdin_callback(TekoThreadStdinReadCallback callback, void* context);
size_t teko_thread_stdout_write(const char* data, size_t size);
int32_t teko_thread_stdout_flush(void);
size_t teko_thread_stdin_read(char* buffer, size_t size, uint32_t timeout);

/** Creates the queue of finished threads; once, before the scheduler starts. */
void teko_thread_init(void);
/** The reaper loop; never returns. */
__attribute__((noreturn)) void teko_thread_scrub(void);

#ifdef __cplusplus
}
#endif
