#include "../js_app_launcher_i.h"

#include <flex_layout.h>
#include <gui.h>
#include <image.h>
#include <input.h>
#include <overlap_fader.h>
#include <status_view.h>

namespace {

constexpr const char* kText = "Set up via\n" JS_APP_LAUNCHER_WEB_ADDRESS;

struct SceneWebSetup {
    FlexLayout* front_row;
    StatusView* front_status;
    StatusView* back_status;
};

SceneWebSetup* data_of(JsAppLauncher* launcher) {
    return reinterpret_cast<SceneWebSetup*>(
        scene_manager_get_scene_data(launcher->scene_manager, JsAppLauncherSceneWebSetup));
}

// GUI thread.
bool input_callback(const InputEvent* event, void* context) {
    if(event->type != InputTypeShort || (event->key != InputKeyOk && event->key != InputKeyStart)) return false;
    js_app_launcher_post_event(static_cast<JsAppLauncher*>(context), JsAppLauncherEventLeaveWebSetup, true);
    return true;
}

void on_enter(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneWebSetup* scene = data_of(launcher);
    js_app_launcher_set_bar_visible(launcher, false);
    gui_lock(launcher->gui);
    scene->front_row = flex_layout_alloc(launcher->front_window, FlexLayoutTypeRow);
    Widget* row = flex_layout_get_base(scene->front_row);
    widget_set_width(row, LV_PCT(100));
    widget_set_height(row, LV_PCT(100));
    scene->front_status = status_view_alloc(row);
    status_view_set_icon(scene->front_status, "/ext/apps_assets/shared/images/info_front_8x8.image", false);
    status_view_set_primary_text(scene->front_status, kText);
    flex_layout_set_child_widget_grow(scene->front_row, status_view_get_base(scene->front_status), 1);
    Image* arrow = image_alloc(row);
    image_set_source(arrow, "/ext/apps_assets/shared/images/back_arrow_front_7x7.image");
    OverlapFader* fader = overlap_fader_alloc(row);
    widget_set_width(overlap_fader_get_base(fader), 10);
    overlap_fader_align_to(fader, image_get_base(arrow), OverlapFaderSideLeft);
    scene->back_status = status_view_alloc(launcher->back_window);
    status_view_set_icon(scene->back_status, "/ext/apps_assets/shared/images/info_back_11x11.image", false);
    status_view_set_primary_text(scene->back_status, kText);
    gui_layer_add_input_callback(gui_get_layer(launcher->gui, GuiLayerIdMain), input_callback, launcher);
    gui_unlock(launcher->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    if(event->type != SceneManagerEventTypeCustom || event->event != JsAppLauncherEventLeaveWebSetup) return false;
    scene_manager_previous_scene(launcher->scene_manager);
    return true;
}

void on_exit(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneWebSetup* scene = data_of(launcher);
    gui_lock(launcher->gui);
    gui_layer_remove_input_callback(gui_get_layer(launcher->gui, GuiLayerIdMain), input_callback);
    flex_layout_free(scene->front_row);
    status_view_free(scene->back_status);
    gui_unlock(launcher->gui);
    *scene = {};
    js_app_launcher_set_bar_visible(launcher, true);
}

} // namespace

const Scene js_app_launcher_scene_web_setup = {on_enter, on_exit, on_event, sizeof(SceneWebSetup)};
