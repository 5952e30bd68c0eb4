#pragma once

// Ambient light sensor on the board's I2C1 at 0x52. The first byte of every write is a command: with the command
// bit (0x80) its low five bits select the register (special commands 0xE1 interrupt reset, 0xE4 soft reset);
// without it the chip does not acknowledge. Reads continue from the selected register. While powered with the ADC
// on, DATA0 (visible) and DATA1 (infrared) hold the counts that the scenario's light gives at the set gain and
// integration time, and ADC_VALID is set once the first integration has ended.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Plugs the chip in on I2C1; registers at their power-on values (powered down), darkness. */
void sim_bh1730_attach(void);
void sim_bh1730_detach(void);
/** Light of `lux` with infrared `ir_ratio` times the visible count (DATA1 / DATA0). */
void sim_bh1730_set_light(float lux, float ir_ratio);
/** Forces the channel counts (overrides the light until the next sim_bh1730_set_light). */
void sim_bh1730_set_counts(uint16_t data0, uint16_t data1);
uint8_t sim_bh1730_peek(uint8_t reg);
bool sim_bh1730_is_powered(void);

#ifdef __cplusplus
}
#endif
