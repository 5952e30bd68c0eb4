#pragma once

// The command `storage` of the command table: files and partitions of the storage service for an operator.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;

void storage_command(PipeSide* pipe, TekoString* args, void* context);

/** The largest block `storage read_chunks` takes: the block is allocated whole. */
#define STORAGE_CLI_READ_CHUNK_MAX 65536u

#ifdef __cplusplus
}
#endif
