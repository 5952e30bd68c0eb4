#include "debug_app_list.h"

#include <app_shell.h>
#include <app_shell_submenus.h>
#include <applications.h>
#include <desktop.h>
#include <settings_helpers/app_desc.h>
#include <teko_hal_nvm.h>

#include <core/check.h>
#include <core/record.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr const char* kAppId = "debug_app_list";

enum : uint32_t {
    DebugAppListEventAboutToExit = 0,
    DebugAppListEventAppChosen = 1,
};

struct DebugAppList {
    AppShell* shell;
    // The chosen row, from the GUI thread.
    std::atomic<uint32_t> menu_idx;
};

struct SettingsSceneDebugApps {
    AppShellSubmenus submenus;
    Desktop* desktop;
};

SettingsSceneDebugApps* data_of(DebugAppList* app) {
    return reinterpret_cast<SettingsSceneDebugApps*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), 0));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    auto* app = static_cast<DebugAppList*>(context);
    app->menu_idx.store(index, std::memory_order_release);
    app_shell_send_event(app->shell, DebugAppListEventAppChosen);
}

void on_enter(void* context) {
    auto* app = static_cast<DebugAppList*>(context);
    SettingsSceneDebugApps* scene = data_of(app);
    app_shell_set_bar_visible(app->shell, true);
    scene->submenus = app_shell_submenus_alloc(app->shell);
    for(size_t i = 0; i < VELMORA_DEBUG_APPS_COUNT; i++) {
        app_shell_submenus_add_item(app->shell, &scene->submenus, VELMORA_DEBUG_APPS[i].name, nullptr, uint32_t(i),
                                    item_callback, app);
    }
    scene->desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<DebugAppList*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        app_shell_leave_to_settings_menu(app->shell, kAppId);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom || event->event != DebugAppListEventAppChosen) return false;
    const uint32_t row = app->menu_idx.load(std::memory_order_acquire);
    // By name, as a person would ask for it: names with blanks start as well.
    if(row < VELMORA_DEBUG_APPS_COUNT)
        desktop_replace_current_app(data_of(app)->desktop, VELMORA_DEBUG_APPS[row].name, nullptr);
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<DebugAppList*>(context);
    SettingsSceneDebugApps* scene = data_of(app);
    teko_record_close(RECORD_DESKTOP);
    scene->desktop = nullptr;
    app_shell_submenus_free(app->shell, &scene->submenus);
}

const Scene kSceneMain = {on_enter, on_exit, on_event, sizeof(SettingsSceneDebugApps)};
const SceneArray kScenes[] = {&kSceneMain};

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, 1);
    config.header_text = "SETTINGS";
    config.location = "DEBUG APPS";
    config.about_to_exit_event = DebugAppListEventAboutToExit;
    return config;
}

} // namespace

extern "C" int32_t debug_app_list_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "Debug apps",
                                    "/ext/apps_assets/debug_app_list/images/debug_front_8x8.image",
                                    "/ext/apps_assets/debug_app_list/images/debug_back_11x11.image");
        descriptor->display_in_menu = teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
        return 0;
    }
    auto* app = new DebugAppList{};
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app_shell_show(app->shell);
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), 0);
    app_shell_run(app->shell);
    app_shell_hide(app->shell);
    app_shell_free(app->shell);
    delete app;
    return 0;
}
