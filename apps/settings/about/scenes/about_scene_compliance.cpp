/*
 * Builds the compliance screen: a hint on the front display, and on the back a scrolling column
 * with the identifiers, a row of marks and the message on certificates. on_enter prepares both
 * texts, then creates the widgets under the GUI lock and keeps their pointers in the scene's data.
 * on_exit frees the two roots, the status view and the column, and clears those pointers. Events
 * go to the handler shared by the sub-screens.
 */
#include "../about_i.h"

#include <flex_layout.h>
#include <gui.h>
#include <image.h>
#include <status_view.h>
#include <teko_hal_version.h>

namespace {

// Sizes both the path table and the widget array, so one index serves for a mark and its image.
constexpr size_t kMarkCount = 5;
constexpr const char* kMarks[kMarkCount] = {
    "/ext/apps_assets/about/images/about_fcc_back_24x24.image",
    "/ext/apps_assets/about/images/about_ce_back_24x24.image",
    "/ext/apps_assets/about/images/about_uk_back_24x24.image",
    "/ext/apps_assets/about/images/about_dispose_back_24x24.image",
    "/ext/apps_assets/about/images/about_rohs_back_24x24.image",
};

// The scene's data, held by the scene manager. Only front_status_view and info_flex are freed
// directly; the other pointers refer to widgets inside the column.
struct AboutSceneCompliance {
    StatusView* front_status_view;
    FlexLayout* info_flex;
    Label* compliance_info_label;
    Label* compliance_message_label;
    FlexLayout* images_flex;
    Image* images[kMarkCount];
};

AboutSceneCompliance* data_of(About* about) {
    return reinterpret_cast<AboutSceneCompliance*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(about->shell), AboutSceneIdCompliance));
}

// The caller holds the GUI lock. The full width gives the wrapping a line length to work to, and
// inline colours must be on for the "#888888" marks in the texts to act as colours.
Label* text_label(Widget* parent, const char* text) {
    Label* label = label_alloc(parent);
    widget_set_width(label_get_base(label), LV_PCT(100));
    label_set_long_content_mode(label, LabelLongContentModeWrap);
    label_set_inline_text_color_formatting(label, true);
    label_set_font(label, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    label_set_text(label, text);
    return label;
}

void on_enter(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneCompliance* scene = data_of(about);
    TekoString* info = teko_string_alloc();
    // Both texts are made before the lock is taken, so the GUI is not held up by the formatting.
    about_compliance_info_text(info, teko_hal_version_get_fcc_id(), teko_hal_version_get_ic_id());
    TekoString* message = teko_string_alloc();
    about_compliance_message_text(message);

    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    scene->front_status_view = status_view_alloc(app_shell_get_front_scene_window(about->shell));
    status_view_set_icon(scene->front_status_view, "/ext/apps_assets/shared/images/info_front_8x8.image", false);
    status_view_set_primary_text(scene->front_status_view, "Look at back\nscreen");

    scene->info_flex = flex_layout_alloc(app_shell_get_back_scene_window(about->shell), FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(scene->info_flex);
    flex_layout_set_spacing(scene->info_flex, 3);
    widget_set_padding(column, 2, 0, 0, 0);
    widget_set_scrollbar_enabled(column, true);
    scene->compliance_info_label = text_label(column, teko_string_get_cstr(info));
    scene->images_flex = flex_layout_alloc(column, FlexLayoutTypeRow);
    Widget* row = flex_layout_get_base(scene->images_flex);
    // The row takes its height from the marks, which leaves the rest of the column to the labels.
    widget_set_height_content(row);
    for(size_t i = 0; i < kMarkCount; i++) {
        scene->images[i] = image_alloc(row);
        image_set_source(scene->images[i], kMarks[i]);
        widget_set_size_content(image_get_base(scene->images[i]));
        // An equal share of 1 for each mark spreads them evenly over the width of the row.
        flex_layout_set_child_widget_grow(scene->images_flex, image_get_base(scene->images[i]), 1);
    }
    // Created last because the column stacks its children in order of creation: identifiers,
    // marks, message.
    scene->compliance_message_label = text_label(column, teko_string_get_cstr(message));
    gui_unlock(gui);
    teko_string_free(info);
    teko_string_free(message);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    return about_sub_scene_event(static_cast<About*>(context), event);
}

// Runs under the GUI lock like on_enter, as the widgets are in use by the GUI until they are
// freed.
void on_exit(void* context) {
    auto* about = static_cast<About*>(context);
    AboutSceneCompliance* scene = data_of(about);
    Gui* gui = app_shell_get_gui(about->shell);
    gui_lock(gui);
    status_view_free(scene->front_status_view);
    // The labels, the marks and their row go with the column.
    flex_layout_free(scene->info_flex);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

// The order is enter, exit, event, then the size of the data that data_of casts to; a changed
// struct is followed by the sizeof.
extern "C" const Scene about_scene_compliance = {on_enter, on_exit, on_event, sizeof(AboutSceneCompliance)};
