#pragma once

// "Dummy" (application id "dummy"), a debug app: its argument, or "Hello There", on both displays; Start plays
// the test sound; Back ends it when it was started without an argument.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DUMMY_TEST_SOUND "/ext/audio/test.snd"

/** The thread body; the argument is the text to show, or null. */
int32_t dummy_app(void* argument);

#ifdef __cplusplus
}
#endif
