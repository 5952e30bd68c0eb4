/*
 * Runs the About menu and leads to its four sub-screens. One table gives each item its label,
 * event, target scene and location text, and both building the menu and handling a choice walk
 * through it. A choice goes from the GUI callback through the shell's event queue to on_event,
 * which remembers it, opens the scene and pushes the location.
 */
#include "../about_i.h"

#include <app_shell_submenus.h>

namespace {

// menu_index holds the event value of the last choice, not a table position: 3 after "Compliance
// Info".
struct AboutSceneMain {
    AppShellSubmenus menus;
    uint32_t menu_index;
};

struct Item {
    const char* label;
    uint32_t event;
    AboutSceneId scene;
    const char* location;
};

// A new item needs a nonzero event of its own, as the event also serves as the item's index in the
// submenu.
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
    // The index is already the event value, so nothing is added to it as the library list does.
    app_shell_send_event(static_cast<About*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneMain* scene = data_of(about);
    scene->menus = app_shell_submenus_alloc(about->shell);
    for(const Item& item : kItems) {
        app_shell_submenus_add_item(about->shell, &scene->menus, item.label, nullptr, item.event, item_callback, about);
    }
    app_shell_submenus_select(about->shell, &scene->menus, scene->menu_index);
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
        // A visit from this menu starts at the first library; coming back from a library's screen
        // does not pass here, so the choice is kept then.
        if(item.event == AboutEventLibs) about->license_lib_index = 0;
        scene_manager_next_scene(app_shell_get_scene_manager(about->shell), item.scene);
        // about_sub_scene_event takes this off again on the way back, so each push here needs that
        // handler in the scene it leads to.
        app_shell_push_location(about->shell, item.location);
        return true;
    }
    return false;
}

// Frees the menus but leaves menu_index as it is, for the next on_enter to select the same item.
void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    app_shell_submenus_free(about->shell, &data_of(about)->menus);
}

} // namespace

extern "C" const Scene about_scene_main = {on_enter, on_exit, on_event, sizeof(AboutSceneMain)};
