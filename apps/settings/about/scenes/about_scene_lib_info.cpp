/*
 * Shows one library: a hint on the front display, and on the back its name and licence beside a QR
 * code of its web address. The library is the one whose index the list left in About, so that
 * index must be set before this scene is entered. The location bar is hidden on entry and shown
 * again on exit, which keeps the two calls a pair. The widgets live between them and are created
 * and freed under the GUI lock.
 */
#include "../about_i.h"

#include <flex_layout.h>
#include <gui.h>
#include <qr_code.h>
#include <status_view.h>

#include <core/check.h>

namespace {

// info_flex is the row that holds the text column and the code; freeing it and the status view
// releases all six.
struct AboutSceneLibInfo {
    StatusView* front_status_view;
    FlexLayout* info_flex;
    FlexLayout* text_flex;
    Label* name_label;
    Label* license_label;
    QRCode* qr_code;
};

AboutSceneLibInfo* data_of(About* about) {
    return reinterpret_cast<AboutSceneLibInfo*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdLibInfo));
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    // The index counts from 0, so with 5 libraries 4 is the last one accepted.
    teko_check(about->license_lib_index < about_get_libs_count(), "no such library");
    const AboutLibInfo* lib = about_get_lib_info(about->license_lib_index);
    AboutSceneLibInfo* scene = data_of(about);
    app_shell_set_bar_visible(about->shell, false);

    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    scene->front_status_view = status_view_alloc(app_shell_get_front_scene_window(about->shell));
    status_view_set_icon(scene->front_status_view, "/ext/apps_assets/shared/images/info_front_8x8.image", false);
    status_view_set_primary_text(scene->front_status_view, "Look at back\nscreen");

    scene->info_flex = flex_layout_alloc(app_shell_get_back_scene_window(about->shell), FlexLayoutTypeRow);
    Widget* row = flex_layout_get_base(scene->info_flex);
    flex_layout_set_spacing(scene->info_flex, 12);
    widget_set_padding(row, 8, 8, 0, 0);
    // Pushes the text and the code to opposite ends of the row and centres both on its height.
    flex_layout_set_align(scene->info_flex, FlexLayoutAlignSpaceBetween, FlexLayoutAlignCenter, FlexLayoutAlignCenter);

    scene->text_flex = flex_layout_alloc(row, FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(scene->text_flex);
    flex_layout_set_spacing(scene->text_flex, 2);
    flex_layout_set_align(scene->text_flex, FlexLayoutAlignCenter, FlexLayoutAlignStart, FlexLayoutAlignStart);
    widget_set_padding(column, 0, 0, 0, 0);
    // The text column takes the width that the code leaves over, which also sets where the licence
    // wraps.
    flex_layout_set_child_widget_grow(scene->info_flex, column, 1);
    scene->name_label = label_alloc(column);
    label_set_font(scene->name_label, "/ext/apps_assets/shared/fonts/vorn_regular_9.font");
    label_set_text(scene->name_label, lib->name);
    widget_set_size_content(label_get_base(scene->name_label));
    scene->license_label = label_alloc(column);
    label_set_font(scene->license_label, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    // 136 is hex 88, the same grey as the "#888888" labels of the text screens; here the whole
    // label has one colour, so no inline marks are needed.
    label_set_text_color(scene->license_label, Color{136, 136, 136, 255});
    label_set_long_content_mode(scene->license_label, LabelLongContentModeWrap);
    label_set_text_fmt(scene->license_label, "License: %s", lib->license);
    // The width is fixed to the column and the height follows the text, so a long licence name
    // grows downwards instead of running into the code.
    widget_set_width(label_get_base(scene->license_label), LV_PCT(100));
    widget_set_height_content(label_get_base(scene->license_label));

    scene->qr_code = qr_code_alloc(row);
    qr_code_set_size(scene->qr_code, 39);
    qr_code_set_data(scene->qr_code, lib->url);
    Widget* qr = qr_code_get_base(scene->qr_code);
    widget_set_size_content(qr);
    // Leaves a margin of 2 on each side of the code, between it and its neighbours.
    widget_set_padding(qr, 2, 2, 2, 2);
    gui_unlock(gui);
}

// Does not use about_sub_scene_event as the other sub-screens do: that takes a location off the
// bar, and the list pushes none when it opens this scene.
bool on_event(const SceneManagerEvent*, void*) {
    // Back goes to the list through the scene manager.
    return false;
}

void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneLibInfo* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    status_view_free(scene->front_status_view);
    // The column, its labels and the code go with the row.
    flex_layout_free(scene->info_flex);
    gui_unlock(gui);
    *scene = {};
    // Undoes the hiding in on_enter; without it the list would come back with no bar.
    app_shell_set_bar_visible(about->shell, true);
}

} // namespace

extern "C" const Scene about_scene_lib_info = {on_enter, on_exit, on_event, sizeof(AboutSceneLibInfo)};
