/*
 * Asks before powering off and watches the USB cable while the question shows. A cable, noticed by
 * event or by a refused power_off, swaps this scene for the unplug hint, which swaps back once the
 * cable is out. Both use replace instead of next, so the scene stack does not grow however often
 * the cable moves.
 */
#include "../system_settings_i.h"

#include <front_display.h>

#include <core/kernel.h>

namespace {

struct SceneShutDownConfirm {
    SystemSettingsDialogs dialogs;
    TekoPubSubSubscription* usb;
};

SceneShutDownConfirm* data_of(SystemSettings* app) {
    return reinterpret_cast<SceneShutDownConfirm*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerShutDownConfirm));
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneShutDownConfirm* scene = data_of(app);
    // Subscribed before the state is read below: a cable plugged in at any point is seen by the
    // subscription, by that check or by both.
    scene->usb = system_settings_usb_subscribe(app);
    scene->dialogs =
        system_settings_dialogs_alloc(app, "Shut down\ndevice??", "Shut down device?", "Yes", 0xED0018, 0xFFFFFF);
    // Plugged in between the choice and the subscription: no notice would come.
    if(power_is_usb_connected(app->power)) app_shell_send_notice(app->shell, SystemSettingsEventUsbChanged);
}

// Runs on the app thread and holds it for the 100 ms, so no other event is handled meanwhile. The
// display is put to sleep before the power goes and is woken again only if the service refuses.
void shut_down(SystemSettings* app) {
    FrontDisplaySrv* display = app_shell_get_front_display(app->shell);
    front_display_sleep_mode(display, true);
    teko_delay_ms(100);
    // True leaves the scene as it is, with the display asleep, waiting for the power to go.
    if(power_off(app->power)) return;
    // A cable plugged in meanwhile: the power service refused, so say why.
    front_display_sleep_mode(display, false);
    scene_manager_replace_current_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerUnplugUsb);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) return system_settings_back_to_power_menu(app);
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case SystemSettingsEventConfirm:
        shut_down(app);
        return true;
    case SystemSettingsEventCancel:
        return system_settings_back_to_power_menu(app);
    case SystemSettingsEventUsbChanged:
        // The event only says that something changed, so the state is read afresh. A doubled or
        // outdated notice, with no cable in, does nothing.
        if(power_is_usb_connected(app->power)) {
            scene_manager_replace_current_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerUnplugUsb);
        }
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneShutDownConfirm* scene = data_of(app);
    // Ends the USB notices first, then takes down the dialogs.
    system_settings_usb_unsubscribe(app, scene->usb);
    system_settings_dialogs_free(app, &scene->dialogs);
    scene->usb = nullptr;
}

} // namespace

extern "C" const Scene system_settings_scene_power_shut_down_confirm = {on_enter, on_exit, on_event,
                                                                        sizeof(SceneShutDownConfirm)};
