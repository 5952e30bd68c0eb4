#include "indicator_i.h"

struct AudioStatusIndicator {
    Widget widget;
    lv_obj_t* sound_on;
    lv_obj_t* sound_off;
};

static void audio_status_indicator_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    AudioStatusIndicator* indicator = reinterpret_cast<AudioStatusIndicator*>(obj);
    indicator->sound_on = status_indicator::centred_image(obj, STATUS_BAR_IMAGES "sound_on_8x8.image");
    indicator->sound_off = status_indicator::centred_image(obj, STATUS_BAR_IMAGES "sound_off_8x8.image");
    lv_obj_add_flag(indicator->sound_off, LV_OBJ_FLAG_HIDDEN);
}

extern "C" {

const lv_obj_class_t audio_status_indicator_lvgl_class = status_indicator::make_class(
    "widget-audio-state-indicator", audio_status_indicator_constructor, sizeof(AudioStatusIndicator));

AudioStatusIndicator* audio_status_indicator_alloc(Widget* parent) {
    return reinterpret_cast<AudioStatusIndicator*>(
        status_indicator::create(&audio_status_indicator_lvgl_class, parent));
}

Widget* audio_status_indicator_get_base(AudioStatusIndicator* indicator) {
    teko_check(indicator);
    return &indicator->widget;
}

void audio_status_indicator_set_volume(AudioStatusIndicator* indicator, float volume) {
    teko_check(indicator);
    const bool on = volume > 0.0f;
    lv_obj_update_flag(indicator->sound_on, LV_OBJ_FLAG_HIDDEN, !on);
    lv_obj_update_flag(indicator->sound_off, LV_OBJ_FLAG_HIDDEN, on);
}

} // extern "C"
