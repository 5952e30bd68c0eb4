#include "http_api_routes.h"

#include <network.h>

#include <core/check.h>
#include <core/record.h>

extern "C" {

void http_api_reply_error(struct mg_connection* c, int status, const char* message) {
    teko_check(c && message);
    mg_http_reply(c, status, HTTP_JSON_HEADERS, "{\"error\":\"%M\"}\n", mg_print_esc, 0, message);
}

void http_api_reply_ok(struct mg_connection* c) {
    teko_check(c);
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
}

int http_api_query_var(struct mg_http_message* hm, const char* name, char* value, size_t size) {
    teko_check(hm && name && value && size);
    value[0] = '\0';
    if(hm->query.len == 0) return -1;
    const int got = mg_http_get_var(&hm->query, name, value, size);
    return got < -1 ? -2 : got;
}

void http_api_register_waker(void) {
    // A wake-up is a datagram to the server: the sending thread needs the socket layer's own semaphore.
    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    teko_record_close(RECORD_NETWORK);
}

} // extern "C"
