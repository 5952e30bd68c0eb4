#pragma once

// The cloud link (record "mqtt"): one MQTT 5 connection to the broker while Wi-Fi is up, account linking (a PIN
// shown on the device, then a session token), publishing on the session's "up" topics and subscriptions to its
// "down" topics. Every call but mqtt_get_pubsub is served on the cloud-link thread "MqttSrv"; a caller waits
// for it at most MQTT_CALL_TIMEOUT_MS and then gets the failure result. Subscription callbacks and hub
// listeners run on that thread and must not call these functions. Tests that need no broker link the
// stand-in (mqtt_stand_in.h) instead.

#include <core/pubsub.h>
#include <core/teko_string.h>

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

/** How long a caller waits for the cloud-link thread. */
#define MQTT_CALL_TIMEOUT_MS 5000u

typedef enum {
    MqttClientCertTypeDefault = 0,
    MqttClientCertTypeCustom = 1,
    MqttClientCertTypeNone = 2,
    MqttClientCertTypeMax = 3,
} MqttClientCertType;

/** The broker configuration; JSON {"server_url", "client_cert_type": "default"|"custom"|"none",
 * "ignore_server_cert"}. "default" as the URL is the maker's broker (MQTT_DEFAULT_SERVER_URL). */
typedef struct {
    char server_url[65];
    uint8_t client_cert_type; /**< MqttClientCertType */
    bool ignore_server_cert;
} MqttConfig;

typedef struct {
    TekoString* session_id; /**< each may be null to skip */
    TekoString* email;
    TekoString* user_id;
    bool is_valid;
} MqttSessionInfo;

typedef enum {
    MqttPropertyTypeExpiryInterval = 0,
    MqttPropertyTypeResponseTopic = 1,
    MqttPropertyTypeCorrelationData = 2,
    MqttPropertyTypeMax = 3,
} MqttPropertyType;

/** An integer (ExpiryInterval) or a NUL-terminated text (ResponseTopic, CorrelationData). */
typedef struct {
    MqttPropertyType type;
    union {
        uint32_t integer;
        const char* text;
    };
} MqttProperty;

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
/** The same without waiting for the link thread: true when the message was handed to it (it is then sent, or
 * dropped with a log line, as mqtt_publish would). For callers the link thread may itself be waiting for. */
bool mqtt_publish_detached(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size);
/** The same with MQTT 5 properties (may be null when `count` is 0). */
bool mqtt_publish_ex(Mqtt* mqtt, MqttQos qos, const char* topic, const void* data, size_t data_size,
                     const MqttProperty* props, size_t count);
/** True when a link PIN was asked for (only while connected and not linked); the PIN comes as LinkPinReceived. */
bool mqtt_request_link_pin(Mqtt* mqtt);
/** Ends the link: tells the cloud when linked, then forgets the session (new client id) and publishes Unlinked. */
void mqtt_unlink(Mqtt* mqtt);
void mqtt_get_session_info(Mqtt* mqtt, MqttSessionInfo* info);
void mqtt_get_config(Mqtt* mqtt, MqttConfig* config);
/** False for an invalid configuration (nothing changes); else saves it and reconnects at once. */
bool mqtt_set_config(Mqtt* mqtt, const MqttConfig* config);

/** The payload (not NUL-terminated) and its length in `size` when given. */
const void* mqtt_message_get_data(const MqttMessage* message, size_t* size);
/** A text property (ResponseTopic is trimmed to what follows "v1/" of "sessions/<id>/up/v1/..."); false when it
 * is absent or empty. */
bool mqtt_message_get_string_property(const MqttMessage* message, MqttPropertyType type, TekoString* value);
bool mqtt_message_get_integer_property(const MqttMessage* message, MqttPropertyType type, uint32_t* value);

bool mqtt_config_is_valid(const MqttConfig* config);
/** A new unformatted JSON text (free it), or null. */
char* mqtt_config_serialize(const MqttConfig* config);
/** True only for an object with a text "server_url" (cut to 64), a known "client_cert_type" and a boolean
 * "ignore_server_cert"; a false result may leave the structure partly written. */
bool mqtt_config_deserialize(MqttConfig* config, const char* text, size_t length);

#ifdef __cplusplus
}
#endif
