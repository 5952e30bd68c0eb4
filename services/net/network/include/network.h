#pragma once

// The TCP/IP stack's bring-up and the two network interfaces' names. The record "network" holds a fixed
// marker once the stack runs; threads pass it back to register for the socket interface.

#include <lwip/netif.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_NETWORK "network"

typedef struct Network Network;

typedef enum {
    NetworkNetifWifi = 0, /**< "WL" */
    NetworkNetifUsb = 1, /**< "EX" */
    NetworkNetifCount = 2,
} NetworkNetif;

/** Start-up hook: starts the stack's thread, the networking library's early set-up, publishes "network". */
void network_on_system_start(void);

/** Before a thread's first socket call; `network` must be the record's value. */
void network_init_current_thread(Network* network);
void network_deinit_current_thread(Network* network);

/** A loopback client that carries the requests of a peer it does not vouch for (the BLE repeater for a phone the
 * co-processor has not paired) marks its local port (network order): servers then decide on those requests as on
 * a remote client's. At most four ports are marked; false when no slot is free. */
bool network_loopback_port_set_remote(uint16_t port, bool remote);
bool network_loopback_port_is_remote(uint16_t port);

/** Names the interface; called from its set-up callback. */
void network_netif_assign_name(struct netif* netif, NetworkNetif id);
/** The first interface with that name, or null. On the stack's thread or with its core lock held. */
struct netif* network_find_netif(NetworkNetif id);
/** The interface's IPv4 address (first octet in the lowest byte), 0 when there is no such interface or it has no
 * address. Takes the stack's core lock. */
uint32_t network_netif_get_ip4_address(NetworkNetif id);
/** Lets the TCP listener on `port` keep `backlog` connections not yet accepted; false when none listens there.
 * On the stack's thread or with its core lock held. */
bool network_tcp_set_listen_backlog(uint16_t port, uint8_t backlog);

typedef enum {
    NetstatLogNever = 0,
    NetstatLogOnOverload = 1,
} NetstatLog;

/** True while a monitored pool ("NETCONN", "SYS_TIMEOUT", "PBUF_POOL") is at 85 % use or more; with
 * NetstatLogOnOverload each such pool is logged. Takes the stack's core lock. */
bool netstat_is_overloaded(NetstatLog log);
/** The same with the core lock held already (in a callback of the stack). */
bool netstat_is_overloaded_core_locked(NetstatLog log);
bool netstat_is_pool_monitored(const char* pool_name);

/** The command `netstat [-c] [-s] [-h]`. */
typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;
void netstat_cli_command_entry(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
