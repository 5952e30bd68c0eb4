#include "vorn_timer_i.h"

#include <desktop.h>

#include <core/record.h>

namespace {

// The desktop record is opened per request, not at start, so the service's start does not wait on the
// desktop's (its row comes later in the start-up table).
bool desktop_replace(void*, const char* name, const char* args) {
    auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    const bool queued = desktop_replace_current_app(desktop, name, args);
    teko_record_close(RECORD_DESKTOP);
    return queued;
}

} // namespace

VornTimerPorts vorn_timer_ports_make() {
    VornTimerPorts ports = {};
    ports.desktop_replace_current_app = desktop_replace;
    // Still null, until their services come: the cloud link (mqtt_subscribe, mqtt_publish), the status lights
    // (status_lights_run_preset) and the timer app (app_open, app_close, app_set_config, app_show_timer,
    // app_request_exit).
    return ports;
}

int32_t vorn_timer_srv(void* p) {
    (void)p;
    const VornTimerPorts ports = vorn_timer_ports_make();
    auto* matter = static_cast<Matter*>(teko_record_open(RECORD_MATTER));
    VornTimer* timer = vorn_timer_alloc(&ports, matter);
    teko_record_create(RECORD_VORN_TIMER, timer);
    teko_event_loop_run(timer->event_loop);
    return 0;
}
