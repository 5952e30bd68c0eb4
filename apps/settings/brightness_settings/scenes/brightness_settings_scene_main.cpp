// Mode and Level on a value list on each display. The scene keeps its own copy of both, which the user's edits
// (GUI thread), the service's news (its thread) and the app thread share. The app's requests to the service are
// asynchronous: until the service reports the state last asked for, what it reports is the echo of a request or
// older than it, and is not shown.

#include "../brightness_settings_app_i.h"

#include <gui.h>
#include <var_item_list.h>

#include <atomic>

namespace {

constexpr const char* kModeTexts[BrightnessModesCount] = {"Manual", "Auto"};
constexpr uint32_t kInFlight = 1u << 16;

struct VarItemListContainer {
    VarItemList* list;
    VarItem* items[2]; // Mode, Level
};

struct BrightnessSettingsSceneMain {
    VarItemListContainer front_container;
    VarItemListContainer back_container;
    std::atomic<uint8_t> mode;
    std::atomic<uint8_t> brightness;
    // An edit of the user's not yet asked of the service.
    std::atomic<bool> user_pending;
    // The state last asked of the service (mode << 8 | level), with kInFlight until the service reports it.
    std::atomic<uint32_t> requested;
};

BrightnessSettingsSceneMain* scene_of(void* context) {
    return static_cast<BrightnessSettingsSceneMain*>(static_cast<BrightnessSettingsApp*>(context)->scene);
}

uint32_t pack(BrightnessMode mode, uint8_t level) {
    return uint32_t(mode) << 8 | level;
}

bool reported(uint32_t requested, BrightnessMode mode, uint8_t level) {
    const auto asked = BrightnessMode((requested >> 8) & 0xFF);
    // Automatic mode keeps the manual level as it was.
    return mode == asked && (mode == BrightnessModeAuto || level == (requested & 0xFF));
}

// GUI lock held.
void apply_filter(BrightnessSettingsSceneMain* scene) {
    const bool manual = scene->mode.load(std::memory_order_acquire) == BrightnessModeManual;
    var_item_set_visible(scene->front_container.items[1], manual);
    var_item_set_visible(scene->back_container.items[1], manual);
}

// GUI thread, GUI lock held.
void mode_callback(VarItem* item, void* context) {
    BrightnessSettingsSceneMain* scene = scene_of(context);
    scene->mode.store(uint8_t(var_item_get_value(item)), std::memory_order_release);
    apply_filter(scene);
    scene->user_pending.store(true, std::memory_order_release);
    app_shell_send_notice(static_cast<BrightnessSettingsApp*>(context)->shell, BrightnessSettingsEventModeChanged);
}

// GUI thread, GUI lock held.
void level_callback(VarItem* item, void* context) {
    BrightnessSettingsSceneMain* scene = scene_of(context);
    scene->brightness.store(uint8_t(var_item_get_value(item)), std::memory_order_release);
    scene->user_pending.store(true, std::memory_order_release);
    app_shell_send_notice(static_cast<BrightnessSettingsApp*>(context)->shell, BrightnessSettingsEventLevelChanged);
}

// The thread that changed the service's state.
void model_callback(BrightnessMode mode, uint8_t level, void* context) {
    BrightnessSettingsSceneMain* scene = scene_of(context);
    uint32_t requested = scene->requested.load(std::memory_order_acquire);
    if(requested & kInFlight) {
        if(reported(requested, mode, level)) {
            scene->requested.compare_exchange_strong(requested, requested & ~kInFlight, std::memory_order_acq_rel);
        }
        return;
    }
    if(mode != scene->mode.load(std::memory_order_acquire) ||
       level != scene->brightness.load(std::memory_order_acquire)) {
        app_shell_send_notice(static_cast<BrightnessSettingsApp*>(context)->shell,
                              BrightnessSettingsEventChangedElsewhere);
    }
}

void fill(VarItemListContainer* container, Widget* parent, BrightnessSettingsSceneMain* scene, void* context) {
    container->list = var_item_list_alloc(parent);
    container->items[0] =
        var_item_list_add_selector(container->list, "Mode", nullptr, const_cast<const char**>(kModeTexts),
                                   BrightnessModesCount, context ? mode_callback : nullptr, context);
    container->items[1] = var_item_list_add_spinbox(container->list, "Level", "%", 0, 100, 5,
                                                    context ? level_callback : nullptr, context);
    var_item_set_value(container->items[0], scene->mode.load(std::memory_order_acquire));
    var_item_set_value(container->items[1], scene->brightness.load(std::memory_order_acquire));
    widget_set_scrollbar_enabled(var_item_list_get_base(container->list), true);
}

void update(VarItemListContainer* container, BrightnessMode mode, uint8_t level) {
    var_item_set_value(container->items[0], mode);
    if(mode == BrightnessModeManual) {
        var_item_set_value(container->items[1], level);
    } else if(var_item_list_exit_edit_mode(container->list, false)) {
        // Level is about to be hidden: an edit under way moves to Mode.
        var_item_list_enter_edit_mode(container->list, container->items[0]);
    } else {
        var_item_focus(container->items[0]);
    }
}

void on_enter(void* context) {
    auto* app = static_cast<BrightnessSettingsApp*>(context);
    auto* scene = reinterpret_cast<BrightnessSettingsSceneMain*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), 0));
    app->scene = scene;
    scene->mode.store(brightness_model_get_mode(app->model), std::memory_order_release);
    scene->brightness.store(brightness_model_get(app->model), std::memory_order_release);
    scene->user_pending.store(false, std::memory_order_release);
    scene->requested.store(0, std::memory_order_release);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    fill(&scene->front_container, app_shell_get_front_scene_window(app->shell), scene, app);
    fill(&scene->back_container, app_shell_get_back_scene_window(app->shell), scene, nullptr);
    apply_filter(scene);
    gui_unlock(gui);
    app_shell_status_lights_preview_enter(StatusLightsPresetStaticColor, Color{255, 255, 255, 255}, false);
    brightness_model_set_callback(app->model, model_callback, app);
}

