#pragma once

// Keys, the mode switch and the encoder, as reported by the co-processor on link channel 0, turned into
// InputEvents with press timing on the hub "input_events". The switch position is a one-byte value cell.

#include <containers/pipe.h>
#include <core/pubsub.h>
#include <core/state.h>
#include <core/teko_string.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_INPUT_EVENTS "input_events"
#define RECORD_INPUT "input"

/** A press held this long is Long; Repeat follows every period after it. */
#define INPUT_PRESS_TICK_MS 150u
#define INPUT_SWITCH_DEFAULT_MS 1500u

typedef enum {
    InputKeyUp = 0,
    InputKeyDown = 1,
    InputKeyRight = 2,
    InputKeyLeft = 3,
    InputKeyOk = 4,
    InputKeyBack = 5,
    InputKeyStart = 6,
    // The five switch positions, position + 7.
    InputKeyVorn = 7,
    InputKeyCustom = 8,
    InputKeyOff = 9,
    InputKeyApps = 10,
    InputKeySettings = 11,
    InputKeyMAX = 12,
} InputKey;

typedef enum {
    InputTypePress = 0,
    InputTypeRelease = 1,
    InputTypeShort = 2,
    InputTypeLong = 3,
    InputTypeRepeat = 4,
    InputTypeMAX = 5,
} InputType;

typedef enum {
    InputSwitchPositionVorn = 0,
    InputSwitchPositionStatus = 1,
    InputSwitchPositionOff = 2,
    InputSwitchPositionApps = 3,
    InputSwitchPositionSettings = 4,
    /** In the cell: no position reported yet. */
    InputSwitchPositionMAX = 5,
} InputSwitchPosition;

typedef struct {
    uint8_t key; /**< InputKey */
    uint8_t type; /**< InputType */
    uint8_t sequence_source; /**< 0 made by the service, 1 injected by `input send` */
    uint32_t sequence_number; /**< shared by every event of one press; 0 when injected */
} InputEvent;

/* ---- the report on link channel 0: exactly 4 bytes ---- */
typedef enum {
    InputDeviceButton = 0,
    InputDeviceSwitch = 1,
    InputDeviceEncoder = 2,
} InputDevice;

typedef enum {
    InputButtonOk = 0,
    InputButtonBack = 1,
    InputButtonStart = 2,
} InputButton;

typedef enum {
    InputActionPress = 0,
    InputActionRelease = 1,
} InputAction;

#define INPUT_REPORT_SIZE 4u

typedef struct Input Input;

/** Service body "InputSrv"; never returns. */
int32_t input_srv(void* context);

/** From any thread: raise the key's press, release, or both (one whole press). */
void input_key_press(Input* input, InputKey key);
void input_key_release(Input* input, InputKey key);
void input_key_toggle(Input* input, InputKey key);
/** Cell of one byte, an InputSwitchPosition. */
TekoState* input_get_switch_pos(Input* input);
TekoPubSub* input_get_event_pubsub(Input* input);

const char* input_get_key_name(InputKey key);
const char* input_get_type_name(InputType type);

/** Link channel 0's receive callback; `context` is the Input. */
void input_intercom_rx_callback(const uint8_t* data, size_t size, void* context);

/** The command `input dump|send <key> <type>`. */
void input_cli_command(PipeSide* pipe, TekoString* args, void* context);

/* ---- the report decoder, for the link callback and its fuzz target ---- */
typedef enum {
    InputReportActionNone = 0, /**< no event: wrong size, unknown device, or a value naming no key */
    InputReportActionPress = 1,
    InputReportActionRelease = 2,
    InputReportActionToggle = 3,
} InputReportAction;

/** What a report asks for, and the key in `key`. */
InputReportAction input_report_decode(const uint8_t* data, size_t size, InputKey* key);

#ifdef __cplusplus
}
#endif
