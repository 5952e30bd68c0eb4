#include "toolbox/json/json_helper.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <storage.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The flush first writes the whole document beside the file; an interruption while the file itself is rewritten
// leaves the sibling complete, and the next open takes it when the file is unusable.
#define JSON_CONFIG_SIBLING_SUFFIX ".new"
// A file past the limit is set aside under this suffix and read as a bad one.
#define JSON_CONFIG_ASIDE_SUFFIX ".bad"

struct JsonConfig {
    char* file_path;
    cJSON* root;
    bool write_pending;
};

namespace {

constexpr const char* kTag = "JsonConfig";

char* path_with(const char* path, const char* suffix) {
    const size_t size = std::strlen(path) + std::strlen(suffix) + 1;
    char* sibling = static_cast<char*>(malloc(size));
    std::strcpy(sibling, path);
    std::strcat(sibling, suffix);
    return sibling;
}

char* sibling_of(const char* path) {
    return path_with(path, JSON_CONFIG_SIBLING_SUFFIX);
}

bool too_large(File* file) {
    return storage_file_size(file) > JSON_CONFIG_FILE_LIMIT;
}

// A file too large to read is no configuration: it is kept aside for whoever wants to look at it.
void set_aside(Storage* storage, const char* path) {
    char* aside = path_with(path, JSON_CONFIG_ASIDE_SUFFIX);
    storage_common_remove(storage, aside);
    const FS_Error error = storage_common_rename(storage, path, aside);
    TEKO_LOG_W(kTag, "\"%s\" is over %u bytes: %s", path, unsigned(JSON_CONFIG_FILE_LIMIT),
               error == FSE_OK ? "kept aside, defaults used" : "defaults used");
    if(error != FSE_OK) storage_common_remove(storage, path);
    free(aside);
}

// Whole text of an open file of at most JSON_CONFIG_FILE_LIMIT bytes; false on a short read.
bool read_all(File* file, char** text, size_t* size) {
    const uint64_t file_size = storage_file_size(file);
    teko_check(file_size <= JSON_CONFIG_FILE_LIMIT);
    *size = size_t(file_size);
    *text = static_cast<char*>(malloc(*size + 1));
    if(storage_file_read(file, *text, *size) != *size) {
        free(*text);
        *text = nullptr;
        return false;
    }
    (*text)[*size] = '\0';
    return true;
}

cJSON* parse_object(const char* text, size_t size) {
    cJSON* root = cJSON_ParseWithLength(text, size);
    if(cJSON_IsObject(root)) return root;
    cJSON_Delete(root);
    return nullptr;
}

cJSON* recover_sibling(Storage* storage, const char* path) {
    char* sibling = sibling_of(path);
    cJSON* root = nullptr;
    File* file = storage_file_alloc(storage);
    if(storage_file_open(file, sibling, FSAM_READ, FSOM_OPEN_EXISTING)) {
        char* text = nullptr;
        size_t size = 0;
        if(storage_file_size(file) > 0 && !too_large(file) && read_all(file, &text, &size)) {
            root = parse_object(text, size);
            free(text);
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    free(sibling);
    return root;
}

bool write_text(Storage* storage, const char* path, const char* text, size_t size) {
    File* file = storage_file_alloc(storage);
    bool ok =
        storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS) && storage_file_write(file, text, size) == size;
    // A close that fails may have lost the data still buffered.
    if(!storage_file_close(file)) ok = false;
    storage_file_free(file);
    return ok;
}

void check_document(const JsonConfig* inst, const char* key) {
    teko_assert(inst && inst->root && key);
}

void put(JsonConfig* inst, const char* key, cJSON* item) {
    // Every member of the name goes: an edited file may hold a key twice, and a duplicate left before the new
    // value would be the one read next time.
    while(cJSON_GetObjectItemCaseSensitive(inst->root, key)) cJSON_DeleteItemFromObjectCaseSensitive(inst->root, key);
    cJSON_AddItemToObject(inst->root, key, item);
    inst->write_pending = true;
}

template <typename Write> JsonConfigStatus write_single(const char* file_path, Write write) {
    JsonConfig* inst = json_config_alloc();
    if(json_config_open(inst, file_path) == JsonConfigStatusError) {
        json_config_free(inst);
        return JsonConfigStatusError;
    }
    write(inst);
    return json_config_free(inst);
}

} // namespace

extern "C" {

JsonConfig* json_config_alloc(void) {
    return static_cast<JsonConfig*>(calloc(1, sizeof(JsonConfig)));
}

JsonConfigStatus json_config_open(JsonConfig* inst, const char* file_path) {
    teko_check(inst && file_path);
    teko_check(!inst->file_path, "JsonConfig already opened");
    inst->file_path = strdup(file_path);

    Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    JsonConfigStatus status = JsonConfigStatusError;
    if(storage_file_open(file, file_path, FSAM_READ_WRITE, FSOM_OPEN_ALWAYS)) {
        char* text = nullptr;
        size_t size = 0;
        bool aside = false;
        if(storage_file_size(file) == 0) {
            status = JsonConfigStatusMissing;
        } else if(too_large(file)) {
            status = JsonConfigStatusMissing;
            aside = true;
        } else if(read_all(file, &text, &size)) {
            inst->root = parse_object(text, size);
            status = inst->root ? JsonConfigStatusOk : JsonConfigStatusMissing;
            free(text);
        }
        storage_file_close(file);
        if(aside) set_aside(storage, file_path);
        if(status == JsonConfigStatusOk) {
            // A cut before the file itself was rewritten (or before the sibling went): the file is whole.
            char* sibling = sibling_of(file_path);
            if(storage_file_exists(storage, sibling)) storage_common_remove(storage, sibling);
            free(sibling);
        }
        if(status == JsonConfigStatusMissing) {
            inst->root = recover_sibling(storage, file_path);
            if(inst->root) {
                status = JsonConfigStatusOk;
                inst->write_pending = true; // put the recovered document back in place
            } else {
                inst->root = cJSON_CreateObject();
                inst->write_pending = true;
            }
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return status;
}

JsonConfigStatus json_config_free(JsonConfig* inst) {
    teko_check(inst);
    JsonConfigStatus status = JsonConfigStatusOk;
    if(inst->write_pending && inst->root) {
        char* text = cJSON_Print(inst->root);
        teko_check(text);
        const size_t size = std::strlen(text);
        Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        char* sibling = sibling_of(inst->file_path);
        if(write_text(storage, sibling, text, size) && write_text(storage, inst->file_path, text, size)) {
            storage_common_remove(storage, sibling);
        } else {
            status = JsonConfigStatusError;
        }
        free(sibling);
        teko_record_close(RECORD_STORAGE);
        cJSON_free(text);
    }
    free(inst->file_path);
    cJSON_Delete(inst->root);
    free(inst);
    return status;
}

JsonConfigStatus json_config_write_int(JsonConfig* inst, const char* key, int value) {
    check_document(inst, key);
    put(inst, key, cJSON_CreateNumber(value));
    return JsonConfigStatusOk;
}

JsonConfigStatus json_config_write_number(JsonConfig* inst, const char* key, float value) {
    check_document(inst, key);
    put(inst, key, cJSON_CreateNumber(double(value)));
    return JsonConfigStatusOk;
}

JsonConfigStatus json_config_write_bool(JsonConfig* inst, const char* key, bool value) {
    check_document(inst, key);
    put(inst, key, cJSON_CreateBool(value));
    return JsonConfigStatusOk;
}

JsonConfigStatus json_config_write_str(JsonConfig* inst, const char* key, const char* value) {
    check_document(inst, key);
    teko_assert(value);
    put(inst, key, cJSON_CreateString(value));
    return JsonConfigStatusOk;
}

JsonConfigStatus json_config_read_int(JsonConfig* inst, const char* key, int* val, const int* val_default) {
    check_document(inst, key);
    teko_assert(val);
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(inst->root, key);
    // A number beyond the type's range (1e300, or an infinity the text spelt as 1e400) is no value of it.
    if(cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && item->valuedouble >= double(INT_MIN) &&
       item->valuedouble <= double(INT_MAX)) {
        *val = item->valueint;
        return JsonConfigStatusOk;
    }
    if(val_default) {
        json_config_write_int(inst, key, *val_default);
        *val = *val_default;
    }
    return JsonConfigStatusMissing;
}

JsonConfigStatus json_config_read_number(JsonConfig* inst, const char* key, float* val, const float* val_default) {
    check_document(inst, key);
    teko_assert(val);
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(inst->root, key);
    if(cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && std::fabs(item->valuedouble) <= double(FLT_MAX)) {
        *val = float(item->valuedouble);
        return JsonConfigStatusOk;
    }
    if(val_default) {
        json_config_write_number(inst, key, *val_default);
        *val = *val_default;
    }
    return JsonConfigStatusMissing;
}

JsonConfigStatus json_config_read_str(JsonConfig* inst, const char* key, TekoString* val, const char* val_default) {
    check_document(inst, key);
    teko_assert(val);
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(inst->root, key);
    if(cJSON_IsString(item) && item->valuestring) {
        teko_string_set_str(val, item->valuestring);
        return JsonConfigStatusOk;
    }
    if(val_default) {
        json_config_write_str(inst, key, val_default);
        teko_string_set_str(val, val_default);
    }
    return JsonConfigStatusMissing;
}

JsonConfigStatus json_config_read_single_number(char* file_path, const char* key, float* val, float* val_default) {
    JsonConfig* inst = json_config_alloc();
    if(json_config_open(inst, file_path) == JsonConfigStatusError) {
        json_config_free(inst);
        if(val_default) *val = *val_default;
        return JsonConfigStatusError;
    }
    JsonConfigStatus status = json_config_read_number(inst, key, val, val_default);
    json_config_free(inst);
    return status;
}

JsonConfigStatus json_config_write_single_int(char* file_path, char* key, int value) {
    return write_single(file_path, [&](JsonConfig* inst) { json_config_write_int(inst, key, value); });
}

JsonConfigStatus json_config_write_single_number(char* file_path, const char* key, float value) {
    return write_single(file_path, [&](JsonConfig* inst) { json_config_write_number(inst, key, value); });
}

JsonConfigStatus json_config_write_single_str(char* file_path, const char* key, const char* val) {
    return write_single(file_path, [&](JsonConfig* inst) { json_config_write_str(inst, key, val); });
}

} // extern "C"
