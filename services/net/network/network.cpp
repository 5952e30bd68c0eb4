#include "network.h"

#include <core/check.h>
#include <core/record.h>
#include <core/semaphore.h>

#include <lwip/api.h>
#include <lwip/tcpip.h>

namespace {

// The record holds no object: its value only has to be recognisable.
Network* const kNetworkMarker = reinterpret_cast<Network*>(uintptr_t(0xD00DAD));

const char kNames[NetworkNetifCount][2] = {{'W', 'L'}, {'E', 'X'}};

void stack_started(void* context) {
    teko_semaphore_release(static_cast<TekoSemaphore*>(context));
}

} // namespace

extern "C" {

__attribute__((weak)) void mg_init_early(void) {}

__attribute__((weak)) void mongoose_dns_startup(void) {
    // Without the networking library nobody follows the DNS server: publish "none" (0.0.0.0).
    static uint32_t no_dns_server = 0;
    teko_record_create("mongoose_dns", &no_dns_server);
}

void network_on_system_start(void) {
    TekoSemaphore* started = teko_semaphore_alloc(1, 0);
    tcpip_init(stack_started, started);
    teko_check(teko_semaphore_acquire(started, TekoWaitForever) == TekoStatusOk);
    teko_semaphore_free(started);
    mg_init_early();
    teko_record_create(RECORD_NETWORK, kNetworkMarker);
    mongoose_dns_startup();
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

} // extern "C"
