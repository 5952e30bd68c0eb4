// The two text screens, General and Firmware: one text with inline colours on both displays.

#include "../about_i.h"

#include <device_name.h>
#include <teko_hal_version.h>
#include <web_server.h>

#include <core/kernel.h>
#include <core/record.h>
#include <version/version.h>

namespace {

// Fills text with the device's facts. It matches the signature that on_enter takes as its template
// argument, so it has no context and fetches everything itself.
void general_text(TekoString* text) {
    TekoString* name = teko_string_alloc();
    auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    device_name_get(device_name, name);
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
    // The facts hold a pointer into name, which is why name is freed after this call and not
    // before.
    about_general_text(text, &facts);
    teko_string_free(name);
}

// The counterpart for the firmware build. The API version is the one fact that needs a string of
// its own here; it stays alive until the formatter has read it.
void firmware_text(TekoString* text) {
    const Version* version = version_get();
    TekoString* api = teko_string_alloc();
    web_server_get_api_version_string(api);
    // Taken once: the screen does not count on.
    const AboutFirmwareFacts facts = {
        .version = version_get_version(version),
        .branch = version_get_gitbranch(version),
        .commit = version_get_githash(version),
        .api_version = teko_string_get_cstr(api),
        .build_date = version_get_builddate(version),
        .uptime_s = teko_get_tick() / teko_kernel_get_tick_frequency(),
    };
    about_firmware_text(text, &facts);
    teko_string_free(api);
}

// Both scenes share this, so it asks the manager for the current scene instead of naming an id. It
// is right only while the scene being entered or left is the current one, and while that scene's
// data is an AboutTextScene.
AboutTextScene* data_of(About* about) {
    SceneManager* scenes = app_shell_get_scene_manager(about->shell);
    return reinterpret_cast<AboutTextScene*>(
        scene_manager_get_scene_data(scenes, scene_manager_get_current_scene_id(scenes)));
}

// The text maker is a template argument because a Scene holds a plain function pointer: each
// instance becomes its own enter function, with no need to test which screen is opening.
template <void (*make_text)(TekoString*)> void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    TekoString* text = teko_string_alloc();
    make_text(text);
    about_text_scene_enter(about, data_of(about), teko_string_get_cstr(text));
    teko_string_free(text);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    return about_sub_scene_event(static_cast<About*>(context), event);
}

// Needs no template, since taking the labels down does not depend on what they said.
void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    about_text_scene_exit(about, data_of(about));
}

} // namespace

extern "C" {
// The two scenes differ just in their text maker. Both reserve an AboutTextScene, as data_of
// expects.
const Scene about_scene_general = {on_enter<general_text>, on_exit, on_event, sizeof(AboutTextScene)};
const Scene about_scene_firmware = {on_enter<firmware_text>, on_exit, on_event, sizeof(AboutTextScene)};
}
