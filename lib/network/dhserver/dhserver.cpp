// DHCP server of the USB network link.

#include "dhserver/dhserver.h"

#include <cstdlib>
#include <cstring>

#include <lwip/pbuf.h>
#include <lwip/udp.h>

namespace {

constexpr uint32_t lease_time_s = 86400;

// BOOTP layout of a DHCP message.
constexpr size_t message_size = 516;
constexpr size_t offset_op = 0;
constexpr size_t offset_secs = 8;
constexpr size_t offset_flags = 10;
constexpr size_t offset_ciaddr = 12;
constexpr size_t offset_yiaddr = 16;
constexpr size_t offset_chaddr = 28;
constexpr size_t offset_cookie = 236;
constexpr size_t offset_options = 240;
constexpr uint8_t magic_cookie[4] = {0x63, 0x82, 0x53, 0x63};

constexpr uint8_t op_reply = 2;

enum : uint8_t {
    OptionPad = 0,
    OptionSubnetMask = 1,
    OptionRouter = 3,
    OptionDns = 6,
    OptionDomainName = 15,
    OptionRequestedAddress = 50,
    OptionLeaseTime = 51,
    OptionMessageType = 53,
    OptionServerId = 54,
    OptionEnd = 255,
};

enum : uint8_t {
    MessageDiscover = 1,
    MessageOffer = 2,
    MessageRequest = 3,
    MessageAck = 5,
};

struct Server {
    DhcpServerConfig* config = nullptr;
    DhcpServerEntry* entries = nullptr;
    size_t entry_count = 0;
    udp_pcb* pcb = nullptr;
    uint8_t message[message_size] = {};
    size_t message_length = 0;
};

Server server;

bool mac_is_free(const uint8_t* mac) {
    static constexpr uint8_t zero[6] = {};
    return memcmp(mac, zero, sizeof(zero)) == 0;
}

const uint8_t* client_mac() {
    return server.message + offset_chaddr;
}

DhcpServerEntry* entry_by_mac(const uint8_t* mac) {
    // An all-zero address marks free entries, so it never identifies a holder.
    if(mac_is_free(mac)) return nullptr;
    for(size_t i = 0; i < server.entry_count; i++) {
        if(memcmp(server.entries[i].mac, mac, 6) == 0) return &server.entries[i];
    }
    return nullptr;
}

DhcpServerEntry* entry_free() {
    for(size_t i = 0; i < server.entry_count; i++) {
        DhcpServerEntry& entry = server.entries[i];
        if(entry.addr.addr != IPADDR_ANY && mac_is_free(entry.mac)) return &entry;
    }
    return nullptr;
}

DhcpServerEntry* entry_by_addr(uint32_t addr) {
    if(addr == IPADDR_ANY) return nullptr;
    for(size_t i = 0; i < server.entry_count; i++) {
        if(server.entries[i].addr.addr == addr) return &server.entries[i];
    }
    return nullptr;
}

// Entry i follows the interface's address by i + 1. An address that would be the subnet's network or broadcast
// address, or lie outside the subnet, stays 0 and is never handed out.
void dhserv_init_entries() {
    const netif* nif = server.config->netif;
    uint32_t base = lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(nif)));
    uint32_t mask = lwip_ntohl(ip4_addr_get_u32(netif_ip4_netmask(nif)));
    uint32_t network = base & mask;
    uint32_t broadcast = network | ~mask;
    for(size_t i = 0; i < server.entry_count; i++) {
        DhcpServerEntry& entry = server.entries[i];
        memset(entry.mac, 0, sizeof(entry.mac));
        entry.lease_time_s = lease_time_s;
        uint32_t addr = base + static_cast<uint32_t>(i) + 1;
        bool usable = addr > base && (addr & mask) == network && addr != network && addr != broadcast;
        ip4_addr_set_u32(&entry.addr, usable ? lwip_htonl(addr) : IPADDR_ANY);
    }
}

// Finds an option in the received message. PAD and END are honoured and nothing past the received length is read.
const uint8_t* find_option(uint8_t type, uint8_t* length) {
    size_t at = offset_options;
    const size_t end = server.message_length;
    while(at < end) {
        uint8_t code = server.message[at];
        if(code == OptionPad) {
            at++;
            continue;
        }
        if(code == OptionEnd || at + 2 > end) break;
        uint8_t size = server.message[at + 1];
        if(at + 2 + size > end) break;
        if(code == type) {
            *length = size;
            return server.message + at + 2;
        }
        at += 2 + size;
    }
    return nullptr;
}

uint8_t* put_option(uint8_t* at, uint8_t type, const void* value, uint8_t length) {
    *at++ = type;
    *at++ = length;
    memcpy(at, value, length);
    return at + length;
}

