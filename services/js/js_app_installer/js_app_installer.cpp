#include "js_app_installer.h"
#include "js_app_installer_i.h"

#include <js_app/js_app_common.h>
#include <js_app/js_app_registry.h>
#include <js_app_launcher.h>
#include <web_server.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <storage_utils/dir_walk.h>
#include <teko_hal_random.h>
#include <toolbox/tar/tar_archive.h>

#include <algorithm>
#include <cstdlib>

#define TAG JS_APP_INSTALLER_TAG

namespace {

constexpr size_t kQueueDepth = 4;
// Room left on the card beside an unpacked package, for the settings and logs of everything else.
constexpr uint64_t kFreeReserve = 1u << 20;
// How long a stopped app may take to end before an install over it gives up.
constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kStopPollMs = 50;

typedef enum : uint8_t {
    JsAppInstallerCmdInvalid = 0,
    JsAppInstallerCmdStage = 1,
    JsAppInstallerCmdInstall = 2,
} JsAppInstallerCmd;

struct JsAppInstallerMsg {
    JsAppInstallerCmd cmd;
    TekoApiLock api_lock;
    union {
        struct {
            JsAppInstallerStageResult* result;
        } stage;
        struct {
            uint32_t install_key;
            JsAppInstallerError* error;
        } install;
    };
};

} // namespace

struct JsAppInstaller {
    TekoEventLoop* event_loop;
    TekoMessageQueue* msg_queue;
    Storage* storage;
    uint32_t staged_install_key;
    TekoString* staged_app_path;
};

