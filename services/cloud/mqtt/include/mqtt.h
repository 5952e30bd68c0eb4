#pragma once

// The cloud link (record "mqtt"): its event hub, publishing on the session's "up" topics and subscriptions to
// its "down" topics. This build has a stand-in of it (mqtt_stand_in.h): it keeps what is published and
// delivers what a test hands it; it speaks to no server.

#include <core/pubsub.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_MQTT "mqtt"

typedef enum {
    MqttStatusError = 0,
    MqttStatusNotConnected = 1,
    MqttStatusConnectedNotLinked = 2,
    MqttStatusConnectedLinked = 3,
    MqttStatusMax = 4,
} MqttStatus;

typedef enum {
    MqttEventTypeStatusChanged = 0,
    MqttEventTypeLinkPinReceived = 1,
    MqttEventTypeLinkDone = 2,
    MqttEventTypeUnlinked = 3,
} MqttEventType;

typedef struct {
    MqttEventType type;
    union {
        uint8_t status; /**< MqttStatus, for StatusChanged */
        struct {
            const char* pin; /**< valid only during the callback */
            int64_t expires_at;
        } link_pin;
    };
} MqttEvent;

typedef enum {
    MqttQosAtMostOnce = 0,
    MqttQosAtLeastOnce = 1,
    MqttQosExactlyOnce = 2,
    MqttQosMax = 3,
} MqttQos;

typedef struct Mqtt Mqtt;
/** A subscription, owned by the cloud link; callers keep the pointer only as a handle. */
typedef struct MqttSubscription MqttSubscription;
/** A received message, valid only during the subscription's callback. */
typedef struct MqttMessage MqttMessage;
typedef void (*MqttSubscriptionCallback)(MqttMessage* message, void* context);

/** Service body "MqttSrv"; never returns. */
int32_t mqtt_srv(void* context);

/** Hub of MqttEvent; callbacks run on the cloud-link thread. */
TekoPubSub* mqtt_get_pubsub(Mqtt* mqtt);
MqttStatus mqtt_get_status(Mqtt* mqtt);
/** On the session's topic `topic`; true when the message was handed to the connection. A null instance,
 * topic or data, a size of 0 or a QoS of 3 or more is fatal. */
bool mqtt_publish(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size);
/** On the session's "down" topic `topic`; never fails. A null instance, topic or callback, or a QoS of 3 or
 * more is fatal. */
MqttSubscription* mqtt_subscribe(Mqtt* mqtt, MqttQos qos, const char* topic, MqttSubscriptionCallback callback,
                                 void* context);
/** The payload (not NUL-terminated) and its length in `size` when given. */
const void* mqtt_message_get_data(const MqttMessage* message, size_t* size);

#ifdef __cplusplus
}
#endif
