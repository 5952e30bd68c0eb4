#pragma once

// "Debug app list" (application id "debug_app_list"), a settings app listed only while the non-volatile Debug
// flag is set: the debug apps of the table, each started by its row's name.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t debug_app_list_entry(void* argument);

#ifdef __cplusplus
}
#endif
