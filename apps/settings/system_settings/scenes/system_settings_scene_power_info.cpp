// The battery and USB readings, read again every 500 ms while the screen shows.

#include "../system_settings_i.h"

#include <font_registry.h>
#include <gui.h>
#include <label.h>

#include <core/event_loop.h>

namespace {

constexpr uint32_t kRefreshMs = 500;

// Both labels show the same text, so one buffer serves them. The labels live from on_enter to
// on_exit.
struct SceneInfo {
    Label* front;
    Label* back;
    char text[256];
};

SceneInfo* data_of(SystemSettings* app) {
    return reinterpret_cast<SceneInfo*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerInfo));
}

// Both callers run this before they take the GUI lock, so the GUI is not held up while the power
// service is asked and the text is built.
void read_text(SystemSettings* app, SceneInfo* scene) {
    PowerInfo info = {};
    power_get_info(app->power, &info);
    system_settings_power_text(scene->text, sizeof(scene->text), &info,
                               power_get_temperature_battery_celsius(info.temperature_battery));
}

// Call with the GUI lock held. The scrollbar is a setting of the shell's window, not of the label,
// so freeing the label does not undo it; on_exit does.
Label* info_label(Widget* window, const char* font, const char* text) {
    widget_set_scrollbar_enabled(window, true);
    Label* label = label_alloc(window);
    label_set_font(label, font);
    label_set_text_color(label, color_hex_to_rgb(0xFFFFFF));
    label_set_inline_text_color_formatting(label, true);
    label_set_text(label, text);
    return label;
}

// App thread.
void refresh(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneInfo* scene = data_of(app);
    read_text(app, scene);
    Gui* gui = app_shell_get_gui(app->shell);
    // The labels belong to the GUI's widget tree, while this runs on the app thread: they are
    // changed only under the lock.
    gui_lock(gui);
    label_set_text(scene->front, scene->text);
    label_set_text(scene->back, scene->text);
    gui_unlock(gui);
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneInfo* scene = data_of(app);
    // A first reading right away, so the labels start with real values instead of staying empty
    // until the first tick 500 ms later.
    read_text(app, scene);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front = info_label(app_shell_get_front_scene_window(app->shell), FONT_REGISTRY_PATH_REGULAR_5, scene->text);
    scene->back = info_label(app_shell_get_back_scene_window(app->shell),
                             "/ext/apps_assets/shared/fonts/vorn_regular_7.font", scene->text);
    gui_unlock(gui);
    // Started last: refresh uses both labels without a null check, so they must exist before it
    // can run.
    teko_event_loop_tick_set(app_shell_get_event_loop(app->shell), kRefreshMs, refresh, app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) return system_settings_back_to_power_menu(app);
    return false;
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneInfo* scene = data_of(app);
    // Period 0 with no callback stops the tick. This has to happen before the labels are freed, or
    // a later refresh would write to freed labels.
    teko_event_loop_tick_set(app_shell_get_event_loop(app->shell), 0, nullptr, nullptr);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    label_free(scene->front);
    label_free(scene->back);
    // The windows are the shell's and are used by other scenes too, so the scrollbars are switched
    // off again.
    widget_set_scrollbar_enabled(app_shell_get_front_scene_window(app->shell), false);
    widget_set_scrollbar_enabled(app_shell_get_back_scene_window(app->shell), false);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

extern "C" const Scene system_settings_scene_power_info = {on_enter, on_exit, on_event, sizeof(SceneInfo)};
