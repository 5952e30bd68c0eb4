#pragma once

// The front display service "FrontDisplaySrv": owns the 72x16 RGB LED matrix. It keeps a private copy of the
// newest frame, sends it to the LED drivers one transfer at a time, applies the brightness, fades the picture out
// and in when blanked and sleeps on request. The record "front_display" is its only way in.

#include <core/api_lock.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_FRONT_DISPLAY "front_display"

#define FRONT_DISPLAY_WIDTH 72u
#define FRONT_DISPLAY_HEIGHT 16u
/** One frame: RGB888 as the graphics layer stores it (bytes blue, green, red), rows top to bottom. */
#define FRONT_DISPLAY_FRAME_SIZE (FRONT_DISPLAY_WIDTH * FRONT_DISPLAY_HEIGHT * 3u)
#define FRONT_DISPLAY_BRIGHTNESS_MAX 100u

typedef struct FrontDisplaySrv FrontDisplaySrv;

typedef enum {
    FrontDisplayMessageTypeDraw = 0,
    FrontDisplayMessageTypeDrawEnd = 1,
    FrontDisplayMessageTypeBrightness = 2,
    FrontDisplayMessageTypeBlanking = 3,
    FrontDisplayMessageTypeSleep = 4,
    FrontDisplayMessageTypeOn = 5,
    FrontDisplayMessageTypeOff = 6,
    FrontDisplayMessageTypeBatteryReady = 7,
} FrontDisplayMessageType;

/** The element of the service's queue; `api_lock` is null for a message without reply. */
typedef struct {
    TekoApiLock api_lock;
    FrontDisplayMessageType type;
    union {
        const uint8_t* frame; /**< Draw */
        uint8_t brightness; /**< Brightness */
        bool blanked; /**< Blanking */
        bool sleep; /**< Sleep */
    };
} FrontDisplayMessage;

/** The brightness value, 0 to 100 (the item of brightness control's value cell). */
typedef struct {
    uint8_t val;
} FrontDisplayBrightness;

/** The service body of the table row "FrontDisplaySrv". */
int32_t front_display_srv(void* context);

/** Blocks until the service has copied the FRONT_DISPLAY_FRAME_SIZE-byte frame (or dropped it while blanked);
 * the caller may then render into its buffer again. */
void front_display_draw(FrontDisplaySrv* display, const uint8_t* frame);
/** 0 to 100 (more counts as 100); asynchronous. While blanked the value is kept for after the fade-in. */
void front_display_set_brightness(FrontDisplaySrv* display, uint8_t brightness);
/** Fades the picture out to dark (true) or back in (false) in 16 ms steps; the picture is frozen while blanked. */
void front_display_set_blanked(FrontDisplaySrv* display, bool blanked);
/** Sleep clears the picture, turns the rows off at once and cuts the LED power after the running transfer; wake
 * switches the power back on. */
void front_display_sleep_mode(FrontDisplaySrv* display, bool sleep);

#ifdef __cplusplus
}
#endif
