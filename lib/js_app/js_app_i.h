#pragma once

// Log tags of the app library.

#define JS_APP_TAG "JsApp"
#define JS_APP_MANIFEST_TAG "JsAppManifest"
#define JS_APP_REGISTRY_TAG "JsAppRegistry"
#define JS_APP_SETTINGS_TAG "JsAppSettings"
#define JS_APP_SETTINGS_STORAGE_TAG "JsAppSettingsStorage"
