#pragma once

// The command line over TCP port 23 on every interface: one thread "CliSocketClient" and one shell over the
// global registry per connection, bytes passed through unchanged. Wi-Fi connections are refused unless the
// flag `cli_wifi_enabled` is set; while the TCP/IP stack is overloaded, and when CLI_SOCKET_MAX_SESSIONS are
// in use and every one of them has spoken, a new connection gets a banner and is closed.

#ifdef __cplusplus
extern "C" {
#endif

#define CLI_SOCKET_PORT 23
/** Sessions served at once; a new connection beyond takes the place of the oldest that never sent a byte. */
#define CLI_SOCKET_MAX_SESSIONS 4
/** Bytes each way between a connection and its shell. */
#define CLI_SOCKET_PIPE_SIZE 8192

/** Start-up hook: waits for "network", then listens. */
void cli_socket_on_system_start(void);

#ifdef __cplusplus
}
#endif
