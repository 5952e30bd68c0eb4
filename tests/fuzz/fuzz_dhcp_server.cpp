// DHCP client messages as the computer on the USB link sends them. Byte 0 picks the server's configuration
// (pool size, router, name server, a domain short, absent or too long for the reply); the rest is a run of
// messages, each a 16-bit length and the UDP payload, handed to the server's receive path in turn. Every
// reply must be a whole message with well-formed options, and no address is ever acknowledged to two clients.
// The stack comes up once on the board; each input runs under the stack's core lock with a fresh server.

#include <dhserver/dhserver.h>

#include "fuzz_board.h"

#include <lwip/pbuf.h>
#include <lwip/tcpip.h>
#include <lwip/udp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Mac = std::array<uint8_t, 6>;

struct Link {
    netif nif{};
    std::vector<std::vector<uint8_t>> replies;
};

Link g_link;

err_t capture(netif*, pbuf* p, const ip4_addr_t*) {
    // The IP layer hands over the whole datagram; the UDP payload follows the 20 + 8 header bytes.
    std::vector<uint8_t> datagram(p->tot_len);
    pbuf_copy_partial(p, datagram.data(), p->tot_len, 0);
    if(datagram.size() < 28) std::abort();
    g_link.replies.emplace_back(datagram.begin() + 28, datagram.end());
    return ERR_OK;
}

err_t link_init(netif* nif) {
    nif->name[0] = 'f';
    nif->name[1] = 'z';
    nif->mtu = 1500;
    nif->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_LINK_UP | NETIF_FLAG_UP;
    nif->output = capture;
    return ERR_OK;
}

udp_pcb* server_pcb() {
    for(udp_pcb* pcb = udp_pcbs; pcb; pcb = pcb->next) {
        if(pcb->local_port == 67) return pcb;
    }
    return nullptr;
}

void bring_up() {
    static sys_sem_t done;
    sys_sem_set_invalid(&done);
    sys_sem_new(&done, 0);
    tcpip_init([](void* arg) { sys_sem_signal(static_cast<sys_sem_t*>(arg)); }, &done);
    sys_arch_sem_wait(&done, 0);
    sys_sem_free(&done);
    ip4_addr_t address, mask, gateway;
    IP4_ADDR(&address, 192, 168, 7, 1);
    IP4_ADDR(&mask, 255, 255, 255, 248); // a small subnet: the pool runs into its broadcast address
    ip4_addr_set_zero(&gateway);
    LOCK_TCPIP_CORE();
    netif_add(&g_link.nif, &address, &mask, &gateway, nullptr, link_init, tcpip_input);
    netif_set_up(&g_link.nif);
    netif_set_link_up(&g_link.nif);
    UNLOCK_TCPIP_CORE();
}

// The options of a reply: type-length-value entries up to END, all inside the message.
uint8_t check_reply(const std::vector<uint8_t>& reply) {
    if(reply.size() != 516) std::abort();
    if(reply[0] != 2 || reply[236] != 0x63 || reply[237] != 0x82 || reply[238] != 0x53 || reply[239] != 0x63)
        std::abort();
    uint8_t type = 0;
    size_t at = 240;
    for(;;) {
        if(at >= reply.size()) std::abort();
        uint8_t code = reply[at];
        if(code == 255) break;
        if(code == 0) {
            at++;
            continue;
        }
        if(at + 2 > reply.size() || at + 2 + reply[at + 1] > reply.size()) std::abort();
        if(code == 53 && reply[at + 1] == 1) type = reply[at + 2];
        at += 2 + reply[at + 1];
    }
    if(type != 2 && type != 5) std::abort();
    return type;
}

void serve(const uint8_t* data, size_t size) {
    static const std::string long_domain(300, 'd');
    const char* domains[] = {nullptr, "usb", "lan.example", long_domain.c_str()};
    DhcpServerConfig config{};
    config.netif = &g_link.nif;
    config.port = 67;
    config.max_lease_count = uint8_t(data[0] & 0x07);
    config.domain = domains[(data[0] >> 3) & 0x03];
    if(data[0] & 0x20) IP4_ADDR(&config.router, 192, 168, 7, 1);
    if(data[0] & 0x40) IP4_ADDR(&config.dns, 192, 168, 7, 1);
    if(!dhserv_init(&config)) std::abort();
    udp_pcb* pcb = server_pcb();
    if(!pcb) std::abort();

    std::map<uint32_t, Mac> leases;
    size_t at = 1;
    while(at + 2 <= size) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if(length > size - at) length = size - at;
        pbuf* p = pbuf_alloc(PBUF_TRANSPORT, u16_t(length), PBUF_POOL);
        if(!p) break;
        pbuf_take(p, data + at, u16_t(length));
        at += length;
        g_link.replies.clear();
        ip_addr_t from;
        ip_addr_set_zero(&from);
        pcb->recv(pcb->recv_arg, pcb, p, &from, 68);
        if(g_link.replies.size() > 1) std::abort();
        for(const auto& reply : g_link.replies) {
            if(check_reply(reply) != 5) continue;
            uint32_t address;
            std::memcpy(&address, reply.data() + 16, 4);
            Mac mac;
            std::memcpy(mac.data(), reply.data() + 28, 6);
            for(auto it = leases.begin(); it != leases.end();) {
                it = it->second == mac ? leases.erase(it) : std::next(it);
            }
            if(leases.count(address)) std::abort(); // acknowledged to another client
            leases[address] = mac;
        }
    }
    dhserv_deinit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    fuzz::run_on_board(bring_up, [&] {
        LOCK_TCPIP_CORE();
        serve(data, size);
        UNLOCK_TCPIP_CORE();
    });
    return 0;
}
