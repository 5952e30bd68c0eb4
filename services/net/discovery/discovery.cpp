// The discovery service "DiscoverySrv": lwIP's mDNS responder on the interfaces that have come up, every call
// into it under the stack's core lock, from this thread alone.

#include <discovery.h>

#include <device_name.h>
#include <network.h>
#include <usb_network.h>
#include <wifi.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <lwip/apps/mdns.h>
#include <lwip/netif.h>
#include <lwip/tcpip.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kTag = "Discovery";
constexpr uint32_t kQueueDepth = 8;
constexpr uint32_t kPostTimeoutMs = 1000;
// The usual TTL of host records.
constexpr uint32_t kTtlSeconds = 3600;

typedef enum : uint8_t {
    DiscoveryApiMessageTypeAddService = 0,
    DiscoveryApiMessageTypeDeviceName = 1,
    DiscoveryApiMessageTypeUsbNetwork = 2,
    DiscoveryApiMessageTypeWifiNetwork = 3,
} DiscoveryApiMessageType;

struct DiscoveryService {
    const DiscoveryServiceInfo* info;
    void* context;
};

struct DiscoveryApiMessage {
    DiscoveryApiMessageType type;
    union {
        DiscoveryService service_to_add;
        DeviceNameInfo device_name_info;
        UsbNetworkState usb_network_state;
        WifiState wifi_network_state;
    };
};

} // namespace

struct Discovery {
    TekoEventLoop* loop;
    TekoMessageQueue* api_queue;
    struct netif* netifs[NetworkNetifCount]; // once it has come up; never removed
    TekoString* device_name;
    // Each service at a fixed address: the responder keeps a pointer to it for its TXT callback.
    std::vector<std::unique_ptr<DiscoveryService>> services;
    WifiState wifi_state;
};

