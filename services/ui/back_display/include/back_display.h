#pragma once

// The back display service "BackDisplaySrv": owns the 160x80 OLED panel. Frames drawn in 8-bit grey are packed
// to 4 bits and sent at the panel's next frame pulse, so the picture never tears; contrast, the grey table and
// counted sleep requests are applied on the service's thread. The record "back_display" is its only way in.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_BACK_DISPLAY "back_display"

#define BACK_DISPLAY_WIDTH 160u
#define BACK_DISPLAY_HEIGHT 80u
/** One frame as drawn: 8-bit grey, rows top to bottom. */
#define BACK_DISPLAY_FRAME_SIZE (BACK_DISPLAY_WIDTH * BACK_DISPLAY_HEIGHT)
/** One frame as the panel takes it: two pixels a byte, the left one in the low nibble. */
#define BACK_DISPLAY_PACKED_SIZE (BACK_DISPLAY_FRAME_SIZE / 2u)
#define BACK_DISPLAY_CONTRAST_DEFAULT 25u

typedef struct BackDisplaySrv BackDisplaySrv;

typedef struct {
    uint8_t val;
} BackDisplayContrast;

/** The panel's grey levels 1 to 15, as its grey-table command takes them. */
typedef struct {
    uint8_t data[15];
} BackDisplayGammaTable;

/** The service body of the table row "BackDisplaySrv". */
int32_t back_display_srv(void* context);

/** Packs the BACK_DISPLAY_FRAME_SIZE-byte frame and returns; the newest packed frame goes out at the next frame
 * pulse of the panel. */
void back_display_draw(BackDisplaySrv* display, const uint8_t* data);
void back_display_set_contrast(BackDisplaySrv* display, BackDisplayContrast contrast);
void back_display_set_gamma_table(BackDisplaySrv* display, const BackDisplayGammaTable* table);
/** Counted: the panel sleeps while any holder's request stands. A release without a request is logged and
 * ignored. */
void back_display_sleep_mode(BackDisplaySrv* display, bool sleep);
size_t back_display_get_width(void);
size_t back_display_get_height(void);

#ifdef __cplusplus
}
#endif
