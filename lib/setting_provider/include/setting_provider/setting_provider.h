#pragma once

// One typed settings structure kept in one JSON file {"version", "values"}, brought up to date by version
// migrations and repaired field by field: a device always comes up with usable settings.

#include <stdbool.h>
#include <stddef.h>

#include <core/teko_string.h>
#include <setting_provider/types/interface.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SettingProvider SettingProvider;

/** One step from `target_version` - 1 to `target_version`; runs with the old document current. */
typedef struct {
    int target_version;
    bool (*migrate_callback)(SettingProvider* provider);
} SettingProviderMigration;

typedef enum {
    MigrationResultOk = 0,
    MigrationResultSkipped = 1,
    MigrationResultFailure = 2,
} MigrationResult;

/** The path is resolved on the calling thread, so "/data/..." names the caller's own data folder. */
SettingProvider* setting_provider_alloc(const char* file_path, int settings_version,
                                        const SettingProviderMigration* migrations, size_t migrations_count);
void setting_provider_free(SettingProvider* provider);

/** Fills `value` from the file, repairing it as needed; false only when a needed rewrite failed. */
bool setting_provider_load(SettingProvider* provider, const SettingProviderSetting* root, void* value);
/** False when a field is invalid (nothing written) or the write failed. */
bool setting_provider_save(SettingProvider* provider, const SettingProviderSetting* root, const void* value);
/** Writes the defaults; `value` may be null. */
bool setting_provider_reset(SettingProvider* provider, const SettingProviderSetting* root, void* value);

/** Load from text, writing nothing; true only when every field loaded as stored. */
bool setting_provider_load_document(SettingProvider* provider, const SettingProviderSetting* root, const char* data,
                                    size_t size, void* value);
/** The document text the file would hold; false (and `data` untouched) when a field is invalid. */
bool setting_provider_save_document(SettingProvider* provider, const SettingProviderSetting* root, const void* value,
                                    TekoString* data);

#ifdef __cplusplus
}
#endif