void ask_service(BrightnessSettingsApp* app, BrightnessSettingsSceneMain* scene, BrightnessMode mode) {
    scene->user_pending.store(false, std::memory_order_release);
    const uint8_t level = scene->brightness.load(std::memory_order_acquire);
    // Known before the service can answer.
    scene->requested.store(pack(mode, level) | kInFlight, std::memory_order_release);
    if(mode == BrightnessModeAuto) {
        brightness_model_set_auto_mode(app->model);
    } else {
        brightness_model_set(app->model, level);
    }
}

void follow_service(BrightnessSettingsApp* app, BrightnessSettingsSceneMain* scene) {
    const BrightnessMode mode = brightness_model_get_mode(app->model);
    const uint8_t level = brightness_model_get(app->model);
    Gui* gui = app_shell_get_gui(app->shell);
    // Under the lock the user's edits (GUI thread) cannot come between the checks and the change.
    gui_lock(gui);
    const bool stale = scene->user_pending.load(std::memory_order_acquire) ||
                       (scene->requested.load(std::memory_order_acquire) & kInFlight);
    const bool same = mode == scene->mode.load(std::memory_order_acquire) &&
                      level == scene->brightness.load(std::memory_order_acquire);
    if(!stale && !same) {
        scene->mode.store(mode, std::memory_order_release);
        scene->brightness.store(level, std::memory_order_release);
        update(&scene->front_container, mode, level);
        update(&scene->back_container, mode, level);
        apply_filter(scene);
    }
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<BrightnessSettingsApp*>(context);
    BrightnessSettingsSceneMain* scene = scene_of(context);
    if(event->type == SceneManagerEventTypeBack) {
        app_shell_leave_to_settings_menu(app->shell, BRIGHTNESS_SETTINGS_APPID);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case BrightnessSettingsEventModeChanged:
        ask_service(app, scene, BrightnessMode(scene->mode.load(std::memory_order_acquire)));
        return true;
    case BrightnessSettingsEventLevelChanged:
        ask_service(app, scene, BrightnessModeManual);
        return true;
    case BrightnessSettingsEventChangedElsewhere:
        follow_service(app, scene);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<BrightnessSettingsApp*>(context);
    BrightnessSettingsSceneMain* scene = scene_of(context);
    brightness_model_set_callback(app->model, nullptr, nullptr);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    var_item_list_free(scene->front_container.list);
    var_item_list_free(scene->back_container.list);
    gui_unlock(gui);
    scene->front_container = {};
    scene->back_container = {};
    app->scene = nullptr;
    app_shell_status_lights_preview_exit(false);
}

} // namespace

extern "C" const Scene brightness_settings_scene_main = {on_enter, on_exit, on_event,
                                                         sizeof(BrightnessSettingsSceneMain)};