namespace {

void forget_staging(JsAppInstaller* installer) {
    installer->staged_install_key = 0;
    if(installer->staged_app_path) teko_string_free(installer->staged_app_path);
    installer->staged_app_path = nullptr;
}

// What an unpack may write: the bound of a package, and no more than half the free room, since an install
// copies the staged app once more.
uint64_t unpack_budget(Storage* storage) {
    uint64_t total = 0, free_space = 0;
    bool read_only = false;
    if(storage_common_fs_info(storage, "/ext", &total, &free_space, &read_only) != FSE_OK) return 0;
    (void)read_only;
    if(free_space <= kFreeReserve) return 0;
    return std::min<uint64_t>(JS_APP_INSTALLER_UNPACK_MAX_BYTES, (free_space - kFreeReserve) / 2);
}

JsAppInstallerError unpack(JsAppInstaller* installer) {
    if(!js_app_installer::empty_staging(installer->storage)) return JsAppInstallerErrorUnpack;
    const uint64_t budget = unpack_budget(installer->storage);
    if(budget == 0) {
        TEKO_LOG_E(TAG, "No room to unpack %s", JS_APP_INSTALLER_PACKAGE_PATH);
        return JsAppInstallerErrorUnpack;
    }
    TarArchive* archive = tar_archive_alloc(installer->storage);
    JsAppInstallerError error = JsAppInstallerErrorNone;
    if(!tar_archive_open(archive, JS_APP_INSTALLER_PACKAGE_PATH, TarOpenModeReadAuto)) {
        TEKO_LOG_E(TAG, "Cannot open %s", JS_APP_INSTALLER_PACKAGE_PATH);
        error = JsAppInstallerErrorUnpack;
    } else {
        tar_archive_set_unpack_limits(archive, budget, JS_APP_INSTALLER_UNPACK_MAX_ENTRIES);
        if(!tar_archive_unpack_to(archive, JS_APP_INSTALLER_STAGING_PATH, nullptr)) {
            TEKO_LOG_E(TAG, "Cannot unpack %s", JS_APP_INSTALLER_PACKAGE_PATH);
            error = JsAppInstallerErrorUnpack;
        }
    }
    tar_archive_free(archive);
    return error;
}

// The first folder of the staging folder that loads as a package, or null with the error.
JsApp* find_app(JsAppInstaller* installer, TekoString* folder, JsAppInstallerError* error) {
    DirWalk* walk = dir_walk_alloc(installer->storage);
    dir_walk_set_recursive(walk, false);
    dir_walk_set_filter_cb(walk, dir_walk_is_dir_callback, nullptr);
    JsApp* found = nullptr;
    *error = JsAppInstallerErrorManifest;
    if(!dir_walk_open(walk, JS_APP_INSTALLER_STAGING_PATH)) {
        TEKO_LOG_E(TAG, "Cannot open %s", JS_APP_INSTALLER_STAGING_PATH);
    } else {
        JsApp* app = js_app_alloc();
        while(!found && dir_walk_read(walk, folder, nullptr) == DirWalkOK) {
            if(js_app_load_from_directory(app, teko_string_get_cstr(folder))) {
                TEKO_LOG_I(TAG, "Found app at %s", teko_string_get_cstr(folder));
                found = app;
            }
        }
        if(!found) {
            js_app_free(app);
            TEKO_LOG_E(TAG, "Cannot find a valid application folder");
        }
    }
    dir_walk_close(walk);
    dir_walk_free(walk);
    return found;
}

uint32_t new_install_key() {
    uint32_t key = 0;
    while(key == 0) key = teko_hal_random_get();
    return key;
}

void handle_stage(JsAppInstaller* installer, JsAppInstallerMsg* msg) {
    JsAppInstallerStageResult* result = msg->stage.result;
    forget_staging(installer);
    result->error = unpack(installer);
    TekoString* folder = teko_string_alloc();
    JsApp* app = nullptr;
    if(result->error == JsAppInstallerErrorNone) app = find_app(installer, folder, &result->error);
    JsAppInfo info;
    if(app && !js_app_get_info(app, &info)) {
        result->error = JsAppInstallerErrorManifest;
    } else if(app && !web_server_is_api_version_compatible(&info.manifest.api_version)) {
        TEKO_LOG_E(TAG, "App %s needs a newer API", info.manifest.id);
        result->error = JsAppInstallerErrorApiVersion;
    } else if(app) {
        result->error = JsAppInstallerErrorNone;
        installer->staged_install_key = new_install_key();
        installer->staged_app_path = folder;
        folder = nullptr;
        result->install_key = installer->staged_install_key;
        result->installed_app = js_app_registry_get_app(info.manifest.id);
        result->staged_app = app;
        app = nullptr;
    }
    if(app) js_app_free(app);
    if(folder) teko_string_free(folder);
    // Nothing of a refused package stays on the card.
    if(result->error != JsAppInstallerErrorNone) js_app_installer::empty_staging(installer->storage);
}

// An install never replaces the folder of the app that runs: it is stopped first, and the install is refused
// when it does not end.
bool stop_if_running(const char* app_id) {
    TekoString* running = teko_string_alloc();
    bool stopped = true;
    if(js_app_launcher_get_running_app_id(running) == JsAppLauncherStatusOk &&
       js_app_id_equal(teko_string_get_cstr(running), app_id)) {
        const JsAppLauncherStatus status = js_app_launcher_stop(JsAppLauncherStopModeForget);
        stopped = status == JsAppLauncherStatusOk || status == JsAppLauncherStatusNotRunning;
        for(uint32_t waited = 0; stopped; waited += kStopPollMs) {
            if(js_app_launcher_get_running_app_id(running) == JsAppLauncherStatusNotRunning) break;
            if(waited >= kStopWaitMs) stopped = false;
            if(stopped) teko_delay_ms(kStopPollMs);
        }
        if(!stopped) TEKO_LOG_E(TAG, "Cannot stop the running app %s", app_id);
    }
    teko_string_free(running);
    return stopped;
}

void handle_install(JsAppInstaller* installer, JsAppInstallerMsg* msg) {
    const uint32_t key = msg->install.install_key;
    if(key == 0 || key != installer->staged_install_key) {
        TEKO_LOG_E(TAG, "Wrong install key");
        *msg->install.error = JsAppInstallerErrorInstall;
        return;
    }
    JsApp* app = js_app_alloc();
    JsAppInfo info;
    JsAppInstallerError error = JsAppInstallerErrorInstall;
    if(!js_app_load_from_directory(app, teko_string_get_cstr(installer->staged_app_path)) ||
       !js_app_get_info(app, &info)) {
        TEKO_LOG_E(TAG, "The staged app no longer loads");
    } else if(stop_if_running(info.manifest.id) &&
              js_app_installer::install_folder(installer->storage, teko_string_get_cstr(installer->staged_app_path),
                                               info.manifest.id)) {
        TEKO_LOG_I(TAG, "Installed %s", info.manifest.id);
        error = JsAppInstallerErrorNone;
    }
    js_app_free(app);
    *msg->install.error = error;
    forget_staging(installer);
    js_app_installer::empty_staging(installer->storage);
}

void queue_callback(TekoEventLoopObject, void* context) {
    auto* installer = static_cast<JsAppInstaller*>(context);
    JsAppInstallerMsg msg;
    while(teko_message_queue_get(installer->msg_queue, &msg, 0) == TekoStatusOk) {
        switch(msg.cmd) {
        case JsAppInstallerCmdStage:
            handle_stage(installer, &msg);
            break;
        case JsAppInstallerCmdInstall:
            handle_install(installer, &msg);
            break;
        default:
            teko_check(false, "Unknown installer command");
        }
        api_lock_unlock(msg.api_lock);
    }
}

void post(JsAppInstaller* installer, JsAppInstallerMsg& msg) {
    msg.api_lock = api_lock_alloc_locked();
    teko_check(teko_message_queue_put(installer->msg_queue, &msg, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(msg.api_lock);
}

} // namespace

namespace js_app_installer {

JsAppInstaller* start() {
    auto* installer = static_cast<JsAppInstaller*>(calloc(1, sizeof(JsAppInstaller)));
    installer->event_loop = teko_event_loop_alloc();
    installer->msg_queue = teko_message_queue_alloc(kQueueDepth, sizeof(JsAppInstallerMsg));
    installer->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    teko_event_loop_subscribe_message_queue(installer->event_loop, installer->msg_queue, TekoEventLoopEventIn,
                                            queue_callback, installer);
    recover(installer->storage);
    teko_record_create(RECORD_JS_APP_INSTALLER, installer);
    return installer;
}

TekoEventLoop* event_loop(JsAppInstaller* installer) {
    return installer->event_loop;
}

void stop(JsAppInstaller* installer) {
    teko_record_destroy(RECORD_JS_APP_INSTALLER);
    forget_staging(installer);
    teko_event_loop_unsubscribe(installer->event_loop, installer->msg_queue);
    teko_message_queue_free(installer->msg_queue);
    teko_event_loop_free(installer->event_loop);
    teko_record_close(RECORD_STORAGE);
    free(installer);
}

} // namespace js_app_installer

extern "C" {

JsAppInstallerStageResult js_app_installer_stage(JsAppInstaller* installer) {
    teko_check(installer);
    JsAppInstallerStageResult result{};
    JsAppInstallerMsg msg{};
    msg.cmd = JsAppInstallerCmdStage;
    msg.stage.result = &result;
    post(installer, msg);
    return result;
}

JsAppInstallerError js_app_installer_install(JsAppInstaller* installer, uint32_t install_key) {
    teko_check(installer);
    JsAppInstallerError error = JsAppInstallerErrorInstall;
    JsAppInstallerMsg msg{};
    msg.cmd = JsAppInstallerCmdInstall;
    msg.install.install_key = install_key;
    msg.install.error = &error;
    post(installer, msg);
    return error;
}

int32_t js_app_installer_app(void*) {
    JsAppInstaller* installer = js_app_installer::start();
    for(;;) teko_event_loop_run(installer->event_loop);
}

} // extern "C"
