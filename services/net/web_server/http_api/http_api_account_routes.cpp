// "account": linking the device to a user account through the cloud link, the link's state and its broker
// configuration. Everything answers at once but the link request, which waits up to 3000 ms for the PIN the
// cloud sends back.
#include "http_api.h"

#include <mqtt.h>

#include <core/check.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kPinTimeoutMs = 3000;

// What the PIN event hands the server thread, as the wake-up's bytes.
struct PinWakeup {
    char pin[5];
    int64_t expires_at;
};

// One pending link request; the hub callback sees only the connection's id and manager.
struct MqttLinkContext {
    struct mg_connection* conn;
    unsigned long conn_id;
    struct mg_mgr* mgr;
    Mqtt* mqtt;
    TekoPubSubSubscription* mqtt_event_sub;
    struct mg_timer* timeout_timer;
    bool replied;
};

Mqtt* open_mqtt() {
    return static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
}

void close_mqtt() {
    teko_record_close(RECORD_MQTT);
}

void link_release(struct mg_connection* c) {
    ConnectionContext* cc = http_connection_context(c);
    auto* link = static_cast<MqttLinkContext*>(cc->context);
    cc->on_close = nullptr;
    cc->on_wakeup = nullptr;
    cc->context = nullptr;
    if(link == nullptr) return;
    if(link->timeout_timer != nullptr) mg_timer_free(&link->mgr->timers, link->timeout_timer);
    // Waits for a publication in progress, so no PIN event reaches the context after this.
    teko_pubsub_unsubscribe(mqtt_get_pubsub(link->mqtt), link->mqtt_event_sub);
    close_mqtt();
    delete link;
}

void mqtt_link_close_callback(struct mg_connection* c) {
    link_release(c);
}

void mqtt_link_wakeup_callback(struct mg_connection* c, const void* data, size_t length) {
    auto* link = static_cast<MqttLinkContext*>(http_connection_context(c)->context);
    if(link == nullptr || link->replied || length != sizeof(PinWakeup)) return;
    PinWakeup pin;
    std::memcpy(&pin, data, sizeof(pin));
    pin.pin[sizeof(pin.pin) - 1] = '\0';
    link->replied = true;
    // The PIN is the cloud's text: escaped, never pasted into the JSON.
    mg_http_reply(c, 200, HTTP_JSON_HEADERS_CLOSE, "{\"code\":%m,\"expires_at\":%lld}\n", mg_print_esc, 0, pin.pin,
                  (long long)pin.expires_at);
    c->is_draining = 1;
}

void mqtt_link_events_callback(const void* raw, void* context) {
    const auto* event = static_cast<const MqttEvent*>(raw);
    if(event->type != MqttEventTypeLinkPinReceived || event->link_pin.pin == nullptr) return;
    auto* link = static_cast<MqttLinkContext*>(context);
    PinWakeup pin = {};
    std::snprintf(pin.pin, sizeof(pin.pin), "%s", event->link_pin.pin);
    pin.expires_at = event->link_pin.expires_at;
    mg_wakeup(link->mgr, link->conn_id, &pin, sizeof(pin));
}

void mqtt_link_timeout(void* arg) {
    auto* link = static_cast<MqttLinkContext*>(arg);
    link->timeout_timer = nullptr; // the manager frees a one-shot timer after this call
    if(link->replied) return;
    link->replied = true;
    mg_http_reply(link->conn, 503, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"PIN request timeout\"}\n");
    link->conn->is_draining = 1;
}

void http_api_account_link(struct mg_connection* c) {
    Mqtt* mqtt = open_mqtt();
    const MqttStatus status = mqtt_get_status(mqtt);
    if(status != MqttStatusConnectedNotLinked) {
        close_mqtt();
        mg_http_reply(c, 400, HTTP_JSON_HEADERS, "{\"error\":\"%s\"}\n",
                      status == MqttStatusConnectedLinked ? "Already linked" : "Not connected");
        return;
    }
    auto* link = new MqttLinkContext{c, c->id, c->mgr, mqtt, nullptr, nullptr, false};
    ConnectionContext* cc = http_connection_context(c);
    cc->context = link;
    cc->on_close = mqtt_link_close_callback;
    cc->on_wakeup = mqtt_link_wakeup_callback;
    link->mqtt_event_sub = teko_pubsub_subscribe(mqtt_get_pubsub(mqtt), mqtt_link_events_callback, link);
    if(!mqtt_request_link_pin(mqtt)) {
        // Nothing will come: answered now rather than after the wait.
        link->replied = true;
        mg_http_reply(c, 503, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"PIN request failed\"}\n");
        c->is_draining = 1;
        return;
    }
    link->timeout_timer = mg_timer_add(c->mgr, kPinTimeoutMs, MG_TIMER_ONCE, mqtt_link_timeout, link);
}

