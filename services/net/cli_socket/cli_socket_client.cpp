#include "cli_socket_i.h"

#include <cli_commands.h>
#include <network.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <lwip/tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTag = "CliSocketClient";
constexpr uint32_t kThreadStackSize = 2048;
constexpr size_t kInputChunk = 8192;
constexpr size_t kSendBufferCap = 65535;
// After "exit" or Ctrl+D the shell's last words get this long to be acknowledged before the connection goes.
constexpr uint32_t kExitFlushMs = 2000;
constexpr uint32_t kAllEvents =
    CliSocketClientEventTcpTxDone | CliSocketClientEventDisconnected | CliSocketClientEventShellExit;

// Both under the stack's core lock.
CliSocketClient* g_sessions = nullptr;
size_t g_clients = 0;

void session_add(CliSocketClient* client) {
    CliSocketClient** tail = &g_sessions;
    while(*tail) tail = &(*tail)->next_session;
    *tail = client;
    client->next_session = nullptr;
}

void session_remove(CliSocketClient* client) {
    for(CliSocketClient** at = &g_sessions; *at; at = &(*at)->next_session) {
        if(*at == client) {
            *at = client->next_session;
            client->next_session = nullptr;
            return;
        }
    }
}

// ---- on the stack's thread, or with its core lock held ----

void release_pending(CliSocketClient* client) {
    if(client->pending_data) pbuf_free(client->pending_data);
    client->pending_data = nullptr;
    client->pending_offset = 0;
}

// Passes pending input to the shell as far as the pipe has room, and opens the window by what it took.
void copy_pending_to_shell(CliSocketClient* client) {
    while(client->pending_data) {
        struct pbuf* head = client->pending_data;
        const size_t left = head->len - client->pending_offset;
        const size_t room = pipe_spaces_available(client->own_pipe);
        const size_t length = std::min({left, room, kInputChunk});
        size_t sent = 0;
        if(length)
            sent = pipe_send(client->own_pipe, static_cast<const uint8_t*>(head->payload) + client->pending_offset,
                             length);
        if(sent && client->socket) tcp_recved(client->socket, u16_t(sent));
        client->pending_offset += sent;
        if(client->pending_offset < head->len) return; // the pipe is full (or broken): wait for room
        struct pbuf* next = head->next;
        if(next) pbuf_ref(next);
        pbuf_free(head);
        client->pending_data = next;
        client->pending_offset = 0;
    }
}

// One batch of shell output: as much as the send buffer takes, in copies of at most 256 bytes.
void copy_shell_to_tcp(CliSocketClient* client, bool ignore_in_flight) {
    if(client->socket == nullptr) {
        TEKO_LOG_E(kTag, "Socket is null, not copying sh->cl");
        return;
    }
    if(client->socket->state != ESTABLISHED && client->socket->state != CLOSE_WAIT) {
        TEKO_LOG_E(kTag, "%s not established: %d", client->remote, int(client->socket->state));
        return;
    }
    const size_t room = std::min<size_t>(tcp_sndbuf(client->socket), kSendBufferCap);
    const size_t waiting = client->carry + pipe_bytes_available(client->own_pipe);
    size_t amount = std::min(room, waiting);
    if(amount == 0) return;
    if(!ignore_in_flight && teko_semaphore_release(client->tx_semaphore) != TekoStatusOk) return;

    size_t queued = 0;
    while(amount > 0) {
        if(client->carry == 0) {
            const size_t chunk =
                std::min<size_t>(std::min(amount, sizeof(client->copy_buf)), pipe_bytes_available(client->own_pipe));
            if(chunk == 0) break;
            client->carry = pipe_receive(client->own_pipe, client->copy_buf, chunk);
            if(client->carry == 0) break;
        }
        const size_t chunk = std::min(client->carry, amount);
        const bool last = chunk == amount && pipe_bytes_available(client->own_pipe) == 0 && chunk == client->carry;
        const err_t err = tcp_write(client->socket, client->copy_buf, u16_t(chunk),
                                    TCP_WRITE_FLAG_COPY | (last ? 0 : TCP_WRITE_FLAG_MORE));
        if(err != ERR_OK) {
            // The chunk stays in copy_buf for the next batch.
            TEKO_LOG_E(kTag, "tcp_write error");
            break;
        }
        memmove(client->copy_buf, client->copy_buf + chunk, client->carry - chunk);
        client->carry -= chunk;
        amount -= chunk;
        queued += chunk;
    }
    if(queued == 0) {
        // Nothing went out, so no sent callback will come to end the batch.
        if(!ignore_in_flight) teko_semaphore_acquire(client->tx_semaphore, 0);
        return;
    }
    const err_t err = tcp_output(client->socket);
    if(err != ERR_OK) TEKO_LOG_W(kTag, "tcp_output error: %d (data still queued)", int(err));
}