void fill_options(uint8_t message_type) {
    const DhcpServerConfig* config = server.config;
    const netif* nif = config->netif;
    uint8_t* at = server.message + offset_options;
    memset(at, 0, message_size - offset_options);

    at = put_option(at, OptionMessageType, &message_type, 1);
    at = put_option(at, OptionServerId, &netif_ip4_addr(nif)->addr, 4);
    uint32_t lease = lwip_htonl(lease_time_s);
    at = put_option(at, OptionLeaseTime, &lease, 4);
    at = put_option(at, OptionSubnetMask, &netif_ip4_netmask(nif)->addr, 4);
    if(config->router.addr != IPADDR_ANY) at = put_option(at, OptionRouter, &config->router.addr, 4);
    if(config->domain) {
        // Longer names are cut so that the end mark still fits.
        size_t room = static_cast<size_t>(server.message + message_size - at) - 3;
        size_t length = strlen(config->domain);
        if(length > 255) length = 255;
        if(length > room) length = room;
        at = put_option(at, OptionDomainName, config->domain, static_cast<uint8_t>(length));
    }
    if(config->dns.addr != IPADDR_ANY && at + 7 <= server.message + message_size) {
        at = put_option(at, OptionDns, &config->dns.addr, 4);
    }
    *at = OptionEnd;
}

void build_reply(uint8_t message_type, uint32_t yiaddr) {
    server.message[offset_op] = op_reply;
    memset(server.message + offset_secs, 0, 2);
    memset(server.message + offset_flags, 0, 2);
    memcpy(server.message + offset_yiaddr, &yiaddr, 4);
    memcpy(server.message + offset_cookie, magic_cookie, sizeof(magic_cookie));
    fill_options(message_type);
}

bool send_reply(u16_t port) {
    pbuf* reply = pbuf_alloc(PBUF_TRANSPORT, message_size, PBUF_RAM);
    if(!reply) return false;
    pbuf_take(reply, server.message, message_size);
    udp_sendto(server.pcb, reply, IP4_ADDR_BROADCAST, port);
    pbuf_free(reply);
    return true;
}

void handle_discover(u16_t port) {
    DhcpServerEntry* entry = entry_by_mac(client_mac());
    if(!entry) entry = entry_free();
    if(!entry) return;
    build_reply(MessageOffer, entry->addr.addr);
    send_reply(port);
}

void handle_request(u16_t port) {
    uint32_t requested = IPADDR_ANY;
    uint8_t length = 0;
    const uint8_t* option = find_option(OptionRequestedAddress, &length);
    if(option) {
        if(length != 4) return;
        memcpy(&requested, option, 4);
    } else {
        // A client renewing or rebinding its lease names its address only in ciaddr.
        memcpy(&requested, server.message + offset_ciaddr, 4);
        if(requested == IPADDR_ANY) return;
    }

    uint8_t mac[6];
    memcpy(mac, client_mac(), sizeof(mac));
    DhcpServerEntry* held = entry_by_mac(mac);
    if(held) memset(held->mac, 0, sizeof(held->mac));

    DhcpServerEntry* entry = entry_by_addr(requested);
    if(!entry || !mac_is_free(entry->mac)) return;

    build_reply(MessageAck, requested);
    if(send_reply(port)) memcpy(entry->mac, mac, sizeof(mac));
}

void udp_recv_proc(void* arg, udp_pcb* pcb, pbuf* p, const ip_addr_t* addr, u16_t port) {
    (void)arg;
    (void)pcb;
    (void)addr;
    size_t length = p->tot_len < message_size ? p->tot_len : message_size;
    // The whole buffer is rewritten so that no byte of an earlier message survives into this one.
    memset(server.message, 0, sizeof(server.message));
    server.message_length = pbuf_copy_partial(p, server.message, static_cast<u16_t>(length), 0);
    pbuf_free(p);
    if(server.message_length < offset_options) return;
    // An all-zero hardware address marks free leases, so a lease bound to it would hold nothing and its address
    // would go to the next client as well: such a client is not served.
    if(mac_is_free(client_mac())) return;

    uint8_t type_length = 0;
    const uint8_t* type = find_option(OptionMessageType, &type_length);
    if(!type || type_length < 1) return;
    switch(*type) {
    case MessageDiscover:
        handle_discover(port);
        break;
    case MessageRequest:
        handle_request(port);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

bool dhserv_init(DhcpServerConfig* config) {
    dhserv_deinit();
    server.config = config;
    server.entry_count = config->max_lease_count;
    if(server.entry_count > 0) {
        server.entries = static_cast<DhcpServerEntry*>(calloc(server.entry_count, sizeof(DhcpServerEntry)));
    }
    dhserv_init_entries();

    server.pcb = udp_new();
    if(!server.pcb) {
        dhserv_deinit();
        return false;
    }
    udp_bind_netif(server.pcb, config->netif);
    if(udp_bind(server.pcb, IP4_ADDR_ANY, config->port) != ERR_OK) {
        dhserv_deinit();
        return false;
    }
    udp_recv(server.pcb, udp_recv_proc, nullptr);
    return true;
}

void dhserv_deinit(void) {
    if(server.pcb) {
        udp_remove(server.pcb);
        server.pcb = nullptr;
    }
    free(server.entries);
    server.entries = nullptr;
    server.entry_count = 0;
    server.config = nullptr;
}

} // extern "C"
