/*
 * Shows an app's settings as a menu on both displays and lets the user walk through nested groups.
 * The setup_levels vector is a stack: an entry is one menu with its last selected item, and the
 * top entry is the one on screen, matched by a location in the navigation bar. A pick travels from
 * the GUI thread through pending_setting and an event to on_event, which opens a group as a new
 * level or moves on to the web setup scene. Entry loads the stored values first; if that cannot be
 * done, the status screen follows.
 */
#include "../js_app_launcher_i.h"

#include <gui.h>
#include <menu.h>

#include <setting_provider/types/interface.h>

#include <core/check.h>

#include <cstdio>
#include <string>

namespace {

struct SceneSetup {
    Menu* front_menu;
    Menu* back_menu;
};

SceneSetup* data_of(JsAppLauncher* launcher) {
    return reinterpret_cast<SceneSetup*>(
        scene_manager_get_scene_data(launcher->scene_manager, JsAppLauncherSceneSetup));
}

// Gives the text shown under a setting's label; an empty result means no such text. The
// std::string return copies what was built in the local buffer, which ends with the call.
std::string value_text(const SettingProviderSetting* setting) {
    const JsAppSettingsNode* node = js_app_settings_storage_get_node(setting);
    const void* value = js_app_settings_storage_get_value(setting);
    char text[64] = "";
    switch(node->type) {
    case JsAppSettingsNodeTypeBool:
        return *static_cast<const bool*>(value) ? "On" : "Off";
    case JsAppSettingsNodeTypeInt:
        snprintf(text, sizeof(text), "%ld", static_cast<long>(*static_cast<const int32_t*>(value)));
        return text;
    case JsAppSettingsNodeTypeEnum: {
        const int32_t index = *static_cast<const int32_t*>(value);
        // A stored index outside the options gives an empty text instead of reading past the
        // array.
        if(index < 0 || size_t(index) >= node->data.enumeration.options_count) return "";
        return node->data.enumeration.options[index].label;
    }
    case JsAppSettingsNodeTypeString:
        return node->data.string.is_sensitive ? "***" : static_cast<const char*>(value);
    case JsAppSettingsNodeTypeColor: {
        const Color color = *static_cast<const Color*>(value);
        // Alpha is written only when the color is not opaque: red 5E, green C5, blue 22 give
        // "#5EC522" at alpha FF and "#5EC52280" at alpha 80.
        if(color.a == 0xFF) {
            snprintf(text, sizeof(text), "#%02X%02X%02X", color.r, color.g, color.b);
        } else {
            snprintf(text, sizeof(text), "#%02X%02X%02X%02X", color.r, color.g, color.b, color.a);
        }
        return text;
    }
    case JsAppSettingsNodeTypeTime: {
        const auto* time = static_cast<const JsAppSettingsTimeValue*>(value);
        if(time->has_seconds) {
            snprintf(text, sizeof(text), "%02u:%02u:%02u", time->time.hour, time->time.minute, time->time.second);
        } else {
            snprintf(text, sizeof(text), "%02u:%02u", time->time.hour, time->time.minute);
        }
        return text;
    }
    case JsAppSettingsNodeTypeGeo: {
        const auto* geo = static_cast<const JsAppSettingsGeoValue*>(value);
        if(geo->name[0]) return geo->name;
        return geo->mode == JsAppSettingsGeoModeAuto ? "Auto" : "Fixed";
    }
    case JsAppSettingsNodeTypeGroup:
        return "";
    }
    return "";
}

// The cast is unchecked, so this is only for settings that hold other settings: the root and the
// groups.
const SettingProviderStructInterface* fields_of(const SettingProviderSetting* setting) {
    return static_cast<const SettingProviderStructInterface*>(setting->interface);
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    const JsAppLauncherSceneSetupLevel& level = launcher->setup_levels.back();
    if(index >= level.settings_count) return;
    // Stored before the event is posted, so the handler finds it. The release here pairs with the
    // acquire in on_event.
    launcher->pending_setting.store(&level.settings[index], std::memory_order_release);
    js_app_launcher_post_event(launcher, JsAppLauncherEventSettingSelected, true);
}

void build_level(JsAppLauncher* launcher, SceneSetup* scene) {
    const JsAppLauncherSceneSetupLevel& level = launcher->setup_levels.back();
    gui_lock(launcher->gui);
    // Runs again on each change of level, so the old menus go first; on the first call after entry
    // there are none.
    if(scene->front_menu) menu_free(scene->front_menu);
    if(scene->back_menu) menu_free(scene->back_menu);
    scene->front_menu = menu_alloc(launcher->front_window);
    scene->back_menu = menu_alloc(launcher->back_window);
    for(size_t i = 0; i < level.settings_count; i++) {
        const SettingProviderSetting* setting = &level.settings[i];
        const JsAppSettingsNode* node = js_app_settings_storage_get_node(setting);
        const std::string value = value_text(setting);
        const char* sub_label = value.empty() ? nullptr : value.c_str();
        menu_add_item(scene->front_menu, node->label, sub_label, nullptr, uint32_t(i), item_callback, launcher);
        menu_add_item(scene->back_menu, node->label, sub_label, nullptr, uint32_t(i), nullptr, nullptr);
    }
    if(level.settings_count) {
        menu_set_selected_item_index(scene->front_menu, uint32_t(level.selected_setting));
        menu_set_selected_item_index(scene->back_menu, uint32_t(level.selected_setting));
    }
    gui_unlock(launcher->gui);
}

void leave_to_status(JsAppLauncher* launcher, JsAppLauncherShowStatus status) {
    const size_t levels = launcher->setup_levels.size();
    // The start scene pushes "SETUP" before the first level exists, so one location is popped even
    // with no levels. The root with one open group makes two levels and two locations.
    js_app_launcher_pop_locations(launcher, levels ? levels : 1);
    launcher->setup_levels.clear();
    js_app_launcher_show_status(launcher, status);
}

void on_enter(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    if(!launcher->settings_storage) {
        leave_to_status(launcher, JsAppLauncherShowStatusSettingsSchemaMissing);
        return;
    }
    teko_mutex_acquire(launcher->settings_mutex, TekoWaitForever);
    const bool loaded = js_app_settings_storage_load(launcher->settings_storage);
    teko_mutex_release(launcher->settings_mutex);
    if(!loaded) {
        leave_to_status(launcher, JsAppLauncherShowStatusSettingsLoadFailed);
        return;
    }
    // Levels left from before a move to the web setup scene are kept, so coming back shows the
    // same menu and item.
    if(launcher->setup_levels.empty()) {
        const SettingProviderStructInterface* root =
            fields_of(js_app_settings_storage_get_root(launcher->settings_storage));
        launcher->setup_levels.push_back({root->inner_settings, root->inner_settings_count, 0});
    }
    build_level(launcher, data_of(launcher));
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneSetup* scene = data_of(launcher);
    if(event->type == SceneManagerEventTypeBack) {
        launcher->setup_levels.pop_back();
        js_app_launcher_pop_locations(launcher, 1);
        // The root level is gone, so Back is reported as unhandled and this scene is left.
        if(launcher->setup_levels.empty()) return false;
        build_level(launcher, scene);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom || event->event != JsAppLauncherEventSettingSelected) return false;
    // Taking the pointer also clears it: if two quick picks post two events, the first takes the
    // latest pick and the second finds null and does nothing.
    const SettingProviderSetting* setting = launcher->pending_setting.exchange(nullptr, std::memory_order_acquire);
    if(!setting) return true;
    JsAppLauncherSceneSetupLevel& level = launcher->setup_levels.back();
    // The index is kept for the way back: the item at settings + 3 is stored as 3. It must be
    // written before the push_back below, which may move the vector's elements and leave this
    // reference dangling.
    level.selected_setting = size_t(setting - level.settings);
    const JsAppSettingsNode* node = js_app_settings_storage_get_node(setting);
    if(node->type == JsAppSettingsNodeTypeGroup) {
        const SettingProviderStructInterface* group = fields_of(setting);
        launcher->setup_levels.push_back({group->inner_settings, group->inner_settings_count, 0});
        js_app_launcher_push_location(launcher, node->label);
        build_level(launcher, scene);
    } else {
        scene_manager_next_scene(launcher->scene_manager, JsAppLauncherSceneWebSetup);
    }
    return true;
}

void on_exit(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneSetup* scene = data_of(launcher);
    gui_lock(launcher->gui);
    // The menus are null when on_enter went to the status screen before building them. The levels
    // are not cleared here, so a later entry can rebuild the same one.
    if(scene->front_menu) menu_free(scene->front_menu);
    if(scene->back_menu) menu_free(scene->back_menu);
    gui_unlock(launcher->gui);
    *scene = {};
}

} // namespace

const Scene js_app_launcher_scene_setup = {on_enter, on_exit, on_event, sizeof(SceneSetup)};
