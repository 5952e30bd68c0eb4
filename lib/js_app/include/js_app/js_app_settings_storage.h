#pragma once

// An app's settings schema bound to its values file "/ext/apps_data/jsrunner/<id>.settings.json": a settings
// tree over one values buffer (field after field in schema order, each from a multiple of 8 bytes of its group)
// that the setting provider loads, saves, resets, exports and imports.

#include <js_app/js_app_settings.h>

#include <core/teko_string.h>
#include <setting_provider/types/interface.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Schema files beyond this are refused unread. */
#define JS_APP_SETTINGS_SCHEMA_MAX_SIZE 65536u

typedef enum {
    JsAppSettingsStorageStatusOk = 0,
    JsAppSettingsStorageStatusSchemaMissing = 1,
    JsAppSettingsStorageStatusSchemaInvalid = 2,
    JsAppSettingsStorageStatusStorageFailure = 3,
} JsAppSettingsStorageStatus;

/** What every tree setting carries as its context. */
typedef struct {
    const JsAppSettingsNode* node;
    void* value; /**< the field's place in the values buffer */
} JsAppSettingsStorageSettingContext;

typedef struct JsAppSettingsStorage JsAppSettingsStorage;

/** The storage of the installed app `app_id`, or null with the status saying why. The buffer holds no values
 * until the first load, reset or import. */
JsAppSettingsStorage* js_app_settings_storage_alloc(const char* app_id, JsAppSettingsStorageStatus* status);
void js_app_settings_storage_free(JsAppSettingsStorage* storage);

/** The stored values into the buffer; missing, invalid or outdated ones become defaults and are written back. */
bool js_app_settings_storage_load(JsAppSettingsStorage* storage);
bool js_app_settings_storage_save(JsAppSettingsStorage* storage);
/** The defaults into the buffer and the file. */
bool js_app_settings_storage_reset(JsAppSettingsStorage* storage);
/** The buffer as the values file's document. */
bool js_app_settings_storage_export(JsAppSettingsStorage* storage, TekoString* out);
/** A document in the values file's format into the buffer, without writing the file; false when the text or any
 * value is refused. */
bool js_app_settings_storage_import(JsAppSettingsStorage* storage, const char* text, size_t size);

const JsAppSettings* js_app_settings_storage_get_schema(const JsAppSettingsStorage* storage);
/** The unnamed Struct whose interface lists the root fields; a Group's Struct lists its own. */
const SettingProviderSetting* js_app_settings_storage_get_root(const JsAppSettingsStorage* storage);
const JsAppSettingsNode* js_app_settings_storage_get_node(const SettingProviderSetting* setting);
void* js_app_settings_storage_get_value(const SettingProviderSetting* setting);

#ifdef __cplusplus
}
#endif
