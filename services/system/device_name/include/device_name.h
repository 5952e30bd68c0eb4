#pragma once

// The user's name for the device (at most 20 characters): validated, kept in "/data/settings.json" of
// "device_name", offered as a value cell and published on the cloud link's "state" topic whenever it changes
// or the link becomes linked.

#include <core/state.h>
#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DEVICE_NAME "device_name"
#define DEVICE_NAME_MAX_LENGTH 20u
#define DEVICE_NAME_DEFAULT "Kestrin"

typedef struct {
    char name[DEVICE_NAME_MAX_LENGTH + 1];
} DeviceNameInfo;

typedef enum {
    DeviceNameErrorNone = 0,
    DeviceNameErrorEmpty = 1,
    DeviceNameErrorTooLong = 2,
    DeviceNameErrorIllegalChar = 3,
    DeviceNameErrorOnlySpaces = 4,
    DeviceNameErrorSaveFailed = 5,
    DeviceNameErrorMax = 6,
} DeviceNameError;

typedef struct DeviceName DeviceName;

/** Service body "DeviceNameSrv"; never returns. Waits for "mqtt" and "device_info". */
int32_t device_name_srv(void* context);

/** Copies the current name. */
void device_name_get(DeviceName* device_name, TekoString* name);
/** Validates, saves, applies and publishes; None on success, and nothing changes otherwise. */
DeviceNameError device_name_set(DeviceName* device_name, const char* name);
/** Cell of DeviceNameInfo; subscribers are called on the device-name thread. */
TekoState* device_name_get_state(const DeviceName* device_name);
DeviceNameError device_name_validate(const char* name);

#ifdef __cplusplus
}
#endif
