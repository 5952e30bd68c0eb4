// The cloud link's thread: one event manager polled forever, the broker connection with its back-off, the
// subscription list, account linking, and the requests of other threads.
//
// Requests are heap records held by the caller and the link thread together, so a caller that stops waiting
// (the link thread may itself be waiting for that caller's thread) leaves nothing dangling: whoever lets go
// last frees the record.
#include "mqtt_i.h"

#include <mg_mqtt.h>
#include <mongoose_glue.h>
#include <mongoose_tls.h>
#include <network.h>
#include <web_server.h>
#include <wifi.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/state.h>
#include <teko_hal_random.h>
#include <teko_hal_version.h>
#include <toolbox/hex.h>
#include <version/version.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Other threads never touch the link's state: the public functions pack their arguments into an
// MqttRequest, send_request passes its pointer through mg_wakeup, and api_callback has serve do
// the work on the link thread, so the state needs no mutex. Broker traffic enters at
// event_callback, which leads to on_connack, on_mqtt_cmd, deliver or on_close. A connection's life
// is a loop: connection_open logs in, on_connack sets the status and renews the subscriptions, and
// on_close opens the next connection at once or after a growing delay. Linking and unlinking
// rewrite the saved session and then drain the connection, so that the next login carries the new
// identity.
constexpr const char* kTag = "Mqtt";

// api_callback treats a value of MqttApiMessageTypeMax or above as fatal, so a new request goes
// before Max and gets its own case in serve.
enum MqttApiMessageType : uint8_t {
    MqttApiMessageTypeGetStatus = 0,
    MqttApiMessageTypeUnlink = 1,
    MqttApiMessageTypeRequestPin = 2,
    MqttApiMessageTypeGetSessionInfo = 3,
    MqttApiMessageTypeGetConfig = 4,
    MqttApiMessageTypeSetConfig = 5,
    MqttApiMessageTypePublish = 6,
    MqttApiMessageTypeSubscribe = 7,
    MqttApiMessageTypeUnsubscribe = 8,
    MqttApiMessageTypeWifiState = 9,
    MqttApiMessageTypeMax = 10,
};

// One call from another thread, with its arguments and its answer. The arguments are copies,
// because a caller that stops waiting may drop its own buffers while the link thread has yet to
// serve the request.
struct MqttRequest {
    // How many sides still hold the record: two for a waiting call (caller and link thread), one
    // for a detached call (link thread only).
    std::atomic<int> holders;
    MqttApiMessageType type;
    TekoApiLock lock; // null: nobody waits
    // What the caller gives, copied.
    std::string topic, data;
    // The text pointers in here point into prop_texts, so the two vectors must live and stay
    // unchanged together until the request is served.
    std::vector<MqttProperty> props;
    std::vector<std::string> prop_texts;
    uint8_t qos = 0;
    MqttConfig config = {};
    MqttSubscriptionCallback callback = nullptr;
    void* callback_context = nullptr;
    // The answer to a Subscribe request; an Unsubscribe request reads it as input.
    MqttSubscription* subscription = nullptr;
    WifiState wifi_state = 0;
    // What the link thread answers.
    bool ok = false;
    // This and the other answer fields may be read by the caller only after send_request returned
    // true; until then the link thread may still be writing them.
    MqttStatus status = MqttStatusError;
    std::string session_id, user_id, email;
};

void request_release(MqttRequest* request) {
    // fetch_sub returns the count before the decrement, so the holder that sees 1 is the last one.
    // With two holders the first sees 2 and leaves the record alone, and the second sees 1 and
    // frees it.
    if(request->holders.fetch_sub(1) == 1) {
        if(request->lock != nullptr) api_lock_free(request->lock);
        delete request;
    }
}

} // namespace

// A node of the doubly linked list in Mqtt. It outlives connections: on_connack sends it to the
// broker again after each login.
struct MqttSubscription {
    // Only the name after "v1/", not the full path. The path is built by topic_path when needed,
    // so the entry stays right when the session id changes.
    std::string topic;
    MqttScope scope;
    MqttQos qos;
    MqttSubscriptionCallback callback;
    void* callback_context;
    MqttSubscription* prev;
    MqttSubscription* next;
};

struct MqttMessage {
    mg_mqtt_message* m;
};

// Belongs to the link thread. Other threads use only event_pubsub, and mgr with api_connection_id
// to wake the link thread; those are set before the record is published.
struct Mqtt {
    mg_mgr mgr;
    // Null while there is no connection. It stays set while a connection drains, until on_close
    // clears it.
    mg_connection* conn;
    // Null when no reconnect is pending.
    mg_timer* reconnect_timer;
    mg_timer* ping_timer;
    TekoPubSub* event_pubsub;
    std::string device_serial;
    MqttSubscription* subscriptions; // head; appended at the tail
    // The id of the socketless connection that receives the wake-ups; mg_wakeup finds its target
    // by this id.
    unsigned long api_connection_id;
    // The wait before the next delayed reconnect. It grows in start_reconnect_timer and falls back
    // to the minimum when the broker grants a subscription.
    uint32_t reconnect_delay_ms;
    MqttSettings settings;
    MqttSavedState saved_state;
    MqttStatus status;
    bool is_wifi_up;
    bool is_ping_enabled;
    // Set by connection_close and read by on_close, since the close itself happens later, in the
    // event manager.
    bool should_reconnect_now;
    std::string url; // of the current connection
};

