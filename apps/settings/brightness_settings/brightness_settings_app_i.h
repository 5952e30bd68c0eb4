#pragma once

#include "brightness_settings_app.h"

#include <app_shell.h>

#include <core/teko_string.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRIGHTNESS_SETTINGS_APPID "brightness_settings"

/** The app's own order of the modes (the service's is the other way round). */
typedef enum : uint8_t {
    BrightnessModeManual = 0,
    BrightnessModeAuto = 1,
    BrightnessModesCount = 2,
} BrightnessMode;

/** The brightness control service's mode and manual level. */
typedef struct BrightnessModel BrightnessModel;
/** On the thread that changed the service's state; at once when set, then after every change. */
typedef void (*BrightnessModelBrightnessChangedCallback)(BrightnessMode mode, uint8_t level, void* context);

BrightnessModel* brightness_model_alloc(void);
void brightness_model_free(BrightnessModel* model);
/** Replaces the subscription; null drops it. */
void brightness_model_set_callback(BrightnessModel* model, BrightnessModelBrightnessChangedCallback callback,
                                   void* context);
void brightness_model_set_auto_mode(BrightnessModel* model);
/** Manual mode at `level` (0 to 100). */
void brightness_model_set(BrightnessModel* model, uint8_t level);
BrightnessMode brightness_model_get_mode(BrightnessModel* model);
/** The manual level, whatever the mode. */
uint8_t brightness_model_get(BrightnessModel* model);
/** "Auto", or the manual level as "55%". */
void brightness_model_format(BrightnessModel* model, TekoString* out);

typedef enum : uint32_t {
    BrightnessSettingsEventAboutToExit = 0,
    BrightnessSettingsEventModeChanged = 1,
    BrightnessSettingsEventLevelChanged = 2,
    BrightnessSettingsEventChangedElsewhere = 3,
} BrightnessSettingsEvent;

/** The app's instance (the service's stored record is BrightnessSettings). */
typedef struct {
    AppShell* shell;
    BrightnessModel* model;
    /** The current scene's data, for the callbacks of other threads. */
    void* scene;
} BrightnessSettingsApp;

extern const Scene brightness_settings_scene_main;

#ifdef __cplusplus
}
#endif
