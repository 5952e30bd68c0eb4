#pragma once

// Inside the time service: the object, its messages and the update thread's hand-over.

#include "time_service.h"

#include <wifi.h>

#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/message_queue.h>

#define TIME_TAG "TimeSvc"
#define TIME_UPDATE_TAG "TimeUpdate"

/** Custom events of the service loop. */
#define TIME_EVENT_UPDATE_OK (1u << 0)
#define TIME_EVENT_UPDATE_FAILED (1u << 1)
#define TIME_EVENT_WIFI_CONNECTED (1u << 2)

/** The SNTP exchange's limit, from the request's opening. */
#define TIME_UPDATE_TIMEOUT_MS 30000u

typedef enum {
    TimeStatusBoot = 0,
    TimeStatusInSync = 1,
    TimeStatusRetry = 2,
} TimeStatus;

struct Time {
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* timer;
    TekoMessageQueue* message_queue;
    TekoState* state;
    TimeSettings settings;
    TimeStatus status;
    bool is_time_update_ongoing;
    Wifi* wifi;
    WifiState last_state;
};

typedef enum {
    TimeMessageTypeGetSettings = 0,
    TimeMessageTypeSetSettings = 1,
    TimeMessageTypeGetLocalTime = 2,
    TimeMessageTypeCount = 3,
} TimeMessageType;

typedef struct {
    TimeMessageType type;
    TekoApiLock lock;
    bool* is_success;
    union {
        TimeSettings* settings;
        const TimeSettings* new_settings;
        LocalTime* local_time;
    };
} TimeMessage;

typedef enum {
    TimeTimeUpdateStatusNone = 0,
    TimeTimeUpdateStatusOk = 1,
    TimeTimeUpdateStatusError = 2,
    TimeTimeUpdateStatusTimeout = 3,
} TimeUpdateStatus;

typedef struct {
    TimeUpdateStatus update_status;
    bool is_update_in_progress;
} TimeUpdateContext;

typedef void (*TimeTimeUpdateCallback)(Time* time, bool success);

typedef struct {
    Time* time;
    TimeTimeUpdateCallback callback;
} ThreadContext;

#ifdef __cplusplus
extern "C" {
#endif

/** The body of the thread "TimeUpdate"; frees its argument. */
int32_t time_update_thread_callback(void* context);
/** Sets the clock from an SNTP time (UTC ms); false, clock untouched, outside the years the clock can hold.
 */
bool rtc_adjust_time(int64_t utc_ms);

#ifdef __cplusplus
}
#endif
