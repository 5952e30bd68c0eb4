// Stand-in of the desktop: a queue of start requests served on its own thread, each stopping the running app
// through the loader and waiting for it to end before starting the next.

#include "desktop.h"

#include <loader.h>

#include <core/check.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/semaphore.h>

#include <cstdlib>
#include <cstring>

#define TAG "Desktop"

namespace {

struct Request {
    char* name;
    char* args;
};

} // namespace

struct Desktop {
    TekoMessageQueue* requests;
    TekoSemaphore* stopped;
};

namespace {

void loader_event(const void* message, void* context) {
    // On the loader's thread: only hand the news over.
    if(static_cast<const LoaderEvent*>(message)->type == LoaderEventTypeApplicationStopped) {
        teko_semaphore_release(static_cast<Desktop*>(context)->stopped);
    }
}

void serve(Desktop* desktop, Loader* loader, const Request& request) {
    while(teko_semaphore_acquire(desktop->stopped, 0) == TekoStatusOk) {
    }
    LoaderStatus stop = loader_stop(loader);
    if(stop == LoaderStatusOk) {
        teko_semaphore_acquire(desktop->stopped, TekoWaitForever);
    } else if(stop == LoaderStatusErrorNoSignalHandler) {
        TEKO_LOG_W(TAG, "The running app cannot be stopped: '%s' not started", request.name);
        return;
    }
    TekoString* error = teko_string_alloc();
    if(loader_start(loader, request.name, request.args, error) != LoaderStatusOk) {
        TEKO_LOG_W(TAG, "Cannot start '%s': %s", request.name, teko_string_get_cstr(error));
    }
    teko_string_free(error);
}

} // namespace

extern "C" {

int32_t desktop_srv(void*) {
    auto* desktop = new Desktop;
    desktop->requests = teko_message_queue_alloc(3, sizeof(Request));
    desktop->stopped = teko_semaphore_alloc(UINT32_MAX, 0);
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    teko_pubsub_subscribe(loader_get_pubsub(loader), loader_event, desktop);
    teko_record_create(RECORD_DESKTOP, desktop);
    for(;;) {
        Request request;
        teko_check(teko_message_queue_get(desktop->requests, &request, TekoWaitForever) == TekoStatusOk);
        serve(desktop, loader, request);
        std::free(request.name);
        std::free(request.args);
    }
    return 0;
}

bool desktop_replace_current_app(Desktop* desktop, const char* name, const char* args) {
    teko_check(desktop != nullptr && name != nullptr);
    Request request = {strdup(name), args != nullptr ? strdup(args) : nullptr};
    if(teko_message_queue_put(desktop->requests, &request, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Dropping request for app '%s': queue full", name);
        std::free(request.name);
        std::free(request.args);
        return false;
    }
    return true;
}

} // extern "C"
