#include "js_app_installer.h"
#include "js_app_installer_i.h"

#include <js_app/js_app_common.h>

#include <core/check.h>
#include <core/log.h>
#include <setting_provider/setting_provider.h>

#include <cstring>
#include <string>

#define TAG JS_APP_INSTALLER_TAG

namespace js_app_installer {

namespace {

struct Journal {
    int32_t step;
    bool had_old;
    char app_id[JS_APP_ID_MAX_LENGTH + 1];
};

bool step_valid(const SettingProviderSetting*, int value) {
    return value >= int(Step::Idle) && value <= int(Step::Finish);
}

const SettingProviderIntInterface step_if = {step_valid, int(Step::Idle)};
const SettingProviderBoolInterface had_old_if = {nullptr, false};
const SettingProviderStringInterface app_id_if = {nullptr, "", sizeof(Journal::app_id)};
const SettingProviderSetting journal_nodes[] = {
    {"step", &step_if, nullptr, offsetof(Journal, step), SettingProviderSettingTypeInt},
    {"had_old", &had_old_if, nullptr, offsetof(Journal, had_old), SettingProviderSettingTypeBool},
    {"app_id", &app_id_if, nullptr, offsetof(Journal, app_id), SettingProviderSettingTypeString},
};
const SettingProviderStructInterface journal_if = {nullptr, journal_nodes, 3};
const SettingProviderSetting journal_root = {nullptr, &journal_if, nullptr, 0, SettingProviderSettingTypeStruct};

// The journal is a settings file, whose saves leave the old or the new document whatever the moment of a power
// loss.
Journal load_journal() {
    SettingProvider* provider = setting_provider_alloc(JS_APP_INSTALLER_JOURNAL_PATH, 1, nullptr, 0);
    Journal journal{};
    setting_provider_load(provider, &journal_root, &journal);
    setting_provider_free(provider);
    return journal;
}

bool save_journal(Step step, bool had_old, const char* app_id) {
    Journal journal{};
    journal.step = int32_t(step);
    journal.had_old = had_old;
    std::strncpy(journal.app_id, app_id, sizeof(journal.app_id) - 1);
    SettingProvider* provider = setting_provider_alloc(JS_APP_INSTALLER_JOURNAL_PATH, 1, nullptr, 0);
    const bool ok = setting_provider_save(provider, &journal_root, &journal);
    setting_provider_free(provider);
    if(!ok) TEKO_LOG_E(TAG, "Cannot save %s", JS_APP_INSTALLER_JOURNAL_PATH);
    return ok;
}

std::string installed_path(const char* app_id) {
    return std::string(JS_APPS_INSTALL_FOLDER "/") + app_id;
}

// Puts the old app (or nothing, when there was none) back in the installed folder; false leaves the journal for
// the next start to try again.
bool roll_back(Storage* storage, Step step, bool had_old, const char* app_id) {
    if(step == Step::BringIn) {
        const std::string installed = installed_path(app_id);
        if(!storage_simply_remove_recursive(storage, installed.c_str())) {
            TEKO_LOG_E(TAG, "Cannot delete app with id = %s", app_id);
            return false;
        }
        if(had_old) {
            const FS_Error error = storage_common_copy(storage, JS_APP_INSTALLER_PREVIOUS_PATH, installed.c_str());
            if(error != FSE_OK) {
                TEKO_LOG_E(TAG, "Cannot restore app with id = %s: %s", app_id, storage_error_get_desc(error));
                return false;
            }
        }
        TEKO_LOG_W(TAG, "App with id = %s restored", app_id);
    }
    if(!save_journal(Step::Idle, false, "")) return false;
    storage_simply_remove_recursive(storage, JS_APP_INSTALLER_PREVIOUS_PATH);
    return true;
}

bool finish(Storage* storage) {
    if(!storage_simply_remove_recursive(storage, JS_APP_INSTALLER_PREVIOUS_PATH)) {
        TEKO_LOG_W(TAG, "Cannot remove %s", JS_APP_INSTALLER_PREVIOUS_PATH);
    }
    return save_journal(Step::Idle, false, "");
}

} // namespace

bool install_folder(Storage* storage, const char* staged_folder, const char* app_id) {
    teko_check(storage && staged_folder && app_id);
    const std::string installed = installed_path(app_id);
    const bool had_old = storage_common_exists(storage, installed.c_str());
    // A rename on the card is a copy and a removal, so the old app is copied aside whole before its folder is
    // touched, and the journal says which of the two copies is whole.
    storage_simply_remove_recursive(storage, JS_APP_INSTALLER_PREVIOUS_PATH);
    if(!storage_simply_mkpath(storage, JS_APPS_INSTALL_FOLDER)) {
        TEKO_LOG_E(TAG, "Cannot create %s", JS_APPS_INSTALL_FOLDER);
        return false;
    }
    if(!save_journal(Step::Aside, had_old, app_id)) return false;
    if(had_old) {
        const FS_Error error = storage_common_copy(storage, installed.c_str(), JS_APP_INSTALLER_PREVIOUS_PATH);
        if(error != FSE_OK) {
            TEKO_LOG_E(TAG, "Cannot move directory: %s", storage_error_get_desc(error));
            roll_back(storage, Step::Aside, had_old, app_id);
            return false;
        }
    }
    if(!save_journal(Step::BringIn, had_old, app_id)) {
        roll_back(storage, Step::Aside, had_old, app_id);
        return false;
    }
    if(!storage_simply_remove_recursive(storage, installed.c_str())) {
        TEKO_LOG_E(TAG, "Cannot delete app with id = %s", app_id);
        roll_back(storage, Step::BringIn, had_old, app_id);
        return false;
    }
    const FS_Error error = storage_common_copy(storage, staged_folder, installed.c_str());
    if(error != FSE_OK) {
        TEKO_LOG_E(TAG, "Cannot move directory: %s", storage_error_get_desc(error));
        roll_back(storage, Step::BringIn, had_old, app_id);
        return false;
    }
    if(!save_journal(Step::Finish, had_old, app_id)) {
        // Without the mark the next start would take the whole new app for a half one.
        roll_back(storage, Step::BringIn, had_old, app_id);
        return false;
    }
    finish(storage);
    return true;
}

void recover(Storage* storage) {
    teko_check(storage);
    if(!storage_simply_mkpath(storage, JS_APP_INSTALLER_FOLDER))
        TEKO_LOG_E(TAG, "Cannot create %s", JS_APP_INSTALLER_FOLDER);
    const Journal journal = load_journal();
    const Step step = Step(journal.step);
    switch(step) {
    case Step::Idle:
        storage_simply_remove_recursive(storage, JS_APP_INSTALLER_PREVIOUS_PATH);
        break;
    case Step::Aside:
    case Step::BringIn:
        TEKO_LOG_W(TAG, "Undoing the interrupted install of %s", journal.app_id);
        if(js_app_is_valid_id(journal.app_id)) {
            roll_back(storage, step, journal.had_old, journal.app_id);
        } else {
            save_journal(Step::Idle, false, "");
        }
        break;
    case Step::Finish:
        TEKO_LOG_I(TAG, "Finishing the interrupted install of %s", journal.app_id);
        finish(storage);
        break;
    }
    empty_staging(storage);
}

bool empty_staging(Storage* storage) {
    if(!storage_simply_remove_recursive(storage, JS_APP_INSTALLER_STAGING_PATH)) {
        TEKO_LOG_E(TAG, "Cannot remove %s", JS_APP_INSTALLER_STAGING_PATH);
        return false;
    }
    if(!storage_simply_mkpath(storage, JS_APP_INSTALLER_STAGING_PATH)) {
        TEKO_LOG_E(TAG, "Cannot create %s", JS_APP_INSTALLER_STAGING_PATH);
        return false;
    }
    return true;
}

} // namespace js_app_installer
