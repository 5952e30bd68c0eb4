#pragma once

// Plugs the board's chips in where the board puts them (charger with a battery at 80 % and light sensor on I2C1,
// the USB-C charger on UCPD1 with the cable in, OLED controller on SPI1, the front LED matrix on OCTOSPI1 and SPI2,
// amplifier on its control line, the radio co-processor on USART1, USART2 and its reset pin) and sends the SAI's
// playback files to the state folder. Call once before the firmware runs.

#ifdef __cplusplus
extern "C" {
#endif

/** `state_dir` receives one WAV file per playback and keeps the access points in range; null: none of that. The
 * radio co-processor runs firmware built for `coprocessor_version` (the firmware's own build): its handshake echoes
 * it. */
void sim_board_chips_open(const char* state_dir, const char* coprocessor_version);

#ifdef __cplusplus
}
#endif
