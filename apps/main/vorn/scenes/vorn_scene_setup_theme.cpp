/*
 * Offers the default theme and those found in the themes folder on the front display, gives the
 * back one a display mirror, and stores the name of the picked theme. on_enter builds the sorted
 * model before it takes the GUI lock, so storage is not read with the lock held. The picker
 * reports an index into that model, which on_event turns back into a theme; the model therefore
 * stays unchanged from on_enter to on_exit.
 */
#include "theme_picker_model.h"
#include "../vorn_app_i.h"

#include <display_mirror.h>
#include <storage.h>
#include <theme_picker.h>

#include <core/record.h>

#include <cstring>

namespace {

// Folder names longer than this are not themes the picker offers.
constexpr uint16_t kThemeNameSize = 64;

struct VornSceneSetupTheme {
    ThemePickerModel* picker_model;
    ThemePicker* front_picker;
    DisplayMirror* back_mirror;
};

VornSceneSetupTheme* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneSetupTheme*>(
        scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdSetupTheme));
}

// GUI thread: Ok, Start and Back all pick the shown theme.
void picker_callback(uint32_t index, void* context) {
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), index);
}

// The default theme goes in before storage is opened, so the list has an item even when the folder
// cannot be opened. Sorting comes last and may move that item; indices count from then on.
ThemePickerModel* load_themes() {
    ThemePickerModel* model = theme_picker_model_alloc();
    VornTheme* theme = vorn_theme_alloc_default();
    theme_picker_model_add_item(model, theme);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* dir = storage_file_alloc(storage);
    if(storage_dir_open(dir, VORN_THEMES_PATH)) {
        FileInfo info;
        char name[kThemeNameSize];
        while(storage_dir_read(dir, &info, name, sizeof(name))) {
            if(vorn_theme_read(theme, name)) theme_picker_model_add_item(model, theme);
        }
    }
    storage_dir_close(dir);
    storage_file_free(dir);
    teko_record_close(RECORD_STORAGE);
    vorn_theme_free(theme);
    theme_picker_model_sort(model);
    return model;
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupTheme* scene = data_of(app);
    scene->picker_model = load_themes();
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    preset.app_config.theme_name[sizeof(preset.app_config.theme_name) - 1] = '\0';
    const int32_t found = theme_picker_model_get_item_index_by_name(scene->picker_model, preset.app_config.theme_name);

    gui_lock(app->gui);
    scene->front_picker = theme_picker_alloc(app->front_window);
    widget_set_align(theme_picker_get_base(scene->front_picker), AlignCenter);
    theme_picker_set_model(scene->front_picker, scene->picker_model);
    // A stored name with no match gives a negative index, and the picker opens on item 0 of the
    // sorted list; the stored name stays until a theme is picked.
    theme_picker_set_current_item(scene->front_picker, found < 0 ? 0 : uint32_t(found));
    theme_picker_set_callback(scene->front_picker, picker_callback, app);
    scene->back_mirror = display_mirror_alloc(app->back_window);
    gui_unlock(app->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupTheme* scene = data_of(app);
    if(event->type == SceneManagerEventTypeBack) {
        vorn_pop_location(app);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    // With four themes, 3 is a pick and 4 is consumed without effect; the limit of
    // VornCustomEventIndexMax applies even to a longer list.
    if(event->event < VornCustomEventIndexMax &&
       event->event < theme_picker_model_get_item_count(scene->picker_model)) {
        VornTimerPreset preset;
        vorn_get_timer_preset(app, &preset);
        const VornTheme* theme = theme_picker_model_get_item(scene->picker_model, event->event);
        // strncpy leaves no terminator when the name fills the length given, so the last byte is
        // written by hand; a longer name is cut.
        strncpy(preset.app_config.theme_name, vorn_theme_get_name(theme), sizeof(preset.app_config.theme_name) - 1);
        preset.app_config.theme_name[sizeof(preset.app_config.theme_name) - 1] = '\0';
        app->config = preset.app_config;
        vorn_set_timer_preset(app, &preset);
        vorn_pop_location(app);
        scene_manager_previous_scene(app->scene_manager);
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupTheme* scene = data_of(app);
    gui_lock(app->gui);
    theme_picker_free(scene->front_picker);
    display_mirror_free(scene->back_mirror);
    gui_unlock(app->gui);
    // Freed after the picker that was given it.
    theme_picker_model_free(scene->picker_model);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_setup_theme = {on_enter, on_exit, on_event, sizeof(VornSceneSetupTheme)};

} // extern "C"
