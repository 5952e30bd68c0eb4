#include "core/log.h"

#include "core/base.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/teko_string.h"

#include <FreeRTOS.h>
#include <semphr.h>
#include <task.h>

#include <cstdlib>
#include <cstring>

// The standard-output console (log_console_stdout.cpp), listed from the start so that even a crash before
// teko_log_init is seen; serial control withdraws it when the board's console port takes over.
extern "C" void teko_log_console_stdout_write(const uint8_t* data, size_t size, void* context);

namespace {

struct HandlerNode {
    TekoLogHandler handler;
    HandlerNode* next;
};

HandlerNode console_node = {{teko_log_console_stdout_write, nullptr}, nullptr};

struct TekoLogParams {
    TekoLogLevel log_level = TekoLogLevelInfo;
    // Recursive: a line holds it across its three writes, each of which takes it again.
    SemaphoreHandle_t mutex = nullptr;
    StaticSemaphore_t mutex_record = {};
    HandlerNode* tx_handlers = &console_node;
};

constinit TekoLogParams params;

constexpr TekoLogLevelDescription kLevelNames[] = {
    {"default", TekoLogLevelDefault}, {"none", TekoLogLevelNone}, {"error", TekoLogLevelError},
    {"warn", TekoLogLevelWarn},       {"info", TekoLogLevelInfo}, {"debug", TekoLogLevelDebug},
    {"trace", TekoLogLevelTrace},
};

struct LevelStyle {
    const char* colour;
    const char* letter;
};

LevelStyle style_of(TekoLogLevel level) {
    switch(level) {
    case TekoLogLevelError:
        return {"\e[0;31m", "E"};
    case TekoLogLevelWarn:
        return {"\e[0;33m", "W"};
    case TekoLogLevelInfo:
        return {"\e[0;32m", "I"};
    case TekoLogLevelDebug:
        return {"\e[0;34m", "D"};
    case TekoLogLevelTrace:
        return {"\e[0;35m", "T"};
    default:
        return {"\e[0m", " "};
    }
}

bool same(const TekoLogHandler& a, const TekoLogHandler& b) {
    return a.callback == b.callback && a.context == b.context;
}

// Before the scheduler starts only the start-up code runs, so there is nobody to exclude (and no task to own a
// mutex): the lock is then taken as a formality that always succeeds.
bool scheduler_started() {
    return xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED;
}

bool lock(uint32_t timeout) {
    if(xPortIsInsideInterrupt()) return false;
    if(!scheduler_started()) return true;
    return xSemaphoreTakeRecursive(params.mutex, timeout) == pdTRUE;
}

void lock_forever() {
    teko_check(lock(portMAX_DELAY));
}

void unlock() {
    if(scheduler_started()) xSemaphoreGiveRecursive(params.mutex);
}

void free_node(HandlerNode* node) {
    if(node != &console_node) std::free(node);
}

void send_to_handlers(const uint8_t* data, size_t size) {
    for(HandlerNode* node = params.tx_handlers; node; node = node->next)
        node->handler.callback(data, size, node->handler.context);
}

void free_handlers() {
    while(params.tx_handlers) {
        HandlerNode* next = params.tx_handlers->next;
        free_node(params.tx_handlers);
        params.tx_handlers = next;
    }
}

} // namespace

extern "C" {

void teko_log_init(void) {
    params.log_level = TekoLogLevelInfo;
    if(!params.mutex) params.mutex = xSemaphoreCreateRecursiveMutexStatic(&params.mutex_record);
    free_handlers();
    // Standard output is the console until serial control attaches the console port.
    console_node.next = nullptr;
    params.tx_handlers = &console_node;
}

bool teko_log_add_handler(TekoLogHandler handler) {
    teko_check(handler.callback);
    lock_forever();
    HandlerNode** tail = &params.tx_handlers;
    for(; *tail; tail = &(*tail)->next) {
        if(same((*tail)->handler, handler)) {
            unlock();
            return false;
        }
    }
    auto* node = static_cast<HandlerNode*>(std::malloc(sizeof(HandlerNode)));
    node->handler = handler;
    node->next = nullptr;
    *tail = node;
    unlock();
    return true;
}

bool teko_log_remove_handler(TekoLogHandler handler) {
    lock_forever();
    bool removed = false;
    for(HandlerNode** link = &params.tx_handlers; *link;) {
        if(same((*link)->handler, handler)) {
            HandlerNode* node = *link;
            *link = node->next;
            free_node(node);
            removed = true;
        } else {
            link = &(*link)->next;
        }
    }
    unlock();
    return removed;
}

void teko_log_detach_stdout_console(void) {
    teko_log_remove_handler(console_node.handler);
}

void teko_log_print_format(TekoLogLevel level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    teko_log_print_vformat(level, tag, format, args);
    va_end(args);
}

void teko_log_print_vformat(TekoLogLevel level, const char* tag, const char* format, va_list args) {
    if(level > params.log_level) return;
    // Before the scheduler nobody can release a held lock, so do not wait for it.
    uint32_t timeout = teko_kernel_is_running() ? uint32_t(TekoWaitForever) : 0u;
    if(!params.mutex || !lock(timeout)) return;

    LevelStyle style = style_of(level);
    TekoString* text = teko_string_alloc();
    teko_string_printf(text, "%lu %s[%s][%s] \e[0m", (unsigned long)teko_get_tick(), style.colour, style.letter, tag);
    teko_log_puts(teko_string_get_cstr(text));
    teko_string_reset(text);
    teko_string_vprintf(text, format, args);
    teko_log_puts(teko_string_get_cstr(text));
    teko_string_free(text);
    teko_log_puts("\r\n");
    unlock();
}

void teko_log_tx(const uint8_t* data, size_t size) {
    if(!params.mutex) {
        send_to_handlers(data, size);
        return;
    }
    if(teko_kernel_is_irq_or_masked()) {
        // Never wait here; write only while no thread is in the middle of its own output.
        if(xSemaphoreGetMutexHolderFromISR(params.mutex)) return;
        send_to_handlers(data, size);
        return;
    }
    lock_forever();
    send_to_handlers(data, size);
    unlock();
}

void teko_log_puts(const char* text) {
    teko_check(text);
    teko_log_tx(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void teko_log_putu32(uint32_t value) {
    char digits[11];
    size_t at = sizeof(digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while(value);
    teko_log_puts(digits + at);
}

void teko_log_puthex32(uint32_t value) {
    char digits[9];
    size_t at = sizeof(digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while(value);
    teko_log_puts(digits + at);
}

void teko_log_set_level(TekoLogLevel level) {
    teko_check(unsigned(level) <= TekoLogLevelTrace);
    params.log_level = level == TekoLogLevelDefault ? TekoLogLevelInfo : level;
}

TekoLogLevel teko_log_get_level(void) {
    return params.log_level;
}

bool teko_log_level_to_string(TekoLogLevel level, const char** str) {
    for(const auto& entry : kLevelNames) {
        if(entry.level == level) {
            *str = entry.str;
            return true;
        }
    }
    return false;
}

bool teko_log_level_from_string(const char* str, TekoLogLevel* level) {
    for(const auto& entry : kLevelNames) {
        if(std::strcmp(entry.str, str) == 0) {
            *level = entry.level;
            return true;
        }
    }
    return false;
}

} // extern "C"
