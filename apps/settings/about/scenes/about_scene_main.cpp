#include "../about_i.h"

#include <gui.h>
#include <submenu.h>

namespace {

struct AboutSceneMain {
    Submenu* front_menu;
    Submenu* back_menu;
    uint32_t menu_index;
};

struct Item {
    const char* label;
    uint32_t event;
    AboutSceneId scene;
    const char* location;
};

constexpr Item kItems[] = {
    {"General", AboutEventGeneral, AboutSceneIdGeneral, "GENERAL"},
    {"Firmware", AboutEventFirmware, AboutSceneIdFirmware, "FIRMWARE"},
    {"Compliance Info", AboutEventCompliance, AboutSceneIdCompliance, "COMPLIANCE INFO"},
    {"Open-Source Libs", AboutEventLibs, AboutSceneIdLibsList, "OPEN-SOURCE LIBS"},
};

AboutSceneMain* data_of(About* about) {
    return reinterpret_cast<AboutSceneMain*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdMain));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<About*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneMain* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    scene->front_menu = submenu_alloc(app_shell_get_front_scene_window(about->shell));
    scene->back_menu = submenu_alloc(app_shell_get_back_scene_window(about->shell));
    for(const Item& item : kItems) {
        submenu_add_item(scene->front_menu, item.label, nullptr, item.event, item_callback, about);
        submenu_add_item(scene->back_menu, item.label, nullptr, item.event, nullptr, nullptr);
    }
    submenu_set_selected_item_index(scene->front_menu, scene->menu_index);
    submenu_set_selected_item_index(scene->back_menu, scene->menu_index);
    widget_set_scrollbar_enabled(submenu_get_base(scene->front_menu), true);
    widget_set_scrollbar_enabled(submenu_get_base(scene->back_menu), true);
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* about = static_cast<About*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        app_shell_leave_to_settings_menu(about->shell, ABOUT_APPID);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    data_of(about)->menu_index = event->event;
    for(const Item& item : kItems) {
        if(item.event != event->event) continue;
        if(item.event == AboutEventLibs) about->license_lib_index = 0;
        scene_manager_next_scene(app_shell_get_scene_manager(about->shell), item.scene);
        app_shell_push_location(about->shell, item.location);
        return true;
    }
    return false;
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneMain* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    submenu_free(scene->front_menu);
    submenu_free(scene->back_menu);
    gui_unlock(gui);
}

} // namespace

extern "C" const Scene about_scene_main = {on_enter, on_exit, on_event, sizeof(AboutSceneMain)};
