#pragma once

// TLS on a connection over Mbed TLS: the caller sets up a client session (configuration, certificates, server
// name) and hands it to the connection at MG_EV_CONNECT; from then on the event manager runs the handshake
// (MG_EV_TLS_HS when done, MG_EV_ERROR and the close when it fails) and the record layer, and frees the
// caller's state with the connection. Bytes queued before the handshake is done go out after it.

#include "mg_net.h"

#include <mbedtls/ssl.h>

#ifdef __cplusplus
extern "C" {
#endif

struct mg_tls_hooks {
    /** Frees the caller's state (which holds the session) with the connection. */
    void (*release)(void* state);
    /** Told the Mbed TLS code of a failed handshake before the connection closes; may be null. */
    void (*failed)(struct mg_connection* c, int code, void* state);
};

/** Points the session's I/O at the connection's socket and marks it TLS and in handshake; false (nothing
 * attached, the state still the caller's) when the connection already has TLS or no memory is left. */
bool mg_tls_attach(struct mg_connection* c, mbedtls_ssl_context* ssl, void* state, const struct mg_tls_hooks* hooks);
/** The session of a TLS connection, or null. */
mbedtls_ssl_context* mg_tls_session(struct mg_connection* c);

#ifdef __cplusplus
}
#endif
