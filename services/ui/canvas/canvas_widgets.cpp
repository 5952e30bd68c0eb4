/*
 * Turns canvas elements into GUI modules through a table with one update and one delete function
 * per element type. The public functions look up the row by the widget's type, and the update
 * function creates the module on first use, then applies the element if one is given. Every update
 * returns the module's base widget, so calling it with a null element is also the way to reach
 * that widget. The type must not change while a module exists, since it decides how the untyped
 * module pointer is cast and freed.
 */
#include "canvas_i.h"

#include "widgets/rectangle.h"

#include <anim_player.h>
#include <countdown.h>
#include <image.h>
#include <label.h>

#include <core/check.h>

#define COUNTDOWN_FONT "/ext/apps_assets/shared/fonts/vorn_superscript_7.font"

namespace {

// Creates the module once and returns the same one afterwards. root matters only for that first
// call, so later callers may pass null; a null root with no module yet is fatal.
template <typename Module> Module* module_of(CanvasWidget* widget, Widget* root, Module* (*alloc)(Widget*)) {
    if(!widget->module) {
        teko_check(root);
        widget->module = alloc(root);
    }
    return static_cast<Module*>(widget->module);
}

Widget* image_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    Image* image = module_of(widget, root, image_alloc);
    if(element) {
        const TekoString* path = element->image.file_path;
        // A missing path is passed on as null, so an earlier source is not silently kept.
        image_set_source_no_cache(image, path ? teko_string_get_cstr(path) : nullptr);
        image_set_opacity(image, element->image.opacity);
    }
    return image_get_base(image);
}

void image_delete(CanvasWidget* widget) {
    image_free(static_cast<Image*>(widget->module));
}

Widget* anim_player_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    AnimPlayer* player = module_of(widget, root, anim_player_alloc);
    if(element) {
        const auto& part = element->anim_player;
        // The section is applied only after anim_player_set_source returns true, and an empty
        // section name counts as none.
        if(anim_player_set_source(player, part.file_path ? teko_string_get_cstr(part.file_path) : nullptr) &&
           part.section && !teko_string_empty(part.section)) {
            anim_player_set_section(player, AnimFilePlayFlag(part.flags), teko_string_get_cstr(part.section));
        }
        // Opacity is set on the base widget and applies whether or not the source was accepted.
        widget_set_opacity(anim_player_get_base(player), part.opacity);
    }
    return anim_player_get_base(player);
}

void anim_player_delete(CanvasWidget* widget) {
    anim_player_free(static_cast<AnimPlayer*>(widget->module));
}

Widget* text_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    Label* label = module_of(widget, root, label_alloc);
    Widget* base = label_get_base(label);
    if(element) {
        const auto& part = element->text;
        label_set_text(label, part.text_str ? part.text_str : "");
        // Without a font path the label keeps the font it already has, including one set by an
        // earlier update.
        if(part.font_path && part.font_path[0]) label_set_font(label, part.font_path);
        label_set_text_color(label, part.color);
        // A width of 0 means the label is as wide as its text; canvas_element_valid lets 0 through
        // for this.
        if(part.width > 0) {
            widget_set_width(base, part.width);
        } else {
            widget_set_width_content(base);
        }
        // A scroll rate of 0 turns scrolling off and clips long text. The mode is set in both
        // branches because the label is reused, and an update may switch from scrolling to still
        // text or back.
        if(part.scroll_rate_cpm != 0) {
            label_set_long_content_anim_start_delay(label, part.scroll_start_delay);
            label_set_long_content_anim_repeat_delay(label, part.scroll_repeat_delay);
            label_set_long_content_mode(label, LabelLongContentModeScrollCircular);
            label_set_long_content_anim_speed(label, part.scroll_rate_cpm);
        } else {
            label_set_long_content_mode(label, LabelLongContentModeClip);
        }
    }
    return base;
}

void text_delete(CanvasWidget* widget) {
    label_free(static_cast<Label*>(widget->module));
}

Widget* countdown_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    Countdown* countdown = module_of(widget, root, countdown_alloc);
    if(element) {
        const auto& part = element->countdown;
        countdown_set_text_color(countdown, part.color);
        countdown_set_text_font(countdown, COUNTDOWN_FONT);
        // Runs on every update, so sending the element again begins the countdown again from its
        // timestamp.
        countdown_begin(countdown, time_t(part.timestamp), CountdownDirection(part.direction),
                        CountdownShowHour(part.hours));
    }
    return countdown_get_base(countdown);
}

void countdown_delete(CanvasWidget* widget) {
    countdown_free(static_cast<Countdown*>(widget->module));
}

Widget* rectangle_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    RectangleWidget* rect = module_of(widget, root, rectangle_widget_alloc);
    if(element) {
        const auto& part = element->rectangle;
        rectangle_widget_set_size(rect, part.width, part.height, part.radius);
        rectangle_widget_set_background(rect, RectangleWidgetBackgroundType(part.fill), part.fill_color[0],
                                        part.fill_color[1]);
        rectangle_widget_set_border(rect, part.border_width, part.border_color);
    }
    return rectangle_widget_get_base(rect);
}

void rectangle_delete(CanvasWidget* widget) {
    rectangle_widget_free(static_cast<RectangleWidget*>(widget->module));
}

Widget* raw_image_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    Image* image = module_of(widget, root, image_alloc);
    if(element) {
        const auto& part = element->raw_image;
        // The size is passed along with the pixels; canvas_element_valid is what ties data_size to
        // width, height and format, so the element should have passed it first.
        image_set_source_raw(image, ImageColorFormat(part.format), size_t(part.width), size_t(part.height), part.data,
                             part.data_size);
        image_set_opacity(image, part.opacity);
    }
    return image_get_base(image);
}

const CanvasWidgetApi& row(const CanvasWidget* widget) {
    teko_check(widget && widget->type < CanvasElementTypeMax);
    const CanvasWidgetApi& api = canvas_widgets[widget->type];
    // Table entries without an initializer are null, so a type added without its row stops here
    // instead of calling a null pointer.
    teko_check(api.update && api.destroy);
    return api;
}

} // namespace

extern "C" {

// Indexed by CanvasElementType, so the rows must follow the order of that enum. The last row
// reuses image_delete because raw_image_update also creates an Image.
const CanvasWidgetApi canvas_widgets[CanvasElementTypeMax] = {
    {image_update, image_delete},         {anim_player_update, anim_player_delete}, {text_update, text_delete},
    {countdown_update, countdown_delete}, {rectangle_update, rectangle_delete},     {raw_image_update, image_delete},
};

Widget* canvas_widget_update(CanvasWidget* widget, Widget* root, const CanvasElement* element) {
    return row(widget).update(widget, root, element);
}

void canvas_widget_delete(CanvasWidget* widget) {
    const CanvasWidgetApi& api = row(widget);
    // A widget that was never updated has no module to free.
    if(widget->module) api.destroy(widget);
    // With the pointer reset, a second call does nothing and a later update would create a new
    // module. The widget's timer and timeout context are left to the caller.
    widget->module = nullptr;
}

// Passes neither root nor element, so nothing is created or changed but the stacking order. The
// widget must have been updated with a root before; otherwise module_of stops.
void canvas_widget_to_front(CanvasWidget* widget) {
    widget_move_to_foreground(canvas_widget_update(widget, nullptr, nullptr));
}

} // extern "C"
