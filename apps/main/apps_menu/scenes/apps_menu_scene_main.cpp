#include "../apps_menu_i.h"

#include <gui.h>
#include <js_app/js_app_registry.h>
#include <js_app_launcher.h>
#include <teko_hal_nvm.h>

#include <core/log.h>

#include <cstring>
#include <string>
#include <vector>

#define TAG APPS_MENU_TAG

namespace {

struct SceneMain {
    Menu* front_menu;
    Menu* back_menu;
    // The id of each listed item, in item order: the registry's descriptions live only during its callback.
    std::vector<std::string>* app_ids;
};

struct ListContext {
    AppsMenu* app;
    SceneMain* scene;
    uint32_t next_item_idx;
    bool debug;
};

SceneMain* data_of(AppsMenu* app) {
    return reinterpret_cast<SceneMain*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AppsMenuSceneMain));
}

// GUI thread, front menu only.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<AppsMenu*>(context)->shell, index);
}

void list_callback(const JsAppInfo* info, void* context) {
    auto* list = static_cast<ListContext*>(context);
    if(list->next_item_idx >= APPS_MENU_ITEMS_MAX) return;
    if(info->manifest.is_debug && !list->debug) return;
    menu_add_item(list->scene->front_menu, info->manifest.name, nullptr, info->path.icon.front, list->next_item_idx,
                  item_callback, list->app);
    menu_add_item(list->scene->back_menu, info->manifest.name, nullptr, info->path.icon.back, list->next_item_idx,
                  nullptr, nullptr);
    list->scene->app_ids->push_back(info->manifest.id);
    list->next_item_idx++;
}

void on_enter(void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    SceneMain* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front_menu = menu_alloc(app_shell_get_front_scene_window(app->shell));
    scene->back_menu = menu_alloc(app_shell_get_back_scene_window(app->shell));
    scene->app_ids = new std::vector<std::string>();
    ListContext list = {app, scene, 0, teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug)};
    js_app_registry_list_apps(list_callback, &list);
    widget_set_scrollbar_enabled(menu_get_base(scene->front_menu), true);
    widget_set_scrollbar_enabled(menu_get_base(scene->back_menu), true);
    widget_set_visible(nav_bar_get_base(app_shell_get_back_nav_bar(app->shell)), true);
    gui_unlock(gui);
    if(scene->app_ids->empty()) scene_manager_next_scene(app_shell_get_scene_manager(app->shell), AppsMenuSceneEmpty);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    if(event->type != SceneManagerEventTypeCustom || event->event > AppsMenuCustomEventIndexMax) return false;
    SceneMain* scene = data_of(app);
    if(event->event >= scene->app_ids->size()) return true;
    const std::string& id = (*scene->app_ids)[event->event];
    const JsAppLauncherStatus status = js_app_launcher_start(id.c_str(), JsAppLauncherStartModeShowMenu);
    if(status != JsAppLauncherStatusOk) {
        TEKO_LOG_W(TAG, "Cannot start %s: %d", id.c_str(), static_cast<int>(status));
        return true;
    }
    strncpy(app->settings.active_application, id.c_str(), APPS_MENU_APP_ID_SIZE - 1);
    app->settings.active_application[APPS_MENU_APP_ID_SIZE - 1] = '\0';
    apps_menu_settings_save(&app->settings);
    apps_menu_mark_resumable();
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    SceneMain* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    menu_free(scene->front_menu);
    menu_free(scene->back_menu);
    gui_unlock(gui);
    delete scene->app_ids;
    *scene = {};
}

} // namespace

const Scene apps_menu_scene_main = {on_enter, on_exit, on_event, sizeof(SceneMain)};
