#pragma once

// Network discovery for tests of the parts that register. What a test reads back: the services registered so far and
// their TXT items.

#include "discovery.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t discovery_stand_in_service_count(Discovery* discovery);
/** The `index`th registration (oldest 0), or null. */
const DiscoveryServiceInfo* discovery_stand_in_get_service(Discovery* discovery, size_t index);
/** The TXT items of registration `index` as the responder would collect them, each followed by "\n". */
void discovery_stand_in_get_txt(Discovery* discovery, size_t index, TekoString* out);

#ifdef __cplusplus
}
#endif
