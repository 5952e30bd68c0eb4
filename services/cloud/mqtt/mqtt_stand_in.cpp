/*
 * Keeps the cloud link's interface entirely in memory: publishes are recorded, subscriptions go
 * into a list, and the mqtt_stand_in_ functions play the far side by changing the status, sending
 * a pin or delivering a message. mqtt_srv builds the one shared Mqtt object and offers it as a
 * record. Its changing state is guarded by a single mutex. Events and subscription callbacks go
 * out only after that mutex is released, so a handler may call back into these functions.
 */
#include "mqtt_stand_in.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/mutex.h>
#include <core/record.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

// Allocated by mqtt_subscribe; the pointer is both the list entry and the handle the caller gets.
struct MqttSubscription {
    std::string topic;
    MqttQos qos;
    MqttSubscriptionCallback callback;
    void* context;
};

// Borrows the payload. It lives on the stack of mqtt_stand_in_deliver, so a callback must copy
// what it wants to keep.
struct MqttMessage {
    const void* data;
    size_t size;
};

namespace {

// What tests read back is the last few messages: a device publishes a snapshot on every timer command, and a
// record of all of them would grow until the heap ran out.
constexpr size_t kKeptMessages = 16;

struct Published {
    MqttQos qos;
    std::string topic;
    std::string payload;
};

} // namespace

struct Mqtt {
    TekoPubSub* pubsub;
    TekoMutex* mutex;
    MqttStatus status;
    size_t published_count; /**< every publish since start */
    std::deque<Published> published; /**< the last kKeptMessages of them */
    std::vector<MqttSubscription*> subscriptions;
    MqttConfig config = {"default", MqttClientCertTypeDefault, false};
    std::string session_id, email, user_id;
    size_t unlinks = 0;
};

namespace {

// Holds the mutex for a scope, so early returns release it too. Functions that need to call out
// close the scope first.
struct Locked {
    explicit Locked(Mqtt* mqtt) : mqtt_(mqtt) { teko_mutex_acquire(mqtt_->mutex, TekoWaitForever); }
    ~Locked() { teko_mutex_release(mqtt_->mutex); }
    Mqtt* mqtt_;
};

} // namespace

