/*
 * Offers Start and Setup for the loaded app, as a dialog on the front display and a matching menu
 * on the back one. A choice in the dialog is posted from the GUI thread as an event, and on_event
 * turns it into a move to the Run or Setup scene. The widgets live from entry to exit and are
 * created and freed under the GUI lock.
 */
#include "../js_app_launcher_i.h"

#include <dialog.h>
#include <gui.h>
#include <menu.h>

namespace {

struct SceneStart {
    Dialog* front_dialog;
    Menu* back_menu;
};

SceneStart* data_of(JsAppLauncher* launcher) {
    return reinterpret_cast<SceneStart*>(
        scene_manager_get_scene_data(launcher->scene_manager, JsAppLauncherSceneStart));
}

// GUI thread.
void dialog_callback(uint8_t option, void* context) {
    // Option 0 is the first text given to dialog_set_options, "Start"; another number means Setup.
    js_app_launcher_post_event(static_cast<JsAppLauncher*>(context),
                               option == 0 ? JsAppLauncherEventStart : JsAppLauncherEventSetup, true);
}

void on_enter(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneStart* scene = data_of(launcher);
    gui_lock(launcher->gui);
    scene->front_dialog = dialog_alloc(launcher->front_window);
    dialog_set_icon(scene->front_dialog, launcher->js_app_info.path.icon.front);
    dialog_set_text(scene->front_dialog, launcher->js_app_info.manifest.name);
    dialog_set_options(scene->front_dialog, "Start", "Setup");
    dialog_set_option_colors(scene->front_dialog, Color{0x5E, 0xC5, 0x22, 0xFF}, Color{0x16, 0x6D, 0xFF, 0xFF});
    dialog_set_callback(scene->front_dialog, dialog_callback, launcher);
    scene->back_menu = menu_alloc(launcher->back_window);
    // These items have no callback: the choice is made in the front dialog.
    menu_add_item(scene->back_menu, "Start", nullptr, "/ext/apps_assets/shared/images/start_11x11.image", 0, nullptr,
                  nullptr);
    menu_add_item(scene->back_menu, "Setup", nullptr, "/ext/apps_assets/shared/images/setup_11x11.image", 1, nullptr,
                  nullptr);
    gui_unlock(launcher->gui);
    js_app_launcher_set_bar_visible(launcher, true);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    if(event->type != SceneManagerEventTypeCustom) return false;
    if(event->event == JsAppLauncherEventStart) {
        scene_manager_next_scene(launcher->scene_manager, JsAppLauncherSceneRun);
        return true;
    }
    if(event->event == JsAppLauncherEventSetup) {
        // The location goes in before the scene is entered, because Setup pops one at once when it
        // cannot show the settings.
        js_app_launcher_push_location(launcher, "SETUP");
        scene_manager_next_scene(launcher->scene_manager, JsAppLauncherSceneSetup);
        return true;
    }
    return false;
}

void on_exit(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneStart* scene = data_of(launcher);
    gui_lock(launcher->gui);
    // No null checks are needed, as on_enter creates both widgets unconditionally.
    dialog_free(scene->front_dialog);
    menu_free(scene->back_menu);
    gui_unlock(launcher->gui);
    *scene = {};
}

} // namespace

const Scene js_app_launcher_scene_start = {on_enter, on_exit, on_event, sizeof(SceneStart)};
