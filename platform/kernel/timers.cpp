// The timer service task "TimersSrv": software timers and deferred function calls, both taken from one FIFO
// command queue, so a deferred call runs after every command queued before it.

#include "kernel_internal.hpp"
#include "queue.h"
#include "timers.h"

#include <new>

namespace kernel {
namespace {

constexpr uint32_t kTimerMagic = 0x71AE5000;

struct Timer {
    uint32_t magic;
    bool auto_reload;
    bool active;
    bool dynamic;
    const char* name;
    TickType_t period;
    void* id;
    TimerCallbackFunction_t callback;
    ListNode node; // in the service's active list, key = expiry tick (64-bit)
};
static_assert(sizeof(Timer) <= sizeof(StaticTimer_t));

enum CommandId : int32_t {
    CommandPend = 0,
    CommandStart,
    CommandStop,
    CommandChangePeriod,
    CommandDelete,
};

struct Command {
    CommandId id;
    Timer* timer;
    uint64_t time; // tick at which the command was issued
    TickType_t value;
    PendedFunction_t function;
    void* parameter1;
    uint32_t parameter2;
};

struct Service {
    StaticQueue_t queue_record;
    uint8_t queue_storage[configTIMER_QUEUE_LENGTH * sizeof(Command)];
    QueueHandle_t queue = nullptr;
    List active; // touched only by the service task
    TaskHandle_t task = nullptr;
};

Service& service() {
    static Service instance;
    return instance;
}

QueueHandle_t command_queue() {
    Service& s = service();
    if(!s.queue) {
        s.queue = xQueueCreateStatic(configTIMER_QUEUE_LENGTH, sizeof(Command), s.queue_storage, &s.queue_record);
    }
    return s.queue;
}

Timer* timer_of(TimerHandle_t handle) {
    auto* timer = reinterpret_cast<Timer*>(handle);
    configASSERT(timer != nullptr && timer->magic == kTimerMagic);
    return timer;
}

uint64_t now_tick() {
    Lock lock = lock_kernel();
    return tick64();
}

void insert_active(Timer* timer, uint64_t expiry) {
    if(timer->node.linked()) timer->node.unlink();
    timer->node.key = expiry;
    timer->active = true;
    service().active.insert_sorted(&timer->node);
}

void expire(Timer* timer, uint64_t now) {
    uint64_t expired_at = timer->node.key;
    timer->node.unlink();
    if(timer->auto_reload) {
        // A late service catches up: every missed period gets its call, the next expiry stays on the grid.
        uint64_t next = expired_at + timer->period;
        while(next <= now) {
            timer->callback(reinterpret_cast<TimerHandle_t>(timer));
            next += timer->period;
        }
        insert_active(timer, next);
    } else {
        timer->active = false;
    }
    timer->callback(reinterpret_cast<TimerHandle_t>(timer));
}

void start_at(Timer* timer, uint64_t command_time) {
    uint64_t expiry = command_time + timer->period;
    insert_active(timer, expiry);
    uint64_t now = now_tick();
    if(expiry <= now) expire(timer, now);
}

void process(const Command& command) {
    if(command.id == CommandPend) {
        command.function(command.parameter1, command.parameter2);
        return;
    }
    Timer* timer = command.timer;
    if(!timer || timer->magic != kTimerMagic) return;
    switch(command.id) {
    case CommandStart:
        start_at(timer, command.time);
        break;
    case CommandChangePeriod:
        timer->period = command.value;
        start_at(timer, command.time);
        break;
    case CommandStop:
        if(timer->node.linked()) timer->node.unlink();
        timer->active = false;
        break;
    case CommandDelete:
        if(timer->node.linked()) timer->node.unlink();
        timer->active = false;
        timer->magic = 0;
        if(timer->dynamic) vPortFree(timer);
        break;
    case CommandPend:
        break;
    }
}

void service_body(void*) {
    Service& s = service();
    QueueHandle_t queue = command_queue();
    for(;;) {
        uint64_t now = now_tick();
        TickType_t wait = portMAX_DELAY;
        if(ListNode* first = s.active.first()) {
            Timer* timer = reinterpret_cast<Timer*>(reinterpret_cast<char*>(first) - offsetof(Timer, node));
            if(first->key <= now) {
                expire(timer, now);
                wait = 0;
            } else {
                uint64_t delta = first->key - now;
                wait = delta >= portMAX_DELAY ? portMAX_DELAY - 1 : TickType_t(delta);
            }
        }
        Command command;
        if(xQueueReceive(queue, &command, wait) != pdPASS) continue;
        process(command);
        while(xQueueReceive(queue, &command, 0) == pdPASS) process(command);
    }
}

BaseType_t send(const Command& command, TickType_t ticks) {
    if(xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED) ticks = 0;
    return xQueueSend(command_queue(), &command, ticks);
}

BaseType_t send_from_isr(const Command& command, BaseType_t* woken) {
    return xQueueSendFromISR(command_queue(), &command, woken);
}

Command timer_command(CommandId id, TimerHandle_t handle, TickType_t value) {
    Command command{};
    command.id = id;
    command.timer = timer_of(handle);
    command.time = now_tick();
    command.value = value;
    return command;
}

} // namespace

void timers_create_service_task() {
    StaticTask_t* record = nullptr;
    StackType_t* stack = nullptr;
    uint32_t depth = 0;
    vApplicationGetTimerTaskMemory(&record, &stack, &depth);
    command_queue();
    service().task = xTaskCreateStatic(service_body, configTIMER_SERVICE_TASK_NAME, depth, nullptr,
                                       configTIMER_TASK_PRIORITY, stack, record);
}

void timers_reset() {
    Service& s = service();
    s.active.head.prev = s.active.head.next = &s.active.head;
    s.queue = nullptr;
    s.task = nullptr;
}

TaskHandle_t timers_task_handle() {
    return service().task;
}

} // namespace kernel

