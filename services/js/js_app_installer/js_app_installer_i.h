#pragma once

// The installer's file work, apart from its thread: the install journal, putting a staged folder in place of the
// installed app, and finishing or undoing an install that a power loss cut short.

#include "js_app_installer.h"

#include <core/event_loop.h>
#include <storage.h>

#include <stdint.h>

#define JS_APP_INSTALLER_TAG "JsAppInstaller"
#define JS_APP_INSTALLER_JOURNAL_PATH JS_APP_INSTALLER_FOLDER "/install.json"
/** The installed app's folder while its replacement comes in. */
#define JS_APP_INSTALLER_PREVIOUS_PATH JS_APP_INSTALLER_FOLDER "/previous"

namespace js_app_installer {

/** What the service does before its loop, on the calling thread: the object with its loop, the recovery of an
 * interrupted install, the record. */
JsAppInstaller* start();
TekoEventLoop* event_loop(JsAppInstaller* installer);
/** For a loop that was stopped: withdraws the record and frees the object. */
void stop(JsAppInstaller* installer);

/** How far an install has come; saved before each step that changes the installed folder. */
enum class Step : int32_t {
    Idle = 0,
    /** The old folder is being copied aside; the installed folder is untouched. */
    Aside = 1,
    /** The copy aside is whole (when there was an old app); the installed folder is being replaced. */
    BringIn = 2,
    /** The new folder is whole; the copy aside is being removed. */
    Finish = 3,
};

/** Replaces the installed folder of `app_id` by a copy of `staged_folder`; false, with the old app back in place,
 * when that cannot be done. */
bool install_folder(Storage* storage, const char* staged_folder, const char* app_id);

/** At start: finishes an install that had brought the new app in whole, and undoes any other. */
void recover(Storage* storage);

/** Removes the staging folder with everything in it and makes it again, empty. */
bool empty_staging(Storage* storage);

} // namespace js_app_installer
