// Stand-in of the Wi-Fi service until the radio's link carries it: the record and its value cell, nothing
// else.

#include "wifi.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/record.h>

struct Wifi {
    TekoState* state;
};

extern "C" {

int32_t wifi_srv(void*) {
    Wifi* wifi = new Wifi;
    wifi->state = teko_state_alloc(sizeof(WifiInfo));
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_record_create(RECORD_WIFI, wifi);
    teko_event_loop_run(loop);
    return 0;
}

TekoState* wifi_get_state(Wifi* wifi) {
    teko_check(wifi != nullptr);
    return wifi->state;
}

WifiStatus wifi_get_info(Wifi* wifi, WifiInfo* info) {
    teko_check(wifi != nullptr && info != nullptr);
    teko_state_get(wifi->state, info);
    return WifiStatusOk;
}

} // extern "C"
