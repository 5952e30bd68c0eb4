#pragma once

// Brightness in its three forms: the user's 0 to 100, the internal 0.0 to 1.0, and what each target takes.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t val; /**< 0 to 100 */
} UserBrightness;

typedef struct {
    float val; /**< 0.0 to 1.0 */
} InternalBrightness;

typedef struct {
    uint8_t min;
    uint8_t max;
    float power; /**< below 0.01 in size: linear */
} BrightnessCurve;

extern const BrightnessCurve brightness_conv_front_curve;
extern const BrightnessCurve brightness_conv_back_curve;
extern const BrightnessCurve brightness_conv_status_curve;

InternalBrightness brightness_conv_user_to_internal(UserBrightness user);
UserBrightness brightness_conv_internal_to_user(InternalBrightness internal);
/** `level` 0 to 15. */
InternalBrightness brightness_conv_light_level_to_internal(uint8_t level);
/** Any int, limited to 0 to 100 before it is narrowed. */
UserBrightness brightness_conv_int_to_user_clamped(int value);
uint8_t brightness_conv_map_curve(const BrightnessCurve* curve, InternalBrightness value);
uint8_t brightness_conv_internal_to_front(InternalBrightness value);
uint8_t brightness_conv_internal_to_back(InternalBrightness value);
uint8_t brightness_conv_internal_to_status(InternalBrightness value);

#ifdef __cplusplus
}
#endif
