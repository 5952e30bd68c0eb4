// The interface "WL": Ethernet frames in both directions as payloads of link channel 2, which the co-processor
// bridges onto the radio.

#include "wifi_i.h"

#include <device_name.h>
#include <intercom.h>
#include <network.h>
#include <usb_network.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/semaphore.h>

#include <lwip/dhcp.h>
#include <lwip/dns.h>
#include <lwip/etharp.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcpip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A 14-byte Ethernet header and 1005 bytes fill the 1019-byte payload of one link frame.
constexpr uint16_t kMtu = 1005;
constexpr size_t kFrameMax = 14 + kMtu;
constexpr uint32_t kTransmitTimeoutMs = 500;
constexpr uint32_t kDhcpWaitMs = 30000;
constexpr size_t kHostnameSize = sizeof("Kestrin ") + DEVICE_NAME_MAX_LENGTH;

} // namespace

struct WifiNet {
    struct netif netif;
    bool added;
    IntercomChannel* data;
    TekoSemaphore* dhcp_done; // released by the interface's status callback once DHCP supplied an address
    char hostname[kHostnameSize];
};

namespace {

WifiNet* from(struct netif* netif) {
    return static_cast<WifiNet*>(netif->state);
}

void intercom_rx_callback(const uint8_t* data, size_t size, void* context) {
    wifi_net_receive(static_cast<WifiNet*>(context), data, size);
}

// On the TCP/IP thread: the chain goes as one frame of channel 2, without the stack's pad in front.
err_t link_output_callback(struct netif* netif, struct pbuf* p) {
    WifiNet* net = from(netif);
    pbuf_remove_header(p, ETH_PAD_SIZE);
    err_t result = ERR_OK;
    if(p->tot_len > kFrameMax || net->data == nullptr) {
        result = ERR_IF;
    } else {
        // Output runs under the stack's core lock, whoever calls: one buffer serves every thread.
        static uint8_t frame[kFrameMax];
        const void* bytes = p->payload;
        if(p->next != nullptr) {
            pbuf_copy_partial(p, frame, p->tot_len, 0);
            bytes = frame;
        }
        if(intercom_tx(net->data, bytes, p->tot_len, kTransmitTimeoutMs) < p->tot_len) {
            TEKO_LOG_W(WIFI_NET_TAG, "intercom_tx timeout or incomplete send");
            result = ERR_IF;
        }
    }
    pbuf_add_header(p, ETH_PAD_SIZE);
    return result;
}

err_t netif_init_callback(struct netif* netif) {
    WifiNet* net = from(netif);
    netif->mtu = kMtu;
    netif->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_IGMP;
    network_netif_assign_name(netif, NetworkNetifWifi);
    netif->output = etharp_output;
    netif->linkoutput = link_output_callback;
    netif->hwaddr_len = 6;
    netif_set_hostname(netif, net->hostname);
    return ERR_OK;
}

// On the TCP/IP thread: the first address DHCP supplies ends the wait.
void status_callback(struct netif* netif) {
    if(!dhcp_supplied_address(netif)) return;
    netif_set_status_callback(netif, nullptr);
    teko_semaphore_release(from(netif)->dhcp_done);
}

ip4_addr_t to_ip4(const WifiIpv4& a) {
    ip4_addr_t ip;
    IP4_ADDR(&ip, a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
    return ip;
}

void from_ip4(const ip4_addr_t* ip, WifiIpv4* out) {
    const uint32_t value = ip ? ip4_addr_get_u32(ip) : 0;
    std::memcpy(out->bytes, &value, 4); // lwIP keeps addresses in network order
}

} // namespace

extern "C" {

WifiNet* wifi_net_alloc(void) {
    auto* net = static_cast<WifiNet*>(calloc(1, sizeof(WifiNet)));
    net->dhcp_done = teko_semaphore_alloc(1, 0);
    wifi_net_hostname_from_device_name(DEVICE_NAME_DEFAULT, net->hostname, sizeof(net->hostname));
    return net;
}

void wifi_net_add_interface(WifiNet* net, const uint8_t hw_address[6]) {
    teko_check(net && hw_address);
    LOCK_TCPIP_CORE();
    if(!net->added) {
        ip4_addr_t zero;
        ip4_addr_set_zero(&zero);
        netif_add(&net->netif, &zero, &zero, &zero, net, netif_init_callback, tcpip_input);
        net->added = true;
    }
    netif_set_default(&net->netif);
    std::memcpy(net->netif.hwaddr, hw_address, 6);
    UNLOCK_TCPIP_CORE();
}

void wifi_net_init(WifiNet* net, const uint8_t hw_address[6]) {
    teko_check(net && hw_address);
    // The USB interface first, so that this one is added after it and stays the default route.
    teko_record_open(RECORD_USB_NETWORK);
    teko_record_close(RECORD_USB_NETWORK);
    wifi_net_add_interface(net, hw_address);
    if(net->data == nullptr) {
        auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
        net->data = intercom_channel_open(intercom, IntercomChannelIdWifiData, intercom_rx_callback, net);
    }
}

bool wifi_net_up(WifiNet* net, const WifiIpConfig* config) {
    teko_check(net && config && net->added);
    const bool dynamic = config->mgmt == WifiIpManagementDynamic;
    // A release of an earlier wait that came too late must not end this one.
    while(teko_semaphore_acquire(net->dhcp_done, 0) == TekoStatusOk) {
    }
    LOCK_TCPIP_CORE();
    ip_addr_t dns;
    if(dynamic) {
        ip_addr_set_zero_ip4(&dns); // DHCP supplies it
    } else {
        const ip4_addr_t address = to_ip4(config->ip4.address), mask = to_ip4(config->ip4.mask),
                         gateway = to_ip4(config->ip4.gateway);
        netif_set_addr(&net->netif, &address, &mask, &gateway);
        ip_addr_copy_from_ip4(dns, to_ip4(config->ip4.dns));
    }
    dns_setserver(0, &dns);
    netif_set_link_up(&net->netif);
    netif_set_up(&net->netif);
    if(dynamic) {
        const err_t started = dhcp_start(&net->netif);
        if(started != ERR_OK) {
            UNLOCK_TCPIP_CORE();
            TEKO_LOG_E(WIFI_NET_TAG, "Failed to start DHCP client: %d", started);
            return false;
        }
        netif_set_status_callback(&net->netif, status_callback);
        // DHCP may have been quicker than the callback.
        if(dhcp_supplied_address(&net->netif)) status_callback(&net->netif);
    }
    UNLOCK_TCPIP_CORE();
    if(!dynamic) return true;
    TEKO_LOG_I(WIFI_NET_TAG, "Waiting for IP configuration");
    if(teko_semaphore_acquire(net->dhcp_done, kDhcpWaitMs) == TekoStatusOk) return true;
    LOCK_TCPIP_CORE();
    netif_set_status_callback(&net->netif, nullptr);
    UNLOCK_TCPIP_CORE();
    TEKO_LOG_E(WIFI_NET_TAG, "Failed to receive IP configuration");
    return false;
}

void wifi_net_down(WifiNet* net) {
    teko_check(net);
    if(!net->added) return;
    LOCK_TCPIP_CORE();
    netif_set_status_callback(&net->netif, nullptr);
    dhcp_release_and_stop(&net->netif);
    netif_set_down(&net->netif);
    netif_set_link_down(&net->netif);
    UNLOCK_TCPIP_CORE();
}

void wifi_net_get_ip_config(WifiNet* net, WifiIpConfig* config) {
    teko_check(net && config);
    std::memset(config, 0, sizeof(*config));
    config->type = WifiIpTypeV4;
    LOCK_TCPIP_CORE();
    config->mgmt = dhcp_supplied_address(&net->netif) ? WifiIpManagementDynamic : WifiIpManagementStatic;
    from_ip4(netif_ip4_addr(&net->netif), &config->ip4.address);
    from_ip4(netif_ip4_netmask(&net->netif), &config->ip4.mask);
    from_ip4(netif_ip4_gw(&net->netif), &config->ip4.gateway);
    from_ip4(ip_2_ip4(dns_getserver(0)), &config->ip4.dns);
    UNLOCK_TCPIP_CORE();
}

void wifi_net_hostname_from_device_name(const char* device_name, char* out, size_t size) {
    teko_check(device_name && out && size > 0);
    if(std::strcmp(device_name, DEVICE_NAME_DEFAULT) == 0) {
        std::snprintf(out, size, "%s", DEVICE_NAME_DEFAULT);
    } else {
        std::snprintf(out, size, "%s %s", DEVICE_NAME_DEFAULT, device_name);
    }
    // A DHCP host name is a DNS label: letters, digits and hyphens.
    for(char* c = out; *c; c++) {
        if(!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-') *c = '-';
    }
}

void wifi_net_set_hostname(WifiNet* net, const char* device_name) {
    teko_check(net && device_name);
    LOCK_TCPIP_CORE();
    wifi_net_hostname_from_device_name(device_name, net->hostname, sizeof(net->hostname));
    if(net->added) {
        netif_set_hostname(&net->netif, net->hostname);
        // A client holding a lease renews it and announces the new name.
        if(netif_is_up(&net->netif)) dhcp_network_changed(&net->netif);
    }
    UNLOCK_TCPIP_CORE();
}

void wifi_net_receive(WifiNet* net, const uint8_t* frame, size_t size) {
    teko_check(net);
    if(!net->added || size == 0 || size > kFrameMax) return;
    struct pbuf* p = pbuf_alloc(PBUF_RAW, uint16_t(size + ETH_PAD_SIZE), PBUF_POOL);
    if(p == nullptr) {
        TEKO_LOG_E(WIFI_NET_TAG, "cannot receive frame, pbuf_alloc failed");
        return;
    }
    pbuf_remove_header(p, ETH_PAD_SIZE);
    pbuf_take(p, frame, uint16_t(size));
    pbuf_add_header(p, ETH_PAD_SIZE);
    const err_t err = net->netif.input(p, &net->netif);
    if(err != ERR_OK) {
        TEKO_LOG_W(WIFI_NET_TAG, "netif->input failed with error: %d", err);
        pbuf_free(p);
    }
}

} // extern "C"