void raise(CliSocketClient* client, uint32_t events) {
    teko_event_flag_set(client->event_flag, events);
}

err_t on_recv(void* arg, struct tcp_pcb*, struct pbuf* p, err_t err) {
    auto* client = static_cast<CliSocketClient*>(arg);
    if(p == nullptr) {
        raise(client, CliSocketClientEventDisconnected);
        return ERR_OK;
    }
    if(err != ERR_OK) {
        pbuf_free(p);
        return ERR_OK;
    }
    client->spoken = true;
    if(client->pending_data) {
        pbuf_cat(client->pending_data, p);
        return ERR_OK;
    }
    client->pending_data = p;
    client->pending_offset = 0;
    copy_pending_to_shell(client);
    return ERR_OK;
}

err_t on_sent(void* arg, struct tcp_pcb*, u16_t) {
    raise(static_cast<CliSocketClient*>(arg), CliSocketClientEventTcpTxDone);
    return ERR_OK;
}

void on_error(void* arg, err_t) {
    auto* client = static_cast<CliSocketClient*>(arg);
    // The stack has freed the connection already.
    client->socket = nullptr;
    session_remove(client);
    raise(client, CliSocketClientEventDisconnected);
}

// Everything written so far has been acknowledged by the other end.
bool output_delivered(CliSocketClient* client) {
    return client->socket == nullptr ||
           (client->carry == 0 && pipe_bytes_available(client->own_pipe) == 0 && client->socket->snd_queuelen == 0);
}

void detach_from_stack(CliSocketClient* client) {
    struct tcp_pcb* pcb = client->socket;
    if(pcb == nullptr) return;
    tcp_arg(pcb, nullptr);
    tcp_recv(pcb, nullptr);
    tcp_sent(pcb, nullptr);
    tcp_err(pcb, nullptr);
    // A shell left with "exit" or Ctrl+D resets the connection once its output is acknowledged: a terminal
    // client such as nc waits on its own input after a plain close, while a reset ends it at once.
    const bool reset = client->shell_exited && output_delivered(client);
    session_remove(client);
    client->socket = nullptr;
    if(reset) {
        tcp_abort(pcb);
        return;
    }
    tcp_setprio(pcb, TCP_PRIO_MIN);
    const err_t err = tcp_close(pcb);
    if(err != ERR_OK) {
        TEKO_LOG_W(kTag, "tcp_close failed with err %d, aborting", int(err));
        tcp_abort(pcb);
    }
}

// ---- on the client's thread ----

void on_shell_output(PipeSide*, void* context) {
    auto* client = static_cast<CliSocketClient*>(context);
    LOCK_TCPIP_CORE();
    copy_shell_to_tcp(client, false);
    UNLOCK_TCPIP_CORE();
}

void on_shell_read(PipeSide*, void* context) {
    auto* client = static_cast<CliSocketClient*>(context);
    LOCK_TCPIP_CORE();
    if(client->pending_data) copy_pending_to_shell(client);
    UNLOCK_TCPIP_CORE();
}

void on_shell_gone(PipeSide*, void* context) {
    raise(static_cast<CliSocketClient*>(context), CliSocketClientEventShellExit);
}

void stop_client(CliSocketClient* client) {
    pipe_set_data_arrived_callback(client->own_pipe, nullptr, TekoEventLoopEvent(0));
    pipe_set_space_freed_callback(client->own_pipe, nullptr, TekoEventLoopEvent(0));
    teko_event_loop_stop(client->event_loop);
}

