// Shutting down is refused while a USB cable is in: the hint stays until the cable is out, then the question
// comes back.

#include "../system_settings_i.h"

namespace {

// Both members are set in on_enter and released in on_exit; the block itself belongs to the scene
// manager.
struct SceneUnplugUsb {
    SystemSettingsStatusViews views;
    TekoPubSubSubscription* usb;
};

SceneUnplugUsb* data_of(SystemSettings* app) {
    return reinterpret_cast<SceneUnplugUsb*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerUnplugUsb));
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneUnplugUsb* scene = data_of(app);
    // Comes before the state is read below, so an unplugging in between is not lost. If both
    // report it, the second notice reaches the shut down question, which finds no cable and stays.
    scene->usb = system_settings_usb_subscribe(app);
    scene->views = system_settings_status_views_alloc(app, "/ext/apps_assets/settings/images/warning_front_8x8.image",
                                                      "/ext/apps_assets/shared/images/error_back_11x11.image", false,
                                                      "Unplug USB cable\nto continue");
    // Unplugged between the choice and the subscription: no notice would come.
    if(!power_is_usb_connected(app->power)) app_shell_send_notice(app->shell, SystemSettingsEventUsbChanged);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) return system_settings_back_to_power_menu(app);
    // The hint has no answers to choose from: besides Back, only a change of the cable matters.
    if(event->type != SceneManagerEventTypeCustom || event->event != SystemSettingsEventUsbChanged) return false;
    // With the cable still in, the notice is taken and the hint stays. With it out, the question
    // takes this scene's place on the stack instead of going on top, so the hint is not left
    // beneath it.
    if(!power_is_usb_connected(app->power)) {
        scene_manager_replace_current_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerShutDownConfirm);
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneUnplugUsb* scene = data_of(app);
    // Each visit subscribes anew, so the subscription has to end with the visit, or swapping back
    // and forth would pile them up.
    system_settings_usb_unsubscribe(app, scene->usb);
    system_settings_status_views_free(app, &scene->views);
    scene->usb = nullptr;
}

} // namespace

extern "C" const Scene system_settings_scene_power_unplug_usb = {on_enter, on_exit, on_event, sizeof(SceneUnplugUsb)};
