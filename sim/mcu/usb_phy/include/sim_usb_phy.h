#pragma once

// The high-speed USB PHY of the simulated chip (reference clock, enable), the power controller's USB supply and
// booster bits, and the OTG_HS controller's bring-up bits: global interrupt mask, core soft reset with the bus
// idle flag, VBUS sensing, B-session override and soft disconnect. Boosters become ready and the core reset ends
// at once unless a test holds them.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SimUsbPhyReferenceNone = 0,
    SimUsbPhyReference16MHz = 1, /**< the 16 MHz crystal */
    SimUsbPhyReference19_2MHz = 2,
    SimUsbPhyReference20MHz = 3,
    SimUsbPhyReference24MHz = 4,
    SimUsbPhyReference26MHz = 5,
    SimUsbPhyReference32MHz = 6,
} SimUsbPhyReference;

void sim_usb_phy_set_reference(SimUsbPhyReference reference);
SimUsbPhyReference sim_usb_phy_get_reference(void);
void sim_usb_phy_set_enabled(bool on);
bool sim_usb_phy_get_enabled(void);

/* ---- power controller ---- */
void sim_usb_pwr_set_supply_valid(bool valid);
bool sim_usb_pwr_get_supply_valid(void);
void sim_usb_pwr_set_epod_booster(bool on);
bool sim_usb_pwr_epod_booster_ready(void);
void sim_usb_pwr_set_usb_booster(bool on);
bool sim_usb_pwr_usb_booster_ready(void);

/* ---- OTG_HS controller ---- */
void sim_usb_otg_set_global_interrupt(bool unmasked);
bool sim_usb_otg_get_global_interrupt(void);
/** Core soft reset (CSRST): reads as set until the reset has ended. */
void sim_usb_otg_core_reset(void);
bool sim_usb_otg_core_reset_pending(void);
/** AHB master idle (AHBIDL). */
bool sim_usb_otg_ahb_idle(void);
uint32_t sim_usb_otg_core_reset_count(void);
void sim_usb_otg_set_vbus_sense(bool on);
bool sim_usb_otg_get_vbus_sense(void);
/** B-session valid override enable and value. */
void sim_usb_otg_set_b_session_override(bool enable, bool value);
bool sim_usb_otg_get_b_session_valid(void);
void sim_usb_otg_set_soft_disconnect(bool on);
bool sim_usb_otg_get_soft_disconnect(void);

/* ---- tests ---- */
typedef enum {
    SimUsbHoldEpodBooster = 1u << 0, /**< never ready */
    SimUsbHoldUsbBooster = 1u << 1,
    SimUsbHoldAhbBusy = 1u << 2, /**< the bus never idle */
    SimUsbHoldCoreReset = 1u << 3, /**< the reset never ends */
    SimUsbHoldAhbBusyAfterReset = 1u << 4, /**< busy only once a reset was done */
} SimUsbHold;
void sim_usb_hold(uint32_t holds);

void sim_usb_phy_power_on(void);

#ifdef __cplusplus
}
#endif
