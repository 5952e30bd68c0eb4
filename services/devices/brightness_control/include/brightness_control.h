#pragma once

// One brightness for the front matrix, the back panel's contrast and the status lights: from the light level
// (automatic) or a stored manual value, through a curve per target; a target may be overridden for a while.

#include <core/state.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_BRIGHTNESS_CONTROL "brightness_control"

typedef enum {
    BrightnessControlModuleFrontDisplay = 0,
    BrightnessControlModuleBackDisplay = 1,
    BrightnessControlModuleStatusLights = 2,
    BrightnessControlModuleMax = 3,
} BrightnessControlModule;

typedef enum {
    BrightnessControlBrightnessModeAuto = 0,
    BrightnessControlBrightnessModeManual = 1,
} BrightnessControlBrightnessMode;

/** The value cell, 3 bytes. */
typedef struct {
    uint8_t mode; /**< BrightnessControlBrightnessMode */
    uint8_t effective_brightness; /**< 0 to 100, what is applied */
    uint8_t brightness_setting; /**< 0 to 100, the manual value */
} BrightnessControlState;

/** What the settings file holds. */
typedef struct {
    uint8_t mode; /**< BrightnessControlBrightnessMode */
    int brightness; /**< 0 to 100 */
} BrightnessSettings;

typedef struct BrightnessControl BrightnessControl;

/** Service body "BrightnessControl"; never returns. */
int32_t brightness_control_srv(void* context);

// Each call queues its request and returns; the service applies, saves and publishes on its own thread.
void brightness_control_set_auto_brightness(BrightnessControl* control);
/** Values above 100 are 100. */
void brightness_control_set_manual_brightness(BrightnessControl* control, uint8_t brightness);
/** Holds the target at `value` (above 100 is 100) whatever the mode, until reset; not saved. */
void brightness_control_set_brightness_override(BrightnessControl* control, BrightnessControlModule module,
                                                uint8_t value);
void brightness_control_reset_brightness_override(BrightnessControl* control, BrightnessControlModule module);
/** Cell of BrightnessControlState; subscribers are told on the service's thread. */
TekoState* brightness_control_get_state(const BrightnessControl* control);

#ifdef __cplusplus
}
#endif
