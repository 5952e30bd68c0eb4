#include "sim_usb_phy.h"

namespace {

struct Usb {
    SimUsbPhyReference reference = SimUsbPhyReferenceNone;
    bool phy = false;
    bool supply_valid = false;
    bool epod = false;
    bool usb_booster = false;
    bool global_interrupt = false;
    uint32_t resets = 0;
    bool vbus_sense = true;
    bool override_enable = false;
    bool override_value = false;
    bool soft_disconnect = false;
    uint32_t holds = 0;
};

Usb usb;

bool held(SimUsbHold hold) {
    return (usb.holds & hold) != 0;
}

} // namespace

extern "C" {

void sim_usb_phy_set_reference(SimUsbPhyReference reference) {
    usb.reference = reference;
}

SimUsbPhyReference sim_usb_phy_get_reference(void) {
    return usb.reference;
}

void sim_usb_phy_set_enabled(bool on) {
    usb.phy = on;
}

bool sim_usb_phy_get_enabled(void) {
    return usb.phy;
}

void sim_usb_pwr_set_supply_valid(bool valid) {
    usb.supply_valid = valid;
}

bool sim_usb_pwr_get_supply_valid(void) {
    return usb.supply_valid;
}

void sim_usb_pwr_set_epod_booster(bool on) {
    usb.epod = on;
}

bool sim_usb_pwr_epod_booster_ready(void) {
    return usb.epod && !held(SimUsbHoldEpodBooster);
}

void sim_usb_pwr_set_usb_booster(bool on) {
    usb.usb_booster = on;
}

bool sim_usb_pwr_usb_booster_ready(void) {
    return usb.usb_booster && usb.supply_valid && !held(SimUsbHoldUsbBooster);
}

void sim_usb_otg_set_global_interrupt(bool unmasked) {
    usb.global_interrupt = unmasked;
}

bool sim_usb_otg_get_global_interrupt(void) {
    return usb.global_interrupt;
}

void sim_usb_otg_core_reset(void) {
    usb.resets++;
}

bool sim_usb_otg_core_reset_pending(void) {
    return usb.resets > 0 && held(SimUsbHoldCoreReset);
}

bool sim_usb_otg_ahb_idle(void) {
    if(held(SimUsbHoldAhbBusy)) return false;
    return !(usb.resets > 0 && held(SimUsbHoldAhbBusyAfterReset));
}

uint32_t sim_usb_otg_core_reset_count(void) {
    return usb.resets;
}

void sim_usb_otg_set_vbus_sense(bool on) {
    usb.vbus_sense = on;
}

bool sim_usb_otg_get_vbus_sense(void) {
    return usb.vbus_sense;
}

void sim_usb_otg_set_b_session_override(bool enable, bool value) {
    usb.override_enable = enable;
    usb.override_value = value;
}

bool sim_usb_otg_get_b_session_valid(void) {
    // Without the override the session follows VBUS, which this model never sees.
    return usb.override_enable && usb.override_value;
}

void sim_usb_otg_set_soft_disconnect(bool on) {
    usb.soft_disconnect = on;
}

bool sim_usb_otg_get_soft_disconnect(void) {
    return usb.soft_disconnect;
}

void sim_usb_hold(uint32_t holds) {
    usb.holds = holds;
}

void sim_usb_phy_power_on(void) {
    usb = Usb{};
}

} // extern "C"
