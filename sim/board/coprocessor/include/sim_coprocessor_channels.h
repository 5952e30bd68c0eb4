#pragma once

// What the simulated co-processor does on its data channels: it reports keys, the mode switch and the
// encoder on channel 0, and it keeps the status-light commands it gets on channel 3 (and, when told, prints
// each on standard error). Call from device context (a device event or a firmware task).

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_INPUT_CHANNEL 0u
#define SIM_COPROCESSOR_LIGHTS_CHANNEL 3u
#define SIM_COPROCESSOR_LIGHTS_COMMAND_SIZE 6u
#define SIM_COPROCESSOR_CLI_CHANNEL 4u
#define SIM_COPROCESSOR_CLI_PROMPT "sl> "
/** The word that ends a connection from the co-processor's side. */
#define SIM_COPROCESSOR_CLI_DISCONNECT_WORD "exit"

typedef enum {
    SimCoprocessorButtonOk = 0,
    SimCoprocessorButtonBack = 1,
    SimCoprocessorButtonStart = 2,
} SimCoprocessorButton;

/** Installs the channel handlers (after sim_coprocessor_attach) and forgets what they kept. */
void sim_coprocessor_channels_attach(void);

/* ---- channel 0: 4-byte reports {device, 0, value...}; false while the channel is not open ---- */
bool sim_coprocessor_input_button(uint8_t button, bool pressed);
/** Presses now and releases `ms` later. */
bool sim_coprocessor_input_hold(uint8_t button, uint32_t ms);
bool sim_coprocessor_input_switch(uint8_t position);
bool sim_coprocessor_input_encoder(int16_t delta);
/** Any bytes as one report, for the ones the firmware must drop. */
bool sim_coprocessor_input_raw(const uint8_t* bytes, size_t size);

/* ---- channel 3: every frame kept as it came ---- */
/** Prints each command on standard error as "coprocessor: status lights XX XX XX XX XX XX". */
void sim_coprocessor_lights_set_echo(bool echo);
size_t sim_coprocessor_lights_count(void);
/** What the lights show after the last commands: the preset running (0 off), its colour and the brightness
 * (0 to 100; 100 until one is set). */
typedef struct {
    uint8_t preset;
    uint8_t r, g, b;
    uint8_t brightness;
} SimStatusLightsShown;
SimStatusLightsShown sim_coprocessor_lights_shown(void);
/** Copies the frame `index` (oldest 0) into `out`, at most `size` bytes; its length, 0 when there is none. */
size_t sim_coprocessor_lights_get(size_t index, uint8_t* out, size_t size);

/* ---- channel 4: a small command line. On Spawn it sends its prompt; it echoes what it gets, answers each
 * line ("help" lists its words, anything else is unknown) and ends the connection with Disconnect on its
 * disconnect word. ---- */
uint32_t sim_coprocessor_cli_spawns(void);
/** Disconnect messages received from the firmware. */
uint32_t sim_coprocessor_cli_disconnects(void);
bool sim_coprocessor_cli_connected(void);
/** Any bytes as one frame on channel 4, for the ones the firmware must drop. */
bool sim_coprocessor_cli_send_raw(const uint8_t* bytes, size_t size);
/** Text as Data messages of at most 63 bytes. */
bool sim_coprocessor_cli_send_text(const char* text);

#ifdef __cplusplus
}
#endif
