#pragma once

#include <stdbool.h>
#include <stdint.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
} SemVer;

typedef enum {
    SemVerOrderingEqual = 0,
    SemVerOrderingNewer = 1,
    SemVerOrderingOlder = 2,
} SemVerOrdering;

/** Exactly "X.Y.Z": 1 to 10 decimal digits per part, each within 32 bits. `version` is untouched on failure.
 */
bool semver_parse(SemVer* version, const char* source);

/** Newer when `instance` is the larger version. */
SemVerOrdering semver_compare(const SemVer* instance, const SemVer* other);

/** "major.minor.patch" */
void semver_to_string(const SemVer* version, TekoString* out);

#ifdef __cplusplus
}
#endif