extern "C" {

int32_t mqtt_srv(void*) {
    // The parentheses matter: they zero the members without an initializer, published_count among
    // them.
    auto* mqtt = new Mqtt();
    mqtt->pubsub = teko_pubsub_alloc();
    mqtt->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    mqtt->status = MqttStatusNotConnected;
    // Other threads can reach the object from here on, so pubsub, mutex and status are set before.
    teko_record_create(RECORD_MQTT, mqtt);
    TekoEventLoop* loop = teko_event_loop_alloc();
    for(;;) teko_event_loop_run(loop);
}

TekoPubSub* mqtt_get_pubsub(Mqtt* mqtt) {
    teko_check(mqtt);
    // Read without the lock, since the pointer is set once before the record exists.
    return mqtt->pubsub;
}

MqttStatus mqtt_get_status(Mqtt* mqtt) {
    teko_check(mqtt);
    Locked lock(mqtt);
    return mqtt->status;
}

// An empty payload, a null pointer or a QoS out of range is fatal; the unsigned cast catches
// negative values as well. The message is recorded in any status, and the result only tells
// whether the link was connected.
bool mqtt_publish(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size) {
    teko_check(mqtt && topic && data && data_size > 0 && unsigned(qos) < MqttQosMax);
    Locked lock(mqtt);
    // The oldest entry goes before the new one is added, while published_count goes on growing.
    if(mqtt->published.size() == kKeptMessages) mqtt->published.pop_front();
    mqtt->published.push_back({qos, topic, std::string(static_cast<const char*>(data), data_size)});
    mqtt->published_count++;
    return mqtt->status == MqttStatusConnectedNotLinked || mqtt->status == MqttStatusConnectedLinked;
}

MqttSubscription* mqtt_subscribe(Mqtt* mqtt, MqttQos qos, const char* topic, MqttSubscriptionCallback callback,
                                 void* context) {
    teko_check(mqtt && topic && callback && unsigned(qos) < MqttQosMax);
    // Built before the lock is taken, so the mutex is held only for the insertion.
    auto* subscription = new MqttSubscription{topic, qos, callback, context};
    Locked lock(mqtt);
    mqtt->subscriptions.push_back(subscription);
    return subscription;
}

// Reports true whatever the status, unlike mqtt_publish, whose result is dropped. The lock is
// taken inside that call.
bool mqtt_publish_detached(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size) {
    mqtt_publish(mqtt, qos, topic, data, data_size);
    return true;
}

// The properties are ignored; the message is recorded like a plain publish.
bool mqtt_publish_ex(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size,
                     const MqttProperty*, size_t) {
    return mqtt_publish(mqtt, qos, topic, data, data_size);
}

bool mqtt_request_link_pin(Mqtt* mqtt) {
    teko_check(mqtt);
    Locked lock(mqtt);
    // A link that is already linked is refused just like one that is offline. The pin comes
    // separately, as an event from mqtt_stand_in_send_pin.
    if(mqtt->status != MqttStatusConnectedNotLinked) return false;
    mqtt->published.push_back({MqttQosExactlyOnce, "link/request", "{}"});
    return true;
}

// Clearing the session id makes mqtt_get_session_info report an invalid session. The status is
// left as it was, and the event is sent even if there was no session.
void mqtt_unlink(Mqtt* mqtt) {
    teko_check(mqtt);
    {
        Locked lock(mqtt);
        mqtt->unlinks++;
        mqtt->session_id.clear();
        mqtt->email.clear();
        mqtt->user_id.clear();
    }
    MqttEvent event = {};
    event.type = MqttEventTypeUnlinked;
    teko_pubsub_publish(mqtt->pubsub, &event);
}

// Null strings in info are skipped. One lock covers the three copies and is_valid, so they
// describe the same session.
void mqtt_get_session_info(Mqtt* mqtt, MqttSessionInfo* info) {
    teko_check(mqtt && info);
    Locked lock(mqtt);
    if(info->session_id) teko_string_set_str(info->session_id, mqtt->session_id.c_str());
    if(info->email) teko_string_set_str(info->email, mqtt->email.c_str());
    if(info->user_id) teko_string_set_str(info->user_id, mqtt->user_id.c_str());
    info->is_valid = !mqtt->session_id.empty();
}

void mqtt_get_config(Mqtt* mqtt, MqttConfig* config) {
    teko_check(mqtt && config);
    Locked lock(mqtt);
    *config = mqtt->config;
}

bool mqtt_set_config(Mqtt* mqtt, const MqttConfig* config) {
    teko_check(mqtt && config);
    // A rejected config leaves the current one untouched.
    if(!mqtt_config_is_valid(config)) return false;
    Locked lock(mqtt);
    mqtt->config = *config;
    return true;
}

const void* mqtt_message_get_data(const MqttMessage* message, size_t* size) {
    teko_check(message);
    if(size) *size = message->size;
    return message->data;
}

void mqtt_stand_in_set_status(Mqtt* mqtt, MqttStatus status) {
    teko_check(mqtt && unsigned(status) < MqttStatusMax);
    {
        Locked lock(mqtt);
        // Stored before the event goes out, so a handler that asks mqtt_get_status sees at least
        // this change. Setting the same status again still sends an event.
        mqtt->status = status;
    }
    MqttEvent event = {};
    event.type = MqttEventTypeStatusChanged;
    event.status = uint8_t(status);
    teko_pubsub_publish(mqtt->pubsub, &event);
}

size_t mqtt_stand_in_published_count(Mqtt* mqtt) {
    teko_check(mqtt);
    Locked lock(mqtt);
    return mqtt->published_count;
}

bool mqtt_stand_in_get_published(Mqtt* mqtt, size_t index, TekoString* topic, TekoString* payload, MqttQos* qos) {
    teko_check(mqtt);
    Locked lock(mqtt);
    // Index counts from the first publish, not from the oldest kept. After 20 calls of
    // mqtt_publish alone, 16 are kept and first_kept is 4: index 4 reads slot 0, index 19 reads
    // slot 15, and 3 or 20 gives false.
    const size_t first_kept = mqtt->published_count - mqtt->published.size();
    if(index < first_kept || index >= mqtt->published_count) return false;
    const Published& p = mqtt->published[index - first_kept];
    if(topic) teko_string_set_str(topic, p.topic.c_str());
    if(payload) teko_string_set_str(payload, p.payload.c_str());
    if(qos) *qos = p.qos;
    return true;
}

void mqtt_stand_in_send_pin(Mqtt* mqtt, const char* pin, int64_t expires_at) {
    teko_check(mqtt && pin);
    MqttEvent event = {};
    event.type = MqttEventTypeLinkPinReceived;
    // Points at the caller's string without copying it. No stored state changes here, so no lock
    // is taken.
    event.link_pin.pin = pin;
    event.link_pin.expires_at = expires_at;
    teko_pubsub_publish(mqtt->pubsub, &event);
}

// Sends no event and leaves the status alone; an empty session_id makes the session invalid.
void mqtt_stand_in_set_session(Mqtt* mqtt, const char* session_id, const char* email, const char* user_id) {
    teko_check(mqtt && session_id && email && user_id);
    Locked lock(mqtt);
    mqtt->session_id = session_id;
    mqtt->email = email;
    mqtt->user_id = user_id;
}

size_t mqtt_stand_in_unlinks(Mqtt* mqtt) {
    teko_check(mqtt);
    Locked lock(mqtt);
    return mqtt->unlinks;
}

// Topics are compared as whole strings, so a wildcard in a subscription is not expanded. Matches
// are collected under the lock and called after it, in the order of subscription. Returns the
// number of callbacks run, 0 when none matched.
size_t mqtt_stand_in_deliver(Mqtt* mqtt, const char* topic, const void* data, size_t size) {
    teko_check(mqtt && topic);
    std::vector<MqttSubscription*> matching;
    {
        Locked lock(mqtt);
        for(MqttSubscription* s : mqtt->subscriptions) {
            if(s->topic == topic) matching.push_back(s);
        }
    }
    MqttMessage message = {data, size};
    for(MqttSubscription* s : matching) s->callback(&message, s->context);
    return matching.size();
}

} // extern "C"
