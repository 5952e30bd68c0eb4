#pragma once

#include <stdbool.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Paths are '/'-separated byte strings. "Cleaning" trims spaces, LF, CR and TAB from both ends and then drops
 * trailing '/' while more than one character remains, so "/" stays "/".
 */

/** The part after the last '/'; with trim_ext also without the extension, unless the name starts with its
 * '.'. */
void path_extract_filename(TekoString* path, TekoString* name, bool trim_ext);

/** The text after the last '/' up to the last '.' that follows it. */
void path_extract_filename_no_ext(const char* path, TekoString* filename);

/** The cleaned path's last component. */
void path_extract_basename(const char* path, TekoString* basename);

/** The cleaned path before its last '/'; "/x" gives "", a path without '/' comes back cleaned. */
void path_extract_dirname(const char* path, TekoString* dirname);

/** Cleans `path` and appends the suffix, trimmed of white space and then '/', with one '/' between. */
void path_append(TekoString* path, const char* suffix);

/** out_path = path, then path_append(out_path, suffix). */
void path_concat(const char* path, const char* suffix, TekoString* out_path);

/**
 * Resolves "." and "..". An absolute result replaces out_path and never rises above the root; a relative one
 * is appended to out_path, with ".." kept in front for every level above its start only when
 * allow_escape_root is set.
 */
void path_normalize(const char* path, TekoString* out_path, bool allow_escape_root);

/**
 * Swaps a leading directory prefix that ends on a component boundary; false when `path` does not start with
 * it. Trailing '/' of both prefixes are ignored.
 */
bool path_replace_prefix(const char* path, const char* old_prefix, const char* new_prefix, TekoString* out_path);

#ifdef __cplusplus
}
#endif
