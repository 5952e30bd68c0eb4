/*
 * Turns the audio service's float volume into percent steps and back, and passes the service's
 * volume updates on to one callback. The model stores no level of its own: reading asks the
 * service each time. A subscription exists only while a callback is set, and the audio record
 * stays open as long as the model lives.
 */
#include "sound_settings_i.h"

#include <audio.h>

#include <core/check.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <cmath>
#include <cstdlib>

struct VolumeModel {
    Audio* audio;
    VolumeModelVolumeChangedCallback callback;
    void* callback_context;
    TekoPubSubSubscription* subscription;
};

namespace {

// The audio service's thread.
void audio_event(const void* message, void* context) {
    const auto* event = static_cast<const AudioEvent*>(message);
    auto* model = static_cast<VolumeModel*>(context);
    // No null check is needed: volume_model_set_callback subscribes only with a callback. Other
    // audio events are dropped.
    if(event->type == AudioEventVolumeUpdate) model->callback(model->callback_context);
}

} // namespace

extern "C" {

uint8_t volume_model_level_of(float volume) {
    const long percent = lroundf(volume * 100.0f);
    if(percent <= 0) return 0;
    if(percent >= 100) return 100;
    // Integer division after adding 4 rounds up: 41 gives 45 / 5 * 5 = 45, 40 gives 44 / 5 * 5 =
    // 40, and 1 gives 5, so only a rounded 0 shows as 0.
    return uint8_t((percent + 4) / 5 * 5);
}

VolumeModel* volume_model_alloc(void) {
    auto* model = static_cast<VolumeModel*>(calloc(1, sizeof(VolumeModel)));
    teko_check(model);
    model->audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    return model;
}

void volume_model_free(VolumeModel* model) {
    teko_check(model);
    // Must come before the record is closed, as unsubscribing still needs the audio handle.
    volume_model_set_callback(model, nullptr, nullptr);
    teko_record_close(RECORD_AUDIO);
    free(model);
}

void volume_model_set_callback(VolumeModel* model, VolumeModelVolumeChangedCallback callback, void* context) {
    teko_check(model);
    // The old subscription goes first and the new one comes last, so callback and context are not
    // rewritten under a live subscription.
    if(model->subscription) {
        teko_pubsub_unsubscribe(audio_get_pubsub(model->audio), model->subscription);
        model->subscription = nullptr;
    }
    model->callback = callback;
    model->callback_context = context;
    if(callback) model->subscription = teko_pubsub_subscribe(audio_get_pubsub(model->audio), audio_event, model);
}

void volume_model_set(VolumeModel* model, uint8_t level) {
    teko_check(model);
    teko_check(level <= 100, "volume above 100 %");
    // Not moved to the grid of 5: 42 goes out as 0.42, which volume_model_level_of would show as
    // 45.
    audio_set_volume(model->audio, float(level) / 100.0f);
}

uint8_t volume_model_get(VolumeModel* model) {
    teko_check(model);
    return volume_model_level_of(audio_get_volume(model->audio));
}

void volume_model_format(VolumeModel* model, TekoString* out) {
    teko_check(out);
    teko_string_printf(out, "%hhu%%", volume_model_get(model));
}

} // extern "C"
