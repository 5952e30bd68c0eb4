#pragma once

// Inside the audio service.

#include "audio.h"

#include <storage.h>

#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/message_queue.h>
#include <core/teko_string.h>

#define AUDIO_TAG "Audio"
#define AUDIO_VOLUME_PATH "/data/audio.json"
#define AUDIO_BUFFER_SAMPLES 4096u
#define AUDIO_HALF_SAMPLES (AUDIO_BUFFER_SAMPLES / 2)
#define AUDIO_FADE_FULL 4410
#define AUDIO_FADE_IN_STEP 100
#define AUDIO_FADE_OUT_STEP 10
#define AUDIO_WARMUP_MS 100u
#define AUDIO_COOLDOWN_MS 3000u

/** Custom events from the SAI interrupt. */
#define AUDIO_EVENT_PING_FREE (1u << 0)
#define AUDIO_EVENT_PONG_FREE (1u << 1)

typedef enum {
    AudioFadeDirectionIn = 0,
    AudioFadeDirectionOut = 1,
} AudioFadeDirection;

typedef enum {
    AudioBufferIndexNone = 0,
    AudioBufferIndexPing = 1,
    AudioBufferIndexPong = 2,
    AudioBufferIndexBoth = 3,
} AudioBufferIndex;

struct Audio {
    TekoEventLoop* event_loop;
    TekoMessageQueue* message_queue;
    TekoPubSub* event_pubsub;
    Storage* storage;
    File* file;
    TekoString* queued_file_path;
    TekoEventLoopTimer* warmup_timer;
    TekoEventLoopTimer* cooldown_timer;
    float volume;
    int32_t fade_counter;
    int16_t buffer[AUDIO_BUFFER_SAMPLES];
    AudioFadeDirection fade_direction;
    bool is_amplifier_enabled;
    bool is_sai_running;
    bool is_stopping;
    bool is_fade_tail; /**< the faded-out half is playing; the next refill ends the sound */
};

typedef enum {
    AudioMessageTypePlayFile = 0,
    AudioMessageTypeStop = 1,
    AudioMessageTypeSetVolume = 2,
    AudioMessageTypeGetVolume = 3,
    AudioMessageTypeMax = 4,
} AudioMessageType;

typedef struct {
    AudioMessageType type;
    TekoApiLock lock;
    bool* result;
    union {
        float* get_volume;
        const char* file_name;
        float set_volume;
    };
} AudioMessage;

#ifdef __cplusplus
extern "C" {
#endif

/** The volume as stored: 0 to 1 in hundredths; anything else (not a number, out of range) is brought there.
 */
float audio_volume_sanitise(float stored);
/** round(v x 100) / 100, halves away from zero. */
float audio_volume_round(float volume);
/** Scales `count` samples by the volume and the fade, advancing the fade per sample. */
void audio_adjust_volume(Audio* audio, int16_t* samples, size_t count);

#ifdef __cplusplus
}
#endif
