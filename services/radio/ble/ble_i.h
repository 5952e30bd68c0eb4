#pragma once

// The BLE service's inside, for its own files, its tests and its fuzz targets: the frames of link channel 5, the
// GATT mirror's services and characteristics.

#include <ble.h>

#include <core/message_queue.h>
#include <core/mutex.h>
#include <core/semaphore.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BLE_TAG "BLE"
#define BLE_U5_TAG "BLE_U5"
#define BLE_ENGINE_TAG "BleCmdEng"
#define BLE_SERVICE_TAG "BleServiceBase"
#define BLE_SERVICE_U5_TAG "BleServiceU5"
#define BLE_CHAR_TAG "BleChar"
#define BLE_FRAME_TAG "BleSrvFrame"
#define BLE_GAP_TAG "BleGAP"

#define BLE_FRAME_HEADER_SIZE 14u
#define BLE_FRAME_MAX 1004u
#define BLE_STATE_SIZE 19u
#define BLE_ADDRESS_SIZE 18u
#define BLE_ENTRY_HEADER_SIZE 9u
#define BLE_SERVICE_COUNT 6u
#define BLE_CHAR_MAX 3u

typedef enum {
    BleIntercomFrameSourceSystem = 1,
    BleIntercomFrameSourceService = 2,
} BleIntercomFrameSource;

typedef enum {
    BleIntercomFrameTypeRequest = 1,
    BleIntercomFrameTypeResponse = 2,
} BleIntercomFrameType;

typedef enum {
    BleCommandUnknown = 0,
    BleCommandInit = 1,
    BleCommandDeinit = 2,
    BleCommandEnable = 3,
    BleCommandDisable = 4,
    BleCommandGetStatus = 5,
    BleCommandSetStatus = 6,
    BleCommandForgetPairing = 7,
} BleSystemCommand;

typedef enum {
    BleServiceCommandInit = 1,
    BleServiceCommandDeinit = 2,
    BleServiceCommandRun = 3,
    BleServiceCommandUpdate = 4,
} BleServiceCommandEnum;

typedef enum {
    BleServiceIndexGenericAccess = 0,
    BleServiceIndexGenericAttribute = 1,
    BleServiceIndexDeviceInfo = 2,
    BleServiceIndexBattery = 3,
    BleServiceIndexNordicUart = 4,
    BleServiceIndexHm10Uart = 5,
} BleServiceIndex;

typedef struct {
    bool result;
    uint8_t command;
    uint16_t service_index;
    uint32_t num;
    uint8_t source;
    uint8_t frame_type;
    uint32_t data_size;
} BleFrameHeader;

