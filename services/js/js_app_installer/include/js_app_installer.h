#pragma once

// The app installer "JsAppInstaller": installs an uploaded app package in two steps, one request at a time on its
// own thread. Staging unpacks "/ext/apps_data/js_app_installer/app.tgz" (plain, gzip or heatshrink tar) into the
// staging folder, finds the app in it and hands back the staged app, the installed app of the same id and a
// one-time install key; installing with that key puts the staged app in place of the installed one, keeping the
// old app until the new one is complete.

#include <js_app/js_app.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_APP_INSTALLER "js_app_installer"

#define JS_APP_INSTALLER_FOLDER "/ext/apps_data/js_app_installer"
/** Where the HTTP API writes an upload before it asks for staging. */
#define JS_APP_INSTALLER_PACKAGE_PATH JS_APP_INSTALLER_FOLDER "/app.tgz"
#define JS_APP_INSTALLER_STAGING_PATH JS_APP_INSTALLER_FOLDER "/staging"

/** The most an unpacked package may hold; less when the card has less room (see the architecture notes). */
#define JS_APP_INSTALLER_UNPACK_MAX_BYTES 104857600ull
#define JS_APP_INSTALLER_UNPACK_MAX_ENTRIES 4096u

typedef enum {
    JsAppInstallerErrorNone = 0,
    JsAppInstallerErrorUnpack = 1,
    JsAppInstallerErrorManifest = 2,
    JsAppInstallerErrorApiVersion = 3,
    JsAppInstallerErrorInstall = 4,
} JsAppInstallerError;

/** The caller frees both apps. */
typedef struct {
    JsAppInstallerError error;
    uint32_t install_key; /**< non-zero on success */
    JsApp* staged_app;
    JsApp* installed_app; /**< the app installed under the same id, or null */
} JsAppInstallerStageResult;

typedef struct JsAppInstaller JsAppInstaller;

/** Stages the uploaded package; any earlier staging is forgotten. */
JsAppInstallerStageResult js_app_installer_stage(JsAppInstaller* installer);

/** Installs what the last staging with this key staged; a running app of that id is stopped first. Every attempt
 * with the right key ends the staging, whatever its outcome. */
JsAppInstallerError js_app_installer_install(JsAppInstaller* installer, uint32_t install_key);

/** Service body: finishes or undoes an install that a power loss interrupted, publishes the record and serves
 * requests for ever. */
int32_t js_app_installer_app(void* context);

#ifdef __cplusplus
}
#endif
