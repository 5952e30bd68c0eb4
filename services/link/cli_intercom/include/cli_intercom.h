#pragma once

// The co-processor's own command line, carried over link channel 4: `sl_cli` hands its shell's pipe to the
// bridge, which announces a connection (Spawn), copies the user's bytes into Data messages and the
// co-processor's Data into the pipe, until either side ends it (Disconnect). One pipe at a time.

#include <containers/pipe.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_CLI_INTERCOM "cli_intercom"

/** A message is one frame: header (type in bits 7-6, payload length in bits 5-0), then the payload. */
typedef enum {
    CliIntercomMessageTypeSpawn = 0,
    CliIntercomMessageTypeDisconnect = 1,
    CliIntercomMessageTypeData = 2,
    CliIntercomMessageTypeMAX = 3,
} CliIntercomMessageType;

#define CLI_INTERCOM_PAYLOAD_MAX 63u

typedef enum {
    CliIntercomSpawnStatusOk = 0,
    CliIntercomSpawnStatusChannelTaken = 1,
    CliIntercomSpawnStatusTimeout = 2,
} CliIntercomSpawnStatus;

typedef struct CliIntercom CliIntercom;

/** Service body "CliIntercomSrv"; never returns. Waits for "cli" and the link. */
int32_t cli_intercom_srv(void* context);
CliIntercomSpawnStatus cli_intercom_spawn(CliIntercom* cli_intercom, PipeSide* pipe, bool close_pipe_on_detach);
/** Returns once the current connection has ended (at once when there is none). */
void cli_intercom_join(CliIntercom* cli_intercom);

/** The command `sl_cli`. */
void cli_command_sl_cli(PipeSide* pipe, TekoString* args, void* context);

/* ---- the decoder of frames from the co-processor, for the link callback and its fuzz target ---- */
typedef enum {
    CliIntercomFrameInvalid = 0, /**< dropped: a Spawn, type 3, a length that disagrees with the frame */
    CliIntercomFrameDisconnect = 1,
    CliIntercomFrameData = 2,
} CliIntercomFrame;

/** For Data, the payload and its length (1 to 63). */
CliIntercomFrame cli_intercom_frame_parse(const uint8_t* data, size_t size, const uint8_t** payload, size_t* length);

#ifdef __cplusplus
}
#endif
