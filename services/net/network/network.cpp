#include "network.h"

#include <mg_net.h>
#include <mongoose_glue.h>
#include <wifi.h>

#include <core/check.h>
#include <core/record.h>
#include <core/semaphore.h>

#include <atomic>
#include <cstring>

#include <lwip/api.h>
// The stack's listener list; the network service is the one place that reaches it.
#include <lwip/priv/tcp_priv.h>
// From a socket to its connection; the header has no C++ guard.
extern "C" {
#include <lwip/priv/sockets_priv.h>
}
#include <lwip/sockets.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

namespace {

// The record holds no object: its value only has to be recognisable.
Network* const kNetworkMarker = reinterpret_cast<Network*>(uintptr_t(0xD00DAD));

const char kNames[NetworkNetifCount][2] = {{'W', 'L'}, {'E', 'X'}};

// Read on the servers' threads for every loopback request: no lock, one port per slot (0: free).
std::atomic<uint16_t> g_remote_loopback_ports[4];

void stack_started(void* context) {
    teko_semaphore_release(static_cast<TekoSemaphore*>(context));
}

void wifi_changed(const void* value, void* context) {
    const auto* info = static_cast<const WifiInfo*>(value);
    uint32_t address;
    std::memcpy(&address, info->ip_config.ip4.dns.bytes, sizeof(address));
    mongoose_dns_set_address(static_cast<MongooseDns*>(context), address);
}

// The record "mongoose_dns", which every event manager asks for its DNS server, follows the Wi-Fi configuration.
// The Wi-Fi service starts before the start-up hooks; without one (a board that runs the network alone) the
// record names no server and the managers ask the fallback.
void dns_startup() {
    MongooseDns* dns = mongoose_dns_alloc();
    if(teko_record_exists(RECORD_WIFI)) {
        auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
        teko_state_subscribe(wifi_get_state(wifi), wifi_changed, dns);
        teko_record_close(RECORD_WIFI);
    }
    teko_record_create(RECORD_MONGOOSE_DNS, dns);
}

// The stack's TCP connection behind a socket, other than a listener; core lock held.
struct tcp_pcb* socket_tcp(int fd) {
    struct lwip_sock* sock = lwip_socket_dbg_get_socket(fd);
    if(sock == nullptr || sock->conn == nullptr || NETCONNTYPE_GROUP(netconn_type(sock->conn)) != NETCONN_TCP) {
        return nullptr;
    }
    struct tcp_pcb* pcb = sock->conn->pcb.tcp;
    return pcb != nullptr && pcb->state != LISTEN ? pcb : nullptr;
}

void socket_abort(int fd) {
    LOCK_TCPIP_CORE();
    if(struct tcp_pcb* pcb = socket_tcp(fd)) tcp_abort(pcb);
    UNLOCK_TCPIP_CORE();
}

void socket_yield_slot(int fd) {
    LOCK_TCPIP_CORE();
    if(struct tcp_pcb* pcb = socket_tcp(fd)) tcp_setprio(pcb, TCP_PRIO_MIN);
    UNLOCK_TCPIP_CORE();
}

constexpr mg_socket_ops kSocketOps = {socket_abort, socket_yield_slot};

} // namespace

extern "C" {

void network_on_system_start(void) {
    TekoSemaphore* started = teko_semaphore_alloc(1, 0);
    tcpip_init(stack_started, started);
    teko_check(teko_semaphore_acquire(started, TekoWaitForever) == TekoStatusOk);
    teko_semaphore_free(started);
    mg_init_early();
    mg_set_socket_ops(&kSocketOps);
    teko_record_create(RECORD_NETWORK, kNetworkMarker);
    dns_startup();
}

void network_init_current_thread(Network* network) {
    teko_check(network == kNetworkMarker);
    netconn_thread_init();
}

void network_deinit_current_thread(Network* network) {
    teko_check(network == kNetworkMarker);
    netconn_thread_cleanup();
}

void network_netif_assign_name(struct netif* netif, NetworkNetif id) {
    teko_check(netif != nullptr);
    teko_check(unsigned(id) < NetworkNetifCount);
    netif->name[0] = kNames[id][0];
    netif->name[1] = kNames[id][1];
}

struct netif* network_find_netif(NetworkNetif id) {
    teko_check(unsigned(id) < NetworkNetifCount);
    LWIP_ASSERT_CORE_LOCKED();
    struct netif* netif;
    NETIF_FOREACH(netif) {
        if(netif->name[0] == kNames[id][0] && netif->name[1] == kNames[id][1]) return netif;
    }
    return nullptr;
}

uint32_t network_netif_get_ip4_address(NetworkNetif id) {
    LOCK_TCPIP_CORE();
    struct netif* netif = network_find_netif(id);
    const uint32_t address = netif ? ip4_addr_get_u32(netif_ip4_addr(netif)) : 0;
    UNLOCK_TCPIP_CORE();
    return address;
}

bool network_tcp_set_listen_backlog(uint16_t port, uint8_t backlog) {
    LWIP_ASSERT_CORE_LOCKED();
    bool found = false;
    for(struct tcp_pcb_listen* listener = tcp_listen_pcbs.listen_pcbs; listener != nullptr; listener = listener->next) {
        if(listener->local_port != port) continue;
        listener->backlog = backlog;
        found = true;
    }
    return found;
}

} // extern "C"

extern "C" bool network_loopback_port_set_remote(uint16_t port, bool remote) {
    teko_check(port != 0);
    for(std::atomic<uint16_t>& slot : g_remote_loopback_ports) {
        uint16_t held = port;
        if(slot.load() == port) {
            if(!remote) slot.compare_exchange_strong(held, 0);
            return true;
        }
    }
    if(!remote) return true;
    for(std::atomic<uint16_t>& slot : g_remote_loopback_ports) {
        uint16_t free_slot = 0;
        if(slot.compare_exchange_strong(free_slot, port)) return true;
    }
    return false;
}

extern "C" bool network_loopback_port_is_remote(uint16_t port) {
    for(const std::atomic<uint16_t>& slot : g_remote_loopback_ports) {
        if(port != 0 && slot.load() == port) return true;
    }
    return false;
}
