#include "brightness_settings_app_i.h"

#include <brightness_control.h>

#include <core/check.h>
#include <core/record.h>
#include <core/state.h>

#include <cstdlib>

struct BrightnessModel {
    BrightnessControl* ctrl;
    BrightnessModelBrightnessChangedCallback callback;
    void* callback_context;
    TekoStateSub* state_sub;
};

namespace {

BrightnessMode mode_of(const BrightnessControlState& state) {
    return state.mode == BrightnessControlBrightnessModeAuto ? BrightnessModeAuto : BrightnessModeManual;
}

BrightnessControlState state_of(BrightnessModel* model) {
    BrightnessControlState state;
    teko_state_get(brightness_control_get_state(model->ctrl), &state);
    return state;
}

// The thread that set the cell.
void state_changed(const void* value, void* context) {
    const auto* state = static_cast<const BrightnessControlState*>(value);
    auto* model = static_cast<BrightnessModel*>(context);
    model->callback(mode_of(*state), state->brightness_setting, model->callback_context);
}

} // namespace

extern "C" {

BrightnessModel* brightness_model_alloc(void) {
    auto* model = static_cast<BrightnessModel*>(calloc(1, sizeof(BrightnessModel)));
    teko_check(model);
    model->ctrl = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
    return model;
}

void brightness_model_free(BrightnessModel* model) {
    teko_check(model);
    brightness_model_set_callback(model, nullptr, nullptr);
    teko_record_close(RECORD_BRIGHTNESS_CONTROL);
    free(model);
}

void brightness_model_set_callback(BrightnessModel* model, BrightnessModelBrightnessChangedCallback callback,
                                   void* context) {
    teko_check(model);
    if(model->state_sub) {
        teko_state_unsubscribe(model->state_sub);
        model->state_sub = nullptr;
    }
    model->callback = callback;
    model->callback_context = context;
    if(callback)
        model->state_sub = teko_state_subscribe(brightness_control_get_state(model->ctrl), state_changed, model);
}

void brightness_model_set_auto_mode(BrightnessModel* model) {
    teko_check(model);
    brightness_control_set_auto_brightness(model->ctrl);
}

void brightness_model_set(BrightnessModel* model, uint8_t level) {
    teko_check(model);
    brightness_control_set_manual_brightness(model->ctrl, level);
}

BrightnessMode brightness_model_get_mode(BrightnessModel* model) {
    teko_check(model);
    return mode_of(state_of(model));
}

uint8_t brightness_model_get(BrightnessModel* model) {
    teko_check(model);
    return state_of(model).brightness_setting;
}

void brightness_model_format(BrightnessModel* model, TekoString* out) {
    teko_check(model && out);
    const BrightnessControlState state = state_of(model);
    if(mode_of(state) == BrightnessModeAuto) {
        teko_string_set_str(out, "Auto");
    } else {
        teko_string_printf(out, "%hhu%%", state.brightness_setting);
    }
}

} // extern "C"
