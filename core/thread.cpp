#include "core/thread.h"
#include "core/thread_reaper.h"
#include "core/thread_list.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr.h"
#include "core/memmgr_heap.h"
#include "core/message_queue.h"
#include "core/port.h"
#include "core/teko_string.h"

#include <FreeRTOS.h>
#include <task.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#define TAG "TekoThread"

namespace {

// Interrupt handlers only; masked interrupts in a thread do not count here.
bool in_isr() {
    return xPortIsInsideInterrupt() != pdFALSE;
}

// Thread-local slot of the task that holds its TekoThread; slot 0 is free for others.
constexpr BaseType_t kThreadSlot = 1;
// Task notification slot that carries the thread flags.
constexpr UBaseType_t kFlagsSlot = 1;
constexpr uint32_t kReaperQueueDepth = 8;

} // namespace

struct TekoThreadStdout {
    TekoThreadStdoutWriteCallback write_callback;
    TekoString* buffer;
    void* context;
};

struct TekoThreadStdin {
    TekoThreadStdinReadCallback read_callback;
    TekoString* unread_buffer;
    void* context;
};

struct TekoThread {
    StaticTask_t container;
    StackType_t* stack_buffer;
    volatile TekoThreadState state;
    int32_t ret;

    TekoThreadCallback callback;
    void* context;
    TekoThreadStateCallback state_callback;
    void* state_context;
    TekoThreadSignalCallback signal_callback;
    void* signal_context;

    char* name;
    char* appid;
    TekoThreadPriority priority;
    size_t stack_size;
    size_t heap_size;

    TekoThreadStdout output;
    TekoThreadStdin input;

    bool is_service;
    bool heap_trace_enabled;
};

// The thread's address is its task handle.
static_assert(offsetof(TekoThread, container) == 0);

namespace {

TekoMessageQueue* reaper_queue = nullptr;

TaskHandle_t task_of(TekoThreadId id) {
    return static_cast<TaskHandle_t>(id);
}

TaskHandle_t task_of(TekoThread* thread) {
    return reinterpret_cast<TaskHandle_t>(&thread->container);
}

TekoThread* thread_of(TaskHandle_t task) {
    return static_cast<TekoThread*>(pvTaskGetThreadLocalStoragePointer(task, kThreadSlot));
}

bool scheduler_started() {
    return xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED;
}

void replace_text(char*& field, const char* text) {
    free(field);
    field = text ? strdup(text) : nullptr;
}

void set_state(TekoThread* thread, TekoThreadState state) {
    thread->state = state;
    // After Stopped the owner may free the thread from this very callback.
    if(thread->state_callback) thread->state_callback(thread, state, thread->state_context);
}

void check_stopped(const TekoThread* thread) {
    teko_check(thread);
    teko_check(thread->state == TekoThreadStateStopped);
}

void common_setup(TekoThread* thread) {
    thread->output.buffer = teko_string_alloc();
    thread->input.unread_buffer = teko_string_alloc();

    TekoThread* parent = nullptr;
    const char* appid = "driver";
    if(scheduler_started()) {
        parent = teko_thread_get_current();
        appid = parent && parent->appid ? parent->appid : "unknown";
    }
    thread->appid = strdup(appid);
    thread->priority = TekoThreadPriorityNormal;

    switch(teko_port_heap_track_mode()) {
    case TekoPortHeapTrackAll:
        thread->heap_trace_enabled = true;
        break;
    case TekoPortHeapTrackTree:
        thread->heap_trace_enabled = parent && parent->heap_trace_enabled;
        break;
    default:
        thread->heap_trace_enabled = false;
        break;
    }
}

void send(TekoThread* thread, const char* data, size_t size) {
    if(thread->output.write_callback) {
        thread->output.write_callback(data, size, thread->output.context);
    } else {
        teko_log_tx(reinterpret_cast<const uint8_t*>(data), size);
    }
}

int32_t flush(TekoThread* thread) {
    TekoString* buffer = thread->output.buffer;
    if(!teko_string_empty(buffer)) {
        send(thread, teko_string_get_cstr(buffer), teko_string_size(buffer));
        teko_string_reset(buffer);
    }
    return 0;
}

TekoThread* current_checked() {
    TekoThread* thread = teko_thread_get_current();
    teko_check(thread);
    return thread;
}

void body(void* argument) {
    auto* thread = static_cast<TekoThread*>(argument);
    teko_check(thread);
    TaskHandle_t task = xTaskGetCurrentTaskHandle();
    teko_check(thread_of(task) == nullptr);
    vTaskSetThreadLocalStoragePointer(task, kThreadSlot, thread);

    teko_check(thread->state == TekoThreadStateStarting);
    set_state(thread, TekoThreadStateRunning);

    const bool traced = thread->heap_trace_enabled;
    if(traced) memmgr_heap_enable_thread_trace(task);

    thread->ret = thread->callback(thread->context);

    if(thread->is_service) teko_crash("Service threads MUST NOT return");

    if(traced) {
        // Blocks the body handed to other threads are often released a moment after it returns.
        teko_delay_ms(33);
        thread->heap_size = memmgr_heap_get_thread_memory(task);
        teko_log_print_format(thread->heap_size ? TekoLogLevelError : TekoLogLevelInfo, TAG,
                              "%s allocation balance: %zu", thread->name ? thread->name : "Thread", thread->heap_size);
        memmgr_heap_disable_thread_trace(task);
    }

    teko_check(thread->state == TekoThreadStateRunning);
    flush(thread);
    set_state(thread, TekoThreadStateStopping);
    teko_check(teko_message_queue_put(reaper_queue, &thread, TekoWaitForever) == TekoStatusOk);
    vTaskSuspend(nullptr);
    teko_crash("You are doing it wrong");
}

const char* state_name(eTaskState state) {
    switch(state) {
    case eRunning:
        return "Running";
    case eReady:
        return "Ready";
    case eBlocked:
        return "Blocked";
    case eSuspended:
        return "Suspended";
    case eDeleted:
        return "Deleted";
    case eInvalid:
        return "Invalid";
    default:
        return "?";
    }
}

} // namespace

