#pragma once

// What every part of the app platform agrees on: the app id rule and where apps and their data live.

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JS_APP_ID_MAX_LENGTH 32u

/** Installed packages: one folder per app id. */
#define JS_APPS_INSTALL_FOLDER "/ext/user_assets"
/** localStorage and stored setting values, one file each per app id. */
#define JS_APPS_RUNNER_DATA_FOLDER "/ext/apps_data/jsrunner"

/** 1 to 32 ASCII letters, digits, "_", "-" and "."; a "." neither first nor last. Never reads past the 33rd
 * character. */
bool js_app_is_valid_id(const char* id);

/** Ids name folders on a FAT volume, which treats names that differ only in letter case as one: two ids are the
 * same app when they are equal ignoring ASCII case. */
bool js_app_id_equal(const char* id, const char* other);

#ifdef __cplusplus
}
#endif
