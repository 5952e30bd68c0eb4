#include "loader_i.h"

#include <applications.h>

#include <core/check.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <teko_hal_memory.h>
#include <teko_hal_power.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool app_runs(const Loader* loader) {
    return loader->app.thread != nullptr && loader->app.thread != LOADER_LOCKED_THREAD;
}

void publish(Loader* loader, LoaderEventType type, uint32_t priority) {
    LoaderEvent event = {type, priority};
    teko_pubsub_publish(loader->pubsub, &event);
}

LoaderStatus make_status_error(LoaderStatus status, TekoString* error_message, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

LoaderStatus make_status_error(LoaderStatus status, TekoString* error_message, const char* format, ...) {
    if(error_message != nullptr) {
        va_list args;
        va_start(args, format);
        teko_string_vprintf(error_message, format, args);
        va_end(args);
        TEKO_LOG_E(LOADER_TAG, "Status [%d]: %s", int(status), teko_string_get_cstr(error_message));
    } else {
        TEKO_LOG_E(LOADER_TAG, "Status [%d]", int(status));
    }
    return status;
}

const VelmoraInternalApplication* find_in(const VelmoraInternalApplication* table, size_t count, const char* name) {
    for(size_t i = 0; i < count; i++) {
        if(std::strcmp(table[i].name, name) == 0 || std::strcmp(table[i].appid, name) == 0) return &table[i];
    }
    return nullptr;
}

const VelmoraInternalApplication* loader_find_application_by_name(const char* name) {
    const VelmoraInternalApplication* row = find_in(VELMORA_SETTINGS_APPS, VELMORA_SETTINGS_APPS_COUNT, name);
    if(row == nullptr) row = find_in(VELMORA_SYSTEM_APPS, VELMORA_SYSTEM_APPS_COUNT, name);
    if(row == nullptr) row = find_in(VELMORA_DEBUG_APPS, VELMORA_DEBUG_APPS_COUNT, name);
    if(row == nullptr) row = find_in(VELMORA_APPS, VELMORA_APPS_COUNT, name);
    return row;
}

} // namespace

extern "C" bool loader_has_application(const char* name) {
    teko_check(name);
    return loader_find_application_by_name(name) != nullptr;
}