extern "C" {

TekoThread* teko_thread_alloc(void) {
    auto* thread = static_cast<TekoThread*>(calloc(1, sizeof(TekoThread)));
    teko_check(thread);
    common_setup(thread);
    return thread;
}

TekoThread* teko_thread_alloc_ex(const char* name, uint32_t stack_size, TekoThreadCallback callback, void* context) {
    TekoThread* thread = teko_thread_alloc();
    teko_thread_set_name(thread, name);
    teko_thread_set_stack_size(thread, stack_size);
    teko_thread_set_callback(thread, callback);
    teko_thread_set_context(thread, context);
    return thread;
}

TekoThread* teko_thread_alloc_service(const char* name, uint32_t stack_size, TekoThreadCallback callback,
                                      void* context) {
    auto* thread = static_cast<TekoThread*>(memmgr_alloc_from_pool(sizeof(TekoThread)));
    teko_check(thread);
    memset(static_cast<void*>(thread), 0, sizeof(TekoThread));
    common_setup(thread);
    thread->is_service = true;
    thread->stack_size = stack_size;
    thread->stack_buffer = static_cast<StackType_t*>(memmgr_alloc_from_pool(stack_size));
    teko_thread_set_name(thread, name);
    teko_thread_set_callback(thread, callback);
    teko_thread_set_context(thread, context);
    return thread;
}

void teko_thread_free(TekoThread* thread) {
    teko_check(thread);
    teko_check(!thread->is_service);
    teko_check(thread->state == TekoThreadStateStopped);
    free(thread->name);
    free(thread->appid);
    free(thread->stack_buffer);
    teko_string_free(thread->output.buffer);
    teko_string_free(thread->input.unread_buffer);
    free(thread);
}

void teko_thread_set_name(TekoThread* thread, const char* name) {
    check_stopped(thread);
    replace_text(thread->name, name);
}

void teko_thread_set_appid(TekoThread* thread, const char* appid) {
    check_stopped(thread);
    replace_text(thread->appid, appid);
}

void teko_thread_set_stack_size(TekoThread* thread, size_t stack_size) {
    check_stopped(thread);
    teko_check(!thread->is_service);
    teko_check(stack_size > 0 && stack_size <= TEKO_THREAD_STACK_SIZE_MAX && stack_size % 4 == 0);
    free(thread->stack_buffer);
    thread->stack_buffer = static_cast<StackType_t*>(malloc(stack_size));
    thread->stack_size = stack_size;
}

void teko_thread_set_callback(TekoThread* thread, TekoThreadCallback callback) {
    check_stopped(thread);
    thread->callback = callback;
}

void teko_thread_set_context(TekoThread* thread, void* context) {
    check_stopped(thread);
    thread->context = context;
}

void teko_thread_set_priority(TekoThread* thread, TekoThreadPriority priority) {
    check_stopped(thread);
    teko_check(uint32_t(priority) <= 31);
    thread->priority = priority;
}

void teko_thread_set_state_callback(TekoThread* thread, TekoThreadStateCallback callback) {
    check_stopped(thread);
    thread->state_callback = callback;
}

void teko_thread_set_state_context(TekoThread* thread, void* context) {
    check_stopped(thread);
    thread->state_context = context;
}

void teko_thread_set_signal_callback(TekoThread* thread, TekoThreadSignalCallback callback, void* context) {
    teko_check(thread);
    teko_check(thread->state == TekoThreadStateStopped || teko_thread_get_current() == thread);
    thread->signal_callback = callback;
    thread->signal_context = context;
}

void teko_thread_enable_heap_trace(TekoThread* thread) {
    teko_check(thread);
    thread->heap_trace_enabled = true;
}

void teko_thread_disable_heap_trace(TekoThread* thread) {
    teko_check(thread);
    thread->heap_trace_enabled = false;
}

void teko_thread_start(TekoThread* thread) {
    teko_check(thread);
    teko_check(thread->callback);
    teko_check(thread->state == TekoThreadStateStopped);
    teko_check(thread->stack_size > 0);
    set_state(thread, TekoThreadStateStarting);
    TaskHandle_t task = xTaskCreateStatic(body, thread->name, thread->stack_size / 4, thread,
                                          UBaseType_t(thread->priority), thread->stack_buffer, &thread->container);
    teko_check(task == task_of(thread));
}

bool teko_thread_join(TekoThread* thread) {
    teko_check(thread);
    teko_check(!thread->is_service);
    teko_check(teko_thread_get_current() != thread);
    while(thread->state != TekoThreadStateStopped) teko_delay_tick(2);
    return true;
}

TekoThreadState teko_thread_get_state(TekoThread* thread) {
    teko_check(thread);
    return thread->state;
}

int32_t teko_thread_get_return_code(TekoThread* thread) {
    check_stopped(thread);
    return thread->ret;
}

TekoThreadId teko_thread_get_id(TekoThread* thread) {
    teko_check(thread);
    return thread;
}

TekoThreadSignalCallback teko_thread_get_signal_callback(const TekoThread* thread) {
    teko_check(thread);
    return thread->signal_callback;
}

bool teko_thread_signal(const TekoThread* thread, uint32_t signal, void* arg) {
    teko_check(thread);
    if(!thread->signal_callback) return false;
    return thread->signal_callback(signal, arg, thread->signal_context);
}

size_t teko_thread_get_heap_size(TekoThread* thread) {
    teko_check(thread);
    return thread->heap_size;
}

TekoThread* teko_thread_get_current(void) {
    if(!scheduler_started()) return nullptr;
    return thread_of(xTaskGetCurrentTaskHandle());
}

TekoThreadId teko_thread_get_current_id(void) {
    return xTaskGetCurrentTaskHandle();
}

TekoThreadPriority teko_thread_get_current_priority(void) {
    return TekoThreadPriority(uxTaskPriorityGet(nullptr));
}

void teko_thread_set_current_priority(TekoThreadPriority priority) {
    teko_check(uint32_t(priority) <= 31);
    vTaskPrioritySet(nullptr, UBaseType_t(priority));
}

void teko_thread_yield(void) {
    teko_check(!teko_kernel_is_irq_or_masked());
    taskYIELD();
}

void teko_thread_suspend(TekoThreadId thread_id) {
    teko_check(thread_id);
    vTaskSuspend(task_of(thread_id));
}

uint32_t teko_thread_flags_set(TekoThreadId thread_id, uint32_t flags) {
    if(thread_id == nullptr || (flags & TekoFlagError)) return TekoFlagErrorParameter;
    uint32_t previous = 0;
    if(teko_kernel_is_irq_or_masked()) {
        BaseType_t woken = pdFALSE;
        xTaskNotifyAndQueryIndexedFromISR(task_of(thread_id), kFlagsSlot, flags, eSetBits, &previous, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        xTaskNotifyAndQueryIndexed(task_of(thread_id), kFlagsSlot, flags, eSetBits, &previous);
    }
    return previous | flags;
}

uint32_t teko_thread_flags_wait(uint32_t flags, uint32_t options, uint32_t timeout) {
    if(teko_kernel_is_irq_or_masked()) return TekoFlagErrorISR;
    if(flags & TekoFlagError) return TekoFlagErrorParameter;

    const bool wait_all = options & TekoFlagWaitAll;
    const uint32_t clear = (options & TekoFlagNoClear) ? 0 : flags;
    TaskHandle_t self = xTaskGetCurrentTaskHandle();

    // A wake consumes the notification but leaves unrequested bits set; without a fresh notification a later
    // wait would sleep on bits that are already there. An empty notification makes the first wait look at them.
    xTaskNotifyIndexed(self, kFlagsSlot, 0, eSetBits);

    const TickType_t start = xTaskGetTickCount();
    TickType_t remaining = timeout;
    uint32_t result = 0;
    uint32_t status = 0;
    for(;;) {
        uint32_t value = 0;
        if(xTaskNotifyWaitIndexed(kFlagsSlot, 0, clear, &value, remaining) != pdPASS) {
            status = timeout ? TekoFlagErrorTimeout : TekoFlagErrorResource;
            break;
        }
        result = (result & flags) | value;
        if(wait_all ? (result & flags) == flags : (result & flags) != 0) return result;
        if(timeout == 0) {
            status = TekoFlagErrorResource;
            break;
        }
        if(timeout != TekoWaitForever) {
            const TickType_t elapsed = xTaskGetTickCount() - start;
            remaining = elapsed < timeout ? timeout - elapsed : 0;
        }
    }
    // A failed wait for all bits hands back the requested bits it took from the slot on the way.
    const uint32_t consumed = result & clear;
    if(consumed) xTaskNotifyIndexed(self, kFlagsSlot, consumed, eSetBits);
    return status;
}

const char* teko_thread_get_name(TekoThreadId thread_id) {
    if(in_isr() || thread_id == nullptr) return nullptr;
    return pcTaskGetName(task_of(thread_id));
}

const char* teko_thread_get_appid(TekoThreadId thread_id) {
    if(in_isr() || thread_id == nullptr) return "system";
    TekoThread* thread = thread_of(task_of(thread_id));
    if(thread == nullptr) return "system";
    return thread->appid;
}

uint32_t teko_thread_get_stack_space(TekoThreadId thread_id) {
    if(in_isr() || thread_id == nullptr) return 0;
    return uint32_t(uxTaskGetStackHighWaterMark(task_of(thread_id)) * sizeof(StackType_t));
}

void* teko_thread_local_storage_pointer_get(TekoThreadId thread_id, uint32_t index) {
    teko_check(index == 0);
    return pvTaskGetThreadLocalStoragePointer(task_of(thread_id), BaseType_t(index));
}

void teko_thread_local_storage_pointer_set(TekoThreadId thread_id, uint32_t index, void* value) {
    teko_check(index == 0);
    vTaskSetThreadLocalStoragePointer(task_of(thread_id), BaseType_t(index), value);
}

bool teko_thread_enumerate(TekoThreadList* thread_list) {
    teko_check(thread_list);
    teko_check(!teko_kernel_is_irq_or_masked());

    vTaskSuspendAll();
    const uint32_t tick = uint32_t(xTaskGetTickCount());
    UBaseType_t count = uxTaskGetNumberOfTasks();
    auto* tasks = static_cast<TaskStatus_t*>(malloc(sizeof(TaskStatus_t) * count));
    if(tasks == nullptr) {
        xTaskResumeAll();
        return false;
    }
    configRUN_TIME_COUNTER_TYPE runtime = 0;
    count = uxTaskGetSystemState(tasks, count, &runtime);

    for(UBaseType_t i = 0; i < count; i++) {
        const TaskStatus_t& task = tasks[i];
        TekoThread* thread = thread_of(task.xHandle);
        TekoThreadListItem* item =
            teko_thread_list_get_or_insert(thread_list, reinterpret_cast<TekoThread*>(task.xHandle));
        teko_thread_list_item_set_names(item, teko_thread_get_appid(task.xHandle), task.pcTaskName);
        item->priority = TekoThreadPriority(task.uxCurrentPriority);
        item->stack_address = reinterpret_cast<uintptr_t>(task.pxStackBase);
        item->heap = 0;
        if(thread && thread->heap_trace_enabled) {
            const size_t held = memmgr_heap_get_thread_memory(task.xHandle);
            item->heap = held == SIZE_MAX ? 0 : held;
        }
        item->stack_size = uint32_t(reinterpret_cast<const uint8_t*>(task.pxEndOfStack) -
                                    reinterpret_cast<const uint8_t*>(task.pxStackBase)) +
                           4;
        item->stack_min_free = teko_thread_get_stack_space(task.xHandle);
        item->state = state_name(task.eCurrentState);
        item->counter_previous = item->counter_current;
        item->counter_current = uint32_t(task.ulRunTimeCounter);
        item->tick = tick;
    }
    free(tasks);
    teko_thread_list_process(thread_list, uint32_t(runtime), tick);
    xTaskResumeAll();
    return true;
}

void teko_thread_set_stdout_callback(TekoThreadStdoutWriteCallback callback, void* context) {
    TekoThread* thread = current_checked();
    flush(thread);
    thread->output.write_callback = callback;
    thread->output.context = context;
}

void teko_thread_set_stdin_callback(TekoThreadStdinReadCallback callback, void* context) {
    TekoThread* thread = current_checked();
    thread->input.read_callback = callback;
    thread->input.context = context;
}

size_t teko_thread_stdout_write(const char* data, size_t size) {
    TekoThread* thread = current_checked();
    if(data == nullptr || size == 0) return size_t(flush(thread));
    if(data[size - 1] == '\n') {
        flush(thread);
        send(thread, data, size);
    } else {
        for(size_t i = 0; i < size; i++) {
            teko_string_push_back(thread->output.buffer, data[i]);
            if(data[i] == '\n') flush(thread);
        }
    }
    return size;
}

int32_t teko_thread_stdout_flush(void) {
    return flush(current_checked());
}

size_t teko_thread_stdin_read(char* buffer, size_t size, uint32_t timeout) {
    TekoThread* thread = current_checked();
    TekoString* unread = thread->input.unread_buffer;
    const size_t taken = std::min(size, teko_string_size(unread));
    if(taken) {
        memcpy(buffer, teko_string_get_cstr(unread), taken);
        teko_string_right(unread, taken);
    }
    if(taken == size || thread->input.read_callback == nullptr) return taken;
    return taken + thread->input.read_callback(buffer + taken, size - taken, timeout, thread->input.context);
}

void teko_thread_init(void) {
    teko_check(reaper_queue == nullptr);
    reaper_queue = teko_message_queue_alloc(kReaperQueueDepth, sizeof(TekoThread*));
}

bool teko_thread_scrub_one(uint32_t timeout) {
    teko_check(reaper_queue);
    TekoThread* thread = nullptr;
    const TekoStatus status = teko_message_queue_get(reaper_queue, &thread, timeout);
    if(status != TekoStatusOk) {
        teko_check(timeout != TekoWaitForever);
        return false;
    }
    TaskHandle_t task = task_of(thread);
    teko_check(thread_of(task) == thread);
    vTaskSetThreadLocalStoragePointer(task, kThreadSlot, nullptr);
    vTaskDelete(task);
    set_state(thread, TekoThreadStateStopped);
    return true;
}

void teko_thread_scrub(void) {
    for(;;) teko_thread_scrub_one(TekoWaitForever);
}

} // extern "C"
