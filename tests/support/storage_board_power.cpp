#include "storage_board_power.h"

#include <power.h>

namespace {

PowerInfo g_info = [] {
    PowerInfo info = {};
    info.charge = 80;
    return info;
}();
int g_reboots = 0;
PowerRebootMode g_reboot_mode = PowerRebootHardware;

} // namespace

int storage_board_power_reboots(PowerRebootMode* last) {
    if(last) *last = g_reboot_mode;
    return g_reboots;
}

void storage_board_power_set_info(const PowerInfo& info) {
    g_info = info;
}

// The power service's stand-in on the test board; a test that runs the service itself links its own.
extern "C" __attribute__((weak)) TekoPubSub* power_get_pubsub(Power* power) {
    return power->event_pubsub;
}

extern "C" __attribute__((weak)) void power_get_info(Power*, PowerInfo* info) {
    *info = g_info;
}

// The test board does not restart: the request is counted.
extern "C" __attribute__((weak)) void power_reboot(Power*, PowerRebootMode mode) {
    g_reboots++;
    g_reboot_mode = mode;
}
