#pragma once

// The hardware layer's device information as key/value pairs: build, USB MAC, UID and the OTP blocks.

#include <stdint.h>

#include <toolbox/property.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Calls `out` once per pair in a fixed order, the last one flagged; key parts are joined with `sep`
 * ("u5_firmware_commit"). Nothing without a build record. */
void teko_hal_info_get(PropertyValueCallback out, char sep, void* context);
/** 0.0. */
void teko_hal_info_get_api_version(uint16_t* major, uint16_t* minor);

#ifdef __cplusplus
}
#endif
