#pragma once

// The manifest read from a storage file.

#include <stdbool.h>

#include <storage.h>
#include <update_manifest/update_manifest.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Reads the open file whole from its current position (1 to 10240 bytes) and parses it. False when the file is
 * empty or larger, the read is short, or the text is not JSON. */
bool updater_manifest_init_from_file(UpdateManifest* manifest, File* file);

#ifdef __cplusplus
}
#endif
