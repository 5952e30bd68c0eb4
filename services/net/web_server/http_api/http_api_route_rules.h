#pragma once

// The rules of the device routes that need no connection and no service: texts, names and paths.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HTTP_API_UPTIME_SIZE 32u

/** "%02lud %02luh %02lum %02lus" of whole days, hours of the day, minutes of the hour and seconds. */
void http_api_format_uptime(uint32_t seconds, char out[HTTP_API_UPTIME_SIZE]);
/** "unknown" when the flags could not be read, else from the two signature bits: "secure" for both, "other" for
 * one, "insecure" for neither. */
const char* http_api_firmware_security(bool known, uint32_t flags);
/** 1 to 63 characters of letters, digits, "-" and "_". */
bool http_api_log_filename_is_valid(const char* name);

/** A storage path as the routes take it: below "/ext" (or "/ext" itself), without empty, "." or ".." parts, a
 * part that ends in a dot or blank (the card drops those, so the name would be another), a backslash or a
 * control character. */
bool http_api_storage_path_is_clean(const char* path);
/** Inside one of the folders that hold other services' secrets (their settings and credentials), compared as the
 * card does, ignoring case. */
bool http_api_storage_path_is_secret(const char* path);
/** A folder that holds such a folder: removing or renaming it would take the secrets along. */
bool http_api_storage_path_holds_secrets(const char* path);
/** The last part of the path can go into a header's quoted text: no double quote, CR or LF. */
bool http_api_storage_filename_is_header_safe(const char* name);
/** 1 to 31 letters, digits, ".", "_" and "-", not ".", without "..". */
bool http_api_assets_app_name_is_valid(const char* name);
/** 1 to 64 letters, digits, ".", "_", "-" and "/", no "/" at either end, no "//" and no "..". */
bool http_api_assets_file_name_is_valid(const char* name);

#ifdef __cplusplus
}
#endif
