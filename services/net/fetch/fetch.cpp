// The client's run: its own event manager on the calling thread, the request written at the connection's
// start, the head handed up as received and the body as raw reads.

#include "fetch.h"

#include <mg_http.h>
#include <mongoose_glue.h>
#include <network.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <toolbox/coarse_timer.h>

#include <atomic>
#include <cstring>

#define TAG "Fetch"

namespace {

constexpr uint32_t kInactivityMs = 5000;
constexpr int kPollMs = 100;
constexpr uint32_t kReadsPerReport = 96;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0.0.0 Safari/537.36";

} // namespace

struct Fetch {
    mg_mgr mgr;
    const FetchRequest* request;
    FetchProgress progress;
    uint32_t interval_start_tick;
    uint32_t body_start_tick;
    size_t interval_bytes;
    uint32_t read_count;
    CoarseTimer deadline;
    FetchRxDataCallback rx_data_callback;
    FetchHeaderCallback header_callback;
    FetchProgressCallback progress_callback;
    FetchErrorCallback error_callback;
    void* context;
    bool is_running;
    bool is_error_occurred;
    std::atomic<bool> is_stop_requested;
};

namespace {

void report(Fetch* fetch, const char* message) {
    if(fetch->error_callback != nullptr) fetch->error_callback(message, fetch->context);
    fetch->is_error_occurred = true;
}

uint32_t speed(size_t bytes, uint32_t since) {
    float seconds = float(teko_get_tick() - since + 1) / float(teko_kernel_get_tick_frequency());
    return uint32_t(float(bytes) / seconds);
}

void send_progress(Fetch* fetch) {
    if(fetch->progress_callback != nullptr) fetch->progress_callback(&fetch->progress, fetch->context);
}

bool has_line_break(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// Caller's lines and method go on the wire as they stand, so a line break in them would split the request.
const char* request_fault(const FetchRequest* request) {
    if(request->headers.count > FETCH_MAX_HEADERS) return "Too many request headers";
    if(has_line_break(request->method)) return "Invalid request method";
    for(uint32_t i = 0; i < request->headers.count; i++) {
        if(request->headers.data[i] == nullptr || has_line_break(request->headers.data[i])) {
            return "Invalid request header";
        }
    }
    return nullptr;
}

void send_request(Fetch* fetch, mg_connection* c) {
    const FetchRequest* request = fetch->request;
    const char* url = request->url;
    struct mg_str uri = mg_url_uri(url);
    mg_printf(c, "%s %s%.*s HTTP/1.0\r\n", request->method != nullptr ? request->method : "GET",
              uri.buf[0] == '?' ? "/" : "", int(uri.len), uri.buf);
    struct mg_str host = mg_url_host(url);
    uint16_t port = mg_url_port(url);
    // A server that hosts several sites by port needs the port the URL named.
    if(port != (mg_url_is_ssl(url) ? 443 : 80)) {
        mg_printf(c, "Host: %.*s:%u\r\n", int(host.len), host.buf, unsigned(port));
    } else {
        mg_printf(c, "Host: %.*s\r\n", int(host.len), host.buf);
    }
    mg_printf(c, "User-Agent: %s\r\nAccept: */*\r\nConnection: close\r\n", kUserAgent);
    if(request->body.length != 0) mg_printf(c, "Content-length: %u\r\n", unsigned(request->body.length));
    for(uint32_t i = 0; i < request->headers.count; i++) mg_printf(c, "%s\r\n", request->headers.data[i]);
    mg_send(c, "\r\n", 2);
    if(request->body.data != nullptr && request->body.length != 0) {
        mg_send(c, request->body.data, request->body.length);
    }
}

void on_head(Fetch* fetch, mg_http_message* hm) {
    if(fetch->header_callback != nullptr) {
        fetch->header_callback(reinterpret_cast<const uint8_t*>(hm->head.buf), hm->head.len, fetch->context);
    }
    fetch->body_start_tick = fetch->interval_start_tick = teko_get_tick();
    if(mg_http_get_header(hm, "Content-Length") != nullptr) {
        fetch->progress.total_download_size = size_t(mg_http_content_length(hm));
        fetch->progress.has_total_download_size = true;
    }
}

void on_body(Fetch* fetch, mg_connection* c) {
    if(c->recv.len == 0) return;
    size_t length = c->recv.len;
    fetch->deadline = coarse_timer_create(kInactivityMs);
    fetch->progress.received_download_size += length;
    fetch->interval_bytes += length;
    if(++fetch->read_count % kReadsPerReport == 0) {
        fetch->progress.speed_bytes_per_sec = speed(fetch->interval_bytes, fetch->interval_start_tick);
        fetch->interval_start_tick = teko_get_tick();
        send_progress(fetch);
        fetch->interval_bytes = 0;
    }
    if(fetch->rx_data_callback != nullptr) fetch->rx_data_callback(c->recv.buf, length, fetch->context);
    mg_iobuf_del(&c->recv, 0, length);
    if(fetch->progress.has_total_download_size &&
       fetch->progress.received_download_size >= fetch->progress.total_download_size) {
        c->is_closing = 1;
    }
}

void handler(mg_connection* c, int ev, void* ev_data) {
    auto* fetch = static_cast<Fetch*>(c->fn_data);
    switch(ev) {
    case MG_EV_ERROR: {
        const char* text = static_cast<const char*>(ev_data);
        report(fetch, text != nullptr && text[0] != '\0' ? text : "Unknown error");
        fetch->is_running = false;
        break;
    }
    case MG_EV_CONNECT:
        if(mg_url_is_ssl(fetch->request->url) &&
           !mongoose_tls_init(c, fetch->request->url, &fetch->request->tls_config)) {
            report(fetch, "Failed to establish TLS connection");
            c->is_closing = 1;
            break;
        }
        send_request(fetch, c);
        break;
    case MG_EV_HTTP_HDRS:
        on_head(fetch, static_cast<mg_http_message*>(ev_data));
        break;
    case MG_EV_READ:
        // While the head is still being read the layer's parser owns the bytes.
        if(c->pfn == nullptr) on_body(fetch, c);
        break;
    case MG_EV_HTTP_MSG:
        TEKO_LOG_W(TAG, "BUG: MG_EV_HTTP_MSG should never happen");
        break;
    case MG_EV_CLOSE:
        fetch->progress.speed_bytes_per_sec = speed(fetch->progress.received_download_size, fetch->body_start_tick);
        send_progress(fetch);
        c->is_closing = 1;
        fetch->is_running = false;
        break;
    default:
        break;
    }
}

} // namespace

Fetch* fetch_alloc(void) {
    return new Fetch{};
}

void fetch_free(Fetch* fetch) {
    teko_check(fetch != nullptr);
    teko_check(!fetch->is_running);
    delete fetch;
}

void fetch_set_callback_context(Fetch* fetch, void* context) {
    teko_check(fetch != nullptr);
    fetch->context = context;
}

void fetch_set_rx_data_callback(Fetch* fetch, FetchRxDataCallback callback) {
    teko_check(fetch != nullptr);
    fetch->rx_data_callback = callback;
}

void fetch_set_header_callback(Fetch* fetch, FetchHeaderCallback callback) {
    teko_check(fetch != nullptr);
    fetch->header_callback = callback;
}

void fetch_set_error_callback(Fetch* fetch, FetchErrorCallback callback) {
    teko_check(fetch != nullptr);
    fetch->error_callback = callback;
}

void fetch_set_progress_callback(Fetch* fetch, FetchProgressCallback callback) {
    teko_check(fetch != nullptr);
    fetch->progress_callback = callback;
}

FetchStatus fetch_run(Fetch* fetch, const FetchRequest* request) {
    teko_check(fetch != nullptr);
    teko_check(!fetch->is_running);
    teko_check(request != nullptr);
    teko_check(request->url != nullptr);
    if(fetch->is_stop_requested.load()) return FetchStatusAborted;
    fetch->progress = FetchProgress{};
    fetch->interval_bytes = 0;
    fetch->read_count = 0;
    fetch->is_error_occurred = false;
    fetch->is_stop_requested.store(false);
    fetch->body_start_tick = fetch->interval_start_tick = teko_get_tick();
    const char* fault = request_fault(request);
    if(fault != nullptr) {
        TEKO_LOG_E(TAG, "%s", fault);
        report(fetch, fault);
        return FetchStatusError;
    }

    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    mg_mgr_init(&fetch->mgr);
    mongoose_dns_init(&fetch->mgr);
    fetch->request = request;
    mg_connection* c = mg_http_connect(&fetch->mgr, request->url, handler, fetch);
    if(c == nullptr) {
        report(fetch, "Failed to connect to server");
    } else {
        fetch->deadline = coarse_timer_create(kInactivityMs);
        // A URL the layer cannot use was reported and closed at once: nothing is left to wait for.
        fetch->is_running = !c->is_closing;
        while(fetch->is_running) {
            if(coarse_timer_is_expired(fetch->deadline)) {
                report(fetch, "Inactivity timeout");
                c->is_closing = 1;
                break;
            }
            if(fetch->is_stop_requested.load()) c->is_draining = 1;
            mg_mgr_poll(&fetch->mgr, kPollMs);
        }
        if(!fetch->is_error_occurred && !fetch->is_stop_requested.load() && fetch->progress.has_total_download_size &&
           fetch->progress.received_download_size != fetch->progress.total_download_size) {
            report(fetch, "Incomplete response body");
        }
    }
    mongoose_dns_deinit(&fetch->mgr);
    mg_mgr_free(&fetch->mgr);
    fetch->is_running = false;
    fetch->request = nullptr;
    network_deinit_current_thread(network);
    teko_record_close(RECORD_NETWORK);
    if(fetch->is_error_occurred) return FetchStatusError;
    if(fetch->is_stop_requested.load()) return FetchStatusAborted;
    return FetchStatusOk;
}

void fetch_stop(Fetch* fetch) {
    teko_check(fetch != nullptr);
    fetch->is_stop_requested.store(true);
}
