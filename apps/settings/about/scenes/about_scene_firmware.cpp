/*
 * Shows the firmware facts on the text screen. on_enter gathers them, has about_firmware_text
 * format them and hands the result to about_text_scene_enter, which works with the pair of labels
 * in the scene's data; on_exit gives the same pair to about_text_scene_exit.
 */
#include "../about_i.h"

#include <web_server.h>

#include <core/kernel.h>
#include <version/version.h>

namespace {

AboutTextScene* data_of(About* about) {
    return reinterpret_cast<AboutTextScene*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdFirmware));
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    const Version* version = version_get();
    // facts.api_version points into this string, so it has to live until the text is formatted.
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
    // The uptime in facts is ticks divided by ticks per second, rounded down: 90500 ticks at 1000
    // a second give 90.
    TekoString* text = teko_string_alloc();
    about_firmware_text(text, &facts);
    about_text_scene_enter(about, data_of(about), teko_string_get_cstr(text));
    teko_string_free(text);
    teko_string_free(api);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    return about_sub_scene_event(static_cast<About*>(context), event);
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    about_text_scene_exit(about, data_of(about));
}

} // namespace

extern "C" const Scene about_scene_firmware = {on_enter, on_exit, on_event, sizeof(AboutTextScene)};
