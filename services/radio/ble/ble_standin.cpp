// Stand-in of the BLE service until the radio's link carries it: the record and its hub; every call fails.

#include "ble.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/record.h>

struct Ble {
    TekoPubSub* pubsub;
};

extern "C" {

int32_t ble_srv(void*) {
    Ble* ble = new Ble;
    ble->pubsub = teko_pubsub_alloc();
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_record_create(RECORD_BLE, ble);
    teko_event_loop_run(loop);
    return 0;
}

TekoPubSub* ble_get_pubsub(Ble* ble) {
    teko_check(ble != nullptr);
    return ble->pubsub;
}

// No radio: nothing can be asked or switched.
bool ble_get_state(Ble* ble, BleState* state) {
    teko_check(ble != nullptr && state != nullptr);
    return false;
}

bool ble_start(Ble* ble) {
    teko_check(ble != nullptr);
    return false;
}

bool ble_stop(Ble* ble) {
    teko_check(ble != nullptr);
    return false;
}

bool ble_forget(Ble* ble) {
    teko_check(ble != nullptr);
    return false;
}

} // extern "C"
