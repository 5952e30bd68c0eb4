#pragma once

// Battery charger chip on the board's I2C1 at 0xD6, its active-low interrupt output on PC6 (open drain; the
// board's pull-up gives the high level). A register file with power-on defaults; the watchdog-reset and
// register-reset bits clear themselves; the flag registers 0x22 to 0x25 clear when read; the status registers
// and, while the ADC is enabled, the ADC registers follow the scenario. A rise or fall of the USB supply sets
// the VBUS-present flag and, when that flag is not masked, pulses the interrupt line low for 256 us.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_BQ25798_REGISTERS 0x49u

typedef struct {
    bool usb_present;
    uint8_t vbus_stat; /**< VBUS status code while present (3: dedicated charger) */
    uint8_t charge_stat; /**< charge status code */
    uint16_t vbus_mv;
    int16_t ibus_ma; /**< negative while the charger drives the port */
    uint16_t vbat_mv;
    int16_t ibat_ma; /**< negative while discharging */
    uint16_t vsys_mv;
    float ts_pct;
    float tdie_c;
} SimBq25798Scenario;

/** Plugs the chip in on I2C1 and its interrupt line, registers at their defaults, a battery without USB. */
void sim_bq25798_attach(void);
void sim_bq25798_detach(void);
void sim_bq25798_set_scenario(const SimBq25798Scenario* scenario);
/* ---- the battery and the USB supply behind the chip ----
 * The first call of any of these puts the chip under the battery model for good (until the next attach): status
 * and ADC values then follow the battery's charge, its presence, the system load, VBUS and the chip's own charge
 * enable bit, charge current and input current limits. The charge moves with the battery current over time; the
 * voltage comes from the same voltage-over-charge table the firmware ships, at the present current. */
/** 0..100 percent; a capacity of 2000 mAh. */
void sim_bq25798_battery_set_charge(float percent);
float sim_bq25798_battery_charge(void);
void sim_bq25798_battery_set_present(bool present);
/** What the system draws, mA. */
void sim_bq25798_set_load(uint32_t load_ma);
/** The USB supply; a change of presence pulses the interrupt line as a plug would. */
void sim_bq25798_set_vbus(bool present, uint32_t millivolts);
bool sim_bq25798_vbus_present(void);
/** The battery current the model would report now (mA, negative while discharging). */
int32_t sim_bq25798_battery_current(void);

/** Called when the firmware writes the power switch: 2 ship mode (the supply is cut), 3 system power reset.
 * Without a handler ship mode ends the process with exit code 0 and a reset resets the chip. */
typedef void (*SimBq25798PowerSwitchHandler)(int value, void* context);
void sim_bq25798_set_power_switch_handler(SimBq25798PowerSwitchHandler handler, void* context);

/** The register as the chip holds it (no read side effects). */
uint8_t sim_bq25798_peek(uint8_t reg);
/** Forces a register (tests: a different part number, a flag). */
void sim_bq25798_poke(uint8_t reg, uint8_t value);
/** Power-on default of a register. */
uint8_t sim_bq25798_default(uint8_t reg);
/** Times the watchdog was kicked (watchdog-reset bit written). */
uint32_t sim_bq25798_watchdog_kicks(void);

#ifdef __cplusplus
}
#endif
