#include "../about_i.h"

#include <gui.h>
#include <submenu.h>

namespace {

struct AboutSceneLibsList {
    Submenu* front_menu;
    Submenu* back_menu;
};

AboutSceneLibsList* data_of(About* about) {
    return reinterpret_cast<AboutSceneLibsList*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdLibsList));
}

// GUI thread. Plus one, so that 0 stays the coming exit.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<About*>(context)->shell, index + 1);
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneLibsList* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    scene->front_menu = submenu_alloc(app_shell_get_front_scene_window(about->shell));
    scene->back_menu = submenu_alloc(app_shell_get_back_scene_window(about->shell));
    for(uint32_t i = 0; i < about_get_libs_count(); i++) {
        const char* name = about_get_lib_info(i)->name;
        submenu_add_item(scene->front_menu, name, nullptr, i, item_callback, about);
        submenu_add_item(scene->back_menu, name, nullptr, i, nullptr, nullptr);
    }
    submenu_set_selected_item_index(scene->front_menu, about->license_lib_index);
    submenu_set_selected_item_index(scene->back_menu, about->license_lib_index);
    widget_set_scrollbar_enabled(submenu_get_base(scene->front_menu), true);
    widget_set_scrollbar_enabled(submenu_get_base(scene->back_menu), true);
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* about = static_cast<About*>(context);
    if(event->type == SceneManagerEventTypeCustom) {
        if(event->event < 1 || event->event > about_get_libs_count()) return false;
        about->license_lib_index = event->event - 1;
        scene_manager_next_scene(app_shell_get_scene_manager(about->shell), AboutSceneIdLibInfo);
        return true;
    }
    return about_sub_scene_event(about, event);
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneLibsList* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    submenu_free(scene->front_menu);
    submenu_free(scene->back_menu);
    gui_unlock(gui);
}

} // namespace

extern "C" const Scene about_scene_libs_list = {on_enter, on_exit, on_event, sizeof(AboutSceneLibsList)};
