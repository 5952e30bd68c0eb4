#pragma once

// A few loose values in one flat JSON object in a file. Reads of a missing key store the caller's default, so
// the file fills itself in; writes stay in memory until the handle is freed.

#include <stdbool.h>

#include <cjson/cJSON.h>
#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JsonConfig JsonConfig;

typedef enum {
    JsonConfigStatusOk = 0,
    JsonConfigStatusMissing = 1, /**< key absent or of another type; file empty or not JSON */
    JsonConfigStatusError = 2, /**< file not opened, read or written */
} JsonConfigStatus;

/** Bytes a file may hold. A larger one is renamed with ".bad" appended, with a Warn line, and read as a file that
 * is not JSON (an empty object, Missing). */
#define JSON_CONFIG_FILE_LIMIT 16384u

JsonConfig* json_config_alloc(void);
/** Creates the file when missing. Error: no document, and the handle can only be freed. */
JsonConfigStatus json_config_open(JsonConfig* inst, const char* file_path);
/** Flushes pending writes, then frees the handle. */
JsonConfigStatus json_config_free(JsonConfig* inst);

JsonConfigStatus json_config_write_int(JsonConfig* inst, const char* key, int value);
JsonConfigStatus json_config_write_number(JsonConfig* inst, const char* key, float value);
JsonConfigStatus json_config_write_bool(JsonConfig* inst, const char* key, bool value);
JsonConfigStatus json_config_write_str(JsonConfig* inst, const char* key, const char* value);

/** Missing without a default leaves `val` alone; with one, the default is stored under the key and in `val`. */
JsonConfigStatus json_config_read_int(JsonConfig* inst, const char* key, int* val, const int* val_default);
JsonConfigStatus json_config_read_number(JsonConfig* inst, const char* key, float* val, const float* val_default);
JsonConfigStatus json_config_read_str(JsonConfig* inst, const char* key, TekoString* val, const char* val_default);

JsonConfigStatus json_config_read_single_number(char* file_path, const char* key, float* val, float* val_default);
JsonConfigStatus json_config_write_single_int(char* file_path, char* key, int value);
JsonConfigStatus json_config_write_single_number(char* file_path, const char* key, float value);
JsonConfigStatus json_config_write_single_str(char* file_path, const char* key, const char* val);

#ifdef __cplusplus
}
#endif
