#include "brightness_conv.h"

#include <algorithm>
#include <cmath>

extern "C" {

const BrightnessCurve brightness_conv_front_curve = {1, 100, 0.5f};
const BrightnessCurve brightness_conv_back_curve = {1, 71, 1.0f};
const BrightnessCurve brightness_conv_status_curve = {5, 90, 0.0f};

InternalBrightness brightness_conv_user_to_internal(UserBrightness user) {
    return {float(user.val) / 100.0f};
}

UserBrightness brightness_conv_internal_to_user(InternalBrightness internal) {
    return brightness_conv_int_to_user_clamped(int(std::lround(internal.val * 100.0f)));
}

InternalBrightness brightness_conv_light_level_to_internal(uint8_t level) {
    return {float(std::min<uint8_t>(level, 15)) / 15.0f};
}

UserBrightness brightness_conv_int_to_user_clamped(int value) {
    return {uint8_t(std::clamp(value, 0, 100))};
}

uint8_t brightness_conv_map_curve(const BrightnessCurve* curve, InternalBrightness value) {
    const float v = std::clamp(value.val, 0.0f, 1.0f);
    float shaped = v;
    if(std::fabs(curve->power) >= 0.01f) shaped = std::expm1(curve->power * v) / std::expm1(curve->power);
    return uint8_t(std::lround(float(curve->min) + float(curve->max - curve->min) * shaped));
}

uint8_t brightness_conv_internal_to_front(InternalBrightness value) {
    return brightness_conv_map_curve(&brightness_conv_front_curve, value);
}

uint8_t brightness_conv_internal_to_back(InternalBrightness value) {
    return brightness_conv_map_curve(&brightness_conv_back_curve, value);
}

uint8_t brightness_conv_internal_to_status(InternalBrightness value) {
    return brightness_conv_map_curve(&brightness_conv_status_curve, value);
}

} // extern "C"
