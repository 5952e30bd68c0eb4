#pragma once

// The power service's contract: its record and the events it publishes. Until the service is built, the start-up
// table's stand-in publishes the record with a hub that stays silent.

#include <core/pubsub.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_POWER "power"

typedef struct Power Power;

typedef enum {
    PowerEventBatteryNormalStart = 0,
    PowerEventBatteryNormalStop = 1,
    PowerEventBatteryLowStart = 2,
    PowerEventBatteryLowStop = 3,
    PowerEventBatteryCriticalStart = 4,
    PowerEventBatteryCriticalStop = 5,
    PowerEventBatteryNotPresent = 6,
    PowerEventBatteryPresent = 7,
    PowerEventChargingStateUpdate = 8,
    PowerEventChargeAmountUpdate = 9,
    PowerEventUsbConnectionStateUpdate = 10,
    PowerEventShutdown = 11,
} PowerEventType;

/** The message of the power hub, published on the power service's thread. */
typedef struct {
    uint8_t type; // PowerEventType
} PowerEvent;

/** What `power_reboot` restarts, and into what. */
typedef enum {
    PowerRebootHardware = 0,
    PowerRebootNormal = 1,
    PowerRebootNormalU5 = 2,
    PowerRebootNormal917 = 3,
    PowerRebootDfuU5 = 4,
    PowerRebootDfu917 = 5,
} PowerRebootMode;

/** The hub of `PowerEvent`s. */
TekoPubSub* power_get_pubsub(Power* power);

/** False, and nothing done, while USB powers the device; otherwise the switch-off is requested. */
bool power_off(Power* power);
/** The battery was found and its state is known. */
bool power_is_battery_ready(Power* power);

/** Restarts as asked; returns only for a mode that does not reset this chip. */
void power_reboot(Power* power, PowerRebootMode mode);

#ifdef __cplusplus
}
#endif