namespace {

void synchronous_request(Loader* loader, LoaderMessage* message) {
    message->caller = teko_thread_get_current_id();
    message->api_lock = api_lock_alloc_locked();
    teko_check(teko_message_queue_put(loader->queue, message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message->api_lock);
}

// On the reaper's thread: blocks it until the loader has freed the app.
void app_thread_state(TekoThread*, TekoThreadState state, void* context) {
    if(state != TekoThreadStateStopped) return;
    LoaderMessage message = {};
    message.type = LoaderMessageTypeAppClosed;
    synchronous_request(static_cast<Loader*>(context), &message);
}

void loader_start_internal_app(Loader* loader, const VelmoraInternalApplication* row, const char* args) {
    TEKO_LOG_I(LOADER_TAG, "Starting %s", row->name);
    publish(loader, LoaderEventTypeApplicationBeforeLoad, 0);
    teko_check(loader->app.args == nullptr);
    if(args != nullptr && args[0] != '\0') loader->app.args = strdup(args);
    TekoThread* thread = teko_thread_alloc_ex(row->name, uint32_t(row->stack_size), row->app, loader->app.args);
    loader->app.thread = thread;
    loader->app.priority = 10;
    teko_thread_set_appid(thread, row->appid);
    publish(loader, LoaderEventTypePriorityChanged, 10);
    if(teko_hal_memory_get_heap_track_mode() != TekoHalMemoryHeapTrackModeNone) {
        teko_thread_enable_heap_trace(thread);
    } else {
        teko_thread_disable_heap_trace(thread);
    }
    loader->app.insomniac = (row->flags & VelmoraInternalApplicationFlagInsomniaSafe) == 0;
    if(loader->app.insomniac) teko_hal_power_insomnia_enter();
    teko_thread_set_state_callback(thread, app_thread_state);
    teko_thread_set_state_context(thread, loader);
    teko_thread_start(thread);
}

LoaderStatus loader_start_internal(Loader* loader, const char* name, const char* args, TekoString* error_message) {
    if(loader->app.thread == LOADER_LOCKED_THREAD) {
        // Locked by a command: there is no app thread to name.
        return make_status_error(LoaderStatusErrorAppStarted, error_message,
                                 "Loader is locked, please close the running command first");
    }
    if(loader->app.thread != nullptr) {
        return make_status_error(LoaderStatusErrorAppStarted, error_message,
                                 "Loader is locked, please close the \"%s\" first",
                                 teko_thread_get_name(teko_thread_get_id(loader->app.thread)));
    }
    const VelmoraInternalApplication* row = loader_find_application_by_name(name);
    if(row == nullptr) {
        return make_status_error(LoaderStatusErrorUnknownApp, error_message, "App not found \"%s\"", name);
    }
    loader_start_internal_app(loader, row, args);
    if(error_message != nullptr) teko_string_set_str(error_message, "App started");
    return LoaderStatusOk;
}

void handle_start(Loader* loader, LoaderMessage* m) {
    m->status_value->value = loader_start_internal(loader, m->start.name, m->start.args, m->start.error_message);
}

void handle_stop(Loader* loader, LoaderMessage* m) {
    LoaderStatus status = LoaderStatusErrorAppNotRunning;
    if(app_runs(loader)) {
        status = teko_thread_signal(loader->app.thread, 0, nullptr) ? LoaderStatusOk : LoaderStatusErrorNoSignalHandler;
    }
    m->status_value->value = status;
}

void handle_app_closed(Loader* loader, LoaderMessage*) {
    teko_check(app_runs(loader));
    TekoThread* thread = loader->app.thread;
    teko_thread_join(thread);
    TEKO_LOG_I(LOADER_TAG, "App returned: %li", long(teko_thread_get_return_code(thread)));
    std::free(loader->app.args);
    loader->app.args = nullptr;
    if(loader->app.insomniac) teko_hal_power_insomnia_exit();
    loader->app.insomniac = false;
    teko_thread_free(thread);
    loader->app.thread = nullptr;
    loader->app.priority = 0;
    TEKO_LOG_I(LOADER_TAG, "Application stopped. Free heap: %zu", memmgr_get_free_heap());
    publish(loader, LoaderEventTypePriorityChanged, 0);
    publish(loader, LoaderEventTypeApplicationStopped, 0);
}

void handle_lock(Loader* loader, LoaderMessage* m) {
    bool free_slot = loader->app.thread == nullptr;
    if(free_slot) loader->app.thread = LOADER_LOCKED_THREAD;
    m->bool_value->value = free_slot;
}

void handle_unlock(Loader* loader, LoaderMessage*) {
    teko_check(loader->app.thread == LOADER_LOCKED_THREAD);
    loader->app.thread = nullptr;
}

void handle_is_locked(Loader* loader, LoaderMessage* m) {
    m->bool_value->value = loader->app.thread != nullptr;
}

void handle_get_application_name(Loader* loader, LoaderMessage* m) {
    bool runs = app_runs(loader);
    if(runs) teko_string_set_str(m->application_name, teko_thread_get_name(teko_thread_get_id(loader->app.thread)));
    m->bool_value->value = runs;
}

void handle_send_signal(Loader* loader, LoaderMessage* m) {
    m->bool_value->value =
        app_runs(loader) && teko_thread_signal(loader->app.thread, m->custom_signal.signal, m->custom_signal.arg);
}

void handle_set_priority(Loader* loader, LoaderMessage* m) {
    bool accepted = false;
    if(app_runs(loader)) {
        const char* caller = teko_thread_get_appid(m->caller);
        const char* app = teko_thread_get_appid(teko_thread_get_id(loader->app.thread));
        accepted = caller != nullptr && app != nullptr && std::strcmp(caller, app) == 0;
    }
    if(accepted) {
        loader->app.priority = uint32_t(*m->priority);
        publish(loader, LoaderEventTypePriorityChanged, loader->app.priority);
    }
    m->bool_value->value = accepted;
}

void handle_get_priority(Loader* loader, LoaderMessage* m) {
    bool runs = app_runs(loader);
    *m->priority = runs ? loader->app.priority : 0;
    m->bool_value->value = runs;
}

using Handler = void (*)(Loader*, LoaderMessage*);
const Handler kHandlers[LoaderMessageTypeMax] = {
    handle_start,        handle_stop,         handle_app_closed,           handle_lock,
    handle_unlock,       handle_is_locked,    handle_get_application_name, handle_send_signal,
    handle_set_priority, handle_get_priority,
};

void message_arrived(TekoEventLoopObject, void* context) {
    auto* loader = static_cast<Loader*>(context);
    LoaderMessage message;
    teko_check(teko_message_queue_get(loader->queue, &message, 0) == TekoStatusOk);
    teko_check(message.type < LoaderMessageTypeMax);
    kHandlers[message.type](loader, &message);
    teko_check(message.api_lock != nullptr);
    api_lock_unlock(message.api_lock);
}

} // namespace

extern "C" {

Loader* loader_alloc(void) {
    auto* loader = new Loader{};
    loader->event_loop = teko_event_loop_alloc();
    loader->queue = teko_message_queue_alloc(1, sizeof(LoaderMessage));
    loader->pubsub = teko_pubsub_alloc();
    teko_event_loop_subscribe_message_queue(loader->event_loop, loader->queue, TekoEventLoopEventIn, message_arrived,
                                            loader);
    teko_record_create(RECORD_LOADER, loader);
    return loader;
}

int32_t loader_srv(void*) {
    Loader* loader = loader_alloc();
    if(VELMORA_AUTORUN_APP_NAME[0] != '\0') {
        TEKO_LOG_I(LOADER_TAG, "Starting autorun app: %s", VELMORA_AUTORUN_APP_NAME);
        loader_start_internal(loader, VELMORA_AUTORUN_APP_NAME, nullptr, nullptr);
    }
    teko_event_loop_run(loader->event_loop);
    return 0;
}

LoaderStatus loader_start(Loader* loader, const char* name, const char* args, TekoString* error_message) {
    teko_check(loader != nullptr && name != nullptr);
    LoaderMessageLoaderStatusResult result = {};
    LoaderMessage message = {};
    message.type = LoaderMessageTypeStart;
    message.start = {name, args, error_message};
    message.status_value = &result;
    synchronous_request(loader, &message);
    return result.value;
}

LoaderStatus loader_stop(Loader* loader) {
    teko_check(loader != nullptr);
    LoaderMessageLoaderStatusResult result = {};
    LoaderMessage message = {};
    message.type = LoaderMessageTypeStop;
    message.status_value = &result;
    synchronous_request(loader, &message);
    return result.value;
}

namespace {

bool bool_request(Loader* loader, LoaderMessage* message) {
    teko_check(loader != nullptr);
    LoaderMessageBoolResult result = {};
    message->bool_value = &result;
    synchronous_request(loader, message);
    return result.value;
}

} // namespace

bool loader_lock(Loader* loader) {
    LoaderMessage message = {};
    message.type = LoaderMessageTypeLock;
    return bool_request(loader, &message);
}

void loader_unlock(Loader* loader) {
    LoaderMessage message = {};
    message.type = LoaderMessageTypeUnlock;
    bool_request(loader, &message);
}

bool loader_get_application_name(Loader* loader, TekoString* name) {
    teko_check(name != nullptr);
    LoaderMessage message = {};
    message.type = LoaderMessageTypeGetApplicationName;
    message.application_name = name;
    return bool_request(loader, &message);
}

bool loader_send_signal(Loader* loader, uint32_t signal, void* arg) {
    LoaderMessage message = {};
    message.type = LoaderMessageTypeSendCustomSignal;
    message.custom_signal = {signal, arg};
    return bool_request(loader, &message);
}

bool loader_set_priority(Loader* loader, size_t priority) {
    LoaderMessage message = {};
    message.type = LoaderMessageTypeSetPriority;
    message.priority = &priority;
    return bool_request(loader, &message);
}

size_t loader_get_priority(Loader* loader) {
    size_t priority = 0;
    LoaderMessage message = {};
    message.type = LoaderMessageTypeGetPriority;
    message.priority = &priority;
    return bool_request(loader, &message) ? priority : 0;
}

TekoPubSub* loader_get_pubsub(Loader* loader) {
    teko_check(loader != nullptr);
    return loader->pubsub;
}

} // extern "C"
