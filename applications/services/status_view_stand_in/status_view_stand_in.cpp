/*
 * Answers the status view calls with log lines instead of drawing. A view is a plain heap object
 * that remembers the name of the display its parent is on, and the icon and text setters put that
 * name in front of what they were given. Visibility is logged when it changes, while background
 * and padding are stored without a log line.
 */
#include "status_view.h"

#include <lv_draw.h>

#include <core/check.h>
#include <core/log.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kTag = "StatusViewStandIn";
constexpr const char* kDisplayNames[GuiDisplayIdMax] = {"front", "back"};

// What the widget calls would set.
struct Node {
    const char* display;
    bool visible;
    Color background;
    int32_t padding[4];
};

} // namespace

struct StatusView {
    Node base;
};

namespace {

std::string describe_icon(const void* source, bool is_animated) {
    if(!source) return "none";
    // Until the magic test has passed this may still be a path, so width and height are read for a
    // descriptor alone.
    const auto* image = static_cast<const lv_image_dsc_t*>(source);
    // As the graphics library tells them apart: a descriptor starts with its magic byte, a path with text.
    if(image->header.magic == LV_IMAGE_HEADER_MAGIC) {
        return "built-in " + std::to_string(image->header.w) + "x" + std::to_string(image->header.h);
    }
    std::string text = static_cast<const char*>(source);
    if(is_animated) text += " (animated)";
    return text;
}

// One log line a change, whatever the text's line breaks.
std::string one_line(const char* text) {
    if(!text) return "(none)";
    std::string line;
    // A text of "A", a line break and "B" comes out as the four characters A\nB; an empty text
    // stays empty, unlike null.
    for(const char* c = text; *c; c++) line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return line;
}

} // namespace

extern "C" {

StatusView* status_view_alloc(Widget* parent) {
    teko_check(parent);
    auto* view = new StatusView{};
    // A new view counts as visible, so a first call that shows it logs nothing.
    view->base = {kDisplayNames[gui_get_display_id(parent)], true, {}, {}};
    return view;
}

void status_view_free(StatusView* view) {
    teko_check(view);
    delete view;
}

Widget* status_view_get_base(StatusView* view) {
    teko_check(view);
    // The result points into the view itself: it is no real widget, must not go to widget
    // functions, and ends with the view.
    return reinterpret_cast<Widget*>(&view->base);
}

void status_view_set_icon(StatusView* view, const void* source, bool is_animated) {
    teko_check(view);
    TEKO_LOG_I(kTag, "%s icon: %s", view->base.display, describe_icon(source, is_animated).c_str());
}

void status_view_set_primary_text(StatusView* view, const char* text) {
    teko_check(view);
    TEKO_LOG_I(kTag, "%s primary: %s", view->base.display, one_line(text).c_str());
}

void status_view_set_auxiliary_text(StatusView* view, const char* text) {
    teko_check(view);
    TEKO_LOG_I(kTag, "%s auxiliary: %s", view->base.display, one_line(text).c_str());
}

void status_view_set_visible(StatusView* view, bool visible) {
    teko_check(view);
    if(view->base.visible != visible) TEKO_LOG_I(kTag, "%s view: %s", view->base.display, visible ? "shown" : "hidden");
    view->base.visible = visible;
}

void status_view_set_background_color(StatusView* view, Color color) {
    teko_check(view);
    view->base.background = color;
}

void status_view_set_padding(StatusView* view, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    teko_check(view);
    view->base.padding[0] = left;
    view->base.padding[1] = right;
    view->base.padding[2] = top;
    view->base.padding[3] = bottom;
}

} // extern "C"
