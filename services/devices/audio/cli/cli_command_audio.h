#pragma once

// The command `audio` of the command table.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;

void cli_command_audio(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
