/*
 * Edits the timer preset as a list of rows on each display, laid out for the chosen mode. on_enter
 * fills both lists from the stored preset and remembers what the front rows then show; a new mode
 * on the front Mode row shows and hides rows in both lists and loads defaults. Nothing is stored
 * while editing: on_exit reads the front rows under the GUI lock, frees the lists, and then writes
 * the preset with the lock released, unless the timer service has asked for its run.
 */
#include "../vorn_app_i.h"

#include <var_item_list.h>

#include <teko_hal_nvm.h>

#include <core/check.h>

namespace {

// These subscript the two tables, the items and the saved values. mode_changed walks from Time to
// Autostart as one block, so those five stay next to each other.
typedef enum : uint32_t {
    VarItemListIdMode = 0,
    VarItemListIdTime = 1,
    VarItemListIdWork = 2,
    VarItemListIdRest = 3,
    VarItemListIdCycles = 4,
    VarItemListIdAutostart = 5,
    VarItemListIdShowWork = 6,
    VarItemListIdDemoMode = 7,
    VarItemListIdMax = 8,
} VarItemListId;

enum : uint32_t {
    ContainerFront = 0,
    ContainerBack = 1,
    ContainerCount = 2,
};

// Rows count minutes and the configuration milliseconds: 20 on a row is stored as 1200000.
constexpr uint32_t kMsPerMinute = 60000;

// Rows shown per mode, indexed by VornTimerMode then VarItemListId.
constexpr bool is_shown_table[VornTimerModeMax][VarItemListIdMax] = {
    {true, false, false, false, false, false, true, true},
    {true, true, false, false, false, false, true, true},
    {true, false, true, true, true, true, true, true},
};

// What rows 1 to 5 show after a change of mode, whatever was stored.
constexpr int32_t default_values_table[VarItemListIdMax] = {0, 20, 20, 5, 3, 0, 0, 0};

struct SetupTimerContainer {
    VarItemList* list;
    VarItem* items[VarItemListIdMax];
};

struct VornSceneSetupTimer {
    SetupTimerContainer containers[ContainerCount];
    /** The mode the rows are laid out for. */
    VornTimerMode shown_mode;
    /** The front rows as first shown, and whether the mode changed since: a stored time or count that the rows
     * cannot show exactly (set from the cloud, say) is kept unless the user changed it. */
    int32_t first_values[VarItemListIdMax];
    bool is_mode_changed;
};

VornSceneSetupTimer* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneSetupTimer*>(
        scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdSetupTimer));
}

// A stored or shown value outside the modes becomes Infinite, so the result can subscript
// is_shown_table.
VornTimerMode mode_of(int32_t value) {
    return value >= 0 && value < VornTimerModeMax ? VornTimerMode(value) : VornTimerModeInfinite;
}

// Rows are hidden, not removed, so every items pointer stays good and on_exit can read all rows
// whatever the mode.
void show_mode(VornSceneSetupTimer* scene, VornTimerMode mode) {
    const bool debug = teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
    for(SetupTimerContainer& container : scene->containers) {
        for(uint32_t id = 0; id < VarItemListIdMax; id++) {
            // The demo row is in the table for all three modes, so the debug flag alone decides
            // whether it shows.
            const bool shown = is_shown_table[mode][id] && (id != VarItemListIdDemoMode || debug);
            var_item_set_visible(container.items[id], shown);
        }
    }
    scene->shown_mode = mode;
}

// GUI thread, lock held: on every step of the front Mode row and once more when its edit ends.
void mode_changed(VarItem* item, void* context) {
    auto* scene = static_cast<VornSceneSetupTimer*>(context);
    const VornTimerMode mode = mode_of(var_item_get_value(item));
    // The call at the end of an edit finds the mode already shown. Without this return, opening
    // and closing the Mode row would put the defaults back over times the user has set.
    if(mode == scene->shown_mode) return;
    show_mode(scene, mode);
    // Stays set even if the user steps back to the first mode: the defaults have replaced its
    // stored times on the rows, so what the rows show now is what gets stored.
    scene->is_mode_changed = true;
    for(SetupTimerContainer& container : scene->containers) {
        for(uint32_t id = VarItemListIdTime; id <= VarItemListIdAutostart; id++) {
            var_item_set_value(container.items[id], default_values_table[id]);
        }
    }
}

