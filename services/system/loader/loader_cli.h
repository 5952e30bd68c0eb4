#pragma once

// The command `loader` of the command table.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;

void loader_cli_command(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
