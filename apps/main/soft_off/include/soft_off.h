#pragma once

// "Software Power Off" (application id "soft_off"), the Off position's app: plays the turn-off animation once on
// the front display, then gives up its hold on the awake state, so that the displays and the light sensor sleep
// (unless another holder keeps them awake) until the switch leaves Off.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SOFT_OFF_ANIMATION_PATH "/ext/apps_assets/soft_off/animations/turn_off_72x16.anim"

/** The app's body; the argument is ignored. */
int32_t soft_off_app(void* argument);

#ifdef __cplusplus
}
#endif