namespace {

// Listeners hear of changes only, not of a status set twice. The new value is stored before the
// event goes out, so it is already in place when they run.
void set_status(Mqtt* mqtt, MqttStatus status) {
    if(mqtt->status == status) return;
    mqtt->status = status;
    MqttEvent event = {};
    event.type = MqttEventTypeStatusChanged;
    event.status = uint8_t(status);
    teko_pubsub_publish(mqtt->event_pubsub, &event);
}

// For the events that carry no data beyond their type.
void publish_event(Mqtt* mqtt, MqttEventType type) {
    MqttEvent event = {};
    event.type = type;
    teko_pubsub_publish(mqtt->event_pubsub, &event);
}

// Builds for example "devices/<serial>/up/v1/presence" or "sessions/<session id>/down/v1/gone".
// The session id is read at the moment of the call, so anything meant for the old session must be
// built before the saved state is reset.
std::string topic_path(const Mqtt* mqtt, MqttScope scope, const char* direction, const std::string& name) {
    teko_check(unsigned(scope) <= MqttScopeSession, "Invalid MqttScope value");
    const char* root = scope == MqttScopeDevice ? "devices" : "sessions";
    const std::string id = scope == MqttScopeDevice ? mqtt->device_serial : std::string(mqtt->saved_state.session_id);
    return std::string(root) + "/" + id + "/" + direction + "/v1/" + name;
}

// Device topics work on any logged-in connection, which linking needs because no session exists
// yet. Session topics need the linked status.
bool scope_valid(const Mqtt* mqtt, MqttScope scope) {
    if(scope == MqttScopeDevice) {
        return mqtt->status == MqttStatusConnectedNotLinked || mqtt->status == MqttStatusConnectedLinked;
    }
    return mqtt->status == MqttStatusConnectedLinked;
}

// Forgets the session and token and makes a new client id from 8 random bytes, written as 16 hex
// digits: the words 0x1 and 0xab give "kestrin-00000001000000ab". The result is saved at once, so
// a restart does not bring the old session back.
void reset_saved_state(Mqtt* mqtt) {
    std::memset(&mqtt->saved_state, 0, sizeof(mqtt->saved_state));
    uint8_t random[8];
    teko_hal_random_fill_buf(random, sizeof(random));
    uint32_t words[2];
    std::memcpy(words, random, sizeof(words));
    std::snprintf(mqtt->saved_state.client_id, sizeof(mqtt->saved_state.client_id), "kestrin-%08lx%08lx",
                  (unsigned long)words[0], (unsigned long)words[1]);
    mqtt_saved_state_save(&mqtt->saved_state);
}

// Takes the address of the timer field so that it can clear it: null then means that no timer
// runs, and stopping twice does nothing.
void stop_timer(Mqtt* mqtt, mg_timer** timer) {
    if(*timer != nullptr) mg_timer_free(&mqtt->mgr.timers, *timer);
    *timer = nullptr;
}

void connection_open(Mqtt* mqtt);

void reconnect_timer_fired(void* arg) {
    auto* mqtt = static_cast<Mqtt*>(arg);
    mqtt->reconnect_timer = nullptr; // a one-shot timer is freed by the manager after this call
    connection_open(mqtt);
}

// Replaces a pending timer, so at most one reconnect is scheduled.
void start_reconnect_timer(Mqtt* mqtt) {
    stop_timer(mqtt, &mqtt->reconnect_timer);
    TEKO_LOG_I(kTag, "Reconnecting in %lu ms", (unsigned long)mqtt->reconnect_delay_ms);
    mqtt->reconnect_timer =
        mg_timer_add(&mqtt->mgr, mqtt->reconnect_delay_ms, MG_TIMER_ONCE, reconnect_timer_fired, mqtt);
    // Doubled after use: a delay of 4000 is waited now and 8000 is stored for the next time, or
    // the maximum if 8000 exceeds it.
    mqtt->reconnect_delay_ms = mqtt->reconnect_delay_ms * 2 > MQTT_RECONNECT_DELAY_MAX_MS
                                   ? MQTT_RECONNECT_DELAY_MAX_MS
                                   : mqtt->reconnect_delay_ms * 2;
}

// Only marks the connection. Mongoose first sends what is queued, then closes and raises
// MG_EV_CLOSE, where on_close acts on reconnect_now. Callers may therefore change the saved state
// or settings right after this call, and the next login uses the new values.
void connection_close(Mqtt* mqtt, bool reconnect_now) {
    if(mqtt->conn == nullptr) return;
    mqtt->conn->is_draining = 1;
    mqtt->should_reconnect_now = reconnect_now;
}

// Sends on an "up" topic of the scope. True means that the message is in the connection's send
// buffer, not that the broker has it.
bool publish_internal(Mqtt* mqtt, MqttScope scope, MqttQos qos, const std::string& name, const void* data, size_t size,
                      const MqttProperty* props, size_t count) {
    if(!scope_valid(mqtt, scope) || mqtt->conn == nullptr) {
        TEKO_LOG_E(kTag, "Unable to publish: scope: %d, status: %d", int(scope), int(mqtt->status));
        return false;
    }
    // What waits unsent is the measure: the buffer's capacity stays large after a burst has gone out.
    if(mqtt->conn->send.len >= MQTT_SEND_BUFFER_LIMIT) {
        TEKO_LOG_W(kTag, "Dropping %u bytes from topic '%s'", unsigned(size), name.c_str());
        return false;
    }
    // Indexed by MqttPropertyType, so the entries must keep the order of that enum.
    static const uint8_t kIds[MqttPropertyTypeMax] = {MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, MQTT_PROP_RESPONSE_TOPIC,
                                                      MQTT_PROP_CORRELATION_DATA};
    std::vector<mg_mqtt_prop> converted;
    for(size_t i = 0; i < count; i++) {
        // A property of unknown type is left out; the message still goes out with the others.
        if(unsigned(props[i].type) >= MqttPropertyTypeMax) continue;
        mg_mqtt_prop p = {};
        p.id = kIds[props[i].type];
        if(props[i].type == MqttPropertyTypeExpiryInterval) {
            p.iv = props[i].integer;
        } else {
            p.val = mg_str(props[i].text == nullptr ? "" : props[i].text);
        }
        converted.push_back(p);
    }
    // The options hold pointers into path, converted and data without copying them, so all three
    // must live until mg_mqtt_pub has written the packet.
    const std::string path = topic_path(mqtt, scope, "up", name);
    mg_mqtt_opts opts = {};
    opts.topic = mg_str(path.c_str());
    opts.message = mg_str_n(static_cast<const char*>(data), size);
    opts.qos = uint8_t(qos);
    opts.version = 5;
    opts.props = converted.data();
    opts.num_props = converted.size();
    mg_mqtt_pub(mqtt->conn, &opts);
    return true;
}

// Does nothing while the scope is not usable. The entry stays in the list and on_connack calls
// this again after login, so subscribing before a connection exists is fine.
void subscription_activate(Mqtt* mqtt, MqttSubscription* s) {
    if(!scope_valid(mqtt, s->scope) || mqtt->conn == nullptr) return;
    const std::string path = topic_path(mqtt, s->scope, "down", s->topic);
    TEKO_LOG_D(kTag, "Subscribing to %s", path.c_str());
    mg_mqtt_opts opts = {};
    opts.topic = mg_str(path.c_str());
    opts.qos = uint8_t(s->qos);
    opts.version = 5;
    mg_mqtt_sub(mqtt->conn, &opts);
}

MqttSubscription* subscribe_internal(Mqtt* mqtt, MqttScope scope, MqttQos qos, const std::string& topic,
                                     MqttSubscriptionCallback callback, void* context) {
    auto* s = new MqttSubscription{topic, scope, qos, callback, context, nullptr, nullptr};
    // Walks the links rather than the nodes, so an empty list needs no special case: tail is then
    // the address of the head. Appending keeps the callbacks in the order of subscription.
    MqttSubscription** tail = &mqtt->subscriptions;
    MqttSubscription* prev = nullptr;
    while(*tail != nullptr) {
        prev = *tail;
        tail = &(*tail)->next;
    }
    s->prev = prev;
    *tail = s;
    subscription_activate(mqtt, s);
    return s;
}

// The counterpart of the will set in connection_open: both use the device topic "presence", this
// one with "online" and the will with "offline".
void online_message_send(Mqtt* mqtt) {
    TekoString* api = teko_string_alloc();
    web_server_get_api_version_string(api);
    const Version* version = version_get();
    char text[160];
    std::snprintf(text, sizeof(text), "{\"firmware_version\":\"%s\",\"api_version\":\"%s\",\"status\":\"online\"}",
                  version != nullptr ? version_get_version(version) : "", teko_string_get_cstr(api));
    teko_string_free(api);
    publish_internal(mqtt, MqttScopeDevice, MqttQosAtLeastOnce, "presence", text, std::strlen(text), nullptr, 0);
}

void account_unlink(Mqtt* mqtt) {
    // The close is only requested here and completes in a later step of the event manager, so the
    // reset below is done before connection_open reads the saved state for the next login.
    connection_close(mqtt, true);
    reset_saved_state(mqtt);
    publish_event(mqtt, MqttEventTypeUnlinked);
}

void ping_timer_fired(void* arg) {
    auto* mqtt = static_cast<Mqtt*>(arg);
    TEKO_LOG_D(kTag, "-> PING");
    if(mqtt->conn != nullptr) mg_mqtt_ping(mqtt->conn);
}

void handle_subscribe_error(Mqtt* mqtt, uint8_t code) {
    TEKO_LOG_E(kTag, "Failed to subscribe, reason: 0x%02X", code);
    // 135 is 0x87, the MQTT 5 reason "Not authorized". On a linked device the stored session is
    // then given up and the link logs in again at once with a new client id. Other failures keep
    // the session and retry after the delay.
    if(code == 135 && mqtt->status == MqttStatusConnectedLinked) {
        TEKO_LOG_W(kTag, "Outdated or invalid credentials, resetting");
        reset_saved_state(mqtt);
        connection_close(mqtt, true);
        return;
    }
    connection_close(mqtt, false);
}

// The received topic's scope, id and name; false when it is not "<scope>/<id>/down/v1/<name>".
bool split_down_topic(struct mg_str topic, std::string* scope, std::string* id, std::string* name) {
    const std::string t(topic.buf == nullptr ? "" : topic.buf, topic.len);
    const size_t a = t.find('/');
    const size_t b = a == std::string::npos ? a : t.find('/', a + 1);
    // For "devices/ab12/down/v1/link/otp" a is 7 and b is 12; "down/v1/" fills positions 13 to 20
    // and the name "link/otp" starts at 21, which is b + 9. The size test refuses an empty name.
    // Names may themselves contain slashes.
    if(b == std::string::npos || t.compare(b + 1, 8, "down/v1/") != 0 || t.size() <= b + 9) return false;
    *scope = t.substr(0, a);
    *id = t.substr(a + 1, b - a - 1);
    *name = t.substr(b + 9);
    return true;
}

void deliver(Mqtt* mqtt, mg_mqtt_message* m) {
    std::string scope, id, name;
    if(!split_down_topic(m->topic, &scope, &id, &name)) {
        TEKO_LOG_E(kTag, "Malformed topic path");
        return;
    }
    // Only what is addressed to this device or its own session counts.
    MqttScope own;
    if(scope == "devices" && id == mqtt->device_serial) {
        own = MqttScopeDevice;
    } else if(scope == "sessions" && mqtt->saved_state.session_id[0] != '\0' && id == mqtt->saved_state.session_id) {
        own = MqttScopeSession;
    } else {
        TEKO_LOG_W(kTag, "Message for another device or session dropped");
        return;
    }
    // The scope is settled before the callbacks run, because on_link_token and on_gone replace the
    // saved session id while the list is being walked.
    MqttMessage message = {m};
    for(MqttSubscription* s = mqtt->subscriptions; s != nullptr;) {
        // Read before the callback, so that the walk does not need s afterwards.
        MqttSubscription* next = s->next;
        if(s->scope == own && s->topic == name) s->callback(&message, s->callback_context);
        s = next;
    }
    // The device's own topics carry the link's PIN and token: their payloads stay out of the log.
    if(own == MqttScopeDevice) {
        TEKO_LOG_T(kTag, "MQTT MSG QOS%u %.*s : %u bytes", unsigned(m->qos), int(m->topic.len), m->topic.buf,
                   unsigned(m->data.len));
    } else {
        TEKO_LOG_T(kTag, "MQTT MSG QOS%u %.*s :\r\n%.*s", unsigned(m->qos), int(m->topic.len), m->topic.buf,
                   int(m->data.len), m->data.buf);
    }
}

void on_mqtt_cmd(Mqtt* mqtt, mg_connection* c, mg_mqtt_message* m) {
    switch(m->cmd) {
    case MQTT_CMD_SUBACK: {
        // Each subscribe packet asks for one topic, so its single reason code is the last byte of
        // the answer. An empty packet counts as the failure 0x80.
        const uint8_t code = m->dgram.len > 0 ? uint8_t(m->dgram.buf[m->dgram.len - 1]) : 0x80;
        TEKO_LOG_T(kTag, "MQTT SUBACK: 0x%02X", code);
        // Codes 0 to 2 are the granted QoS. The delay is reset here and not at login, so a broker
        // that accepts the login but refuses the subscriptions still meets growing delays.
        if(code <= 2) {
            mqtt->reconnect_delay_ms = MQTT_RECONNECT_DELAY_MIN_MS;
        } else {
            handle_subscribe_error(mqtt, code);
        }
        break;
    }
    case MQTT_CMD_PINGRESP:
        TEKO_LOG_D(kTag, "<- PONG");
        break;
    case MQTT_CMD_PINGREQ:
        TEKO_LOG_D(kTag, "PING request received");
        mg_mqtt_pong(c);
        break;
    default:
        TEKO_LOG_T(kTag, "MQTT CMD: %u", unsigned(m->cmd));
        break;
    }
}

void on_connack(Mqtt* mqtt, int code) {
    if(code != 0) {
        TEKO_LOG_E(kTag, "MQTT Connect error, code 0x%02X", unsigned(code));
        return;
    }
    TEKO_LOG_I(kTag, "MQTT Connected");
    // A valid saved state means that the login was made with a session's token. The status must be
    // set before the next steps, because scope_valid reads it for both the subscriptions and the
    // presence message.
    set_status(mqtt, mqtt_saved_state_is_valid(&mqtt->saved_state) ? MqttStatusConnectedLinked
                                                                   : MqttStatusConnectedNotLinked);
    for(MqttSubscription* s = mqtt->subscriptions; s != nullptr; s = s->next) subscription_activate(mqtt, s);
    // on_close stops the timer, so each connection starts its own; the test prevents a second one.
    if(mqtt->ping_timer == nullptr) {
        mqtt->ping_timer = mg_timer_add(&mqtt->mgr, MQTT_PING_PERIOD_MS, MG_TIMER_REPEAT, ping_timer_fired, mqtt);
    }
    online_message_send(mqtt);
}

// Runs once the TCP connection is up and before anything is sent. The login packet is already
// queued by then, so TLS has to be in place first.
void tls_setup(Mqtt* mqtt, mg_connection* c) {
    TlsConfig tls;
    tls_config_init(&tls);
    switch(mqtt->settings.config.client_cert_type) {
    case MqttClientCertTypeDefault:
        tls.client_cert_info.type = TlsClientCertTypeDevice;
        break;
    case MqttClientCertTypeCustom:
        tls.client_cert_info.type = TlsClientCertTypeCustom;
        tls.client_cert_info.paths.certificate = "/assets/device.crt";
        tls.client_cert_info.paths.private_key = "/assets/device.key";
        break;
    default:
        tls.client_cert_info.type = TlsClientCertTypeNone;
        break;
    }
    tls.is_server_cert_ignored = mqtt->settings.config.ignore_server_cert;
    if(!mongoose_tls_init(c, mqtt->url.c_str(), &tls)) {
        // Closed at once: draining would send the queued login, password and all, unencrypted.
        c->is_closing = 1;
        // A setup that fails would probably fail again at once, so the next attempt waits for the
        // delay. The Error status lasts only until on_close sets NotConnected.
        mqtt->should_reconnect_now = false;
        set_status(mqtt, MqttStatusError);
    }
}

// Decides what follows the end of a connection. The pointer is cleared before connection_open
// stores a new one.
void on_close(Mqtt* mqtt) {
    TEKO_LOG_W(kTag, "MQTT Connection closed");
    set_status(mqtt, MqttStatusNotConnected);
    stop_timer(mqtt, &mqtt->ping_timer);
    mqtt->conn = nullptr;
    // Without Wi-Fi no attempt is made; handle_wifi_state opens the connection when Wi-Fi returns.
    if(!mqtt->is_wifi_up) return;
    if(mqtt->should_reconnect_now) {
        connection_open(mqtt);
    } else {
        start_reconnect_timer(mqtt);
    }
}

void event_callback(mg_connection* c, int ev, void* ev_data) {
    auto* mqtt = static_cast<Mqtt*>(c->fn_data);
    switch(ev) {
    case MG_EV_CONNECT:
        // Uses the URL stored by connection_open, because the settings may have changed since this
        // connection was started.
        if(mg_url_is_ssl(mqtt->url.c_str())) tls_setup(mqtt, c);
        break;
    case MG_EV_TLS_HS:
        TEKO_LOG_D(kTag, "TLS handshake done");
        break;
    case MG_EV_MQTT_OPEN:
        on_connack(mqtt, *static_cast<int*>(ev_data));
        break;
    case MG_EV_MQTT_CMD:
        on_mqtt_cmd(mqtt, c, static_cast<mg_mqtt_message*>(ev_data));
        break;
    case MG_EV_MQTT_MSG:
        deliver(mqtt, static_cast<mg_mqtt_message*>(ev_data));
        break;
    case MG_EV_CLOSE:
        // Only the current connection counts; the end of any other must not clear the pointer or
        // start a reconnect.
        if(c == mqtt->conn) on_close(mqtt);
        break;
    default:
        break;
    }
}

// Starts a connection with the saved client id and token. Success here means only that the attempt
// has begun; the login result arrives in on_connack.
void connection_open(Mqtt* mqtt) {
    stop_timer(mqtt, &mqtt->reconnect_timer);
    mqtt->should_reconnect_now = false;
    const std::string user = "Kestrin device " + mqtt->device_serial;
    const std::string will = topic_path(mqtt, MqttScopeDevice, "up", "presence");
    static const mg_mqtt_prop kWillDelay = {MQTT_PROP_WILL_DELAY_INTERVAL, 0, {}, {}};
    mg_mqtt_opts opts = {};
    opts.user = mg_str(user.c_str());
    opts.pass = mg_str(mqtt->saved_state.token);
    opts.client_id = mg_str(mqtt->saved_state.client_id);
    opts.version = 5;
    // In seconds. MQTT lets a broker drop a client that is silent for one and a half times this
    // long, so the ping period must stay below that.
    opts.keepalive = 600;
    // The broker keeps no subscriptions from an earlier connection, which is why on_connack sends
    // them all again.
    opts.clean = true;
    // In the options of a connect, topic, message and qos describe the will, which the broker
    // publishes when the connection is lost without a proper disconnect. The will delay of 0 makes
    // it do so without waiting.
    opts.topic = mg_str(will.c_str());
    opts.message = mg_str("{\"status\":\"offline\"}");
    opts.qos = 1;
    opts.will_props = &kWillDelay;
    opts.num_will_props = 1;
    const char* configured = mqtt->settings.config.server_url;
    mqtt->url = std::strcmp(configured, "default") == 0 ? MQTT_DEFAULT_SERVER_URL : configured;
    TEKO_LOG_D(kTag, "Connecting to %s ...", mqtt->url.c_str());
    mqtt->conn = mg_mqtt_connect(&mqtt->mgr, mqtt->url.c_str(), &opts, event_callback, mqtt);
    if(mqtt->conn == nullptr) {
        set_status(mqtt, MqttStatusError);
        // Tried again with the back-off: waiting for the next Wi-Fi edge could wait for ever.
        if(mqtt->is_wifi_up) start_reconnect_timer(mqtt);
    }
}

// ---- Account ----

void on_link_otp(MqttMessage* message, void* context) {
    auto* mqtt = static_cast<Mqtt*>(context);
    const struct mg_str json = message->m->data;
    char* code = mg_json_get_str(json, "$.code");
    if(code == nullptr) return;
    double expires = 0;
    mg_json_get_num(json, "$.expires_at", &expires);
    TEKO_LOG_I(kTag, "Link PIN received");
    MqttEvent event = {};
    event.type = MqttEventTypeLinkPinReceived;
    event.link_pin.pin = code;
    event.link_pin.expires_at = int64_t(expires);
    teko_pubsub_publish(mqtt->event_pubsub, &event);
    std::free(code);
}

// Cuts to size - 1 characters and always terminates the result: with a size of 4, "abcdef" becomes
// "abc".
void copy_cut(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

void on_link_token(MqttMessage* message, void* context) {
    auto* mqtt = static_cast<Mqtt*>(context);
    const struct mg_str json = message->m->data;
    char* session_id = mg_json_get_str(json, "$.session_id");
    char* token = mg_json_get_str(json, "$.token");
    char* email = mg_json_get_str(json, "$.email");
    char* user_id = mg_json_get_str(json, "$.user_id");
    // All four fields must be present; otherwise nothing changes and the device stays as it was.
    if(session_id && token && email && user_id) {
        if(std::strlen(token) > MQTT_TOKEN_MAX) {
            // A cut token would never log in; the cloud must send one that fits.
            TEKO_LOG_E(kTag, "Link token longer than %u characters: link attempt ended", MQTT_TOKEN_MAX);
        } else {
            TEKO_LOG_I(kTag, "Link done!");
            MqttSavedState& s = mqtt->saved_state;
            copy_cut(s.session_id, sizeof(s.session_id), session_id);
            copy_cut(s.user_id, sizeof(s.user_id), user_id);
            copy_cut(s.email, sizeof(s.email), email);
            copy_cut(s.token, sizeof(s.token), token);
            // Saved before the connection is closed, so that the reconnect logs in with the new
            // token; on_connack then reports the linked status.
            mqtt_saved_state_save(&s);
            publish_event(mqtt, MqttEventTypeLinkDone);
            connection_close(mqtt, true);
        }
    }
    std::free(session_id);
    if(token != nullptr) std::memset(token, 0, std::strlen(token));
    std::free(token);
    std::free(email);
    std::free(user_id);
}

void on_gone(MqttMessage*, void* context) {
    TEKO_LOG_I(kTag, "Received unlink message from cloud");
    account_unlink(static_cast<Mqtt*>(context));
}

// ---- Requests ----

void handle_wifi_state(Mqtt* mqtt, WifiState state) {
    if(state != WifiStateConnected) {
        mqtt->is_wifi_up = false;
        return;
    }
    // Opens only on the change from down to up without a connection. If Wi-Fi was already up and
    // there is no connection, on_close or connection_open has a reconnect pending.
    if(!mqtt->is_wifi_up && mqtt->conn == nullptr) {
        // Set before connection_open, which starts the retry timer after a failure only if Wi-Fi
        // counts as up.
        mqtt->is_wifi_up = true;
        mongoose_dns_init(&mqtt->mgr);
        connection_open(mqtt);
    }
    mqtt->is_wifi_up = true;
}

void serve(Mqtt* mqtt, MqttRequest* r) {
    switch(r->type) {
    case MqttApiMessageTypeGetStatus:
        r->status = mqtt->status;
        break;
    case MqttApiMessageTypeUnlink:
        TEKO_LOG_I(kTag, "Received unlink message from user");
        // The message must be queued before account_unlink: its topic contains the session id that
        // the reset erases. Draining still sends it before the connection closes.
        if(mqtt->status == MqttStatusConnectedLinked &&
           !publish_internal(mqtt, MqttScopeSession, MqttQosAtMostOnce, "unlink", "{}", 2, nullptr, 0)) {
            TEKO_LOG_W(kTag, "Failed to send unlink message to cloud");
        }
        account_unlink(mqtt);
        break;
    case MqttApiMessageTypeRequestPin:
        // The PIN itself comes later, as a "link/otp" message handled by on_link_otp.
        r->ok = mqtt->status == MqttStatusConnectedNotLinked &&
                publish_internal(mqtt, MqttScopeDevice, MqttQosExactlyOnce, "link/request", "{}", 2, nullptr, 0);
        break;
    case MqttApiMessageTypeGetSessionInfo:
        r->session_id = mqtt->saved_state.session_id;
        r->user_id = mqtt->saved_state.user_id;
        r->email = mqtt->saved_state.email;
        r->ok = mqtt_saved_state_is_valid(&mqtt->saved_state);
        break;
    case MqttApiMessageTypeGetConfig:
        r->config = mqtt->settings.config;
        break;
    case MqttApiMessageTypeSetConfig:
        // Checked before anything is stored, so a refused configuration leaves settings and
        // connection untouched. An accepted one takes effect when connection_open next reads the
        // settings.
        r->ok = mqtt_config_is_valid(&r->config);
        if(r->ok) {
            mqtt->settings.config = r->config;
            mqtt_settings_save(&mqtt->settings);
            connection_close(mqtt, true);
        }
        break;
    case MqttApiMessageTypePublish:
        r->ok = publish_internal(mqtt, MqttScopeSession, MqttQos(r->qos), r->topic, r->data.data(), r->data.size(),
                                 r->props.data(), r->props.size());
        break;
    case MqttApiMessageTypeSubscribe:
        r->subscription =
            subscribe_internal(mqtt, MqttScopeSession, MqttQos(r->qos), r->topic, r->callback, r->callback_context);
        break;
    case MqttApiMessageTypeUnsubscribe: {
        MqttSubscription* s = r->subscription;
        if(s->prev != nullptr) {
            s->prev->next = s->next;
        } else {
            mqtt->subscriptions = s->next;
        }
        if(s->next != nullptr) s->next->prev = s->prev;
        delete s;
        connection_close(mqtt, true);
        break;
    }
    case MqttApiMessageTypeWifiState:
        handle_wifi_state(mqtt, r->wifi_state);
        break;
    default:
        break;
    }
}

// Runs on the link thread for the socketless connection, which also gets other events, such as
// polls; only wake-ups carry a request.
void api_callback(mg_connection* c, int ev, void* ev_data) {
    if(ev != MG_EV_WAKEUP) return;
    auto* data = static_cast<struct mg_str*>(ev_data);
    teko_check(data->len == sizeof(MqttRequest*));
    MqttRequest* request;
    // The wake-up data is the pointer itself, copied out bytewise because the buffer need not be
    // aligned for it.
    std::memcpy(&request, data->buf, sizeof(request));
    teko_check(unsigned(request->type) < MqttApiMessageTypeMax);
    serve(static_cast<Mqtt*>(c->fn_data), request);
    // Unlock before release: the lock belongs to the record, and once this side has let go the
    // caller may free both.
    if(request->lock != nullptr) api_lock_unlock(request->lock);
    request_release(request);
}

// Hands the request to the link thread; with `wait`, waits for it at most MQTT_CALL_TIMEOUT_MS. True when it
// was served in time (the answer fields are then the link thread's).
bool send_request(Mqtt* mqtt, MqttRequest* request, bool wait) {
    // Holders and lock must be set before the wake-up, since the link thread may serve and release
    // the request before mg_wakeup even returns.
    request->holders.store(wait ? 2 : 1);
    request->lock = wait ? api_lock_alloc_locked() : nullptr;
    if(!mg_wakeup(&mqtt->mgr, mqtt->api_connection_id, &request, sizeof(request))) {
        TEKO_LOG_E(kTag, "Request %d not delivered", int(request->type));
        request->holders.store(1);
        request_release(request);
        return false;
    }
    // From here a detached request belongs to the link thread and may already be freed, so it must
    // not be read again.
    if(!wait) return true;
    // A timeout does not withdraw the request: the link thread still serves it when it gets there,
    // so a call reported as failed may take effect later.
    const uint32_t flags =
        teko_event_flag_wait(request->lock, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, MQTT_CALL_TIMEOUT_MS);
    const bool served = (flags & TekoFlagError) == 0 && (flags & TEKO_API_LOCK_EVENT) != 0;
    if(!served) TEKO_LOG_W(kTag, "Request %d not served in %u ms", int(request->type), MQTT_CALL_TIMEOUT_MS);
    return served;
}

MqttRequest* request_new(MqttApiMessageType type) {
    auto* request = new MqttRequest();
    request->type = type;
    return request;
}

// Called with the Wi-Fi service's state. It does not wait, so the thread that publishes the state
// is not held up by the link thread.
void wifi_state_changed(const void* value, void* context) {
    MqttRequest* request = request_new(MqttApiMessageTypeWifiState);
    request->wifi_state = static_cast<const WifiInfo*>(value)->state;
    send_request(static_cast<Mqtt*>(context), request, false);
}

// Runs on the link thread itself. The order matters: the wake-up connection must exist before the
// record is published or Wi-Fi changes are subscribed to, because both let other threads send
// requests.
Mqtt* mqtt_alloc() {
    auto* mqtt = new Mqtt{};
    mqtt->event_pubsub = teko_pubsub_alloc();
    mqtt->reconnect_delay_ms = MQTT_RECONNECT_DELAY_MIN_MS;
    mqtt->status = MqttStatusNotConnected;
    TekoString* serial = teko_string_alloc();
    // The serial is the chip's unique id as hex text; it names the device in its topics and in the
    // login.
    hex_bytes_to_string(teko_hal_version_uid(), teko_hal_version_uid_size(), serial);
    mqtt->device_serial = teko_string_get_cstr(serial);
    teko_string_free(serial);
    mqtt_settings_load(&mqtt->settings);
    if(!mqtt_saved_state_load(&mqtt->saved_state) || !mqtt_saved_state_is_valid(&mqtt->saved_state)) {
        TEKO_LOG_W(kTag, "Saved state invalid, resetting");
        reset_saved_state(mqtt);
    }
    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    mg_mgr_init(&mqtt->mgr);
    mg_wakeup_init(&mqtt->mgr);
    mg_connection* api = mg_wrapfd(&mqtt->mgr, -1, api_callback, mqtt);
    teko_check(api != nullptr);
    mqtt->api_connection_id = api->id;
    // The link's own subscriptions come first in the list, so their callbacks run before those of
    // other subscribers to the same topic. Nothing is sent yet, as there is no connection.
    subscribe_internal(mqtt, MqttScopeDevice, MqttQosExactlyOnce, "link/otp", on_link_otp, mqtt);
    subscribe_internal(mqtt, MqttScopeDevice, MqttQosExactlyOnce, "link/token", on_link_token, mqtt);
    subscribe_internal(mqtt, MqttScopeSession, MqttQosAtLeastOnce, "gone", on_gone, mqtt);
    teko_record_create(RECORD_MQTT, mqtt);
    auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
    teko_state_subscribe(wifi_get_state(wifi), wifi_state_changed, mqtt);
    return mqtt;
}

void check_qos(MqttQos qos) {
    teko_check(unsigned(qos) < MqttQosMax);
}

} // namespace

extern "C" {

int32_t mqtt_srv(void*) {
    Mqtt* mqtt = mqtt_alloc();
    // All callbacks, timers and requests run inside this poll. A wake-up or network traffic ends
    // the wait early; 1000 ms is the longest idle wait.
    for(;;) mg_mgr_poll(&mqtt->mgr, 1000);
}

TekoPubSub* mqtt_get_pubsub(Mqtt* mqtt) {
    teko_check(mqtt != nullptr);
    return mqtt->event_pubsub;
}

MqttStatus mqtt_get_status(Mqtt* mqtt) {
    teko_check(mqtt != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeGetStatus);
    // The answer is read before the release, because the release may free the record.
    const MqttStatus status = send_request(mqtt, r, true) ? r->status : MqttStatusError;
    request_release(r);
    return status;
}

bool mqtt_request_link_pin(Mqtt* mqtt) {
    teko_check(mqtt != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeRequestPin);
    const bool ok = send_request(mqtt, r, true) && r->ok;
    request_release(r);
    return ok;
}

void mqtt_unlink(Mqtt* mqtt) {
    teko_check(mqtt != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeUnlink);
    send_request(mqtt, r, true);
    request_release(r);
}

void mqtt_get_session_info(Mqtt* mqtt, MqttSessionInfo* info) {
    teko_check(mqtt != nullptr && info != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeGetSessionInfo);
    const bool served = send_request(mqtt, r, true);
    // Unless the request was served in time, the given strings are emptied, so no old content
    // remains in them.
    if(info->session_id != nullptr) teko_string_set_str(info->session_id, served ? r->session_id.c_str() : "");
    if(info->user_id != nullptr) teko_string_set_str(info->user_id, served ? r->user_id.c_str() : "");
    if(info->email != nullptr) teko_string_set_str(info->email, served ? r->email.c_str() : "");
    info->is_valid = served && r->ok;
    request_release(r);
}

void mqtt_get_config(Mqtt* mqtt, MqttConfig* config) {
    teko_check(mqtt != nullptr && config != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeGetConfig);
    if(send_request(mqtt, r, true)) {
        *config = r->config;
    } else {
        std::memset(config, 0, sizeof(*config));
        // Not a certificate type that a real configuration can have, so a caller can tell this
        // result from a served one.
        config->client_cert_type = MqttClientCertTypeMax; // nothing to print
    }
    request_release(r);
}

bool mqtt_set_config(Mqtt* mqtt, const MqttConfig* config) {
    teko_check(mqtt != nullptr && config != nullptr);
    MqttRequest* r = request_new(MqttApiMessageTypeSetConfig);
    r->config = *config;
    const bool ok = send_request(mqtt, r, true) && r->ok;
    request_release(r);
    return ok;
}

bool mqtt_publish(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size) {
    return mqtt_publish_ex(mqtt, qos, topic, data, data_size, nullptr, 0);
}

bool mqtt_publish_ex(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size,
                     const MqttProperty* props, size_t count) {
    teko_check(mqtt != nullptr && topic != nullptr && data != nullptr && data_size > 0 && (props || count == 0));
    check_qos(qos);
    MqttRequest* r = request_new(MqttApiMessageTypePublish);
    r->qos = uint8_t(qos);
    r->topic = topic;
    r->data.assign(static_cast<const char*>(data), data_size);
    // Keeps the strings from moving while they are added. Without it a growing vector would
    // relocate them, and the pointers already taken with c_str would dangle, short texts included.
    r->prop_texts.reserve(count);
    for(size_t i = 0; i < count; i++) {
        // A copy, so that redirecting the text pointer leaves the caller's array unchanged.
        MqttProperty p = props[i];
        if(p.type != MqttPropertyTypeExpiryInterval) {
            r->prop_texts.emplace_back(p.text == nullptr ? "" : p.text);
            p.text = r->prop_texts.back().c_str();
        }
        r->props.push_back(p);
    }
    const bool ok = send_request(mqtt, r, true) && r->ok;
    request_release(r);
    return ok;
}

bool mqtt_publish_detached(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size) {
    teko_check(mqtt != nullptr && topic != nullptr && data != nullptr && data_size > 0);
    check_qos(qos);
    MqttRequest* r = request_new(MqttApiMessageTypePublish);
    r->qos = uint8_t(qos);
    r->topic = topic;
    r->data.assign(static_cast<const char*>(data), data_size);
    // No release follows, unlike in the waiting calls: the link thread is the only holder and
    // frees the record after serving it.
    return send_request(mqtt, r, false);
}

MqttSubscription* mqtt_subscribe(Mqtt* mqtt, MqttQos qos, const char* topic, MqttSubscriptionCallback callback,
                                 void* context) {
    teko_check(mqtt != nullptr && topic != nullptr && callback != nullptr);
    check_qos(qos);
    MqttRequest* r = request_new(MqttApiMessageTypeSubscribe);
    r->qos = uint8_t(qos);
    r->topic = topic;
    r->callback = callback;
    r->callback_context = context;
    // Null when the call was not served in time.
    MqttSubscription* s = send_request(mqtt, r, true) ? r->subscription : nullptr;
    request_release(r);
    return s;
}

const void* mqtt_message_get_data(const MqttMessage* message, size_t* size) {
    teko_check(message != nullptr);
    if(size != nullptr) *size = message->m->data.len;
    // Points into the received packet without copying, so a subscriber that needs the data later
    // must copy it within the callback.
    return message->m->data.buf;
}

bool mqtt_message_get_string_property(const MqttMessage* message, MqttPropertyType type, TekoString* value) {
    teko_check(message != nullptr && value != nullptr);
    teko_check(type == MqttPropertyTypeResponseTopic || type == MqttPropertyTypeCorrelationData);
    const uint8_t id = type == MqttPropertyTypeResponseTopic ? MQTT_PROP_RESPONSE_TOPIC : MQTT_PROP_CORRELATION_DATA;
    mg_mqtt_prop prop;
    // mg_mqtt_next_prop returns the offset of the following property, and 0 when there are no
    // more.
    for(size_t ofs = mg_mqtt_next_prop(message->m, &prop, 0); ofs != 0;
        ofs = mg_mqtt_next_prop(message->m, &prop, ofs)) {
        // The first property with the right id and some content wins; empty ones are passed over.
        if(prop.id != id || prop.val.len == 0) continue;
        struct mg_str text = prop.val;
        if(type == MqttPropertyTypeResponseTopic) {
            std::string scope, sid, name;
            const std::string t(text.buf, text.len);
            const size_t a = t.find('/');
            const size_t b = a == std::string::npos ? a : t.find('/', a + 1);
            if(a != std::string::npos && t.compare(0, a, "sessions") == 0 && b != std::string::npos &&
               t.compare(b + 1, 6, "up/v1/") == 0) {
                // For "sessions/s1/up/v1/reply" b is 11, "up/v1/" fills positions 12 to 17 and
                // "reply" starts at 18, which is b + 7. A topic of another form is logged and
                // returned whole, still with true.
                text = mg_str_n(text.buf + b + 7, text.len - b - 7);
            } else {
                TEKO_LOG_E(kTag, "Malformed response topic");
            }
        }
        teko_string_printf(value, "%.*s", int(text.len), text.buf);
        return true;
    }
    return false;
}

bool mqtt_message_get_integer_property(const MqttMessage* message, MqttPropertyType type, uint32_t* value) {
    teko_check(message != nullptr && value != nullptr && type == MqttPropertyTypeExpiryInterval);
    mg_mqtt_prop prop;
    for(size_t ofs = mg_mqtt_next_prop(message->m, &prop, 0); ofs != 0;
        ofs = mg_mqtt_next_prop(message->m, &prop, ofs)) {
        // A present property with the value 0 also gives true; value is left unwritten when there
        // is none.
        if(prop.id == MQTT_PROP_MESSAGE_EXPIRY_INTERVAL) {
            *value = prop.iv;
            return true;
        }
    }
    return false;
}

} // extern "C"
