#pragma once

// OLED controller of the back display (160x80 pixels, 4-bit grey, two pixels a byte) on SPI1, with its
// command/data line and panel supply line. Every call acquires and releases the bus itself.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <teko_hal_spi.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SSD1320_WIDTH 160u
#define SSD1320_HEIGHT 80u
#define SSD1320_FRAME_SIZE (SSD1320_WIDTH * SSD1320_HEIGHT / 2u)

/** Init-table bytes: 0..15 is a command of that many bytes plus one, then a delay and the end. */
#define SSD1320_TABLE_DELAY 0xFEu
#define SSD1320_TABLE_END 0xFFu

/** Grey levels 1 to 15. */
typedef struct {
    uint8_t level[15];
} SSD1320GrayscaleTable;

extern const uint8_t display_init_table_ssd1320[];
extern const size_t display_init_table_ssd1320_size;

void ssd1320_send_command(TekoHalSpiBusHandle* handle, uint8_t* command, size_t len);
/** Walks a table of commands and delays up to its end byte; a malformed table is fatal. */
void ssd1320_send_init_sequence(const uint8_t* init_table, size_t table_len);
void ssd1320_init(void);
void ssd1320_clear(void);
/** One frame of SSD1320_FRAME_SIZE bytes. */
void ssd1320_draw(const uint8_t* buffer);
void ssd1320_sleep_mode(bool sleep);
void ssd1320_set_contrast(uint8_t contrast);
void ssd1320_set_grayscale_table(const SSD1320GrayscaleTable* table);

#ifdef __cplusplus
}
#endif
