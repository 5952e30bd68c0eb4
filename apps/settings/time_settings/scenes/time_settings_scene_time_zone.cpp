/*
 * Lists the time zones with their offsets, selects the one in force and stores the one chosen.
 * on_enter compiles the list and adds one row per entry, so a row's index is also its entry's
 * index and comes back as the custom event. The list therefore stays in the scene data as long as
 * the rows do, and on_exit frees both.
 */
#include "../time_settings_i.h"

#include <app_shell_submenus.h>
#include <teko_hal_rtc.h>
#include <time_service.h>

#include <core/log.h>

#include <cstring>

namespace {

struct TimeSettingsSceneTimeZone {
    AppShellSubmenus menus;
    TzutilTzInfoList list;
};

TimeSettingsSceneTimeZone* data_of(TimeSettingsApp* app) {
    return reinterpret_cast<TimeSettingsSceneTimeZone*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdTimeZone));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<TimeSettingsApp*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneTimeZone* scene = data_of(app);
    // The offsets as they are today: a zone in summer time sorts by its summer offset.
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    scene->list = tzutil_compile_zone_list(&now.dt);
    TimeSettings settings;
    time_get_settings(app->time, &settings);
    // Row 0 is selected when no zone name is set or the name is not in the list.
    uint32_t selected = 0;
    for(size_t i = 0; i < scene->list.count; i++) {
        if(settings.timezone.name && strcmp(scene->list.entries[i].name, settings.timezone.name) == 0) {
            selected = uint32_t(i);
        }
    }
    app_shell_push_location(app->shell, "TIME ZONE");
    scene->menus = app_shell_submenus_alloc(app->shell);
    for(size_t i = 0; i < scene->list.count; i++) {
        char text[64];
        time_settings_zone_text(text, sizeof(text), &scene->list.entries[i]);
        app_shell_submenus_add_item(app->shell, &scene->menus, text, nullptr, uint32_t(i), item_callback, app);
    }
    app_shell_submenus_select(app->shell, &scene->menus, selected);
}

// False when the zone is not in the table or the time service did not store it.
bool store_zone(TimeSettingsApp* app, const char* name) {
    TEKO_LOG_D(TIME_SETTINGS_TAG, "Selected: %s", name);
    TimeSettings settings;
    time_get_settings(app->time, &settings);
    // The lookup works on the local copy of the settings. If it fails, the second call is skipped
    // and the service keeps what it had.
    if(utz_get_zone_by_name(name, &settings.timezone) && time_set_settings(app->time, &settings)) return true;
    TEKO_LOG_E(TIME_SETTINGS_TAG, "Error setting timezone");
    return false;
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(event->type == SceneManagerEventTypeBack) {
        scene_manager_previous_scene(scenes);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    // The chosen name lies in this list, which on_exit frees, so the zone is stored before any
    // change of scene.
    TimeSettingsSceneTimeZone* scene = data_of(app);
    // With 3 entries the events 0 to 2 pass; with an empty list none does, so no entry is read
    // past the end.
    if(event->event >= scene->list.count) return false;
    // Back to the menu, which shows the zone in force; a zone not stored is said so on the way.
    if(store_zone(app, scene->list.entries[event->event].name)) {
        scene_manager_previous_scene(scenes);
    } else {
        // Replaces this scene instead of covering it, so Back from the notice leads to the menu
        // and not to the list.
        scene_manager_replace_current_scene(scenes, TimeSettingsSceneIdNotSaved);
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneTimeZone* scene = data_of(app);
    app_shell_pop_location(app->shell);
    app_shell_submenus_free(app->shell, &scene->menus);
    tzutil_info_list_free(&scene->list);
    scene->list = {};
}

} // namespace

extern "C" const Scene time_settings_scene_time_zone = {on_enter, on_exit, on_event, sizeof(TimeSettingsSceneTimeZone)};
