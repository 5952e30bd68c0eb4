/*
 * Keeps one settings document in memory for the length of an operation and moves values between it
 * and the caller's structure. A load reads and checks the root, migrates it, then fills the
 * structure while repairing fields, and writes the file back only if something changed. Migration
 * callbacks call the public load, save and reset again on the same provider; a non-null json_root
 * marks such nested calls, which work on the in-memory document and leave the writing to the outer
 * call. Each outer operation must therefore end with the document discarded.
 */
#include "setting_provider_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>

#define TAG SETTING_PROVIDER_TAG

// Overwrites the document pointers without freeing them, so the provider must not hold a document
// yet. The migrations array is kept by pointer and has to outlive the provider.
void setting_provider_internal_init(SettingProvider* provider, int settings_version,
                                    const SettingProviderMigration* migrations, size_t migrations_count,
                                    const SettingProviderFileOps* file_ops) {
    teko_check(settings_version >= 1);
    teko_check(migrations || migrations_count == 0);
    provider->migrations = migrations;
    provider->migrations_count = migrations_count;
    provider->settings_version = settings_version;
    provider->json_root = nullptr;
    provider->json_version = nullptr;
    provider->json_values = nullptr;
    provider->file_ops = file_ops;
}

// The version and values pointers point into the root's tree, so one delete covers all three.
// Clearing json_root also ends the state that in_migration() tests.
void setting_provider_internal_discard(SettingProvider* provider) {
    cJSON_Delete(provider->json_root);
    provider->json_root = nullptr;
    provider->json_version = nullptr;
    provider->json_values = nullptr;
}

void setting_provider_internal_fresh_document(SettingProvider* provider) {
    TEKO_LOG_T(TAG, "Resetting settings JSON structure...");
    setting_provider_internal_discard(provider);
    provider->json_root = cJSON_CreateObject();
    provider->json_version = cJSON_AddNumberToObject(provider->json_root, "version", provider->settings_version);
    provider->json_values = cJSON_AddObjectToObject(provider->json_root, "values");
    // One check after all three calls is enough, because cJSON's add helpers return null when
    // given a null parent.
    teko_check(provider->json_root && provider->json_version && provider->json_values);
}

// Owns `root` from the call on, whatever the result. A null root from a failed parse is accepted:
// the cJSON lookups and type tests take null and the first check rejects it.
bool setting_provider_internal_adopt(SettingProvider* provider, cJSON* root) {
    setting_provider_internal_discard(provider);
    cJSON* version = cJSON_GetObjectItemCaseSensitive(root, "version");
    cJSON* values = cJSON_GetObjectItemCaseSensitive(root, "values");
    const char* failure = nullptr;
    if(!cJSON_IsObject(root)) {
        failure = "Missing or invalid JSON root object.";
    } else if(!cJSON_IsNumber(version)) {
        failure = "Missing or invalid \"version\" field.";
    } else if(!cJSON_IsObject(values)) {
        failure = "Missing or invalid \"values\" field.";
    }
    if(failure) {
        TEKO_LOG_W(TAG, "%s", failure);
        cJSON_Delete(root);
        return false;
    }
    provider->json_root = root;
    provider->json_version = version;
    provider->json_values = values;
    return true;
}

// Runs one step per version: with 1 stored and 3 current, it runs the step targeting 2, then the
// one targeting 3. A failure can leave the document half migrated, so the callers replace it with
// a fresh one.
MigrationResult setting_provider_internal_migrate(SettingProvider* provider) {
    int stored = provider->json_version->valueint;
    const int current = provider->settings_version;
    if(stored == current) {
        TEKO_LOG_T(TAG, "Version is up to date: v.%d...", current);
        return MigrationResultSkipped;
    }
    if(stored > current) {
        TEKO_LOG_W(TAG, "Stored version: v%d is newer than supported: v.%d.", stored, current);
        return MigrationResultFailure;
    }
    while(stored < current) {
        // Steps are found by target version, so their order in the array does not matter; with
        // duplicates the first one wins.
        const SettingProviderMigration* step = nullptr;
        for(size_t i = 0; i < provider->migrations_count; i++) {
            if(provider->migrations[i].target_version == stored + 1) {
                step = &provider->migrations[i];
                break;
            }
        }
        if(!step) {
            TEKO_LOG_W(TAG, "Missing migration from: v.%d to: v.%d.", stored, stored + 1);
            return MigrationResultFailure;
        }
        TEKO_LOG_D(TAG, "Migrating from: v.%d to: v.%d...", stored, stored + 1);
        teko_check(step->migrate_callback);
        if(!step->migrate_callback(provider)) {
            TEKO_LOG_W(TAG, "Migration from: v.%d to: v.%d failed.", stored, stored + 1);
            return MigrationResultFailure;
        }
        // A step may have replaced the whole document with its save.
        teko_check(provider->json_root && provider->json_values);
        // Progress is counted here and not read from the document, since a save inside a step
        // already stamps it with the current version while later steps are still due.
        stored++;
    }
    // Looked up again because a step may have removed the version item or changed its type.
    provider->json_version = cJSON_GetObjectItemCaseSensitive(provider->json_root, "version");
    if(cJSON_IsNumber(provider->json_version)) {
        cJSON_SetNumberHelper(provider->json_version, current);
    } else {
        cJSON_DeleteItemFromObjectCaseSensitive(provider->json_root, "version");
        provider->json_version = cJSON_AddNumberToObject(provider->json_root, "version", current);
    }
    return MigrationResultOk;
}

