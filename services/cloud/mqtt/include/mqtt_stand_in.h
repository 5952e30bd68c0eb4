#pragma once

// What a test (or the simulator) does to the cloud link's stand-in: set its status, read back what was
// published, hand a message to the subscribers of a topic. Any thread.

#include "mqtt.h"

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Stores the status and publishes StatusChanged on the hub (on the calling thread). */
void mqtt_stand_in_set_status(Mqtt* mqtt, MqttStatus status);
/** Publishes since start. */
size_t mqtt_stand_in_published_count(Mqtt* mqtt);
/** The `index`th publish (the first since start 0) into `topic` and `payload` (either may be null); false when
 * there is none or it is no longer kept (only the last 16 are). */
bool mqtt_stand_in_get_published(Mqtt* mqtt, size_t index, TekoString* topic, TekoString* payload, MqttQos* qos);
/** Publishes LinkPinReceived on the hub (on the calling thread). */
void mqtt_stand_in_send_pin(Mqtt* mqtt, const char* pin, int64_t expires_at);
/** What mqtt_get_session_info reports; a non-empty session id counts as linked. */
void mqtt_stand_in_set_session(Mqtt* mqtt, const char* session_id, const char* email, const char* user_id);
/** mqtt_unlink calls so far. */
size_t mqtt_stand_in_unlinks(Mqtt* mqtt);
/** Calls every subscription of `topic` with the payload; the number called. */
size_t mqtt_stand_in_deliver(Mqtt* mqtt, const char* topic, const void* data, size_t size);

#ifdef __cplusplus
}
#endif
