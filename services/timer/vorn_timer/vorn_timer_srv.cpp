#include "vorn_timer_i.h"

#include <desktop.h>
#include <mqtt.h>
#include <status_lights.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>

namespace {

// The neighbours' records are opened per request, not at start, so the service's start does not wait on the
// desktop's (its row comes later in the start-up table).
bool desktop_replace(void*, const char* name, const char* args) {
    auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    const bool queued = desktop_replace_current_app(desktop, name, args);
    teko_record_close(RECORD_DESKTOP);
    return queued;
}

// One received message handed on as its payload; the three subscriptions live as long as the service.
struct MqttRoute {
    VornTimerMqttCallback callback;
    void* context;
};

void mqtt_route(MqttMessage* message, void* context) {
    auto* route = static_cast<MqttRoute*>(context);
    size_t size = 0;
    const void* data = mqtt_message_get_data(message, &size);
    route->callback(static_cast<const char*>(data), size, route->context);
}

void mqtt_subscribe_port(void*, const char* topic, uint8_t qos, VornTimerMqttCallback callback, void* context) {
    auto* route = static_cast<MqttRoute*>(malloc(sizeof(MqttRoute)));
    teko_check(route);
    *route = {callback, context};
    auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
    mqtt_subscribe(mqtt, MqttQos(qos), topic, mqtt_route, route);
    teko_record_close(RECORD_MQTT);
}

// Handed off without waiting: the cloud-link thread may be waiting for room in this service's queue.
void mqtt_publish_port(void*, const char* topic, const char* data, size_t size, uint8_t qos) {
    auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
    mqtt_publish_detached(mqtt, MqttQos(qos), topic, data, size);
    teko_record_close(RECORD_MQTT);
}

void status_lights_port(void*, VornTimerLightPreset preset, Color color) {
    auto* lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    status_lights_run_preset(
        lights, preset == VornTimerLightPresetOff ? StatusLightsPresetOff : StatusLightsPresetStaticColor, color);
    teko_record_close(RECORD_STATUS_LIGHTS);
}

// The app's entries, from the start-up (vorn_timer_srv_set_app_ports) before the service starts.
VornTimerPorts app_ports = {};

} // namespace

void vorn_timer_srv_set_app_ports(const VornTimerPorts* ports) {
    teko_check(ports);
    app_ports = *ports;
}

VornTimerPorts vorn_timer_ports_make() {
    VornTimerPorts ports = {};
    ports.desktop_replace_current_app = desktop_replace;
    ports.mqtt_subscribe = mqtt_subscribe_port;
    ports.mqtt_publish = mqtt_publish_port;
    ports.status_lights_run_preset = status_lights_port;
    ports.app_open = app_ports.app_open;
    ports.app_close = app_ports.app_close;
    ports.app_set_config = app_ports.app_set_config;
    ports.app_show_timer = app_ports.app_show_timer;
    ports.app_request_exit = app_ports.app_request_exit;
    return ports;
}

int32_t vorn_timer_srv(void* p) {
    (void)p;
    const VornTimerPorts ports = vorn_timer_ports_make();
    auto* matter = static_cast<Matter*>(teko_record_open(RECORD_MATTER));
    return vorn_timer_run(&ports, matter);
}
