#include "velmora.h"

#include <vorn_app_ports.h>
#include <vorn_timer.h>

// Services reach the apps above them only through ports; the start-up, which sees both, fills them before any
// service starts.
extern "C" void velmora_wire_services(void) {
    VornTimerPorts timer_app_ports = {};
    vorn_app_fill_timer_ports(&timer_app_ports);
    vorn_timer_srv_set_app_ports(&timer_app_ports);
}
