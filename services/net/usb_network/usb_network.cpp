#include "usb_network_i.h"

#include <network.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <teko_hal_usb.h>
#include <teko_hal_version.h>
#include <usb_device.h>
#include <usb_ncm.h>

#include <lwip/apps/lwiperf.h>
#include <lwip/etharp.h>
#include <lwip/pbuf.h>
#include <lwip/tcpip.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDhcpStartAttempts = 10;
// An IP packet of 1500 bytes plus its 14-byte Ethernet header fills the 1514-byte segment of the NCM function.
constexpr uint16_t kMtu = 1500;
// Connections the iperf server may have half-open at once: iperf -P opens its streams together, so every
// connection the stack can hold may wait to be accepted.
constexpr uint8_t kIperfBacklog = MEMP_NUM_TCP_PCB;

UsbNetwork* usb_network = nullptr;

enum ReceiveResult { ReceiveResultTaken, ReceiveResultDropped, ReceiveResultFull };

// Attempts a tick apart before a received frame is given up (the stack's thread frees a buffer far sooner).
constexpr uint32_t kReceiveAttempts = 100;

ReceiveResult receive_frame(UsbNetwork* self, const uint8_t* src, uint16_t size) {
    struct pbuf* p = pbuf_alloc(PBUF_RAW, uint16_t(size + ETH_PAD_SIZE), PBUF_POOL);
    if(p == nullptr) {
        TEKO_LOG_T(USB_NETWORK_TAG, "pbuf_alloc() failed");
        return ReceiveResultFull;
    }
    pbuf_remove_header(p, ETH_PAD_SIZE);
    err_t err = pbuf_take(p, src, size);
    pbuf_add_header(p, ETH_PAD_SIZE);
    if(err != ERR_OK) {
        TEKO_LOG_D(USB_NETWORK_TAG, "pbuf_take() failed with error: %d", err);
        pbuf_free(p);
        return ReceiveResultDropped;
    }
    if((err = self->netif.input(p, &self->netif)) != ERR_OK) {
        TEKO_LOG_D(USB_NETWORK_TAG, "netif->input() failed with error: %d", err);
        pbuf_free(p);
        return err == ERR_MEM ? ReceiveResultFull : ReceiveResultDropped;
    }
    return ReceiveResultTaken;
}

err_t link_output(struct netif*, struct pbuf* p) {
    pbuf_remove_header(p, ETH_PAD_SIZE);
    err_t result = ERR_IF;
    if(tud_mounted() && tud_network_can_xmit(p->tot_len)) {
        tud_network_xmit(p, 0);
        result = ERR_OK;
    }
    pbuf_add_header(p, ETH_PAD_SIZE);
    return result;
}

err_t netif_init_callback(struct netif* netif) {
    auto* self = static_cast<UsbNetwork*>(netif->state);
    netif->mtu = kMtu;
    netif->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_IGMP;
    network_netif_assign_name(netif, NetworkNetifUsb);
    netif->output = etharp_output;
    netif->linkoutput = link_output;
    netif->hwaddr_len = 6;
    std::memcpy(netif->hwaddr, self->host_mac, 6);
    // The device's own MAC differs from the one the host is told (string 5) in bit 0 of the last byte.
    netif->hwaddr[5] ^= 0x01;
    return ERR_OK;
}

