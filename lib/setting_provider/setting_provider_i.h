#pragma once

#include "setting_provider/setting_provider.h"

#include <cjson/cJSON.h>

struct Storage;

// Where the document text lives; the provider's own file operations go through storage, tests bring their own.
struct SettingProviderFileOps {
    // The parsed, not yet checked, root; null with the Warn logged when there is no document.
    cJSON* (*read)(SettingProvider* provider);
    // Writes the text whole; false with the Error logged.
    bool (*write)(SettingProvider* provider, const char* text, size_t size);
};

struct SettingProvider {
    Storage* storage;
    TekoString* file_path;
    const SettingProviderMigration* migrations;
    size_t migrations_count;
    int settings_version;
    cJSON* json_root; // non-null while an operation runs; at an operation's start: inside a migration
    cJSON* json_version;
    cJSON* json_values;
    const SettingProviderFileOps* file_ops;
};

#define SETTING_PROVIDER_TAG "SettingProvider"

// The parts of the file operations that work on the in-memory document.
void setting_provider_internal_init(SettingProvider* provider, int settings_version,
                                    const SettingProviderMigration* migrations, size_t migrations_count,
                                    const SettingProviderFileOps* file_ops);
void setting_provider_internal_fresh_document(SettingProvider* provider);
void setting_provider_internal_discard(SettingProvider* provider);
// Takes the parsed root; false (root discarded) when it is not a settings document.
bool setting_provider_internal_adopt(SettingProvider* provider, cJSON* root);
MigrationResult setting_provider_internal_migrate(SettingProvider* provider);
// Loads the root node from "values"; true when a default had to be substituted.
bool setting_provider_internal_load_values(SettingProvider* provider, const SettingProviderSetting* root, void* value);
