/*
 * Starts the Time settings app and makes the texts its scenes show. The entry either fills a
 * settings descriptor and returns, or opens the time service, builds the shell, enters the menu
 * scene and stays in the event loop until it is stopped. The scenes get the app as their context
 * and reach both the shell and the time service through it.
 */
#include "time_settings_i.h"

#include <settings_helpers/app_desc.h>
#include <time_service.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by TimeSettingsSceneId, so the order must follow that enum.
const SceneArray kScenes[TimeSettingsSceneIdMax] = {
    &time_settings_scene_menu,
    &time_settings_scene_time_zone,
    &time_settings_scene_time_format,
    &time_settings_scene_not_saved,
};

// The format list reports from the GUI thread; the app thread reads the list when it comes.
const uint32_t kNotices[] = {TIME_SETTINGS_EVENT_FORMAT_CHANGED};

// Without the shell's own signal handler its about-to-exit event, 0, is not registered as a
// notice. Custom event 0 is thus free to mean IdxTimeZone.
AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, TimeSettingsSceneIdMax);
    config.header_text = "SETTINGS";
    config.location = "TIME";
    // Signal 0 stops the loop, signal 1 is not handled: a switch move stops the app without an exit animation.
    config.own_signal_handler = false;
    config.notice_events = kNotices;
    config.notice_count = sizeof(kNotices) / sizeof(kNotices[0]);
    return config;
}

} // namespace

extern "C" {

void time_settings_menu_text(char* out, size_t size, const char* value) {
    snprintf(out, size, "%s\u200A>", value);
}

void time_settings_zone_text(char* out, size_t size, const TzutilTzInfo* info) {
    char offset[DATETIME_OFFSET_TEXT_SIZE];
    datetime_format_offset(&info->offset, offset);
    snprintf(out, size, "UTC%s, %s", offset, info->name);
}

// The letters that apply at utc are put into the zone's abbreviation pattern. The limit is 8 bytes
// with the null, or size if that is smaller: a buffer of 16 still gets at most 7 characters.
void time_settings_zone_abbreviation(char* out, size_t size, const utz_zone_t* zone, const DateTime* utc) {
    utz_offset_t offset;
    const char* letters = utz_get_current_offset(zone, utc, &offset);
    utz_format_abbreviation(zone->abrev_formatter, letters, out, size < 8 ? size : 8);
}

int32_t time_settings_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "Time", "/ext/apps_assets/time_settings/images/clock_front_8x8.image",
                                    "/ext/apps_assets/time_settings/images/clock_back_11x11.image");
        return 0;
    }
    auto* app = static_cast<TimeSettingsApp*>(calloc(1, sizeof(TimeSettingsApp)));
    teko_check(app);
    // Opened before the first scene enters, as the scenes read app->time, and closed only after
    // the shell and its scenes are gone.
    app->time = static_cast<Time*>(teko_record_open(RECORD_TIME));
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app_shell_show(app->shell);
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdMenu);
    app_shell_run(app->shell);
    app_shell_hide(app->shell);
    app_shell_free(app->shell);
    teko_record_close(RECORD_TIME);
    free(app);
    return 0;
}

} // extern "C"
