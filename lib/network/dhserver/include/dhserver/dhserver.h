#pragma once

/* A minimal DHCP server for the computer on a point-to-point link: a small pool of addresses right after the
 * interface's own, OFFER for DISCOVER, ACK for REQUEST, everything else ignored. Runs in the TCP/IP stack's UDP
 * receive path; start and stop under the stack's core lock. */

#include <stdbool.h>
#include <stdint.h>

#include <lwip/ip4_addr.h>
#include <lwip/netif.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    struct netif* netif; /**< interface the server binds to */
    ip4_addr_t router; /**< announced as option 3; 0 for none */
    uint16_t port; /**< UDP port to listen on (67) */
    ip4_addr_t dns; /**< announced as option 6; 0 for none */
    const char* domain; /**< announced as option 15; null for none */
    uint8_t max_lease_count; /**< pool entries */
} DhcpServerConfig;

typedef struct {
    uint8_t mac[6]; /**< all zero: free */
    ip4_addr_t addr; /**< network order; 0 for an entry that would leave the subnet and is never offered */
    uint32_t lease_time_s;
} DhcpServerEntry;

/** Starts the server (stopping a running one first). The configuration must outlive the server. False, with
 * everything released, when the UDP endpoint cannot be made or bound. */
bool dhserv_init(DhcpServerConfig* config);

/** Stops the server; the leases are forgotten. */
void dhserv_deinit(void);

#ifdef __cplusplus
}
#endif