void on_exit_flush_timeout(void* context) {
    stop_client(static_cast<CliSocketClient*>(context));
}

void on_event(TekoEventLoopObject, void* context) {
    auto* client = static_cast<CliSocketClient*>(context);
    const uint32_t events = teko_event_flag_get(client->event_flag) & kAllEvents;
    teko_event_flag_clear(client->event_flag, events);
    if(events & CliSocketClientEventTcpTxDone) {
        teko_semaphore_acquire(client->tx_semaphore, 0);
        LOCK_TCPIP_CORE();
        if(client->carry || pipe_bytes_available(client->own_pipe)) copy_shell_to_tcp(client, false);
        UNLOCK_TCPIP_CORE();
    }
    if(events & CliSocketClientEventDisconnected) {
        client->shell_exited = false;
        stop_client(client);
        return;
    }
    if((events & CliSocketClientEventShellExit) && !client->shell_exited) {
        client->shell_exited = true;
        // The broken pipe would be reported again on every turn of the loop while the output waits.
        pipe_set_broken_callback(client->own_pipe, nullptr, TekoEventLoopEvent(0));
        teko_event_loop_timer_start(client->exit_flush_timer, kExitFlushMs);
    }
    if(client->shell_exited) {
        LOCK_TCPIP_CORE();
        if(client->socket && (client->carry || pipe_bytes_available(client->own_pipe))) {
            copy_shell_to_tcp(client, false);
        }
        const bool delivered = output_delivered(client);
        UNLOCK_TCPIP_CORE();
        if(delivered) stop_client(client);
    }
}

void free_client(CliSocketClient* client) {
    if(client->own_pipe) pipe_free(client->own_pipe);
    if(client->shell_pipe) pipe_free(client->shell_pipe);
    teko_semaphore_free(client->tx_semaphore);
    teko_event_flag_free(client->event_flag);
    delete client;
    LOCK_TCPIP_CORE();
    g_clients--;
    UNLOCK_TCPIP_CORE();
}

int32_t client_thread(void* context) {
    auto* client = static_cast<CliSocketClient*>(context);
    client->event_loop = teko_event_loop_alloc();
    teko_event_loop_subscribe_event_flag(client->event_loop, client->event_flag, TekoEventLoopEventIn, on_event,
                                         client);
    pipe_attach_to_event_loop(client->own_pipe, client->event_loop);
    pipe_set_callback_context(client->own_pipe, client);
    pipe_set_data_arrived_callback(client->own_pipe, on_shell_output, TekoEventLoopEventFlagEdge);
    pipe_set_space_freed_callback(client->own_pipe, on_shell_read, TekoEventLoopEventFlagEdge);
    pipe_set_broken_callback(client->own_pipe, on_shell_gone, TekoEventLoopEvent(0));
    client->exit_flush_timer =
        teko_event_loop_timer_alloc(client->event_loop, on_exit_flush_timeout, TekoEventLoopTimerTypeOnce, client);

    client->main_registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
    client->shell = cli_shell_alloc(cli_main_motd, nullptr, client->shell_pipe, client->main_registry, nullptr);
    cli_shell_free_pipe_on_exit(client->shell);
    // The shell owns its side from here.
    client->shell_pipe = nullptr;
    cli_shell_start(client->shell);

    TEKO_LOG_D(kTag, "Started for %s", client->remote);
    teko_event_loop_run(client->event_loop);

    LOCK_TCPIP_CORE();
    TEKO_LOG_D(kTag, "Stopped for %s", client->socket ? client->remote : "NULL:0");
    // What the shell wrote last ("exit", "^D") still goes out before the close.
    if(client->socket) copy_shell_to_tcp(client, true);
    release_pending(client);
    detach_from_stack(client);
    UNLOCK_TCPIP_CORE();

    pipe_detach_from_event_loop(client->own_pipe);
    pipe_free(client->own_pipe);
    client->own_pipe = nullptr;
    cli_shell_join(client->shell);
    cli_shell_free(client->shell);
    teko_record_close(RECORD_CLI);
    teko_event_loop_timer_free(client->exit_flush_timer);
    teko_event_loop_unsubscribe(client->event_loop, client->event_flag);
    teko_event_loop_free(client->event_loop);
    free_client(client);
    return 0;
}

