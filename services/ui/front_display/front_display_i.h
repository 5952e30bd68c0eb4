#pragma once

// Inside the front display: the LED driver chain (frame encoding, gamma, chip registers, the blank lead-in and
// the end-of-transfer report) and the row scan (line timer, grey clock, row register and its DMA). Only the
// service and its tests use it, from the service's thread; reports come from interrupt context.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FRONT_DISPLAY_SPI_BUF_SIZE 13824u
#define FRONT_DISPLAY_GROUPS 384u
#define FRONT_DISPLAY_PIXELS 1152u
#define FRONT_DISPLAY_SCAN_LINES 24u
/** Transfers after an init that are black and unreported; the rows come on at the end of the last. */
#define FRONT_DISPLAY_LEAD_IN 11u
/** Frame starts after an init that are preceded by a vertical sync. */
#define FRONT_DISPLAY_VSYNCS 10u
#define FRONT_DISPLAY_VSYNC_BYTE 0xA8u

/** Clocks the latch line stays high at the end of a word: the chips read it as a command. */
typedef enum {
    LedDriverCmdNone = 0,
    LedDriverCmdDataLatch = 1,
    LedDriverCmdWriteCfg5Dbg = 2,
    LedDriverCmdVsync = 3,
    LedDriverCmdWriteCfg1 = 4,
    LedDriverCmdReadCfg1 = 5,
    LedDriverCmdWriteCfg2 = 6,
    LedDriverCmdReadCfg2 = 7,
    LedDriverCmdWriteCfg3 = 8,
    LedDriverCmdReadCfg3 = 9,
    LedDriverCmdWriteCfg4 = 10,
    LedDriverCmdReadCfg4 = 11,
    LedDriverCmdEnOp = 12,
    LedDriverCmdDisOp = 13,
    LedDriverCmdPreactive = 14,
    LedDriverCmdMbist = 15,
} LedDriverCommand;

typedef void (*FrontDisplayCallback)(void* context);

extern const uint8_t front_display_scan_table_enabled[FRONT_DISPLAY_SCAN_LINES];

/* Driver. */
void front_display_driver_init(uint8_t brightness);
void front_display_driver_set_update_callback(FrontDisplayCallback callback, void* context);
/** The blank lead-in: returns once the last of its transfers has been started. */
void front_display_driver_start(void);
/** Encodes the frame and starts one transfer at the next scan-cycle end; the end is reported once (after the
 * lead-in). */
void front_display_driver_send_frame(const uint8_t* frame);
void front_display_driver_set_brightness(uint8_t brightness);
void front_display_driver_deinit(void);
/** Transfers completed and vertical syncs sent since the last init. */
uint32_t front_display_driver_get_refresh_count(void);
uint32_t front_display_driver_get_vsync_count(void);

/* Encoding, for the driver and its tests and benchmark. */
/** Grey level of each 8-bit value at the brightness (0..100, more is 100), gamma 2.8 towards 2.5 when dim. */
void front_display_gamma_lut_generate(uint16_t* lut, uint8_t brightness);
/** Frame pixel index of each of the stream's 1152 pixels. */
void front_display_index_lut_generate(uint16_t* lut);
/** One 16-bit word on the wire (4 bytes), with the latch high during its last `latch_clocks` clocks. */
void front_display_encode_word(uint8_t* out, uint16_t value, uint32_t latch_clocks);
/** Each 8-bit value's word on the wire (4 bytes, no latch) from the gamma table: the encoder's per-brightness
 * table. */
void front_display_wire_lut_generate(uint32_t* wire_lut, const uint16_t* gamma_lut);
/** A 72x16 frame into the 13824-byte stream, through the wire table and the pixel order. */
void front_display_encode_frame(uint8_t* out, const uint8_t* frame, const uint32_t* wire_lut,
                                const uint16_t* index_lut);
/** The 40-byte stream that writes one register of every chip (values as value[0], value[1], value[2]). */
void front_display_encode_register(uint8_t* out, LedDriverCommand command, const uint16_t* values);

/* Row scan. */
void front_display_scan_init(void);
void front_display_scan_start(void);
void front_display_scan_output_enable(bool enable);
void front_display_scan_data_sync_enable(void);
void front_display_scan_deinit(void);
/** The table the row DMA sends (24 bytes). */
const uint8_t* front_display_scan_get_table(void);

#ifdef __cplusplus
}
#endif
