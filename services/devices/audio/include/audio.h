#pragma once

// The audio service "AudioSrv": plays one raw 16-bit sound file at a time through the SAI and the amplifier,
// with fades, an amplifier warm-up and cool-down, and a stored volume. The record "audio" is its only way in.

#include <core/pubsub.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_AUDIO "audio"

typedef struct Audio Audio;

typedef enum {
    AudioEventVolumeUpdate = 0,
    AudioEventPlayEnd = 1,
} AudioEventType;

typedef struct {
    AudioEventType type;
} AudioEvent;

/** The service body of the table row "AudioSrv". */
int32_t audio_srv(void* context);

/** Plays the file once, replacing what plays; false only when it fails to open or read within the call. */
bool audio_play_file(Audio* audio, const char* file_name);
/** Fades out what plays; true when something was playing or about to start (PlayEnd follows). */
bool audio_stop(Audio* audio);
/** 0 to 1 (anything else is a programming error), taken to the nearest hundredth; asynchronous. */
void audio_set_volume(Audio* audio, float volume);
float audio_get_volume(Audio* audio);
TekoPubSub* audio_get_pubsub(Audio* audio);

#ifdef __cplusplus
}
#endif
