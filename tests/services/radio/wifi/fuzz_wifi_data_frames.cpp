// Ethernet frames as channel 2 carries them from the co-processor, into the interface "WL" up with a static
// address: each input is a run of frames, a 16-bit length (little-endian) and the bytes, handed to the receive
// hook one by one and processed by the stack before the next input. What the stack answers goes nowhere (no
// link channel). The stack comes up once on the board.

#include "wifi_i.h"

#include "fuzz_board.h"

#include <core/log.h>

#include <lwip/tcpip.h>

#include <cstring>

namespace {

WifiNet* g_net = nullptr;

void bring_up() {
    teko_log_set_level(TekoLogLevelNone);
    static sys_sem_t done;
    sys_sem_new(&done, 0);
    tcpip_init([](void* arg) { sys_sem_signal(static_cast<sys_sem_t*>(arg)); }, &done);
    sys_arch_sem_wait(&done, 0);
    g_net = wifi_net_alloc();
    const uint8_t mac[6] = {0x02, 0x57, 0x4C, 0x00, 0x00, 0x01};
    wifi_net_add_interface(g_net, mac);
    WifiIpConfig config = {};
    config.mgmt = WifiIpManagementStatic;
    config.ip4.address = {{192, 168, 50, 100}};
    config.ip4.mask = {{255, 255, 255, 0}};
    config.ip4.gateway = {{192, 168, 50, 1}};
    wifi_net_up(g_net, &config);
}

// Returns once the stack's thread has taken every frame handed to it before.
void settle() {
    static sys_sem_t done;
    static bool made = false;
    if(!made) {
        sys_sem_new(&done, 0);
        made = true;
    }
    tcpip_callback([](void* arg) { sys_sem_signal(static_cast<sys_sem_t*>(arg)); }, &done);
    sys_arch_sem_wait(&done, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_on_board(bring_up, [&] {
        for(size_t at = 0; at + 2 <= size;) {
            const size_t length = size_t(data[at] | data[at + 1] << 8);
            at += 2;
            const size_t take = length < size - at ? length : size - at;
            wifi_net_receive(g_net, data + at, take);
            at += take;
        }
        settle();
    });
    return 0;
}
