#pragma once

// Between the event manager and the HTTP layer: the manager lets a connection's reply body (`stream`) refill
// the send buffer as it runs low and releases it with the connection.

#include "mg_net.h"

/** Tops up the send buffer from the connection's stream; frees the stream at its end. Then serves requests
 * that wait in the receive buffer. */
void mg_stream_fill(struct mg_connection* c);
/** Room for `size` bytes in `io` without stopping the system when the heap has none: false then. */
bool mg_iobuf_reserve(struct mg_iobuf* io, size_t size);
/** Frees the stream of a connection that goes away. */
void mg_stream_release(struct mg_connection* c);
/** True while an HTTP connection's client has not taken enough of its replies to be served more. */
bool mg_http_is_backlogged(const struct mg_connection* c);
/** An HTTP connection just accepted: it waits for its first request from now. */
void mg_http_accepted(struct mg_connection* c, uint64_t now);
/** After a poll: an HTTP connection whose request is answered in full and that holds no further whole request
 * waits for the next one from now. */
void mg_http_update_idle(struct mg_connection* c, uint64_t now);
