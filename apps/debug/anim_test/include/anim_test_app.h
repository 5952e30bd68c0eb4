#pragma once

// "AnimTest" (application id "anim_test"), a debug app: a train scrolled over the tracks on the front display in
// tenths of a pixel, to check the animation player's sub-pixel offsets. Up and Down move it by the step, Ok
// switches the step between 0.1 and 1 pixel, Back ends the app.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ANIM_TEST_START_OFFSET (-1900)

/** The thread body (argument ignored). */
int32_t anim_test_app(void* argument);

#ifdef __cplusplus
}
#endif
