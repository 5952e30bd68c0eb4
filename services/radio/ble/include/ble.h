#pragma once

// The BLE service's public interface: the record "ble", the hub of its state and the blocking calls that switch
// advertising, ask for the status and forget the paired phone. Until the radio's service exists, a stand-in
// serves the record with the hub (nothing publishes on it but tests) and every call fails.

#include <core/pubsub.h>

#include <stdbool.h>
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

/** The co-processor's status and the connected phone's address; false when it could not be asked. */
bool ble_get_state(Ble* ble, BleState* state);
/** Advertising on; false on failure. */
bool ble_start(Ble* ble);
/** Advertising off; false on failure. */
bool ble_stop(Ble* ble);
/** Forgets the paired phone; false when nothing is paired or the co-processor refused. */
bool ble_forget(Ble* ble);

#ifdef __cplusplus
}
#endif
