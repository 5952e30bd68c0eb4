/*
 * Shows the two rows of the Time settings menu, each with its value in force, and opens the scene
 * of the row chosen. A row's index leaves the GUI thread through the shell's event queue and comes
 * back to on_event as a custom event. The submenus are kept in the scene data from enter until
 * exit frees them.
 */
#include "../time_settings_i.h"

#include <app_shell_submenus.h>
#include <teko_hal_rtc.h>
#include <time_service.h>

namespace {

constexpr const char* kFormatTexts[] = {"24h", "12h"};

AppShellSubmenus* data_of(TimeSettingsApp* app) {
    return reinterpret_cast<AppShellSubmenus*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdMenu));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<TimeSettingsApp*>(context)->shell, index);
}

// The texts are made again at every enter, so a zone just chosen shows at once.
void on_enter(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettings settings;
    time_get_settings(app->time, &settings);
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    char abbreviation[TZUTIL_ABBR_SIZE];
    time_settings_zone_abbreviation(abbreviation, sizeof(abbreviation), &settings.timezone, &now.dt);
    // Room for the longest value: 7 characters of abbreviation, 3 bytes of hair space in UTF-8,
    // the ">" and the null make 12.
    char zone_text[16];
    time_settings_menu_text(zone_text, sizeof(zone_text), abbreviation);
    char format_text[16];
    // A format other than 12h shows as 24h.
    time_settings_menu_text(format_text, sizeof(format_text),
                            kFormatTexts[settings.time_format == TimeSettingTimeFormat12h ? 1 : 0]);
    AppShellSubmenus* menus = data_of(app);
    *menus = app_shell_submenus_alloc(app->shell);
    app_shell_submenus_add_item(app->shell, menus, "Time zone", zone_text, IdxTimeZone, item_callback, app);
    app_shell_submenus_add_item(app->shell, menus, "Time format", format_text, IdxTimeFormat, item_callback, app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        // This app's id goes along as the start argument of the settings menu. Back is then
        // reported as not handled; if no scene remains after it, app_shell_back hides the bar.
        app_shell_leave_to_settings_menu(app->shell, TIME_SETTINGS_APPID);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    switch(event->event) {
    case IdxTimeZone:
        scene_manager_next_scene(scenes, TimeSettingsSceneIdTimeZone);
        return true;
    case IdxTimeFormat:
        scene_manager_next_scene(scenes, TimeSettingsSceneIdTimeFormat);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    app_shell_submenus_free(app->shell, data_of(app));
}

} // namespace

extern "C" const Scene time_settings_scene_menu = {on_enter, on_exit, on_event, sizeof(AppShellSubmenus)};