namespace {

void post(Discovery* discovery, const DiscoveryApiMessage& message, const char* dropped) {
    if(teko_message_queue_put(discovery->api_queue, &message, kPostTimeoutMs) != TekoStatusOk) {
        TEKO_LOG_W(kTag, "%s", dropped);
    }
}

// On the TCP/IP thread, inside the responder: one TXT item per index the service's callback produces.
void mdns_txt_callback(struct mdns_service* service, void* userdata) {
    const DiscoveryService* registered = static_cast<const DiscoveryService*>(userdata);
    if(registered->info->txt_callback == nullptr) return;
    TekoString* item = teko_string_alloc();
    for(uint32_t index = 0; registered->info->txt_callback(index, item, registered->context); index++) {
        const size_t length = teko_string_size(item);
        if(length <= 255) mdns_resp_add_service_txtitem(service, teko_string_get_cstr(item), uint8_t(length));
        teko_string_reset(item);
    }
    teko_string_free(item);
}

void bind(Discovery*, const DiscoveryService& service, struct netif* netif) {
    const DiscoveryServiceInfo* info = service.info;
    LOCK_TCPIP_CORE();
    const s8_t slot =
        mdns_resp_add_service(netif, info->name, info->service,
                              info->transport_type == DiscoveryTransportTypeUdp ? DNSSD_PROTO_UDP : DNSSD_PROTO_TCP,
                              info->port, kTtlSeconds, mdns_txt_callback, const_cast<DiscoveryService*>(&service));
    UNLOCK_TCPIP_CORE();
    if(slot < 0) {
        TEKO_LOG_E(kTag, "Failed to bind '%s' to netif '%c%c': %d", info->name, netif->name[0], netif->name[1], slot);
        return;
    }
    TEKO_LOG_D(kTag, "Bound '%s' to netif '%c%c'", info->name, netif->name[0], netif->name[1]);
}

void netif_up(Discovery* discovery, NetworkNetif id) {
    LOCK_TCPIP_CORE();
    struct netif* netif = network_find_netif(id);
    UNLOCK_TCPIP_CORE();
    if(netif == nullptr) return;
    TEKO_LOG_D(kTag, "Network up: netif '%c%c'", netif->name[0], netif->name[1]);
    if(discovery->netifs[id] == nullptr) {
        discovery->netifs[id] = netif;
        TekoString* hostname = teko_string_alloc();
        discovery_device_name_to_hostname(teko_string_get_cstr(discovery->device_name), hostname);
        LOCK_TCPIP_CORE();
        const err_t added = mdns_resp_add_netif(netif, teko_string_get_cstr(hostname), kTtlSeconds);
        UNLOCK_TCPIP_CORE();
        if(added != ERR_OK) TEKO_LOG_E(kTag, "Failed to add netif '%c%c': %d", netif->name[0], netif->name[1], added);
        TEKO_LOG_D(kTag, "Added netif '%c%c' with name '%s'", netif->name[0], netif->name[1],
                   teko_string_get_cstr(hostname));
        teko_string_free(hostname);
        for(const auto& service : discovery->services) bind(discovery, *service, netif);
    }
    LOCK_TCPIP_CORE();
    mdns_resp_announce(netif);
    UNLOCK_TCPIP_CORE();
    TEKO_LOG_D(kTag, "Announced to netif '%c%c'", netif->name[0], netif->name[1]);
}

void on_add_service(Discovery* discovery, const DiscoveryApiMessage& message) {
    discovery->services.push_back(std::make_unique<DiscoveryService>(message.service_to_add));
    const DiscoveryService& service = *discovery->services.back();
    for(struct netif* netif : discovery->netifs) {
        if(netif) bind(discovery, service, netif);
    }
    TEKO_LOG_I(kTag, "Service added: '%s'", service.info->name);
}

void on_device_name(Discovery* discovery, const DiscoveryApiMessage& message) {
    char name[DEVICE_NAME_MAX_LENGTH + 1];
    std::memcpy(name, message.device_name_info.name, sizeof(name));
    name[DEVICE_NAME_MAX_LENGTH] = '\0';
    if(teko_string_equal_str(discovery->device_name, name)) return;
    teko_string_set_str(discovery->device_name, name);
    TekoString* hostname = teko_string_alloc();
    discovery_device_name_to_hostname(name, hostname);
    for(struct netif* netif : discovery->netifs) {
        if(netif == nullptr) continue;
        LOCK_TCPIP_CORE();
        mdns_resp_rename_netif(netif, teko_string_get_cstr(hostname));
        mdns_resp_announce(netif);
        UNLOCK_TCPIP_CORE();
        TEKO_LOG_D(kTag, "Renamed netif '%c%c' to '%s' & re-announced", netif->name[0], netif->name[1],
                   teko_string_get_cstr(hostname));
    }
    teko_string_free(hostname);
}

void on_usb_network(Discovery* discovery, const DiscoveryApiMessage& message) {
    if(message.usb_network_state == UsbNetworkStateUp) netif_up(discovery, NetworkNetifUsb);
}

// Every change into Connected announces again.
void on_wifi_network(Discovery* discovery, const DiscoveryApiMessage& message) {
    if(message.wifi_network_state == discovery->wifi_state) return;
    if(message.wifi_network_state == WifiStateConnected) netif_up(discovery, NetworkNetifWifi);
    discovery->wifi_state = message.wifi_network_state;
}

void (*const kHandlers[])(Discovery*, const DiscoveryApiMessage&) = {on_add_service, on_device_name, on_usb_network,
                                                                     on_wifi_network};

void on_api_queue(TekoEventLoopObject, void* context) {
    auto* discovery = static_cast<Discovery*>(context);
    DiscoveryApiMessage message;
    while(teko_message_queue_get(discovery->api_queue, &message, 0) == TekoStatusOk) {
        teko_check(message.type <= DiscoveryApiMessageTypeWifiNetwork);
        kHandlers[message.type](discovery, message);
    }
}

void device_name_changed(const void* value, void* context) {
    DiscoveryApiMessage message = {};
    message.type = DiscoveryApiMessageTypeDeviceName;
    std::memcpy(&message.device_name_info, value, sizeof(DeviceNameInfo));
    post(static_cast<Discovery*>(context), message, "Device name change dropped");
}

void wifi_changed(const void* value, void* context) {
    DiscoveryApiMessage message = {};
    message.type = DiscoveryApiMessageTypeWifiNetwork;
    message.wifi_network_state = static_cast<const WifiInfo*>(value)->state;
    post(static_cast<Discovery*>(context), message, "Wireless network state dropped");
}

void usb_network_changed(const void* value, void* context) {
    DiscoveryApiMessage message = {};
    message.type = DiscoveryApiMessageTypeUsbNetwork;
    message.usb_network_state = *static_cast<const UsbNetworkState*>(value);
    post(static_cast<Discovery*>(context), message, "USB network state dropped");
}

Discovery* discovery_alloc() {
    auto* discovery = new Discovery();
    discovery->loop = teko_event_loop_alloc();
    discovery->api_queue = teko_message_queue_alloc(kQueueDepth, sizeof(DiscoveryApiMessage));
    teko_event_loop_subscribe_message_queue(discovery->loop, discovery->api_queue, TekoEventLoopEventIn, on_api_queue,
                                            discovery);
    discovery->device_name = teko_string_alloc();
    discovery->wifi_state = WifiStateUnknown;
    network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
    LOCK_TCPIP_CORE();
    mdns_resp_init();
    UNLOCK_TCPIP_CORE();
    auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    teko_state_subscribe(device_name_get_state(device_name), device_name_changed, discovery);
    auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
    teko_state_subscribe(wifi_get_state(wifi), wifi_changed, discovery);
    auto* usb_network = static_cast<UsbNetwork*>(teko_record_open(RECORD_USB_NETWORK));
    teko_state_subscribe(usb_network_get_state(usb_network), usb_network_changed, discovery);
    return discovery;
}

} // namespace

extern "C" {

int32_t discovery_srv(void*) {
    Discovery* discovery = discovery_alloc();
    teko_record_create(RECORD_DISCOVERY, discovery);
    teko_event_loop_run(discovery->loop);
    teko_crash("Service threads MUST NOT return");
}

bool discovery_add_service(Discovery* discovery, const DiscoveryServiceInfo* info, void* context) {
    teko_check(discovery && info && info->name && info->service);
    DiscoveryApiMessage message = {};
    message.type = DiscoveryApiMessageTypeAddService;
    message.service_to_add = {info, context};
    return teko_message_queue_put(discovery->api_queue, &message, kPostTimeoutMs) == TekoStatusOk;
}

void discovery_device_name_to_hostname(const char* device_name, TekoString* out) {
    teko_check(device_name && out);
    teko_string_reset(out);
    for(const char* c = device_name; *c; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        // Letters and digits of the ASCII range only: a byte of a longer UTF-8 character is no label character.
        if(byte < 0x80 && std::isalnum(byte)) teko_string_push_back(out, char(std::tolower(byte)));
    }
    if(teko_string_empty(out)) discovery_device_name_to_hostname(DEVICE_NAME_DEFAULT, out);
}

} // extern "C"