bool setting_provider_internal_load_values(SettingProvider* provider, const SettingProviderSetting* root, void* value) {
    return setting_provider_internal_load(provider->json_values, root, value);
}

namespace {

// Reliable only while each outer operation discards its document on all return paths. A leftover
// document would make the next save look nested, and it would never reach the file.
bool in_migration(const SettingProvider* provider) {
    return provider->json_root != nullptr;
}

void check_args(const SettingProvider* provider, const SettingProviderSetting* root, const void* value) {
    teko_check(provider && root && value);
}

// Prints and writes the current document, then drops it whatever the outcome.
bool write_document(SettingProvider* provider) {
    char* text = cJSON_Print(provider->json_root);
    teko_check(text);
    // The length leaves out the terminating zero, so the file holds only the JSON text.
    bool ok = provider->file_ops->write(provider, text, std::strlen(text));
    cJSON_free(text);
    setting_provider_internal_discard(provider);
    return ok;
}

const char* path_of(const SettingProvider* provider) {
    return provider->file_path ? teko_string_get_cstr(provider->file_path) : "";
}

} // namespace

bool setting_provider_load(SettingProvider* provider, const SettingProviderSetting* root, void* value) {
    check_args(provider, root, value);
    TEKO_LOG_T(TAG, "Loading, file: \"%s\"...", path_of(provider));
    if(in_migration(provider)) {
        // The repair result can be dropped: repairs stay in the shared document, and a successful
        // migration makes the outer load write it anyway.
        setting_provider_internal_load_values(provider, root, value);
        return true;
    }
    bool rewrite = false;
    cJSON* parsed = provider->file_ops->read(provider);
    if(!parsed || !setting_provider_internal_adopt(provider, parsed)) {
        // The empty "values" object makes the field loads below fail one by one, and each failure
        // puts the default into both the JSON and `value`.
        setting_provider_internal_fresh_document(provider);
        rewrite = true;
    } else {
        switch(setting_provider_internal_migrate(provider)) {
        case MigrationResultSkipped:
            break;
        case MigrationResultOk:
            rewrite = true;
            break;
        case MigrationResultFailure:
            setting_provider_internal_fresh_document(provider);
            rewrite = true;
            break;
        }
    }
    // The compound assignment does not short-circuit, so `value` is filled even when a rewrite is
    // already due.
    rewrite |= setting_provider_internal_load_values(provider, root, value);
    if(!rewrite) {
        setting_provider_internal_discard(provider);
        return true;
    }
    return write_document(provider);
}

bool setting_provider_save(SettingProvider* provider, const SettingProviderSetting* root, const void* value) {
    check_args(provider, root, value);
    TEKO_LOG_T(TAG, "Saving, file: \"%s\"...", path_of(provider));
    // Must be sampled before the fresh document is created, because that sets json_root and would
    // make each save look nested.
    const bool nested = in_migration(provider);
    // Inside a migration this drops the old document, so a step has to load what it needs before
    // it saves.
    setting_provider_internal_fresh_document(provider);
    bool ok = setting_provider_internal_save(provider->json_values, root, value);
    if(nested) return ok;
    // The file has not been touched yet, so an invalid value leaves the stored settings as they
    // were.
    if(!ok) {
        setting_provider_internal_discard(provider);
        return false;
    }
    return write_document(provider);
}

bool setting_provider_reset(SettingProvider* provider, const SettingProviderSetting* root, void* value) {
    teko_check(provider && root);
    TEKO_LOG_T(TAG, "Resetting, file: \"%s\"...", path_of(provider));
    const bool nested = in_migration(provider);
    setting_provider_internal_fresh_document(provider);
    setting_provider_internal_reset(provider->json_values, root, value);
    // The defaults stay in memory for the following steps and the outer load.
    if(nested) return true;
    return write_document(provider);
}

bool setting_provider_load_document(SettingProvider* provider, const SettingProviderSetting* root, const char* data,
                                    size_t size, void* value) {
    check_args(provider, root, value);
    teko_check(data);
    teko_check(!in_migration(provider), "Document operation inside a migration");
    cJSON* parsed = cJSON_ParseWithLength(data, size);
    // No discard is needed on this path, as a rejected root is already deleted; `value` stays
    // untouched.
    if(!setting_provider_internal_adopt(provider, parsed)) return false;
    bool ok = true;
    if(setting_provider_internal_migrate(provider) == MigrationResultFailure) {
        // Defaults still reach the caller: the structure was valid.
        setting_provider_internal_fresh_document(provider);
        ok = false;
    }
    // The call returns true for a repair, hence the inversion. A successful migration alone still
    // counts as a clean load.
    if(setting_provider_internal_load_values(provider, root, value)) ok = false;
    setting_provider_internal_discard(provider);
    return ok;
}

bool setting_provider_save_document(SettingProvider* provider, const SettingProviderSetting* root, const void* value,
                                    TekoString* data) {
    check_args(provider, root, value);
    teko_check(data);
    teko_check(!in_migration(provider), "Document operation inside a migration");
    setting_provider_internal_fresh_document(provider);
    bool ok = setting_provider_internal_save(provider->json_values, root, value);
    if(ok) {
        char* text = cJSON_Print(provider->json_root);
        teko_check(text);
        teko_string_set_str(data, text);
        cJSON_free(text);
    }
    setting_provider_internal_discard(provider);
    return ok;
}
