/*
 * Turns lock and unlock requests from other threads into sleep and wake calls for the displays and
 * the light sensor. Callers post one byte each to a queue; the service thread takes them one at a
 * time and keeps the count, so the count itself needs no mutex. A request that finds the queue
 * full for too long is added to an atomic counter instead, and the service drains those counters
 * after each message it handles.
 */
#include "low_power.h"

#include <back_display.h>
#include <front_display.h>
#include <light_sensor.h>

#include <core/check.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <atomic>

namespace {

constexpr const char* kTag = "LowPower";
constexpr uint32_t kQueueLength = 16;
constexpr uint32_t kPostTimeoutMs = 1000;
// Wakes the service to take up requests that found the queue full.
constexpr uint8_t kMessageLate = 2;

} // namespace

// lock_count and in_low_power belong to the service thread. The two atomic counters are the part
// that posting threads change directly.
struct LowPower {
    TekoMessageQueue* api_queue;
    LightSensor* light_sensor;
    BackDisplaySrv* back_display;
    FrontDisplaySrv* front_display;
    uint32_t lock_count;
    bool in_low_power;
    std::atomic<uint32_t> late_locks;
    std::atomic<uint32_t> late_unlocks;
};

namespace {

void low_power_enter(LowPower* low_power) {
    TEKO_LOG_I(kTag, "Entering low-power state");
    front_display_sleep_mode(low_power->front_display, true);
    back_display_sleep_mode(low_power->back_display, true);
    light_sensor_sleep(low_power->light_sensor, true);
}

void low_power_exit(LowPower* low_power) {
    TEKO_LOG_I(kTag, "Leaving low-power state");
    front_display_sleep_mode(low_power->front_display, false);
    back_display_sleep_mode(low_power->back_display, false);
    light_sensor_sleep(low_power->light_sensor, false);
}

// The first lock after a sleep wakes the screens; later locks just raise the count, as
// in_low_power is false by then.
void handle_lock(LowPower* low_power) {
    low_power->lock_count++;
    if(low_power->lock_count != 0 && low_power->in_low_power) {
        low_power_exit(low_power);
        low_power->in_low_power = false;
    }
}

// An unlock at zero does not wrap the count round to a huge number. With two holders, the first
// unlock goes from 2 to 1 and changes nothing, the second goes from 1 to 0 and starts the sleep.
void handle_unlock(LowPower* low_power) {
    if(low_power->lock_count > 0) low_power->lock_count--;
    if(low_power->lock_count == 0 && !low_power->in_low_power) {
        low_power_enter(low_power);
        low_power->in_low_power = true;
    }
}

// exchange(0) reads and clears in one step, so a request counted while the loops run stays for the
// next pass.
void handle_late(LowPower* low_power) {
    // Holders lock before they unlock, so the late locks go first and no unlock is lost at zero.
    for(uint32_t n = low_power->late_locks.exchange(0); n > 0; n--) handle_lock(low_power);
    for(uint32_t n = low_power->late_unlocks.exchange(0); n > 0; n--) handle_unlock(low_power);
}

void post(LowPower* low_power, uint8_t message) {
    teko_check(low_power);
    const TekoStatus status = teko_message_queue_put(low_power->api_queue, &message, kPostTimeoutMs);
    if(status == TekoStatusOk) return;
    teko_check(status == TekoStatusErrorTimeout);
    TEKO_LOG_E(kTag, "Service is not responding, request deferred");
    (message == LowPowerApiMessageLock ? low_power->late_locks : low_power->late_unlocks)++;
    // Either this wake-up goes in, or the queue still holds a message that the service has yet to take and
    // after which it looks at the late requests.
    const uint8_t late = kMessageLate;
    teko_message_queue_put(low_power->api_queue, &late, 0);
}

LowPower* low_power_alloc() {
    auto* low_power = new LowPower{};
    low_power->api_queue = teko_message_queue_alloc(kQueueLength, sizeof(uint8_t));
    low_power->light_sensor = static_cast<LightSensor*>(teko_record_open(RECORD_LIGHT_SENSOR));
    low_power->back_display = static_cast<BackDisplaySrv*>(teko_record_open(RECORD_BACK_DISPLAY));
    low_power->front_display = static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY));
    // This first lock has no holder behind it: one low_power_unlock must be spent on it before the
    // count can reach 0.
    low_power->lock_count = 1;
    return low_power;
}

} // namespace

extern "C" {

int32_t low_power_srv(void*) {
    LowPower* low_power = low_power_alloc();
    teko_record_create(RECORD_LOW_POWER, low_power);
    for(;;) {
        uint8_t message = 0;
        teko_check(teko_message_queue_get(low_power->api_queue, &message, TekoWaitForever) == TekoStatusOk);
        switch(message) {
        case LowPowerApiMessageLock:
            handle_lock(low_power);
            break;
        case LowPowerApiMessageUnlock:
            handle_unlock(low_power);
            break;
        case kMessageLate:
            break;
        default:
            teko_crash("Invalid LowPowerApiMessage value");
        }
        // Runs after ordinary messages too, because the wake-up byte may not have fitted into the
        // full queue.
        handle_late(low_power);
    }
}

void low_power_lock(LowPower* low_power) {
    post(low_power, LowPowerApiMessageLock);
}

void low_power_unlock(LowPower* low_power) {
    post(low_power, LowPowerApiMessageUnlock);
}

} // extern "C"
