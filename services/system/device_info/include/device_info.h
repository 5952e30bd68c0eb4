#pragma once

// The device's facts as key/value pairs, collected from several parts (segments) and printed in one pass:
// the hardware facts first, the device name, then whatever registers later.

#include <containers/pipe.h>
#include <core/teko_string.h>
#include <toolbox/property.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DEVICE_INFO "device_info"

typedef struct DeviceInfo DeviceInfo;

/** A segment: calls `print` once per fact, with `segment_context` its own and `print_context` the printer's.
 */
typedef void (*DeviceInfoCallback)(PropertyValueCallback print, char separator, void* segment_context,
                                   void* print_context);

/** Start-up hook: makes the registry with the hardware facts as its first segment. */
void device_info_on_system_start(void);

void device_info_register_segment(DeviceInfo* info, DeviceInfoCallback callback, void* context);
/** Removes every segment with this callback. */
void device_info_unregister_segment(DeviceInfo* info, DeviceInfoCallback callback);
/** Every fact in registration order; `last` is true for the final fact printed, whichever segment gave it.
 * Segments must not register or unregister from inside. */
void device_info_query(DeviceInfo* info, PropertyValueCallback print, char separator, void* print_context);

/** The command `device_info`. */
void cli_command_device_info(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