void build_list(SetupTimerContainer* container, Widget* parent, VornSceneSetupTimer* scene, bool with_callback,
                const VornTimerPreset& preset) {
    container->list = var_item_list_alloc(parent);
    VarItemList* list = container->list;
    VarItem** items = container->items;
    const char* const* names = vorn_timer_get_mode_names();
    const char* choices[VornTimerModeMax] = {names[0], names[1], names[2]};
    // The selector's value is the mode number itself. The back list has no callback; mode_changed
    // on the front row lays out both lists.
    items[VarItemListIdMode] = var_item_list_add_selector(list, "Mode", nullptr, choices, VornTimerModeMax,
                                                          with_callback ? mode_changed : nullptr, scene);
    items[VarItemListIdTime] = var_item_list_add_timebox(list, "Time", 5, 1440, 5, nullptr, nullptr);
    items[VarItemListIdWork] = var_item_list_add_timebox(list, "Work", 5, 480, 5, nullptr, nullptr);
    items[VarItemListIdRest] = var_item_list_add_timebox(list, "Rest", 5, 480, 5, nullptr, nullptr);
    items[VarItemListIdCycles] = var_item_list_add_spinbox(list, "Cycles", nullptr, 2, 35, 1, nullptr, nullptr);
    items[VarItemListIdAutostart] = var_item_list_add_switch(list, "Autostart", nullptr, nullptr);
    items[VarItemListIdShowWork] = var_item_list_add_switch(list, "Show work phase only", nullptr, nullptr);
    items[VarItemListIdDemoMode] = var_item_list_add_switch(list, "Demo mode", nullptr, nullptr);

    const VornTimerConfig& config = preset.timer_config;
    const VornTimerMode mode = mode_of(config.mode);
    var_item_set_value(items[VarItemListIdMode], mode);
    if(mode == VornTimerModeSimple) {
        // Whole minutes only: 1530000 ms is 25.5 minutes and goes to the row as 25. The rows of
        // other modes are not filled here.
        var_item_set_value(items[VarItemListIdTime], int32_t(config.simple.total_time_ms / kMsPerMinute));
    } else if(mode == VornTimerModeInterval) {
        var_item_set_value(items[VarItemListIdWork], int32_t(config.interval.work_time_ms / kMsPerMinute));
        var_item_set_value(items[VarItemListIdRest], int32_t(config.interval.rest_time_ms / kMsPerMinute));
        var_item_set_value(items[VarItemListIdCycles], int32_t(config.interval.cycles_count));
        var_item_set_value(items[VarItemListIdAutostart], config.interval.is_autostart_enabled);
    }
    var_item_set_value(items[VarItemListIdShowWork], preset.app_config.is_show_work_only_enabled);
    var_item_set_value(items[VarItemListIdDemoMode], preset.is_demo_mode_enabled);
    widget_set_scrollbar_enabled(var_item_list_get_base(list), true);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupTimer* scene = data_of(app);
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    gui_lock(app->gui);
    build_list(&scene->containers[ContainerFront], app->front_window, scene, true, preset);
    build_list(&scene->containers[ContainerBack], app->back_window, scene, false, preset);
    show_mode(scene, mode_of(preset.timer_config.mode));
    for(uint32_t id = 0; id < VarItemListIdMax; id++) {
        // Read back from the row instead of worked out from the preset, so that the comparison in
        // store_values is with what the row really held.
        scene->first_values[id] = var_item_get_value(scene->containers[ContainerFront].items[id]);
    }
    gui_unlock(app->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        vorn_pop_location(app);
        return false;
    }
    return event->type == SceneManagerEventTypeCustom;
}

// The front rows' values, read under the GUI lock and stored after it: the timer service is never waited for
// with the lock held.
void store_values(VornApp* app, const int32_t (&values)[VarItemListIdMax], const VornSceneSetupTimer& shown) {
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    VornTimerConfig& config = preset.timer_config;
    // A stored 1530000 ms that went in as 25 and still reads the same keeps its half minute; set
    // to 30 it becomes 1800000. After a change of mode the rows of the new mode are all taken, as
    // the stored fields may hold nothing meant for it.
    const auto take = [&](uint32_t id, uint32_t& field, uint32_t scale) {
        if(shown.is_mode_changed || values[id] != shown.first_values[id]) field = uint32_t(values[id]) * scale;
    };
    config.mode = mode_of(values[VarItemListIdMode]);
    if(config.mode == VornTimerModeSimple) {
        take(VarItemListIdTime, config.simple.total_time_ms, kMsPerMinute);
    } else if(config.mode == VornTimerModeInterval) {
        take(VarItemListIdWork, config.interval.work_time_ms, kMsPerMinute);
        take(VarItemListIdRest, config.interval.rest_time_ms, kMsPerMinute);
        take(VarItemListIdCycles, config.interval.cycles_count, 1);
        config.interval.is_autostart_enabled = values[VarItemListIdAutostart] != 0;
    }
    preset.app_config.is_show_work_only_enabled = values[VarItemListIdShowWork] != 0;
    preset.is_demo_mode_enabled = values[VarItemListIdDemoMode] != 0;
    // app->config is not touched here; the Start scene hands the preset's app_config to the app
    // when a run starts.
    vorn_set_timer_preset(app, &preset);
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupTimer* scene = data_of(app);
    int32_t values[VarItemListIdMax];
    gui_lock(app->gui);
    for(uint32_t id = 0; id < VarItemListIdMax; id++) {
        values[id] = var_item_get_value(scene->containers[ContainerFront].items[id]);
    }
    for(SetupTimerContainer& container : scene->containers) var_item_list_free(container.list);
    gui_unlock(app->gui);
    // Copied before the clearing, since store_values still needs first_values and is_mode_changed.
    // The list pointers in the copy are already freed.
    const VornSceneSetupTimer shown = *scene;
    *scene = {};
    // Left for the timer service's run: what was being edited is not what the user chose to keep.
    if(!app->show_timer_requested) store_values(app, values, shown);
}

} // namespace

extern "C" {

const Scene vorn_scene_setup_timer = {on_enter, on_exit, on_event, sizeof(VornSceneSetupTimer)};

} // extern "C"
