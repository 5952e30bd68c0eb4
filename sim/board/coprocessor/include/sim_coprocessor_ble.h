#pragma once

// The co-processor's BLE on channel 5 and the phone on its far side. It answers the firmware's system requests
// (Init, Enable, Disable, GetStatus, ForgetPairing) with one response each and reports every change of its status
// with a SetStatus request; it keeps the values of the six mirrored GATT services by characteristic, with the
// firmware's stop-and-wait (each value acknowledged before the next), and lets the phone read and write them.
// Call from device context (a device event, a control word or a test's device thread) once attached.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_BLE_CHANNEL 5u
#define SIM_COPROCESSOR_BLE_SERVICES 6u
#define SIM_COPROCESSOR_BLE_DEFAULT_PHONE "5A:3C:91:0E:22:7B"

/** Its status, as the firmware's BleServiceStatus: Ready 2 (off), Advertising 3 (after a pairing was forgotten),
 * Connectable 4 (after Enable), Connected 5. */
typedef enum {
    SimBleStatusReady = 2,
    SimBleStatusAdvertising = 3,
    SimBleStatusConnectable = 4,
    SimBleStatusConnected = 5,
} SimBleStatus;

/** Installs the channel's handler and forgets the mirror and the phone. */
void sim_coprocessor_ble_attach(void);
uint8_t sim_coprocessor_ble_status(void);
/** System requests received, by command code (1 to 7). */
uint32_t sim_coprocessor_ble_requests(uint8_t command);
/** Frames received on channel 5. */
uint32_t sim_coprocessor_ble_frames_from_device(void);
/** While silent it answers and reports nothing. */
void sim_coprocessor_ble_set_silent(bool silent);
/** Prints what the phone sees on standard error ("phone: ..."). */
void sim_coprocessor_ble_set_echo(bool echo);

/* ---- the phone ---- */
/** Connects (advertising only); null: the default address. False when nobody advertises or one is connected. */
bool sim_coprocessor_ble_phone_connect(const char* address);
bool sim_coprocessor_ble_phone_disconnect(void);
bool sim_coprocessor_ble_phone_connected(void);
/** The mirrored value of characteristic `ch` of service `service`; its length, or -1 when the firmware has not
 * given it (or the indexes are out of range). Copies at most `size` bytes. */
int sim_coprocessor_ble_read(uint16_t service, uint16_t ch, uint8_t* out, size_t size);
/** The phone writes a value (connected only): false when not connected, out of range, over 237 bytes or while
 * its previous write of that characteristic waits for the firmware. */
bool sim_coprocessor_ble_write(uint16_t service, uint16_t ch, const uint8_t* data, size_t size);
/** Writes refused by the firmware (a crossing write), and writes acknowledged. */
uint32_t sim_coprocessor_ble_refused(void);
uint32_t sim_coprocessor_ble_acknowledged(void);

/** One exchange over the HTTP repeater: the request goes out in "Uart Rx" values of at most 237 bytes; the answer
 * is gathered from "Uart Tx" until "Uart Cnt" changes. False while not connected or an exchange runs. */
bool sim_coprocessor_ble_http(const char* request);
/** True once the exchange has ended; `out` gets the answer's bytes (with its terminator), the length returned. */
bool sim_coprocessor_ble_http_done(void);
size_t sim_coprocessor_ble_http_response(char* out, size_t size);
/** Sizes of the "Uart Tx" values of the last exchange, in order; their count. */
size_t sim_coprocessor_ble_http_chunks(size_t* sizes, size_t max);
/** The last value of "Uart Cnt" the firmware wrote. */
uint32_t sim_coprocessor_ble_session(void);
/** Whole state messages the phone has put together from "HM10 Tx" packets. */
uint32_t sim_coprocessor_ble_stream_messages(void);

/* ---- faults the firmware must survive (each one frame, at once) ---- */
typedef enum {
    SimBleFaultPeerInitRequest = 1, /**< a service Init request of its own */
    SimBleFaultServiceIndex9, /**< a service frame for service 9 */
    SimBleFaultPastEnd, /**< a service frame whose entry runs past the data */
    SimBleFaultStatus7, /**< a SetStatus reporting status 7 */
    SimBleFaultShortStatus, /**< a SetStatus of 5 data bytes */
    SimBleFaultCommand9, /**< a system frame of command 9 */
} SimBleFault;
bool sim_coprocessor_ble_inject(SimBleFault fault);

#ifdef __cplusplus
}
#endif
