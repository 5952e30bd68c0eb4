#include "stubs.h"

#include <back_display.h>
#include <front_display.h>
#include <gui_stand_in.h>
#include <js_runner.h>
#include <network.h>
#include <power.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <teko_hal_power.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stand-in objects for the records of bodies that are not built yet. A client only waits for most of them; the
// few that clients already use get the part they use. Delete an entry here when its body lands.

namespace {

constexpr const char* kTag = "Stub";

// The network record is a fixed marker, not an object.
constexpr uintptr_t kNetworkMarker = 0xD00DAD;

} // namespace

// The power service's stand-in: a hub that publishes nothing; the storage service subscribes to it while it starts.
struct Power {
    TekoPubSub* event_pubsub;
};

extern "C" TekoPubSub* power_get_pubsub(Power* power) {
    teko_check(power);
    return power->event_pubsub;
}

// The power service's reboot, for the storage command's mkfs: every mode resets the board here.
extern "C" void power_reboot(Power* power, PowerRebootMode mode) {
    teko_check(power);
    TEKO_LOG_I(kTag, "Reboot (mode %u) by the power stand-in", unsigned(mode));
    teko_hal_power_reset();
}

// Without a charger there is nothing to switch off, and no battery issue to report.
extern "C" bool power_off(Power* power) {
    teko_check(power);
    return false;
}

extern "C" bool power_is_battery_ready(Power* power) {
    teko_check(power);
    return true;
}

// The display services' stand-ins: their calls take the record and do nothing, so callers can be built first.
extern "C" void front_display_draw(FrontDisplaySrv* display, const uint8_t* frame) {
    teko_check(display);
    teko_check(frame);
}

extern "C" void front_display_set_brightness(FrontDisplaySrv* display, uint8_t) {
    teko_check(display);
}

extern "C" void front_display_set_blanked(FrontDisplaySrv* display, bool) {
    teko_check(display);
}

extern "C" void front_display_sleep_mode(FrontDisplaySrv* display, bool) {
    teko_check(display);
}

extern "C" void back_display_draw(BackDisplaySrv* display, const uint8_t* data) {
    teko_check(display);
    teko_check(data);
}

extern "C" void back_display_set_contrast(BackDisplaySrv* display, BackDisplayContrast) {
    teko_check(display);
}

extern "C" void back_display_set_gamma_table(BackDisplaySrv* display, const BackDisplayGammaTable* table) {
    teko_check(display);
    teko_check(table);
}

extern "C" void back_display_sleep_mode(BackDisplaySrv* display, bool) {
    teko_check(display);
}

extern "C" size_t back_display_get_width(void) {
    return BACK_DISPLAY_WIDTH;
}

extern "C" size_t back_display_get_height(void) {
    return BACK_DISPLAY_HEIGHT;
}

namespace {

void* stand_in(const char* record) {
    if(strcmp(record, RECORD_POWER) == 0) {
        auto* power = static_cast<Power*>(calloc(1, sizeof(Power)));
        power->event_pubsub = teko_pubsub_alloc();
        return power;
    }
    if(strcmp(record, RECORD_NETWORK) == 0) return reinterpret_cast<void*>(kNetworkMarker);
    if(strcmp(record, RECORD_GUI) == 0) return gui_stand_in_alloc();
    if(strcmp(record, RECORD_JS_RUNNER) == 0) return js_runner_stand_in_alloc();
    // Distinct and zeroed, so a client that peeks at it finds nothing set.
    return calloc(1, 64);
}

void publish(const char* const* records) {
    for(const char* const* record = records; *record; record++) {
        // An app stub may run more than once.
        if(!teko_record_exists(*record)) teko_record_create(*record, stand_in(*record));
    }
}

} // namespace

extern "C" {

int32_t velmora_stub_service(const char*, const char* const* records) {
    publish(records);
    TekoEventLoop* loop = teko_event_loop_alloc();
    // A service never ends: a stop request only restarts its loop.
    for(;;) teko_event_loop_run(loop);
}

void velmora_stub_hook(const char* const* records) {
    publish(records);
}

int32_t velmora_stub_app(const char* name, const char* const* records, void*) {
    publish(records);
    TEKO_LOG_W(kTag, "App %s is not available in this build", name);
    return -1;
}

void velmora_stub_command(const char* name, PipeSide*, TekoString*, void*) {
    // Commands run with their pipe as standard output.
    printf("Command %s is not available in this build\r\n", name);
}

} // extern "C"