void on_thread_state(TekoThread* thread, TekoThreadState state, void*) {
    if(state == TekoThreadStateStopped) teko_thread_free(thread);
}

} // namespace

const char cli_socket_overload_banner[] =
    "\e[38;2;255;130;0m+--------------------------------------------+\r\n"
    "\e[38;2;255;130;0m|  \e[91mK E S T R I N\e[38;2;255;130;0m                  .-----.   |\r\n"
    "\e[38;2;255;130;0m|                                 | o o |   |\r\n"
    "\e[38;2;255;130;0m|                                 |  ^  |   |\r\n"
    "\e[38;2;255;130;0m|                                 | /-\\ |   |\r\n"
    "\e[38;2;255;130;0m|                                 '-----'   |\r\n"
    "\e[38;2;255;130;0m+--------------------------------------------+\e[0m\r\n"
    "\r\n"
    "\e[91mNetwork stack overloaded. Close some connections (HTTP, CLI) and try again later.\e[0m\r\n";

CliSocketClient* cli_socket_client_alloc(struct tcp_pcb* pcb) {
    teko_check(pcb);
    auto* client = new CliSocketClient{};
    client->socket = pcb;
    client->tx_semaphore = teko_semaphore_alloc(1, 0);
    client->event_flag = teko_event_flag_alloc();
    PipeSideBundle bundle = pipe_alloc(CLI_SOCKET_PIPE_SIZE, 1);
    client->own_pipe = bundle.alices_side;
    client->shell_pipe = bundle.bobs_side;
    char address[IPADDR_STRLEN_MAX];
    ipaddr_ntoa_r(&pcb->remote_ip, address, sizeof(address));
    snprintf(client->remote, sizeof(client->remote), "%s:%d", address, int(pcb->remote_port));
    // Wired here, in the accept, so that early input waits in the pipe and a reset finds its client.
    tcp_arg(pcb, client);
    tcp_recv(pcb, on_recv);
    tcp_sent(pcb, on_sent);
    tcp_err(pcb, on_error);
    session_add(client);
    g_clients++;
    return client;
}

size_t cli_socket_session_count(void) {
    size_t count = 0;
    for(CliSocketClient* client = g_sessions; client; client = client->next_session) count++;
    return count;
}

size_t cli_socket_client_count(void) {
    return g_clients;
}

bool cli_socket_evict_silent(void) {
    for(CliSocketClient* client = g_sessions; client; client = client->next_session) {
        if(client->spoken || client->socket == nullptr) continue;
        TEKO_LOG_I(kTag, "%s closed for a new connection", client->remote);
        // The stack calls on_error, which takes the session out of the list and ends its thread.
        tcp_abort(client->socket);
        return true;
    }
    return false;
}

err_t cli_socket_refuse(struct tcp_pcb* pcb) {
    // Whatever the peer sends is dropped, and its close ends the connection. Until then the connection holds a
    // slot of the stack, which takes it back at the lowest priority when a new connection needs one: a flood
    // that never closes its side would otherwise fill every slot.
    tcp_recv(pcb, nullptr);
    tcp_setprio(pcb, TCP_PRIO_MIN);
    if(tcp_write(pcb, cli_socket_overload_banner, u16_t(strlen(cli_socket_overload_banner)), TCP_WRITE_FLAG_COPY) !=
           ERR_OK ||
       tcp_close(pcb) != ERR_OK) {
        tcp_abort(pcb);
        return ERR_ABRT;
    }
    return ERR_OK;
}

void cli_socket_client_start(CliSocketClient* client) {
    teko_check(client);
    TekoThread* thread = teko_thread_alloc_ex("CliSocketClient", kThreadStackSize, client_thread, client);
    teko_thread_set_state_callback(thread, on_thread_state);
    teko_thread_start(thread);
}
