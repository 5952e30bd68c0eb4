#pragma once

// "Time settings" (application id "time_settings"), a settings app: the time zone from the zone list, sorted
// west to east, and the clock's 24- or 12-hour format, stored by the time service.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t time_settings_entry(void* argument);

#ifdef __cplusplus
}
#endif