void http_api_account_get_info(struct mg_connection* c) {
    Mqtt* mqtt = open_mqtt();
    TekoString* session_id = teko_string_alloc();
    TekoString* email = teko_string_alloc();
    TekoString* user_id = teko_string_alloc();
    MqttSessionInfo info = {session_id, email, user_id, false};
    mqtt_get_session_info(mqtt, &info);
    close_mqtt();
    if(info.is_valid) {
        // The values come from the cloud: escaped, never pasted into the JSON.
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"linked\":true,\"id\":%m,\"email\":%m,\"user_id\":%m}\n",
                      mg_print_esc, 0, teko_string_get_cstr(session_id), mg_print_esc, 0, teko_string_get_cstr(email),
                      mg_print_esc, 0, teko_string_get_cstr(user_id));
    } else {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"linked\":false}\n");
    }
    teko_string_free(session_id);
    teko_string_free(email);
    teko_string_free(user_id);
}

void http_api_account_get_status(struct mg_connection* c) {
    Mqtt* mqtt = open_mqtt();
    const MqttStatus status = mqtt_get_status(mqtt);
    close_mqtt();
    const char* text = status == MqttStatusError          ? "error"
                       : status == MqttStatusNotConnected ? "disconnected"
                                                          : "connected";
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"status\":\"%s\"}\n", text);
}

void http_api_account_mqtt_backend_get(struct mg_connection* c) {
    Mqtt* mqtt = open_mqtt();
    MqttConfig config;
    mqtt_get_config(mqtt, &config);
    close_mqtt();
    char* text = mqtt_config_serialize(&config);
    if(text == nullptr) {
        mg_http_reply(c, 503, HTTP_JSON_HEADERS, "{\"error\":\"Service Unavailable\"}\n");
        return;
    }
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", text);
    free(text);
}

void http_api_account_mqtt_backend_put(struct mg_connection* c, struct mg_http_message* hm) {
    MqttConfig config = {};
    if(!mqtt_config_deserialize(&config, hm->body.buf, hm->body.len)) {
        mg_http_reply(c, 400, HTTP_JSON_HEADERS, "{\"error\":\"Malformed request\"}\n");
        return;
    }
    Mqtt* mqtt = open_mqtt();
    const bool accepted = mqtt_set_config(mqtt, &config);
    close_mqtt();
    if(!accepted) {
        mg_http_reply(c, 400, HTTP_JSON_HEADERS, "{\"error\":\"Invalid value\"}\n");
        return;
    }
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
}

struct AccountRoute {
    const char* name;
    HttpMethod methods;
    void (*serve)(struct mg_connection* c, HttpMethod method, struct mg_http_message* hm);
};

const AccountRoute kRoutes[] = {
    {"", HttpMethodDelete,
     [](struct mg_connection* c, HttpMethod, struct mg_http_message*) {
         Mqtt* mqtt = open_mqtt();
         mqtt_unlink(mqtt);
         close_mqtt();
         mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
     }},
    {"link", HttpMethodPost,
     [](struct mg_connection* c, HttpMethod, struct mg_http_message*) { http_api_account_link(c); }},
    {"info", HttpMethodGet,
     [](struct mg_connection* c, HttpMethod, struct mg_http_message*) { http_api_account_get_info(c); }},
    {"status", HttpMethodGet,
     [](struct mg_connection* c, HttpMethod, struct mg_http_message*) { http_api_account_get_status(c); }},
    {"backend", HttpMethodGet | HttpMethodPut,
     [](struct mg_connection* c, HttpMethod method, struct mg_http_message* hm) {
         if(method == HttpMethodPut) {
             http_api_account_mqtt_backend_put(c, hm);
         } else {
             http_api_account_mqtt_backend_get(c);
         }
     }},
};

} // namespace

bool http_api_account_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                               struct mg_http_message* hm, void*) {
    for(const AccountRoute& route : kRoutes) {
        if(!teko_string_equal_str(path, route.name)) continue;
        if(method == HttpMethodOptions) {
            http_reply_cors_preflight(c, route.methods);
        } else if((method & route.methods) == 0) {
            http_reply_405_method_not_allowed(c, route.methods, false);
        } else {
            route.serve(c, method, hm);
        }
        return true;
    }
    return false;
}