using namespace kernel;

extern "C" {

TimerHandle_t xTimerCreateStatic(const char* pcTimerName, const TickType_t xTimerPeriodInTicks,
                                 const BaseType_t xAutoReload, void* const pvTimerID,
                                 TimerCallbackFunction_t pxCallbackFunction, StaticTimer_t* pxTimerBuffer) {
    configASSERT(pxTimerBuffer != nullptr && xTimerPeriodInTicks > 0 && pxCallbackFunction != nullptr);
    auto* timer = new(pxTimerBuffer) Timer();
    timer->magic = kTimerMagic;
    timer->name = pcTimerName;
    timer->period = xTimerPeriodInTicks;
    timer->auto_reload = xAutoReload != pdFALSE;
    timer->id = pvTimerID;
    timer->callback = pxCallbackFunction;
    command_queue();
    return reinterpret_cast<TimerHandle_t>(timer);
}

TimerHandle_t xTimerCreate(const char* pcTimerName, const TickType_t xTimerPeriodInTicks, const BaseType_t xAutoReload,
                           void* const pvTimerID, TimerCallbackFunction_t pxCallbackFunction) {
    auto* buffer = static_cast<StaticTimer_t*>(pvPortMalloc(sizeof(StaticTimer_t)));
    if(!buffer) return nullptr;
    TimerHandle_t handle =
        xTimerCreateStatic(pcTimerName, xTimerPeriodInTicks, xAutoReload, pvTimerID, pxCallbackFunction, buffer);
    reinterpret_cast<Timer*>(handle)->dynamic = true;
    return handle;
}

BaseType_t xTimerStart(TimerHandle_t xTimer, TickType_t xTicksToWait) {
    return send(timer_command(CommandStart, xTimer, 0), xTicksToWait);
}

BaseType_t xTimerReset(TimerHandle_t xTimer, TickType_t xTicksToWait) {
    return send(timer_command(CommandStart, xTimer, 0), xTicksToWait);
}

BaseType_t xTimerStop(TimerHandle_t xTimer, TickType_t xTicksToWait) {
    return send(timer_command(CommandStop, xTimer, 0), xTicksToWait);
}

BaseType_t xTimerChangePeriod(TimerHandle_t xTimer, TickType_t xNewPeriod, TickType_t xTicksToWait) {
    configASSERT(xNewPeriod > 0);
    return send(timer_command(CommandChangePeriod, xTimer, xNewPeriod), xTicksToWait);
}

BaseType_t xTimerDelete(TimerHandle_t xTimer, TickType_t xTicksToWait) {
    return send(timer_command(CommandDelete, xTimer, 0), xTicksToWait);
}

BaseType_t xTimerStartFromISR(TimerHandle_t xTimer, BaseType_t* pxHigherPriorityTaskWoken) {
    return send_from_isr(timer_command(CommandStart, xTimer, 0), pxHigherPriorityTaskWoken);
}

BaseType_t xTimerResetFromISR(TimerHandle_t xTimer, BaseType_t* pxHigherPriorityTaskWoken) {
    return send_from_isr(timer_command(CommandStart, xTimer, 0), pxHigherPriorityTaskWoken);
}

BaseType_t xTimerStopFromISR(TimerHandle_t xTimer, BaseType_t* pxHigherPriorityTaskWoken) {
    return send_from_isr(timer_command(CommandStop, xTimer, 0), pxHigherPriorityTaskWoken);
}

BaseType_t xTimerChangePeriodFromISR(TimerHandle_t xTimer, TickType_t xNewPeriod,
                                     BaseType_t* pxHigherPriorityTaskWoken) {
    configASSERT(xNewPeriod > 0);
    return send_from_isr(timer_command(CommandChangePeriod, xTimer, xNewPeriod), pxHigherPriorityTaskWoken);
}

BaseType_t xTimerPendFunctionCall(PendedFunction_t xFunctionToPend, void* pvParameter1, uint32_t ulParameter2,
                                  TickType_t xTicksToWait) {
    configASSERT(xFunctionToPend != nullptr);
    Command command{};
    command.id = CommandPend;
    command.function = xFunctionToPend;
    command.parameter1 = pvParameter1;
    command.parameter2 = ulParameter2;
    return send(command, xTicksToWait);
}

BaseType_t xTimerPendFunctionCallFromISR(PendedFunction_t xFunctionToPend, void* pvParameter1, uint32_t ulParameter2,
                                         BaseType_t* pxHigherPriorityTaskWoken) {
    configASSERT(xFunctionToPend != nullptr);
    Command command{};
    command.id = CommandPend;
    command.function = xFunctionToPend;
    command.parameter1 = pvParameter1;
    command.parameter2 = ulParameter2;
    return send_from_isr(command, pxHigherPriorityTaskWoken);
}

BaseType_t xTimerIsTimerActive(TimerHandle_t xTimer) {
    return timer_of(xTimer)->active ? pdTRUE : pdFALSE;
}

void* pvTimerGetTimerID(const TimerHandle_t xTimer) {
    return timer_of(xTimer)->id;
}

void vTimerSetTimerID(TimerHandle_t xTimer, void* pvNewID) {
    timer_of(xTimer)->id = pvNewID;
}

void vTimerSetReloadMode(TimerHandle_t xTimer, const BaseType_t xAutoReload) {
    timer_of(xTimer)->auto_reload = xAutoReload != pdFALSE;
}

BaseType_t xTimerGetReloadMode(TimerHandle_t xTimer) {
    return timer_of(xTimer)->auto_reload ? pdTRUE : pdFALSE;
}

TickType_t xTimerGetPeriod(TimerHandle_t xTimer) {
    return timer_of(xTimer)->period;
}

TickType_t xTimerGetExpiryTime(TimerHandle_t xTimer) {
    return TickType_t(timer_of(xTimer)->node.key + tick_offset());
}

const char* pcTimerGetName(TimerHandle_t xTimer) {
    return timer_of(xTimer)->name;
}

TaskHandle_t xTimerGetTimerDaemonTaskHandle(void) {
    return timers_task_handle();
}

} // extern "C"
