#pragma once

// "Input Test" (application id "input_test"), a debug app: counts the short presses of Ok and Start, the knob's
// steps and shows the switch's position, with the app pinned so that the switch does not replace it. A short
// Back clears the counts; holding Back ends it.

#include <input.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t ok;
    uint32_t start;
    int32_t encoder;
    int32_t switch_pos; /**< the switch key last seen, -1 before any */
} InputTestAppModel;

/** The thread body (argument ignored). */
int32_t input_test_app(void* argument);

void input_test_model_reset(InputTestAppModel* model);
/** A short press of `key`. */
void input_test_model_press(InputTestAppModel* model, InputKey key);
/** "OK: 2   Start: 0\nEncoder: -1\nSwitch: InputKeyApps". */
void input_test_model_text(const InputTestAppModel* model, char* out, size_t size);

#ifdef __cplusplus
}
#endif
