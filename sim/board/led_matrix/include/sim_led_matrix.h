#pragma once

// The front LED matrix (72 columns, 16 rows of RGB LEDs) behind OCTOSPI1 and SPI2: three chained driver chips
// with 16 RGB channels each, taking a two-line stream (line 0 data, line 1 latch, most significant bit first,
// bit 7 on the latch line) in 16-bit words, and an 8-bit row register that selects which of the chips' 24 scan
// lines is lit. The number of clocks the latch line stays high is the chips' command. Each data latch stores the
// chain's nine words (three per chip: blue, green, red) into the next channel of the chips' current scan line
// (16 channels a line, 24 lines a frame, wrapping); a vertical sync restarts at line 0; register writes are kept
// per chip. Channels 0 to 7 drive rows 15 to 8 and channels 8 to 15 rows 0 to 7; scan line c of chip k is column
// c + 24 k when the row register selects it. The matrix lights only while its supply line (PB12) is high, the
// chips' outputs are enabled, the line timer and the grey clock run and a scan line is selected; losing the
// supply clears the chips. Nothing runs per scan line: the lit picture and the scan position are computed from
// the row table the row DMA sends and from the line timer's time.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_LED_MATRIX_WIDTH 72u
#define SIM_LED_MATRIX_HEIGHT 16u
#define SIM_LED_MATRIX_CHIPS 3u
#define SIM_LED_MATRIX_LINES 24u
#define SIM_LED_MATRIX_CHANNELS 16u
/** Registers kept per chip: Cfg1 to Cfg4 and Cfg5 (debug), each three 16-bit values (value[0] is red's). */
#define SIM_LED_MATRIX_REGISTERS 5u

typedef enum {
    SimLedMatrixCommandDataLatch = 1,
    SimLedMatrixCommandWriteCfg5 = 2,
    SimLedMatrixCommandVsync = 3,
    SimLedMatrixCommandWriteCfg1 = 4,
    SimLedMatrixCommandWriteCfg2 = 6,
    SimLedMatrixCommandWriteCfg3 = 8,
    SimLedMatrixCommandWriteCfg4 = 10,
    SimLedMatrixCommandEnableOutput = 12,
    SimLedMatrixCommandDisableOutput = 13,
    SimLedMatrixCommandPreactive = 14,
} SimLedMatrixCommand;

typedef struct {
    bool powered; /**< the supply line is high */
    bool outputs_enabled; /**< every chip has had its outputs enabled since power-up */
    bool scanning; /**< the line timer and the grey clock run */
    bool lit; /**< powered, enabled, scanning and at least one scan line selected */
    uint32_t data_latches, vsyncs, register_writes, preactives, other_commands;
    uint32_t bad_bytes; /**< bytes sent on another number of lines than two */
    uint16_t registers[SIM_LED_MATRIX_CHIPS][SIM_LED_MATRIX_REGISTERS][3];
    uint32_t scan_line; /**< the line being lit now, from the line timer's time */
} SimLedMatrixState;

/** Plugs the matrix in on OCTOSPI1, SPI2 and PB12; chips cleared. */
void sim_led_matrix_attach(void);
void sim_led_matrix_detach(void);
void sim_led_matrix_get_state(SimLedMatrixState* state);
/** Decodes the chain without the host's bit extraction even where the host has it, so tests reach both ways;
 * until the next attach. */
void sim_led_matrix_set_portable_decoding(bool portable);
/** The lit picture as the chips' grey levels: 16 rows of 72 pixels, three words each in the frame's byte order
 * (blue, green, red); all 0 where nothing is lit. */
void sim_led_matrix_levels(uint16_t* out);
/** The documented inverse of the firmware's full-brightness gamma 2.8: round(255 x (level / 65535)^(1 / 2.8)). */
uint8_t sim_led_matrix_level_to_8bit(uint16_t level);
/** The column a row-register byte selects (0..23), or -1 for none. */
int sim_led_matrix_row_select(uint8_t byte);

#ifdef __cplusplus
}
#endif
