#include "mqtt_stand_in.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/mutex.h>
#include <core/record.h>

#include <cstdlib>
#include <string>
#include <vector>

struct MqttSubscription {
    std::string topic;
    MqttQos qos;
    MqttSubscriptionCallback callback;
    void* context;
};

struct MqttMessage {
    const void* data;
    size_t size;
};

namespace {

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
    std::vector<Published> published;
    std::vector<MqttSubscription*> subscriptions;
};

namespace {

struct Locked {
    explicit Locked(Mqtt* mqtt) : mqtt_(mqtt) { teko_mutex_acquire(mqtt_->mutex, TekoWaitForever); }
    ~Locked() { teko_mutex_release(mqtt_->mutex); }
    Mqtt* mqtt_;
};

} // namespace

extern "C" {

int32_t mqtt_srv(void*) {
    auto* mqtt = new Mqtt();
    mqtt->pubsub = teko_pubsub_alloc();
    mqtt->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    mqtt->status = MqttStatusNotConnected;
    teko_record_create(RECORD_MQTT, mqtt);
    TekoEventLoop* loop = teko_event_loop_alloc();
    for(;;) teko_event_loop_run(loop);
}

TekoPubSub* mqtt_get_pubsub(Mqtt* mqtt) {
    teko_check(mqtt);
    return mqtt->pubsub;
}

MqttStatus mqtt_get_status(Mqtt* mqtt) {
    teko_check(mqtt);
    Locked lock(mqtt);
    return mqtt->status;
}

bool mqtt_publish(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size) {
    teko_check(mqtt && topic && data && data_size > 0 && unsigned(qos) < MqttQosMax);
    Locked lock(mqtt);
    mqtt->published.push_back({qos, topic, std::string(static_cast<const char*>(data), data_size)});
    return mqtt->status == MqttStatusConnectedNotLinked || mqtt->status == MqttStatusConnectedLinked;
}

MqttSubscription* mqtt_subscribe(Mqtt* mqtt, MqttQos qos, const char* topic, MqttSubscriptionCallback callback,
                                 void* context) {
    teko_check(mqtt && topic && callback && unsigned(qos) < MqttQosMax);
    auto* subscription = new MqttSubscription{topic, qos, callback, context};
    Locked lock(mqtt);
    mqtt->subscriptions.push_back(subscription);
    return subscription;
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
    return mqtt->published.size();
}

bool mqtt_stand_in_get_published(Mqtt* mqtt, size_t index, TekoString* topic, TekoString* payload, MqttQos* qos) {
    teko_check(mqtt);
    Locked lock(mqtt);
    if(index >= mqtt->published.size()) return false;
    const Published& p = mqtt->published[index];
    if(topic) teko_string_set_str(topic, p.topic.c_str());
    if(payload) teko_string_set_str(payload, p.payload.c_str());
    if(qos) *qos = p.qos;
    return true;
}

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
