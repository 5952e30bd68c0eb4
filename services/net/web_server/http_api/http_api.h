#pragma once

// The "/api" root: its row of the root table, the access decision over a connection and the routes of the
// access settings and tokens.

#include "../web_server_i.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const HttpHandler http_api_root_handler;

HttpApiAccessStatusEx http_api_access_status(ApiRootCtx* ctx, const TekoString* path, HttpMethod method,
                                             struct mg_connection* c, struct mg_http_message* hm);

/** GET and POST "access". */
void http_api_access_callback(ApiRootCtx* ctx, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm);
/** "access/tokens"; `rest` is what follows "tokens". */
void http_api_tokens_callback(ApiRootCtx* ctx, const TekoString* rest, HttpMethod method, struct mg_connection* c,
                              struct mg_http_message* hm);

#ifdef __cplusplus
}
#endif
