/*
 * Lists the linked libraries and opens the chosen one. A click arrives on the GUI thread and is
 * sent on as an event of index plus one; on_event turns it back into an index, stores it in About
 * and moves to the library's screen, which reads it there.
 */
#include "../about_i.h"

#include <app_shell_submenus.h>

namespace {

// The scene's data is the submenu pair itself, with no struct around it.
AppShellSubmenus* data_of(About* about) {
    return reinterpret_cast<AppShellSubmenus*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdLibsList));
}

// GUI thread. Plus one, so that 0 stays the coming exit.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<About*>(context)->shell, index + 1);
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    AppShellSubmenus* menus = data_of(about);
    *menus = app_shell_submenus_alloc(about->shell);
    for(uint32_t i = 0; i < about_get_libs_count(); i++) {
        app_shell_submenus_add_item(about->shell, menus, about_get_lib_info(i)->name, nullptr, i, item_callback, about);
    }
    // The index is kept in About, not in this scene's data, so the list opens again on the library
    // last looked at.
    app_shell_submenus_select(about->shell, menus, about->license_lib_index);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* about = static_cast<About*>(context);
    if(event->type == SceneManagerEventTypeCustom) {
        // With 3 libraries the events 1 to 3 pass; 0 and 4 are refused before they can become an
        // index.
        if(event->event < 1 || event->event > about_get_libs_count()) return false;
        about->license_lib_index = event->event - 1;
        scene_manager_next_scene(app_shell_get_scene_manager(about->shell), AboutSceneIdLibInfo);
        return true;
    }
    return about_sub_scene_event(about, event);
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    app_shell_submenus_free(about->shell, data_of(about));
}

} // namespace

extern "C" const Scene about_scene_libs_list = {on_enter, on_exit, on_event, sizeof(AppShellSubmenus)};
