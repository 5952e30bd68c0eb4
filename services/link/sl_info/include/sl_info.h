#pragma once

// The co-processor's facts: the key/value texts it reports once at link start on channel 9 (firmware version,
// MAC addresses, security settings), kept for the whole run, looked up by key and shown in the device
// information. The record "sl_info" is its only way in.

#include <device_info.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_SL_INFO "sl_info"

/** One fact on the link: a NUL-terminated key, a NUL-terminated value, and whether it ends the list. */
#define SL_INFO_TEXT_SIZE 129u
#define SL_INFO_FRAME_SIZE (2u * SL_INFO_TEXT_SIZE + 1u)
/** A list longer than this is closed at it: a peer that never ends its list cannot fill the heap. */
#define SL_INFO_MAX_FACTS 64u

#define SL_INFO_KEY_NWP_FIRMWARE "sl_nwp_firmware"
#define SL_INFO_KEY_WIFI_MAC "sl_wifi_mac"
#define SL_INFO_KEY_BLE_MAC "sl_ble_mac"
#define SL_INFO_KEY_NWP_SIGNATURE "sl_nwp_signature"
#define SL_INFO_KEY_M4_SIGNATURE "sl_m4_signature"
#define SL_INFO_KEY_NWP_ENCRYPT "sl_nwp_encrypt"
#define SL_INFO_KEY_M4_ENCRYPT "sl_m4_encrypt"

typedef enum {
    SlInfoStatusOk = 0,
    SlInfoStatusNotReady = 1,
    SlInfoStatusNotFound = 2,
} SlInfoStatus;

typedef struct SlInfo SlInfo;

/** Start-up hook: publishes "sl_info", then collects the list from the link on its own thread. */
void sl_info_on_system_start(void);

/** NotReady until the list is complete; then the first fact with exactly this key (its text lives for the
 * whole run), or NotFound. */
SlInfoStatus sl_info_get_value(SlInfo* info, const char* key, const char** value);

/** An empty list, not ready; its segment joins `device_info` (may be null). */
SlInfo* sl_info_alloc(DeviceInfo* device_info);
/** Only for a list whose segment never joined a registry: the hook's list lives for the whole run. */
void sl_info_free(SlInfo* info);
/** How many facts are held. */
size_t sl_info_count(SlInfo* info);
/** The link's receive hook: one frame from the co-processor. Frames of another size, facts after the list is
 * complete and texts without their NUL are dropped or cut, with a log line. */
void sl_info_receive(const uint8_t* data, size_t size, void* context);

#ifdef __cplusplus
}
#endif
