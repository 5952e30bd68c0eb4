#include "audio_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_sai.h>
#include <toolbox/json/json_helper.h>

#include <cmath>
#include <cstring>

namespace {

void publish(Audio* audio, AudioEventType type) {
    AudioEvent event = {type};
    teko_pubsub_publish(audio->event_pubsub, &event);
}

// In the DMA interrupt: only tells the loop which half is free.
void sai_callback(TekoHalSaiEvent event, void* context) {
    auto* audio = static_cast<Audio*>(context);
    teko_event_loop_set_custom_event(audio->event_loop, event == TekoHalSaiEventHalfTransfer ? AUDIO_EVENT_PING_FREE
                                                                                             : AUDIO_EVENT_PONG_FREE);
}

void audio_disable_amplifier(Audio* audio) {
    if(audio->is_amplifier_enabled && !teko_event_loop_timer_is_running(audio->cooldown_timer)) {
        teko_event_loop_timer_start(audio->cooldown_timer, AUDIO_COOLDOWN_MS);
    }
}

bool audio_load_file_data(Audio* audio, AudioBufferIndex fill) {
    teko_check(fill == AudioBufferIndexPing || fill == AudioBufferIndexPong || fill == AudioBufferIndexBoth);
    if(audio->is_stopping) return false;
    int16_t* samples = fill == AudioBufferIndexPong ? audio->buffer + AUDIO_HALF_SAMPLES : audio->buffer;
    size_t bytes = (fill == AudioBufferIndexBoth ? AUDIO_BUFFER_SAMPLES : AUDIO_HALF_SAMPLES) * sizeof(int16_t);
    size_t got = storage_file_read(audio->file, samples, bytes);
    std::memset(reinterpret_cast<uint8_t*>(samples) + got, 0, bytes - got);
    if(got > 0) {
        audio_adjust_volume(audio, samples, (got + 1) / 2);
        return true;
    }
    if(audio->is_sai_running) {
        audio->is_stopping = true; // this half plays silence, the next refill ends the sound
        return true;
    }
    return false;
}

bool audio_do_load_queued_file(Audio* audio) {
    teko_check(!audio->is_sai_running);
    bool started = false;
    if(!teko_string_empty(audio->queued_file_path)) {
        const char* path = teko_string_get_cstr(audio->queued_file_path);
        audio->fade_counter = 0;
        audio->fade_direction = AudioFadeDirectionIn;
        audio->is_stopping = false;
        audio->is_fade_tail = false;
        if(storage_file_is_open(audio->file)) storage_file_close(audio->file);
        if(!storage_file_open(audio->file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
            TEKO_LOG_E(AUDIO_TAG, "Failed to open file: %s", path);
        } else if(!audio_load_file_data(audio, AudioBufferIndexBoth)) {
            TEKO_LOG_E(AUDIO_TAG, "Failed to load file data: %s", path);
        } else {
            teko_hal_sai_start();
            audio->is_sai_running = true;
            started = true;
        }
        if(!started && storage_file_is_open(audio->file)) storage_file_close(audio->file);
    }
    teko_string_reset(audio->queued_file_path);
    if(!started) audio_disable_amplifier(audio);
    return started;
}

void warmup_done(void* context) {
    audio_do_load_queued_file(static_cast<Audio*>(context));
}

void cooldown_done(void* context) {
    auto* audio = static_cast<Audio*>(context);
    teko_hal_sai_disable_amplifier();
    audio->is_amplifier_enabled = false;
}

void finish_sound(Audio* audio) {
    teko_hal_sai_stop();
    audio->is_sai_running = false;
    storage_file_close(audio->file);
    publish(audio, AudioEventPlayEnd);
    audio_do_load_queued_file(audio);
}

void refill(uint32_t events, void* context) {
    auto* audio = static_cast<Audio*>(context);
    events &= AUDIO_EVENT_PING_FREE | AUDIO_EVENT_PONG_FREE;
    if(events == 0 || !audio->is_sai_running) return;
    if(audio->fade_direction == AudioFadeDirectionOut && audio->fade_counter == 0) {
        // The half that faded out is the one the SAI plays now: it ends the sound at the next turn, after a
        // half of silence, so the fade is heard and not cut.
        if(audio->is_fade_tail) {
            finish_sound(audio);
        } else {
            audio->is_fade_tail = true;
            int16_t* half = events & AUDIO_EVENT_PING_FREE ? audio->buffer : audio->buffer + AUDIO_HALF_SAMPLES;
            std::memset(half, 0, AUDIO_HALF_SAMPLES * sizeof(int16_t));
        }
        return;
    }
    bool filled;
    if(events == (AUDIO_EVENT_PING_FREE | AUDIO_EVENT_PONG_FREE)) {
        TEKO_LOG_W(AUDIO_TAG, "Possible SAI underrun");
        filled = audio_load_file_data(audio, AudioBufferIndexBoth);
    } else {
        filled =
            audio_load_file_data(audio, events == AUDIO_EVENT_PING_FREE ? AudioBufferIndexPing : AudioBufferIndexPong);
    }
    if(!filled) finish_sound(audio);
}

bool handle_play(Audio* audio, AudioMessage* m) {
    teko_string_set_str(audio->queued_file_path, m->file_name);
    if(audio->is_sai_running) {
        audio->fade_direction = AudioFadeDirectionOut;
        return true;
    }
    if(!audio->is_amplifier_enabled) {
        teko_hal_sai_enable_amplifier();
        audio->is_amplifier_enabled = true;
        teko_event_loop_timer_start(audio->warmup_timer, AUDIO_WARMUP_MS);
        return true;
    }
    if(teko_event_loop_timer_is_running(audio->cooldown_timer)) teko_event_loop_timer_stop(audio->cooldown_timer);
    if(teko_event_loop_timer_is_running(audio->warmup_timer)) return true;
    return audio_do_load_queued_file(audio);
}

bool handle_stop(Audio* audio, AudioMessage*) {
    bool result = false;
    if(audio->is_sai_running) {
        audio->fade_direction = AudioFadeDirectionOut;
        result = true;
    } else if(teko_event_loop_timer_is_running(audio->warmup_timer)) {
        audio_disable_amplifier(audio);
        publish(audio, AudioEventPlayEnd);
        result = true;
    }
    teko_string_reset(audio->queued_file_path);
    return result;
}

bool handle_set_volume(Audio* audio, AudioMessage* m) {
    audio->volume = m->set_volume;
    char path[] = AUDIO_VOLUME_PATH;
    json_config_write_single_number(path, "volume", audio->volume);
    publish(audio, AudioEventVolumeUpdate);
    return true;
}

bool handle_get_volume(Audio* audio, AudioMessage* m) {
    teko_check(m->get_volume != nullptr);
    *m->get_volume = audio->volume;
    return true;
}

using Handler = bool (*)(Audio*, AudioMessage*);
const Handler kHandlers[AudioMessageTypeMax] = {handle_play, handle_stop, handle_set_volume, handle_get_volume};

void messages_arrived(TekoEventLoopObject, void* context) {
    auto* audio = static_cast<Audio*>(context);
    AudioMessage message;
    while(teko_message_queue_get(audio->message_queue, &message, 0) == TekoStatusOk) {
        teko_check(message.type < AudioMessageTypeMax);
        bool result = kHandlers[message.type](audio, &message);
        if(message.result != nullptr) *message.result = result;
        if(message.lock != nullptr) api_lock_unlock(message.lock);
    }
}

bool post(Audio* audio, AudioMessage message, bool wait) {
    teko_check(audio != nullptr);
    bool result = false;
    if(wait) {
        message.lock = api_lock_alloc_locked();
        message.result = &result;
    }
    teko_check(teko_message_queue_put(audio->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    if(wait) api_lock_wait_unlock_and_free(message.lock);
    return result;
}

Audio* audio_alloc() {
    auto* audio = new Audio{};
    audio->event_loop = teko_event_loop_alloc();
    audio->message_queue = teko_message_queue_alloc(8, sizeof(AudioMessage));
    audio->event_pubsub = teko_pubsub_alloc();
    audio->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    audio->file = storage_file_alloc(audio->storage);
    audio->queued_file_path = teko_string_alloc();
    audio->warmup_timer =
        teko_event_loop_timer_alloc(audio->event_loop, warmup_done, TekoEventLoopTimerTypeOnce, audio);
    audio->cooldown_timer =
        teko_event_loop_timer_alloc(audio->event_loop, cooldown_done, TekoEventLoopTimerTypeOnce, audio);
    float volume = 1.0f, fallback = 1.0f;
    char path[] = AUDIO_VOLUME_PATH;
    json_config_read_single_number(path, "volume", &volume, &fallback);
    audio->volume = audio_volume_sanitise(volume);
    teko_hal_sai_set_buffer(audio->buffer, AUDIO_BUFFER_SAMPLES);
    teko_hal_sai_set_callback(sai_callback, audio);
    teko_event_loop_subscribe_message_queue(audio->event_loop, audio->message_queue, TekoEventLoopEventIn,
                                            messages_arrived, audio);
    teko_event_loop_set_custom_event_callback(audio->event_loop, refill, audio);
    teko_record_create(RECORD_AUDIO, audio);
    return audio;
}

} // namespace

extern "C" {

float audio_volume_round(float volume) {
    return float(std::round(double(volume) * 100.0) / 100.0);
}

float audio_volume_sanitise(float stored) {
    // A hand-edited or damaged file must not push samples past 16 bits or turn them into noise.
    if(std::isnan(stored)) return 1.0f;
    if(stored < 0.0f) return 0.0f;
    if(stored > 1.0f) return 1.0f;
    return audio_volume_round(stored);
}

void audio_adjust_volume(Audio* audio, int16_t* samples, size_t count) {
    for(size_t i = 0; i < count; i++) {
        double value =
            std::round(double(samples[i]) * double(audio->volume) * audio->fade_counter / double(AUDIO_FADE_FULL));
        if(value > INT16_MAX) value = INT16_MAX;
        if(value < INT16_MIN) value = INT16_MIN;
        samples[i] = int16_t(value);
        audio->fade_counter +=
            audio->fade_direction == AudioFadeDirectionIn ? AUDIO_FADE_IN_STEP : -AUDIO_FADE_OUT_STEP;
        if(audio->fade_counter > AUDIO_FADE_FULL) audio->fade_counter = AUDIO_FADE_FULL;
        if(audio->fade_counter < 0) audio->fade_counter = 0;
    }
}

int32_t audio_srv(void*) {
    Audio* audio = audio_alloc();
    teko_event_loop_run(audio->event_loop);
    return 0;
}

bool audio_play_file(Audio* audio, const char* file_name) {
    teko_check(file_name != nullptr);
    AudioMessage message = {};
    message.type = AudioMessageTypePlayFile;
    message.file_name = file_name;
    return post(audio, message, true);
}

bool audio_stop(Audio* audio) {
    AudioMessage message = {};
    message.type = AudioMessageTypeStop;
    return post(audio, message, true);
}

void audio_set_volume(Audio* audio, float volume) {
    teko_check(volume >= 0.0f && volume <= 1.0f);
    AudioMessage message = {};
    message.type = AudioMessageTypeSetVolume;
    message.set_volume = audio_volume_round(volume);
    post(audio, message, false);
}

float audio_get_volume(Audio* audio) {
    float volume = 0;
    AudioMessage message = {};
    message.type = AudioMessageTypeGetVolume;
    message.get_volume = &volume;
    post(audio, message, true);
    return volume;
}

TekoPubSub* audio_get_pubsub(Audio* audio) {
    teko_check(audio != nullptr);
    return audio->event_pubsub;
}

} // extern "C"
