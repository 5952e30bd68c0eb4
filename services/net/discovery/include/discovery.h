#pragma once

// Network discovery (record "discovery"): the device is found on its Wi-Fi and USB networks by multicast DNS.
// Each interface carries a host name made from the device name; parts register the services to announce, with
// their TXT items. The service follows Wi-Fi, the USB network and renames of the device.

#include <core/teko_string.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DISCOVERY "discovery"

typedef struct Discovery Discovery;

/** Produces TXT item `index` into `out` (empty on entry); false when there is no such item. */
typedef bool (*DiscoveryTxtCallback)(uint32_t index, TekoString* out, void* context);

typedef enum {
    DiscoveryTransportTypeTcp = 0,
    DiscoveryTransportTypeUdp = 1,
} DiscoveryTransportType;

/** Kept by the registering part for the whole run; the service keeps only a pointer. */
typedef struct {
    const char* name;
    const char* service; /**< "_http" */
    DiscoveryTxtCallback txt_callback; /**< may be null */
    uint8_t transport_type; /**< DiscoveryTransportType */
    uint16_t port;
} DiscoveryServiceInfo;

/** Service body "DiscoverySrv"; never returns. */
int32_t discovery_srv(void* context);

/** Queues the registration (1000 ms limit); false when the queue stayed full or eight services are
 * registered. The same `info` registered again replaces its entry. */
bool discovery_add_service(Discovery* discovery, const DiscoveryServiceInfo* info, void* context);

/** The host name of a device name: its letters and digits in lower case, "kestrin" when it has none. */
void discovery_device_name_to_hostname(const char* device_name, TekoString* out);

#ifdef __cplusplus
}
#endif
