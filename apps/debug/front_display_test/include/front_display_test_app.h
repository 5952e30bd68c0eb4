#pragma once

// "FrontDisplayTest" (application id "front_display_test"), a debug app: fourteen test patterns in eight colours
// on the front LED matrix, redrawn every 16 ms so that the moving and random ones run; a long Start puts the
// display to sleep and wakes it again.

#include <gui_canvas.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    FrontDisplayTestColorRed = 0,
    FrontDisplayTestColorGreen = 1,
    FrontDisplayTestColorBlue = 2,
    FrontDisplayTestColorYellow = 3,
    FrontDisplayTestColorCian = 4,
    FrontDisplayTestColorPurple = 5,
    FrontDisplayTestColorWhite = 6,
    FrontDisplayTestColorBlank = 7,
    FrontDisplayTestColorNum = 8,
} FrontDisplayTestColor;

#define FRONT_DISPLAY_TEST_PATTERN_COUNT 14u

/** The thread body (argument ignored). */
int32_t front_display_test_app(void* argument);

/** The pattern's name; an index past the table is fatal. */
const char* front_display_test_pattern_name(uint32_t pattern);
const char* front_display_test_color_name(FrontDisplayTestColor color);
Color front_display_test_color(FrontDisplayTestColor color);
/** Draws the pattern on the canvas (inside a drawing section) in the colour; an index past the table is fatal. */
void front_display_test_draw(Canvas* canvas, uint32_t pattern, Color color);

#ifdef __cplusplus
}
#endif
