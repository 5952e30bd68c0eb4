#pragma once

// Module paths of the engine layer: "/" separated, relative to the folder of the module file being run.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Offset of the first character after the last "/", 0 when there is none. */
size_t js_path_base(const char* path);

/**
 * A normalised copy of the first `length` bytes (free it with free): "." components go, ".." takes the previous
 * component away, a leading "/" stays; on a relative path a ".." with nothing left to take stays in front, on an
 * absolute one it goes (nothing climbs above "/").
 */
char* js_path_normalize(const char* path, size_t length);

/**
 * The absolute path of `module_path` inside the folder `root` (free it with free), or null when it lies outside:
 * separators and white space around the module path are trimmed, the two are joined with one "/", and the
 * normalised result must begin with the normalised root and a "/".
 */
char* js_path_in_root(const char* root, const char* module_path);

#ifdef __cplusplus
}
#endif
