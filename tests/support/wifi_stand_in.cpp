// The Wi-Fi service for tests of its listeners: the record and its cell, which the test sets; the requests
// are refused.

#include <wifi.h>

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

WifiStatus wifi_scan(Wifi*, WifiScanResult*, uint8_t* count, uint8_t) {
    *count = 0;
    return WifiStatusError;
}

WifiStatus wifi_connect(Wifi*, const WifiCredentials*, const WifiIpConfig*) {
    return WifiStatusError;
}

WifiStatus wifi_disconnect(Wifi*) {
    return WifiStatusError;
}

WifiStatus wifi_forget(Wifi*) {
    return WifiStatusError;
}

} // extern "C"
