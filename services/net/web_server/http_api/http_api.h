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

/** "account" and its sub-paths: unlink, link, info, status, backend. */
bool http_api_account_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                               struct mg_http_message* hm, void* context);
/** The "apps" row: its sub-list's context, and its header and message stages over that list. */
void* http_api_apps_alloc(void);
void http_api_apps_free(void* context);
bool http_api_apps_hdr_callback_root(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                     struct mg_http_message* hm, void* context);
bool http_api_apps_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                            struct mg_http_message* hm, void* context);

#ifdef __cplusplus
}
#endif
