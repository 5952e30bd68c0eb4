#pragma once

// Inside the loader: the object and its messages.

#include "loader.h"

#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/thread.h>

#define LOADER_TAG "Loader"
/** `app.thread` while the loader is locked without an app: no thread is at this address. */
#define LOADER_LOCKED_THREAD ((TekoThread*)(uintptr_t)0xDEADBEEF)

typedef struct {
    char* args;
    TekoThread* thread;
    bool insomniac;
    uint32_t priority;
} LoaderAppData;

struct Loader {
    TekoEventLoop* event_loop;
    TekoMessageQueue* queue;
    TekoPubSub* pubsub;
    LoaderAppData app;
};

typedef enum {
    LoaderMessageTypeStart = 0,
    LoaderMessageTypeStop = 1,
    LoaderMessageTypeAppClosed = 2,
    LoaderMessageTypeLock = 3,
    LoaderMessageTypeUnlock = 4,
    LoaderMessageTypeIsLocked = 5,
    LoaderMessageTypeGetApplicationName = 6,
    LoaderMessageTypeSendCustomSignal = 7,
    LoaderMessageTypeSetPriority = 8,
    LoaderMessageTypeGetPriority = 9,
    LoaderMessageTypeMax = 10,
} LoaderMessageTypeValue;
typedef uint8_t LoaderMessageType;

typedef struct {
    const char* name;
    const char* args;
    TekoString* error_message;
} LoaderMessageStartByName;

typedef struct {
    uint32_t signal;
    void* arg;
} LoaderMessageLoaderSendCustomSignal;

typedef struct {
    LoaderStatus value;
} LoaderMessageLoaderStatusResult;

typedef struct {
    bool value;
} LoaderMessageBoolResult;

typedef struct {
    TekoApiLock api_lock;
    LoaderMessageType type;
    TekoThreadId caller;
    union {
        LoaderMessageStartByName start;
        LoaderMessageLoaderSendCustomSignal custom_signal;
        TekoString* application_name;
        size_t* priority;
    };
    union {
        LoaderMessageLoaderStatusResult* status_value;
        LoaderMessageBoolResult* bool_value;
    };
} LoaderMessage;

#ifdef __cplusplus
extern "C" {
#endif

Loader* loader_alloc(void);

#ifdef __cplusplus
}
#endif
