#pragma once

// The BLE service's public interface, as far as its listeners need it: the record "ble" and the hub of its
// state. Until the radio's service exists, a stand-in serves the record with the hub; nothing publishes on it
// but tests.

#include <core/pubsub.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_BLE "ble"

typedef struct Ble Ble;

typedef enum {
    BleServiceStatusReset = 0,
    BleServiceStatusInitialization = 1,
    BleServiceStatusReady = 2,
    BleServiceStatusAdvertising = 3,
    BleServiceStatusConnectable = 4,
    BleServiceStatusConnected = 5,
    BleServiceStatusError = 6,
} BleServiceStatusValue;
typedef uint8_t BleServiceStatus;

/** Published whole on every change; the address is text ("AA:BB:CC:DD:EE:FF" with its terminator). */
typedef struct {
    BleServiceStatus status;
    char remote_device_address[18];
} BleState;

/** The service body of the table row "BleSrv". */
int32_t ble_srv(void* context);

/** The hub of BleState; callbacks run on the publishing thread. */
TekoPubSub* ble_get_pubsub(Ble* ble);

#ifdef __cplusplus
}
#endif
