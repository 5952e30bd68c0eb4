#pragma once

// The status lights, run by the co-processor: this service sends it 6-byte commands on link channel 3 (a
// preset in a colour, or the brightness). Callers are admitted one at a time, waiting at most 5000 ms; while
// the link is down every request answers Error at once.

#include <containers/pipe.h>
#include <core/teko_string.h>
#include <toolbox/color.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STATUS_LIGHTS "status_lights"

/** How long a caller waits for its turn, and a send for the link. */
#define STATUS_LIGHTS_API_TIMEOUT_MS 5000u

typedef enum {
    StatusLightsPresetOff = 0,
    StatusLightsPresetStaticColor = 1,
    StatusLightsPresetFade = 2,
    StatusLightsPresetRainbowGradient = 3,
    StatusLightsPresetBlink = 4,
    StatusLightsPresetNotification = 5,
    StatusLightsPresetsCount = 6,
} StatusLightsPreset;

typedef enum {
    StatusLightsStatusOk = 0,
    StatusLightsStatusTimeout = 1,
    StatusLightsStatusError = 2,
} StatusLightsStatus;

typedef struct {
    uint8_t val; /**< 0 to 100 */
} StatusLightsBrightness;

/* ---- the command on link channel 3: exactly 6 bytes, device to co-processor only ---- */
typedef enum {
    StatusLightsCommandIdRunPreset = 0,
    StatusLightsCommandIdSetBrightness = 1,
} StatusLightsCommandId;

#define STATUS_LIGHTS_COMMAND_SIZE 6u

typedef struct StatusLights StatusLights;

/** Service body "StatusLightsSrv"; never returns. */
int32_t status_lights_srv(void* context);

/** Not from the service's own thread; a null instance or a preset of 6 or more is fatal. */
StatusLightsStatus status_lights_run_preset(StatusLights* lights, StatusLightsPreset preset, Color color);
/** The value is limited to 100. */
StatusLightsStatus status_lights_set_brightness(StatusLights* lights, StatusLightsBrightness brightness);

/** The command `status_lights <r> <g> <b>`. */
void status_lights_cli_command(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
