#pragma once

#include "slider_view.h"
#include "sound_settings.h"

#include <app_shell.h>

#include <core/teko_string.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SOUND_SETTINGS_APPID "sound_settings"
#define SOUND_SETTINGS_CHANGE_SOUND "/ext/apps_assets/shared/sounds/volume_change.snd"

typedef struct Audio Audio;

/** The audio service's volume as the screens show it: whole percent on the grid of 5. */
typedef struct VolumeModel VolumeModel;
/** On the audio service's thread, after the volume changed (whoever changed it). */
typedef void (*VolumeModelVolumeChangedCallback)(void* context);

VolumeModel* volume_model_alloc(void);
void volume_model_free(VolumeModel* model);
/** Replaces the subscription; null drops it. */
void volume_model_set_callback(VolumeModel* model, VolumeModelVolumeChangedCallback callback, void* context);
/** 0 to 100 (more is fatal), as the audio service's 0 to 1. */
void volume_model_set(VolumeModel* model, uint8_t level);
uint8_t volume_model_get(VolumeModel* model);
/** "55%". */
void volume_model_format(VolumeModel* model, TekoString* out);
/** Whole percent, halves away from zero, then up to the next multiple of 5: 0.52 gives 55, 0.004 gives 0. */
uint8_t volume_model_level_of(float volume);

typedef enum : uint32_t {
    SoundSettingsEventAboutToExit = 0,
    /** The user moved the slider: the scene's value is the one to apply. */
    SoundSettingsEventVolumeChanged = 1,
    /** Ok or Start: the app is left as by Back. */
    SoundSettingsEventBackPressed = 2,
    SoundSettingsEventVolumeChangedExternally = 3,
} SoundSettingsEvent;

typedef struct {
    AppShell* shell;
    Audio* audio;
    VolumeModel* model;
    /** The current scene's data, for the GUI thread's callbacks. */
    void* scene;
} SoundSettings;

extern const Scene sound_settings_scene_main;

#ifdef __cplusplus
}
#endif