ip4_addr_t to_ip4(const UsbNetworkIpAddress& a) {
    ip4_addr_t ip;
    IP4_ADDR(&ip, a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
    return ip;
}

void set_state(UsbNetwork* self, UsbNetworkState state) {
    teko_state_set(self->state, &state);
}

UsbNetwork* usb_network_alloc() {
    auto* self = static_cast<UsbNetwork*>(calloc(1, sizeof(UsbNetwork)));
    self->state = teko_state_alloc(sizeof(UsbNetworkState));
    set_state(self, UsbNetworkStateUnknown);
    usb_network_settings_load(&self->settings);
    std::memcpy(self->host_mac, teko_hal_version_get_usb_mac(), 6);

    const UsbNetworkIpConfig& ip = self->settings.ip_config;
    ip4_addr_t address = to_ip4(ip.address), netmask = to_ip4(ip.netmask), gateway = to_ip4(ip.gateway);
    LOCK_TCPIP_CORE();
    netif_add(&self->netif, &address, &netmask, &gateway, self, netif_init_callback, tcpip_input);
    self->dhcp_config.netif = &self->netif;
    ip4_addr_set_zero(&self->dhcp_config.router);
    self->dhcp_config.port = 67;
    ip4_addr_set_zero(&self->dhcp_config.dns);
    self->dhcp_config.domain = "usb";
    self->dhcp_config.max_lease_count = 3;
    lwiperf_start_tcp_server_default(nullptr, nullptr);
    // lwIP's iperf server listens with a backlog of 1: of connections opened together all but one would be
    // dropped until their peers repeat them, seconds later.
    network_tcp_set_listen_backlog(LWIPERF_TCP_PORT_DEFAULT, kIperfBacklog);
    UNLOCK_TCPIP_CORE();

    set_state(self, UsbNetworkStateDown);
    return self;
}

void network_up() {
    UsbNetwork* self = usb_network;
    if(self == nullptr) return;
    LOCK_TCPIP_CORE();
    netif_set_up(&self->netif);
    netif_set_link_up(&self->netif);
    bool started = false;
    for(int attempt = 0; attempt < kDhcpStartAttempts && !started; attempt++) {
        started = dhserv_init(&self->dhcp_config);
    }
    if(!started) TEKO_LOG_E(USB_NETWORK_TAG, "Failed to start DHCP server");
    UNLOCK_TCPIP_CORE();
    set_state(self, UsbNetworkStateUp);
}

void network_down() {
    UsbNetwork* self = usb_network;
    if(self == nullptr) return;
    LOCK_TCPIP_CORE();
    dhserv_deinit();
    netif_set_link_down(&self->netif);
    netif_set_down(&self->netif);
    UNLOCK_TCPIP_CORE();
    set_state(self, UsbNetworkStateDown);
}

void usb_core_irq(void*) {
    tud_int_handler(0);
}

} // namespace

extern "C" {

void usb_network_init(void) {
    teko_record_open(RECORD_NETWORK); // stays open: the stack must run before the interface is added
    teko_check(usb_network == nullptr);
    usb_network = usb_network_alloc();
    teko_record_create(RECORD_USB_NETWORK, usb_network);
}

TekoState* usb_network_get_state(UsbNetwork* self) {
    teko_check(self != nullptr);
    return self->state;
}

int32_t usb_srv(void*) {
    usb_network_init();
    teko_hal_usb_set_irq(usb_core_irq, nullptr);
    teko_thread_set_current_priority(TekoThreadPriorityHigh);
    if(!tud_rhport_init(0, UsbRoleDevice, UsbSpeedAuto)) TEKO_LOG_E(USB_NETWORK_TAG, "No USB device controller");
    for(;;) tud_task_ext(UINT32_MAX, false);
}

void tud_mount_cb(void) {
    TEKO_LOG_I(USB_GLUE_TAG, "Mounted");
    network_up();
}

void tud_resume_cb(void) {
    TEKO_LOG_I(USB_GLUE_TAG, "Resumed");
    network_up();
}

void tud_umount_cb(void) {
    TEKO_LOG_I(USB_GLUE_TAG, "Unmounted");
    network_down();
}

void tud_suspend_cb(bool) {
    TEKO_LOG_I(USB_GLUE_TAG, "Suspended");
    network_down();
}

bool tud_network_recv_cb(const uint8_t* src, uint16_t size) {
    UsbNetwork* self = usb_network;
    if(size == 0) {
        TEKO_LOG_W(USB_NETWORK_TAG, "data_size == 0");
    } else if(self != nullptr) {
        // While the stack has no buffer or queue entry free the frame waits here, as the cable does, instead
        // of being dropped: a dropped segment halves its stream's rate at the sender, and parallel streams then
        // end far apart. The stack's thread frees them within a tick; a stack that stops taking frames costs
        // the frame after a bounded wait.
        for(uint32_t attempt = 1; receive_frame(self, src, size) == ReceiveResultFull && attempt < kReceiveAttempts;
            attempt++) {
            teko_delay_tick(1);
        }
    }
    tud_network_recv_renew();
    return true;
}

uint16_t tud_network_xmit_cb(uint8_t* dst, void* ref, uint16_t) {
    auto* p = static_cast<struct pbuf*>(ref);
    return pbuf_copy_partial(p, dst, p->tot_len, 0);
}

} // extern "C"
