#pragma once

// How the timer service reaches the app: the app entries of its ports, over the record "vorn_app".

#include <vorn_timer.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Fills app_open, app_close, app_set_config, app_show_timer and app_request_exit. */
void vorn_app_fill_timer_ports(VornTimerPorts* ports);

#ifdef __cplusplus
}
#endif
