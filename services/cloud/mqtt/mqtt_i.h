#pragma once

// Inside of the cloud link: the files, the topic paths and the request message, for the service's own files and
// its tests.

#include "mqtt.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MQTT_SETTINGS_PATH "/data/settings.json"
#define MQTT_STATE_PATH "/data/state.json"
#define MQTT_SETTINGS_VERSION 1
#define MQTT_STATE_VERSION 1
#define MQTT_SEND_BUFFER_LIMIT 51200u
#define MQTT_RECONNECT_DELAY_MIN_MS 2000u
#define MQTT_RECONNECT_DELAY_MAX_MS 60000u
#define MQTT_PING_PERIOD_MS 600000u
#define MQTT_TOKEN_MAX 512u

/** The maker's broker behind the URL "default"; a build setting. */
#ifndef MQTT_DEFAULT_SERVER_URL
#define MQTT_DEFAULT_SERVER_URL "mqtts://broker.kestrin.cloud:8883"
#endif

typedef enum {
    MqttScopeDevice = 0,
    MqttScopeSession = 1,
} MqttScope;

typedef struct {
    MqttConfig config;
} MqttSettings;

typedef struct {
    char client_id[65];
    char session_id[65];
    char user_id[65];
    char email[65];
    char token[MQTT_TOKEN_MAX + 1];
} MqttSavedState;

void mqtt_settings_load(MqttSettings* settings);
bool mqtt_settings_save(const MqttSettings* settings);
/** False when the file was missing or invalid (the state then holds the defaults). */
bool mqtt_saved_state_load(MqttSavedState* state);
bool mqtt_saved_state_save(const MqttSavedState* state);
bool mqtt_saved_state_is_valid(const MqttSavedState* state);

#ifdef __cplusplus
}
#endif
