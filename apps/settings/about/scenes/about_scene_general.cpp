/*
 * Shows the device's own facts on the text screen. on_enter collects the name and the hardware
 * data, has about_general_text format them and passes the text to about_text_scene_enter; on_exit
 * undoes that with the same pair of labels.
 */
#include "../about_i.h"

#include <device_name.h>
#include <teko_hal_version.h>

#include <core/record.h>

namespace {

AboutTextScene* data_of(About* about) {
    return reinterpret_cast<AboutTextScene*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdGeneral));
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    // facts.device_name points into this string, so it is freed only after the text has been
    // formatted.
    TekoString* name = teko_string_alloc();
    auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    device_name_get(device_name, name);
    // The name has been written to the local string by now, so the record is held just for the one
    // call.
    teko_record_close(RECORD_DEVICE_NAME);
    // The co-processor's radio addresses are not known to this build: their lines are left out.
    const AboutGeneralFacts facts = {
        .device_name = teko_string_get_cstr(name),
        .uid = teko_hal_version_uid(),
        .uid_size = teko_hal_version_uid_size(),
        .hw_version = teko_hal_version_get_hw_version(),
        .hw_target = teko_hal_version_get_hw_target(),
        .hw_body = teko_hal_version_get_hw_body(),
        .hw_connect = teko_hal_version_get_hw_connect(),
        .wifi_mac = nullptr,
        .ble_mac = nullptr,
        .usb_mac = teko_hal_version_get_usb_mac(),
    };
    // A second string is needed because the formatter resets its output while it still has to read
    // the name.
    TekoString* text = teko_string_alloc();
    about_general_text(text, &facts);
    about_text_scene_enter(about, data_of(about), teko_string_get_cstr(text));
    teko_string_free(text);
    teko_string_free(name);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    return about_sub_scene_event(static_cast<About*>(context), event);
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    about_text_scene_exit(about, data_of(about));
}

} // namespace

extern "C" const Scene about_scene_general = {on_enter, on_exit, on_event, sizeof(AboutTextScene)};
