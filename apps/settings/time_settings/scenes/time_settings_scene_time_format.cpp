/*
 * Lets the user pick the 24- or 12-hour clock in a selector shown on both displays and stores each
 * change as it is made. A step on the front list posts a notice from the GUI thread; the app
 * thread then reads the selector under the GUI lock, releases the lock and hands the new value to
 * the time service. If the service does not store it, the not-saved scene opens above this one.
 */
#include "../time_settings_i.h"

#include <gui.h>
#include <time_service.h>
#include <var_item_list.h>

#include <core/log.h>

namespace {

// The position is the stored value: the selector's index 0 or 1 is cast straight to
// TimeSettingTimeFormat, so the order must match that enum.
constexpr const char* kFormatTexts[] = {"24h", "12h"};

struct TimeSettingsSceneTimeFormat {
    VarItemList* front_list;
    VarItemList* back_list;
    // Rows of the lists above. Only the lists are freed, and the items must not be used after
    // that.
    VarItem* front_item;
    VarItem* back_item;
};

TimeSettingsSceneTimeFormat* data_of(TimeSettingsApp* app) {
    return reinterpret_cast<TimeSettingsSceneTimeFormat*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdTimeFormat));
}

// GUI thread, GUI lock held: the time service is called from the app thread, never while the GUI waits.
void change_callback(VarItem*, void* context) {
    app_shell_send_notice(static_cast<TimeSettingsApp*>(context)->shell, TIME_SETTINGS_EVENT_FORMAT_CHANGED);
}

// A null app gives a selector without a callback. The back list is made this way, so a step is
// reported once, by the front list.
VarItem* add_selector(VarItemList* list, TimeSettingsApp* app) {
    return var_item_list_add_selector(list, "Time format", nullptr, const_cast<const char**>(kFormatTexts), 2,
                                      app ? change_callback : nullptr, app);
}

void on_enter(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneTimeFormat* scene = data_of(app);
    TimeSettings settings;
    time_get_settings(app->time, &settings);
    // Called before the lock below is taken, since it takes the GUI lock itself; on_exit pops the
    // location again.
    app_shell_push_location(app->shell, "TIME FORMAT");
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front_list = var_item_list_alloc(app_shell_get_front_scene_window(app->shell));
    scene->front_item = add_selector(scene->front_list, app);
    scene->back_list = var_item_list_alloc(app_shell_get_back_scene_window(app->shell));
    scene->back_item = add_selector(scene->back_list, nullptr);
    var_item_set_value(scene->front_item, settings.time_format);
    var_item_set_value(scene->back_item, settings.time_format);
    widget_set_scrollbar_enabled(var_item_list_get_base(scene->front_list), true);
    widget_set_scrollbar_enabled(var_item_list_get_base(scene->back_list), true);
    gui_unlock(gui);
}

// At every step of the selector, before Back: the clock shows the new format at once.
void store_format(TimeSettingsApp* app, TimeSettingsSceneTimeFormat* scene) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    const auto format = TimeSettingTimeFormat(var_item_get_value(scene->front_item));
    gui_unlock(gui);
    TimeSettings settings;
    // The whole settings record is read and written back with one field changed, so the time zone
    // is kept.
    time_get_settings(app->time, &settings);
    // When steps come quickly, the first notice may already read the last value; a later one then
    // ends here without a write.
    if(settings.time_format == format) return;
    settings.time_format = format;
    if(time_set_settings(app->time, &settings)) return;
    TEKO_LOG_E(TIME_SETTINGS_TAG, "Error setting time format");
    // Back from the notice shows the list again with the format in force.
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdNotSaved);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        scene_manager_previous_scene(app_shell_get_scene_manager(app->shell));
        return true;
    }
    if(event->type == SceneManagerEventTypeCustom && event->event == TIME_SETTINGS_EVENT_FORMAT_CHANGED) {
        store_format(app, data_of(app));
        return true;
    }
    return false;
}

void on_exit(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneTimeFormat* scene = data_of(app);
    app_shell_pop_location(app->shell);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    var_item_list_free(scene->front_list);
    var_item_list_free(scene->back_list);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

extern "C" const Scene time_settings_scene_time_format = {on_enter, on_exit, on_event,
                                                          sizeof(TimeSettingsSceneTimeFormat)};
