#pragma once

// The status bar: a 12-pixel column at the right edge of the back display, on the System layer, that follows
// the BLE, Wi-Fi, audio, USB and battery states. The record "status_bar" only marks that it runs.

#include <ble.h>
#include <wifi.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STATUS_BAR "status_bar"
#define STATUS_BAR_WIDTH 12
#define STATUS_BAR_QUEUE_SIZE 16

typedef struct StatusBar StatusBar;

typedef enum {
    StatusBarEventTypeWifi = 0,
    StatusBarEventTypeBle = 1,
} StatusBarEventTypeValue;

/** What the Wi-Fi cell and the BLE hub hand to the status bar thread. */
typedef struct {
    uint8_t type; /**< StatusBarEventTypeValue */
    union {
        struct {
            WifiState state;
        } wifi;
        struct {
            BleState state;
        } ble;
    };
} StatusBarEvent;

/** The loop's custom event bits, raised by the power and audio hubs. */
typedef enum {
    StatusBarUpdateEventPowerChargingState = 1,
    StatusBarUpdateEventPowerChargeAmount = 2,
    StatusBarUpdateEventAudioVolume = 4,
    StatusBarUpdateEventUsbConnectionState = 8,
    StatusBarUpdateEventAnyPower = 3,
} StatusBarUpdateEvent;

/** The service body of the table row "StatusBarSrv". */
int32_t status_bar_srv(void* context);

/** Waits for "gui", "power", "audio", "wifi" and "ble"; publishes the record last. */
StatusBar* status_bar_alloc(void);

#ifdef __cplusplus
}
#endif
