#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A parsed "update.json": the parts of an update bundle and the checksum of its update stage. */
typedef struct UpdateManifest UpdateManifest;

/** The paths of a manifest, for updater_manifest_get_path. */
typedef enum {
    UpdateManifestPathStage = 0,
    UpdateManifestPathResources = 1,
    UpdateManifestPath917 = 2,
    UpdateManifestPath917Radio = 3,
    UpdateManifestPathDfu = 4,
} UpdateManifestPath;

/** Strings empty, numbers 0. */
UpdateManifest* updater_manifest_alloc(void);

/** Null is ignored. */
void updater_manifest_free(UpdateManifest* manifest);

/**
 * Parses `size` bytes of JSON text (no NUL terminator needed). On success every field is set, to its default
 * when its key is missing or of another JSON type; a document that is not an object leaves all at defaults.
 * False, with the record unchanged, when the text is not JSON.
 */
bool updater_manifest_init_from_memory(UpdateManifest* manifest, const char* data, size_t size);

/** Puts the five relative paths under `prefix`; empty paths stay empty, the update name is not a path. */
void updater_manifest_prefix_paths(UpdateManifest* manifest, const char* prefix);

/** The selected path (owned by the manifest), or null for a value outside the enumeration. */
const TekoString* updater_manifest_get_path(const UpdateManifest* manifest, UpdateManifestPath path);

const TekoString* updater_manifest_get_update_name(const UpdateManifest* manifest);
uint32_t updater_manifest_get_updater_stage_crc32(const UpdateManifest* manifest);
uint8_t updater_manifest_get_target(const UpdateManifest* manifest);
uint32_t updater_manifest_get_version(const UpdateManifest* manifest);
uint32_t updater_manifest_get_security_flags(const UpdateManifest* manifest);

#ifdef __cplusplus
}
#endif
