#include "setting_provider_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <storage.h>

#include <cstdlib>
#include <cstring>
#include <new>

#define TAG SETTING_PROVIDER_TAG

// A file beyond this is treated as unreadable rather than allowed to exhaust the heap.
#define SETTING_PROVIDER_FILE_LIMIT (64u * 1024u)

// Storage has no atomic rename, so a save first writes the whole document beside the file. An interruption while
// the file itself is rewritten leaves the sibling complete, and the next load takes it.
#define SETTING_PROVIDER_SIBLING_SUFFIX ".new"

namespace {

TekoString* sibling_of(const SettingProvider* provider) {
    TekoString* sibling = teko_string_alloc_set(provider->file_path);
    teko_string_cat_str(sibling, SETTING_PROVIDER_SIBLING_SUFFIX);
    return sibling;
}

// Text of a whole file, or null with the Warn logged.
char* read_text(Storage* storage, const char* path, size_t* size) {
    File* file = storage_file_alloc(storage);
    char* buffer = nullptr;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_W(TAG, "Failed to open file for read: \"%s\".", path);
    } else {
        uint64_t file_size = storage_file_size(file);
        if(file_size == 0) {
            TEKO_LOG_W(TAG, "File is empty: \"%s\".", path);
        } else if(file_size > SETTING_PROVIDER_FILE_LIMIT) {
            TEKO_LOG_W(TAG, "Failed to read file: \"%s\".", path);
        } else {
            buffer = static_cast<char*>(malloc(size_t(file_size)));
            if(storage_file_read(file, buffer, size_t(file_size)) != file_size) {
                TEKO_LOG_W(TAG, "Failed to read file: \"%s\".", path);
                free(buffer);
                buffer = nullptr;
            } else {
                *size = size_t(file_size);
            }
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    return buffer;
}

bool is_document(const cJSON* root) {
    return cJSON_IsObject(root) && cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(root, "version")) &&
           cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(root, "values"));
}

bool write_text(Storage* storage, const char* path, const char* text, size_t size);

cJSON* storage_read(SettingProvider* provider) {
    const char* path = teko_string_get_cstr(provider->file_path);
    size_t size = 0;
    char* text = read_text(provider->storage, path, &size);
    cJSON* root = text ? cJSON_ParseWithLength(text, size) : nullptr;
    free(text);
    TekoString* sibling = sibling_of(provider);
    const bool has_sibling = storage_file_exists(provider->storage, teko_string_get_cstr(sibling));
    if(is_document(root)) {
        // A cut before the file itself was rewritten (or before the sibling went): the file is whole, the sibling
        // of no use.
        if(has_sibling) storage_common_remove(provider->storage, teko_string_get_cstr(sibling));
        teko_string_free(sibling);
        return root;
    }
    // Only an unusable main file makes the sibling of an interrupted save count.
    if(has_sibling) {
        text = read_text(provider->storage, teko_string_get_cstr(sibling), &size);
        cJSON* saved = text ? cJSON_ParseWithLength(text, size) : nullptr;
        if(is_document(saved)) {
            TEKO_LOG_W(TAG, "Recovered interrupted save: \"%s\".", teko_string_get_cstr(sibling));
            cJSON_Delete(root);
            root = saved;
            // The save is finished here, so the next load reads the file itself; the sibling stays until then.
            if(write_text(provider->storage, path, text, size)) {
                storage_common_remove(provider->storage, teko_string_get_cstr(sibling));
            }
        } else {
            // Cut while the sibling itself was written.
            cJSON_Delete(saved);
            storage_common_remove(provider->storage, teko_string_get_cstr(sibling));
        }
        free(text);
    }
    teko_string_free(sibling);
    return root;
}

bool write_text(Storage* storage, const char* path, const char* text, size_t size) {
    File* file = storage_file_alloc(storage);
    bool ok = storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS);
    if(!ok) {
        TEKO_LOG_E(TAG, "Failed to open file for write: \"%s\".", path);
    } else if(storage_file_write(file, text, size) != size) {
        TEKO_LOG_E(TAG, "Failed to write file: \"%s\".", path);
        ok = false;
    }
    // A close that fails may have lost the data still buffered.
    if(!storage_file_close(file) && ok) {
        TEKO_LOG_E(TAG, "Failed to write file: \"%s\".", path);
        ok = false;
    }
    storage_file_free(file);
    return ok;
}

bool storage_write(SettingProvider* provider, const char* text, size_t size) {
    TekoString* sibling = sibling_of(provider);
    bool ok = write_text(provider->storage, teko_string_get_cstr(sibling), text, size) &&
              write_text(provider->storage, teko_string_get_cstr(provider->file_path), text, size);
    if(ok) storage_common_remove(provider->storage, teko_string_get_cstr(sibling));
    teko_string_free(sibling);
    return ok;
}

const SettingProviderFileOps storage_ops = {storage_read, storage_write};

} // namespace

SettingProvider* setting_provider_alloc(const char* file_path, int settings_version,
                                        const SettingProviderMigration* migrations, size_t migrations_count) {
    teko_check(file_path);
    SettingProvider* provider = new SettingProvider{};
    setting_provider_internal_init(provider, settings_version, migrations, migrations_count, &storage_ops);
    provider->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    provider->file_path = teko_string_alloc_set_str(file_path);
    storage_common_resolve_path_and_ensure_app_directory(provider->storage, provider->file_path);
    return provider;
}

void setting_provider_free(SettingProvider* provider) {
    teko_check(provider);
    teko_record_close(RECORD_STORAGE);
    teko_string_free(provider->file_path);
    setting_provider_internal_discard(provider);
    delete provider;
}
