#pragma once

// OLED controller of the back display on SPI1, selected by PA6 (low), bytes sorted by PC4 (low: command, high:
// data); the panel supply is PC0. Memory: 160 rows of 80 bytes, two 4-bit pixels a byte. Data bytes go to the
// address window (columns in bytes, rows) in horizontal or vertical order; commands with their arguments are
// recorded. The panel shows rows 0 to 79. While it shows (display on, supply on) it refreshes every 10 ms and
// raises its frame pin PC5 for 100 us at the start of each refresh.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_SSD1320_ROWS 160u
#define SIM_SSD1320_ROW_BYTES 80u
#define SIM_SSD1320_PANEL_ROWS 80u

typedef struct {
    uint8_t column_start, column_end, row_start, row_end;
    bool vertical;
    uint8_t contrast;
    uint8_t grey[15];
    bool display_on; /**< last of AE/AF */
    bool supply_on; /**< the panel supply line */
    bool inverted;
    uint32_t commands; /**< complete commands received */
    uint32_t unknown_commands;
    uint32_t data_bytes;
    uint32_t frames; /**< panel refreshes since attach, each announced by a pulse on PC5 */
} SimSsd1320State;

/** Plugs the controller in on SPI1; memory cleared to a pattern (0xA5) as after power-up, reset values. */
void sim_ssd1320_attach(void);
void sim_ssd1320_detach(void);
void sim_ssd1320_get_state(SimSsd1320State* state);
/** One row of memory. */
const uint8_t* sim_ssd1320_row(unsigned row);
/** Copies the panel's rows (SIM_SSD1320_PANEL_ROWS x SIM_SSD1320_ROW_BYTES bytes). */
void sim_ssd1320_copy_panel(uint8_t* out);
/** Command bytes (opcodes and arguments) in the order received; the last 4096 are kept. */
size_t sim_ssd1320_command_log(uint8_t* out, size_t max);

#ifdef __cplusplus
}
#endif
