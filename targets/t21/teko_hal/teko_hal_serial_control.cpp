#include "teko_hal_serial_control.h"

#include "teko_hal_serial.h"

#include <core/api_lock.h>
#include <core/check.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/thread.h>

#include <cstdlib>

namespace {

constexpr uint32_t kQueueDepth = 8;
constexpr uint32_t kStackSize = 768;
constexpr uint32_t kConsoleBaud = 230400;
constexpr uint32_t kLogBaudMin = 9600;
constexpr uint32_t kLogBaudMax = 4000000;

typedef enum {
    TekoHalSerialControlMessageTypeStop = 0,
    TekoHalSerialControlMessageTypeAcquire = 1,
    TekoHalSerialControlMessageTypeRelease = 2,
    TekoHalSerialControlMessageTypeInUse = 3,
    TekoHalSerialControlMessageTypeLogging = 4,
    TekoHalSerialControlMessageTypeMax,
} TekoHalSerialControlMessageType;

struct TekoHalSerialControlMessage {
    TekoHalSerialControlMessageType type;
    TekoApiLock api_lock;
    const void* input;
    void* output;
};

struct LoggingInput {
    TekoHalSerialId id;
    uint32_t baud_rate;
};

struct TekoHalSerialControl {
    TekoHalSerialHandle handles[TekoHalSerialIdMax];
    TekoMessageQueue* queue;
    TekoThread* thread;
    TekoHalSerialId log_config_serial_id;
    uint32_t log_config_serial_baud_rate;
    TekoLogHandler log_handler;
    TekoHalSerialHandle* log_serial;
};

TekoHalSerialControl* g_control;

void log_callback(const uint8_t* data, size_t size, void* context) {
    auto* handle = static_cast<TekoHalSerialHandle*>(context);
    if(size) teko_hal_serial_tx(handle, data, size, TekoWaitForever);
}

void log_set_handle(TekoHalSerialHandle* handle) {
    if(g_control->log_serial) {
        teko_log_remove_handler(g_control->log_handler);
        teko_hal_serial_deinit(g_control->log_serial);
        g_control->log_serial = nullptr;
    }
    if(handle) {
        teko_hal_serial_init(handle, g_control->log_config_serial_baud_rate);
        g_control->log_serial = handle;
        g_control->log_handler = TekoLogHandler{log_callback, handle};
        teko_log_add_handler(g_control->log_handler);
        // From now on the console port carries the log; while it is lent, the log has no console.
        teko_log_detach_stdout_console();
    }
}

bool handler_stop(const void*, void*) {
    return false;
}

bool handler_acquire(const void* input, void* output) {
    TekoHalSerialId id = *static_cast<const TekoHalSerialId*>(input);
    auto** result = static_cast<TekoHalSerialHandle**>(output);
    TekoHalSerialHandle* handle = &g_control->handles[id];
    if(handle->in_use) {
        *result = nullptr;
        return true;
    }
    if(g_control->log_serial == handle) log_set_handle(nullptr);
    handle->in_use = true;
    *result = handle;
    return true;
}

bool handler_release(const void* input, void*) {
    auto* handle = static_cast<TekoHalSerialHandle*>(const_cast<void*>(input));
    teko_check(handle->in_use);
    teko_hal_serial_deinit(handle);
    handle->in_use = false;
    if(handle->id == g_control->log_config_serial_id) log_set_handle(handle);
    return true;
}

bool handler_in_use(const void* input, void* output) {
    TekoHalSerialId id = *static_cast<const TekoHalSerialId*>(input);
    *static_cast<bool*>(output) = g_control->handles[id].in_use;
    return true;
}

bool handler_logging(const void* input, void*) {
    const auto* config = static_cast<const LoggingInput*>(input);
    g_control->log_config_serial_id = config->id;
    g_control->log_config_serial_baud_rate = config->baud_rate;
    if(config->id < TekoHalSerialIdMax && !g_control->handles[config->id].in_use) {
        log_set_handle(&g_control->handles[config->id]);
    } else {
        log_set_handle(nullptr);
    }
    return true;
}

using Handler = bool (*)(const void* input, void* output);
const Handler teko_hal_serial_control_handlers[TekoHalSerialControlMessageTypeMax] = {
    handler_stop, handler_acquire, handler_release, handler_in_use, handler_logging,
};

int32_t control_thread(void*) {
    bool running = true;
    while(running || teko_message_queue_get_count(g_control->queue) > 0) {
        TekoHalSerialControlMessage message;
        teko_check(teko_message_queue_get(g_control->queue, &message, TekoWaitForever) == TekoStatusOk);
        teko_check(message.type < TekoHalSerialControlMessageTypeMax);
        if(!teko_hal_serial_control_handlers[message.type](message.input, message.output)) running = false;
        if(message.api_lock) api_lock_unlock(message.api_lock);
    }
    return 0;
}

void send(TekoHalSerialControlMessageType type, const void* input, void* output) {
    TekoHalSerialControlMessage message{type, api_lock_alloc_locked(), input, output};
    teko_check(teko_message_queue_put(g_control->queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.api_lock);
}

} // namespace

extern "C" {

void teko_hal_serial_control_init(void) {
    teko_check(!g_control);
    g_control = static_cast<TekoHalSerialControl*>(calloc(1, sizeof(TekoHalSerialControl)));
    for(uint32_t i = 0; i < TekoHalSerialIdMax; i++) g_control->handles[i] = {TekoHalSerialId(i), false};
    g_control->queue = teko_message_queue_alloc(kQueueDepth, sizeof(TekoHalSerialControlMessage));
    g_control->thread = teko_thread_alloc_ex("SerialControlDriver", kStackSize, control_thread, nullptr);
    teko_thread_set_priority(g_control->thread, TekoThreadPriorityHighest);
    g_control->log_config_serial_id = TekoHalSerialIdMax;
    teko_thread_start(g_control->thread);
    teko_hal_serial_control_set_logging_config(TekoHalSerialIdUsart6, kConsoleBaud);
}

void teko_hal_serial_control_deinit(void) {
    teko_check(g_control);
    teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, kConsoleBaud);
    send(TekoHalSerialControlMessageTypeStop, nullptr, nullptr);
    teko_thread_join(g_control->thread);
    teko_thread_free(g_control->thread);
    teko_message_queue_free(g_control->queue);
    free(g_control);
    g_control = nullptr;
}

TekoHalSerialHandle* teko_hal_serial_control_acquire(TekoHalSerialId serial_id) {
    teko_check(g_control);
    teko_check(serial_id < TekoHalSerialIdMax);
    TekoHalSerialHandle* handle = nullptr;
    send(TekoHalSerialControlMessageTypeAcquire, &serial_id, &handle);
    return handle;
}

void teko_hal_serial_control_release(TekoHalSerialHandle* handle) {
    teko_check(g_control);
    teko_check(handle);
    send(TekoHalSerialControlMessageTypeRelease, handle, nullptr);
}

void teko_hal_serial_control_set_logging_config(TekoHalSerialId serial_id, uint32_t baud_rate) {
    teko_check(serial_id <= TekoHalSerialIdMax);
    teko_check(baud_rate >= kLogBaudMin && baud_rate <= kLogBaudMax);
    if(!g_control) return;
    const LoggingInput input{serial_id, baud_rate};
    send(TekoHalSerialControlMessageTypeLogging, &input, nullptr);
}

} // extern "C"
