#pragma once

// "BackDisplayTest" (application id "back_display_test"), a debug app: thirteen test patterns in sixteen grey
// levels on the back OLED, redrawn every 16 ms so that the random and moving ones run; the front tells the level
// and the pattern.

#include <gui_canvas.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Index 0 is white, 15 black. */
#define BACK_DISPLAY_TEST_COLOR_COUNT 16u
#define BACK_DISPLAY_TEST_PATTERN_COUNT 13u

/** The thread body (argument ignored). */
int32_t back_display_test(void* argument);

const char* back_display_test_pattern_name(uint32_t pattern);
/** The grey of index i: every channel 255 - 17 i; an index past 15 is fatal. */
Color back_display_test_grey(uint32_t index);
/** Draws the pattern (inside a drawing section) over a canvas of width x height in the grey of `color`. */
void back_display_test_draw(Canvas* canvas, int32_t width, int32_t height, uint32_t pattern, uint32_t color);

#ifdef __cplusplus
}
#endif
