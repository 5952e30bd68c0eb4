#pragma once

// The route families of the API table over the device's services (status, display and audio, storage and
// assets, timer), each a row of its own, and the small helpers they share.

#include "../web_server_i.h"

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const HttpHandler http_api_assets_handler;
extern const HttpHandler http_api_storage_handler;
extern const HttpHandler http_api_display_handler;
extern const HttpHandler http_api_audio_handler;
extern const HttpHandler http_api_input_handler;
extern const HttpHandler http_api_status_handler;
extern const HttpHandler http_api_screen_handler;
extern const HttpHandler http_api_time_handler;
extern const HttpHandler http_api_name_handler;
extern const HttpHandler http_api_log_dump_handler;
extern const HttpHandler http_api_vorn_handler;

/** {"error": message} with the message JSON-escaped. */
void http_api_reply_error(struct mg_connection* c, int status, const char* message);
void http_api_reply_ok(struct mg_connection* c);
/** A query variable decoded into `size` bytes: its length, -1 when absent (or no query), -2 when it does not fit
 * or is malformed. */
int http_api_query_var(struct mg_http_message* hm, const char* name, char* value, size_t size);
/** Lets the calling thread (any service's) send the server a wake-up; once per thread is enough, more is harmless.
 */
void http_api_register_waker(void);

#ifdef __cplusplus
}
#endif
