#pragma once

#include "cli_socket.h"

#include <cli/cli.h>
#include <containers/pipe.h>
#include <core/event_flag.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/semaphore.h>

#include <lwip/pbuf.h>
#include <lwip/tcp.h>

typedef enum {
    CliSocketClientEventTcpTxDone = (1 << 0),
    CliSocketClientEventDisconnected = (1 << 1),
    CliSocketClientEventShellExit = (1 << 2),
} CliSocketClientEvent;

#define CLI_SOCKET_COPY_SIZE 256

/** One connection. Everything the stack's callbacks touch exists from the accept on. */
typedef struct CliSocketClient {
    struct tcp_pcb* socket; /**< null once the stack dropped it */
    TekoSemaphore* tx_semaphore; /**< taken while one batch of output is in flight */
    TekoEventLoop* event_loop;
    PipeSide* own_pipe;
    PipeSide* shell_pipe;
    CliRegistry* main_registry;
    CliShell* shell;
    TekoEventFlag* event_flag;
    struct pbuf* pending_data; /**< input the pipe had no room for */
    size_t pending_offset;
    uint8_t copy_buf[CLI_SOCKET_COPY_SIZE];
    size_t carry; /**< bytes of copy_buf read from the pipe that the stack did not take yet */
    char remote[24]; /**< "a.b.c.d:port", for the log */
    bool shell_exited; /**< "exit" or Ctrl+D: the connection goes once the shell's output is acknowledged */
    TekoEventLoopTimer* exit_flush_timer;
    bool spoken; /**< the peer has sent a byte */
    struct CliSocketClient* next_session; /**< sessions that hold a connection, oldest first */
} CliSocketClient;

/** Clients in memory at once, those still tearing down included. */
#define CLI_SOCKET_MAX_CLIENTS (2 * CLI_SOCKET_MAX_SESSIONS)

/** Banner sent to a connection refused for overload. */
extern const char cli_socket_overload_banner[];

/** On the stack's thread, from the accept: the client's stack side is wired before any segment can arrive. */
CliSocketClient* cli_socket_client_alloc(struct tcp_pcb* pcb);
/** Starts the connection's thread, which frees the client and itself when done. */
void cli_socket_client_start(CliSocketClient* client);

// With the stack's core lock held.
/** Sessions that hold a connection. */
size_t cli_socket_session_count(void);
/** Clients in memory, sessions and those tearing down. */
size_t cli_socket_client_count(void);
/** Resets the connection of the oldest session that never sent a byte; false when every one has spoken. */
bool cli_socket_evict_silent(void);
/** The overload banner, then the close; the connection gets no shell. */
err_t cli_socket_refuse(struct tcp_pcb* pcb);
