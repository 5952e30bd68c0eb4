/*
 * Runs the settings page about the device and holds the helpers that its text scenes share. The
 * entry point either describes the app to the settings list or runs the app shell from the main
 * scene until it ends. Text scenes show the same text on the front and back displays, and their
 * enter and exit helpers have to be called in pairs.
 */
#include "about_i.h"

#include <gui.h>
#include <settings_helpers/app_desc.h>

#include <core/check.h>

#include <cstdlib>

namespace {

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(about_scenes, AboutSceneIdMax);
    config.location = "ABOUT";
    config.input_queue_depth = 4;
    config.event_queue_depth = 4;
    config.about_to_exit_event = AboutEventAboutToExit;
    return config;
}

} // namespace

// The windows outlive a scene, so without this the next one would start with the old scroll
// position and scrollbar. It takes no lock itself; about_text_scene_exit() calls it with the GUI
// locked.
void about_rest_window(Widget* window) {
    widget_set_scrollbar_enabled(window, false);
    lv_obj_scroll_to(reinterpret_cast<lv_obj_t*>(window), 0, 0, LV_ANIM_OFF);
}

extern "C" {

// Scenes are requested by id, so the order has to follow the scene ids.
const SceneArray about_scenes[AboutSceneIdMax] = {
    &about_scene_main,       &about_scene_general,   &about_scene_firmware,
    &about_scene_compliance, &about_scene_libs_list, &about_scene_lib_info,
};

int32_t about_entry(void* argument) {
    // When the argument carries a descriptor, the caller wants only the name and icons: they are
    // filled in and no shell is created.
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "About device", "/ext/apps_assets/shared/images/info_front_8x8.image",
                                    "/ext/apps_assets/shared/images/info_back_11x11.image");
        return 0;
    }
    // Zeroed, so pointers start as null. The shell gets this object as its context, so it is freed
    // only after the shell.
    auto* about = static_cast<About*>(calloc(1, sizeof(About)));
    teko_check(about);
    const AppShellConfig config = shell_config();
    about->shell = app_shell_alloc(&config, about);
    app_shell_show(about->shell);
    scene_manager_next_scene(app_shell_get_scene_manager(about->shell), AboutSceneIdMain);
    app_shell_run(about->shell);
    app_shell_hide(about->shell);
    app_shell_free(about->shell);
    free(about);
    return 0;
}

} // extern "C"

void about_text_scene_enter(About* about, AboutTextScene* scene, const char* text) {
    Gui* gui = app_shell_get_gui(about->shell);
    Widget* front = app_shell_get_front_scene_window(about->shell);
    Widget* back = app_shell_get_back_scene_window(about->shell);
    // Held until both labels are complete, so neither display draws one half set up.
    gui_lock(gui);
    scene->front_label = label_alloc(front);
    Widget* base = label_get_base(scene->front_label);
    widget_set_width(base, LV_PCT(100));
    widget_set_padding(base, 0, 2, 0, 0);
    label_set_long_content_mode(scene->front_label, LabelLongContentModeWrap);
    label_set_inline_text_color_formatting(scene->front_label, true);
    label_set_font(scene->front_label, "/ext/apps_assets/shared/fonts/vorn_regular_5.font");
    label_set_line_spacing(scene->front_label, -2);
    label_set_text(scene->front_label, text);
    scene->back_label = label_alloc(back);
    base = label_get_base(scene->back_label);
    widget_set_width(base, LV_PCT(100));
    widget_set_padding(base, 2, 4, 0, 0);
    label_set_long_content_mode(scene->back_label, LabelLongContentModeWrap);
    label_set_inline_text_color_formatting(scene->back_label, true);
    label_set_font(scene->back_label, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    label_set_text(scene->back_label, text);
    // The wrapped text can be taller than the window; about_rest_window() turns the scrollbars off
    // again on exit.
    widget_set_scrollbar_enabled(front, true);
    widget_set_scrollbar_enabled(back, true);
    gui_unlock(gui);
}

void about_text_scene_exit(About* about, AboutTextScene* scene) {
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    about_rest_window(app_shell_get_front_scene_window(about->shell));
    about_rest_window(app_shell_get_back_scene_window(about->shell));
    label_free(scene->front_label);
    label_free(scene->back_label);
    gui_unlock(gui);
    scene->front_label = nullptr;
    scene->back_label = nullptr;
}

// Handles only Back and leaves other events to the caller. It removes one location, so the sub
// scene must have pushed its own when it was entered.
bool about_sub_scene_event(About* about, const SceneManagerEvent* event) {
    if(event->type != SceneManagerEventTypeBack) return false;
    app_shell_pop_location(about->shell);
    scene_manager_previous_scene(app_shell_get_scene_manager(about->shell));
    return true;
}
