#include "cli_socket_i.h"

#include <network.h>
#include <sysctl.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <lwip/ip.h>
#include <lwip/tcpip.h>

namespace {

constexpr const char* kTag = "CliSocketServer";
// Handshakes not yet accepted hold connection slots of the whole stack.
constexpr u8_t kBacklog = 4;

// Wi-Fi is told by the interface the connection came in on: the stack takes on one interface a segment for
// another interface's address.
bool came_over_wifi() {
    struct netif* wifi = network_find_netif(NetworkNetifWifi);
    return wifi && ip_current_input_netif() == wifi;
}

err_t on_accept(void*, struct tcp_pcb* pcb, err_t err) {
    if(err != ERR_OK || pcb == nullptr) {
        TEKO_LOG_E(kTag, "Error accepting connection: %d", int(err));
        return err == ERR_OK ? err_t(ERR_VAL) : err;
    }
    char remote[IPADDR_STRLEN_MAX];
    ipaddr_ntoa_r(&pcb->remote_ip, remote, sizeof(remote));
    if(came_over_wifi() && !sysctl_get_cli_wifi_enabled()) {
        TEKO_LOG_I(kTag, "Rejected WiFi CLI from %s:%d (disabled by sysctl)", remote, int(pcb->remote_port));
        return ERR_VAL;
    }
    // Each session is a thread, a shell and two pipes: past the cap, a session that never spoke gives way, and
    // when none does the newcomer gets the banner, as it does while the stack is overloaded.
    if(netstat_is_overloaded_core_locked(NetstatLogOnOverload)) return cli_socket_refuse(pcb);
    if(cli_socket_session_count() >= CLI_SOCKET_MAX_SESSIONS && !cli_socket_evict_silent()) {
        TEKO_LOG_I(kTag, "Refused %s:%d: %d sessions", remote, int(pcb->remote_port), CLI_SOCKET_MAX_SESSIONS);
        return cli_socket_refuse(pcb);
    }
    if(cli_socket_client_count() >= CLI_SOCKET_MAX_CLIENTS) return cli_socket_refuse(pcb);
    TEKO_LOG_I(kTag, "Accepted %s:%d", remote, int(pcb->remote_port));
    cli_socket_client_start(cli_socket_client_alloc(pcb));
    return ERR_OK;
}

void listen_on_stack(void*) {
    struct tcp_pcb* pcb = tcp_new();
    teko_check(pcb);
    teko_check(tcp_bind(pcb, IP_ANY_TYPE, CLI_SOCKET_PORT) == ERR_OK);
    struct tcp_pcb* listener = tcp_listen_with_backlog(pcb, kBacklog);
    teko_check(listener);
    tcp_accept(listener, on_accept);
    TEKO_LOG_I(kTag, "Started");
}

} // namespace

extern "C" void cli_socket_on_system_start(void) {
    // Stays open: the listener lives for the whole run.
    teko_record_open(RECORD_NETWORK);
    LOCK_TCPIP_CORE();
    listen_on_stack(nullptr);
    UNLOCK_TCPIP_CORE();
}
