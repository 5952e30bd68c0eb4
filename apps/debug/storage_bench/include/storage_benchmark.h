#pragma once

// The command `storage_benchmark`: card check, a count of the tree under "/ext", and write and read speeds of
// "/ext/benchmark.bin" at eight buffer sizes.

#include <containers/pipe.h>
#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

void storage_benchmark(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