/* Little-endian fields of the frames. */
static inline uint16_t ble_get16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
static inline uint32_t ble_get32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline void ble_put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline void ble_put32(uint8_t* p, uint32_t v) {
    for(int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void ble_frame_header_write(uint8_t out[BLE_FRAME_HEADER_SIZE], const BleFrameHeader* header);
void ble_frame_header_read(const uint8_t in[BLE_FRAME_HEADER_SIZE], BleFrameHeader* header);

/** Checks a frame from the co-processor before anything acts on it: null when it may be acted on, else why it is
 * dropped. Refused: a frame shorter than its header or longer than 1004 bytes, a source or type of 0 or above 2,
 * data past the end; in system frames a command of 0 or above 7, a Response to Deinit or SetStatus, a SetStatus
 * of fewer than 19 bytes or with a status above 6, an Enable answer's status above 6; in service frames a service
 * index not below 6, a command outside 1 to 4 and an Init Request (only the firmware starts one). */
const char* ble_frame_check(const uint8_t* frame, size_t size, BleFrameHeader* header);

/* ---- the GATT mirror ---- */

typedef enum {
    BleCharacteristicStateInit = 0,
    BleCharacteristicStateIdle = 1,
    BleCharacteristicStateModifiedLocal = 2,
    BleCharacteristicStateModifiedRemote = 3,
    BleCharacteristicStateWaitResponse = 4,
} BleCharacteristicState;

typedef void (*BleCharacteristicUpdateCallback)(size_t size, const uint8_t* data, void* context);
typedef void (*BleCharacteristicTxDoneCallback)(void* context);

typedef struct BleServiceObject BleServiceObject;

typedef struct {
    uint16_t intercom_index;
    uint8_t initial_data_size;
    const char* name;
} BleCharacteristicConfig;

typedef struct {
    uint16_t index;
    uint8_t char_count;
    const BleCharacteristicConfig* char_configs;
    const char* name;
    bool (*init)(BleServiceObject* service);
    /** Runs before each update on the service thread, with the message's data. */
    bool (*run)(BleServiceObject* service, const uint8_t* data, size_t size);
} BleServiceConfig;

/** The six services in index order. */
extern const BleServiceConfig ble_service_config[BLE_SERVICE_COUNT];

/** Sends one whole service frame; the bytes handed on. */
typedef size_t (*BleServiceSend)(const uint8_t* frame, size_t size, void* context);

typedef struct {
    BleServiceObject* service;
    size_t size;
    bool local; /**< built by the firmware itself, not received */
    uint8_t frame[];
} BleServiceObjectMessage;

/** A service over `queue` (of BleServiceObjectMessage pointers), sending through `send`. */
BleServiceObject* ble_service_alloc(const BleServiceConfig* config, TekoMessageQueue* queue, BleServiceSend send,
                                    void* send_context);
void ble_service_free(BleServiceObject* service);
void ble_service_enqueue_init(BleServiceObject* service);
/** Posts a Run with `data` (may be null) for the service thread. */
void ble_service_enqueue_run(BleServiceObject* service, const uint8_t* data, size_t size);
/** Copies a received frame into the queue; false (with a Warn) when it cannot enter. */
bool ble_service_process_mailbox(BleServiceObject* service, const uint8_t* frame, size_t size);
/** Processes and frees one message on the service thread; the message's success. `held_back` is set for a Run
 * kept for later because the service is not ready yet. */
bool ble_service_process(BleServiceObjectMessage* message, bool* held_back);
bool ble_service_is_ready(const BleServiceObject* service);
const char* ble_service_get_name(const BleServiceObject* service);
const char* ble_service_get_error(const BleServiceObject* service);
void ble_service_deinit(BleServiceObject* service);
const BleServiceConfig* ble_service_get_config(const BleServiceObject* service);
void* ble_service_get_context(BleServiceObject* service);
void ble_service_set_context(BleServiceObject* service, void* context);

/** Sets a characteristic's value from the firmware and posts a Run; false when it could not be set. */
bool ble_service_write_data(BleServiceObject* service, uint16_t index, const uint8_t* data, size_t size);
/** Sets the value on the service thread without posting (the steps). */
bool ble_service_set_local(BleServiceObject* service, uint16_t index, const uint8_t* data, size_t size);
/** The current value: copies at most `size` bytes, returns its length. */
size_t ble_service_get_data(BleServiceObject* service, uint16_t index, uint8_t* out, size_t size);
BleCharacteristicState ble_service_get_char_state(BleServiceObject* service, uint16_t index);
/** The update callback: installed only when none is set (or removed with null); false when refused. */
bool ble_service_set_update_callback(BleServiceObject* service, uint16_t index, BleCharacteristicUpdateCallback cb,
                                     void* context);
/** The acknowledgement callback: replaces any earlier one; null removes it. */
void ble_service_set_tx_done_callback(BleServiceObject* service, uint16_t index, BleCharacteristicTxDoneCallback cb,
                                      void* context);

/* ---- the UART services as byte channels (any thread) ---- */

typedef enum {
    BleUartChannelNordic = 0, /**< service 4 */
    BleUartChannelHM10 = 1, /**< service 5 */
} BleUartChannel;

typedef void (*BleUartRxCallback)(size_t size, const uint8_t* data, void* context);
typedef void (*BleUartTxDoneCallback)(void* context);

/** Writes the Tx value of the channel; false when it could not be set (a value still unacknowledged, no mirror). */
bool ble_uart_tx_data(Ble* ble, BleUartChannel channel, const uint8_t* data, size_t size);
/** Installed only when none is set; null removes it. */
void ble_uart_set_rx_callback(Ble* ble, BleUartChannel channel, BleUartRxCallback callback, void* context);
void ble_uart_set_tx_done_callback(Ble* ble, BleUartChannel channel, BleUartTxDoneCallback callback, void* context);
/** The update callback of "Uart Cnt". */
void ble_uart_set_session_callback(Ble* ble, BleUartRxCallback callback, void* context);
void ble_uart_session_set_value(Ble* ble, uint32_t value);

/* ---- the HTTP repeater "BleHttp" ---- */

#define BLE_HTTP_TAG "BleHttp"

/** The connected phone is one the co-processor had paired: it connected while the radio advertised only to its
 * paired phone (Connectable), not while open to a new one (Advertising). Service thread. */
bool ble_phone_is_trusted(Ble* ble);

/** Once, at the service's start. */
void ble_http_repeater_init(void);
/** From the service thread on each answer to Enable; nothing when one runs. */
void ble_http_repeater_start(Ble* ble);
/** On each answer to Disable; waits for the thread to end. */
void ble_http_repeater_stop(void);

/* ---- the service's inside ---- */

#define BLE_SETTINGS_PATH "/data/settings.json"
#define BLE_SETTINGS_VERSION 1

bool ble_settings_load_enabled(void);
bool ble_settings_save_enabled(bool enabled);

/** The battery's power-state bits from the charging flag (0x04A3 charging, 0x04C1 otherwise). */
uint16_t ble_battery_power_state(bool is_charging);

#ifdef __cplusplus
}
#endif
