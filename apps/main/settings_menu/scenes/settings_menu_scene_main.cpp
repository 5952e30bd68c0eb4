#include "../settings_menu_i.h"

#include <applications.h>
#include <gui.h>
#include <settings_helpers/app_desc.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>

#define TAG "SettingsMenu"

namespace {

struct SettingsMenuSceneMain {
    Menu* front_menu;
    Menu* back_menu;
    // The table row of each position in the list: a row that hides itself leaves no position.
    uint32_t* rows;
    uint32_t row_count;
};

SettingsMenuSceneMain* data_of(SettingsApp* app) {
    return reinterpret_cast<SettingsMenuSceneMain*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SettingsMenuSceneIdMain));
}

// GUI thread.
void item_callback(uint32_t, void* context) {
    app_shell_send_event(static_cast<SettingsApp*>(context)->shell, SettingsMenuEventStartOrOkClicked);
}

void on_enter(void* context) {
    auto* app = static_cast<SettingsApp*>(context);
    SettingsMenuSceneMain* scene = data_of(app);
    const size_t count = VELMORA_SETTINGS_APPS_COUNT;

    // The apps describe themselves before the GUI lock is taken: an app may wait for a service to compute its
    // state text, and that service may be waiting for the lock.
    auto** descriptors = static_cast<SettingsAppDescriptor**>(calloc(count ? count : 1, sizeof(void*)));
    scene->rows = static_cast<uint32_t*>(calloc(count ? count : 1, sizeof(uint32_t)));
    teko_check(descriptors && scene->rows);
    scene->row_count = 0;
    uint32_t selected = 0;
    for(size_t i = 0; i < count; i++) {
        descriptors[i] = settings_app_descriptor_alloc();
        VELMORA_SETTINGS_APPS[i].app(descriptors[i]);
        if(!descriptors[i]->display_in_menu) continue;
        if(app->launching_subapp && strcmp(app->launching_subapp, VELMORA_SETTINGS_APPS[i].appid) == 0) {
            selected = scene->row_count;
        }
        scene->rows[scene->row_count++] = uint32_t(i);
    }

    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front_menu = menu_alloc(app_shell_get_front_scene_window(app->shell));
    scene->back_menu = menu_alloc(app_shell_get_back_scene_window(app->shell));
    for(uint32_t position = 0; position < scene->row_count; position++) {
        const uint32_t row = scene->rows[position];
        const SettingsAppDescriptor* d = descriptors[row];
        menu_add_item(scene->front_menu, teko_string_get_cstr(d->front_title), teko_string_get_cstr(d->menu_extra),
                      teko_string_get_cstr(d->front_icon), row, item_callback, app);
        menu_add_item(scene->back_menu, teko_string_get_cstr(d->back_title), teko_string_get_cstr(d->menu_extra),
                      teko_string_get_cstr(d->back_icon), row, nullptr, nullptr);
    }
    widget_set_visible(nav_bar_get_base(app_shell_get_back_nav_bar(app->shell)), true);
    if(scene->row_count) {
        menu_set_selected_item_index(scene->front_menu, selected);
        menu_set_selected_item_index(scene->back_menu, selected);
    }
    widget_set_scrollbar_enabled(menu_get_base(scene->front_menu), true);
    widget_set_scrollbar_enabled(menu_get_base(scene->back_menu), true);
    gui_unlock(gui);

    for(size_t i = 0; i < count; i++) settings_app_descriptor_free(descriptors[i]);
    free(descriptors);
    // A later return to the list from the title screen starts on the first row.
    free(app->launching_subapp);
    app->launching_subapp = nullptr;
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SettingsApp*>(context);
    if(event->type != SceneManagerEventTypeCustom || event->event != SettingsMenuEventStartOrOkClicked) return false;
    SettingsMenuSceneMain* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    const uint32_t position = menu_get_selected_item_index(scene->front_menu);
    gui_unlock(gui);
    if(position >= scene->row_count) return true;
    const VelmoraInternalApplication& row = VELMORA_SETTINGS_APPS[scene->rows[position]];
    TEKO_LOG_D(TAG, "Opening %s", row.name);
    app_shell_replace_app(app->shell, row.name, nullptr);
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<SettingsApp*>(context);
    SettingsMenuSceneMain* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    menu_free(scene->front_menu);
    menu_free(scene->back_menu);
    gui_unlock(gui);
    scene->front_menu = nullptr;
    scene->back_menu = nullptr;
    free(scene->rows);
    scene->rows = nullptr;
    scene->row_count = 0;
}

} // namespace

extern "C" const Scene settings_menu_scene_main = {on_enter, on_exit, on_event, sizeof(SettingsMenuSceneMain)};
