#include "gui_stand_in.h"

#include "status_view.h"

#include <lv_draw.h>

#include <core/check.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kTag = "GuiStandIn";
constexpr const char* kDisplayNames[GuiDisplayIdMax] = {"front", "back"};

struct InputItem {
    GuiInputCallback callback;
    void* context;
    InputItem* next;
};

// A root or a view: which display it is on and what the widget calls set.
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

struct GuiLayer {
    InputItem* input_list;
    Node roots[GuiDisplayIdMax];
};

struct Gui {
    TekoMutex* mutex;
    GuiLayer layers[GuiLayerIdMax];
};

namespace {

std::string describe_icon(const void* source, bool is_animated) {
    if(!source) return "none";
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
    for(const char* c = text; *c; c++) line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return line;
}

void input_arrived(const void* message, void* context) {
    auto* gui = static_cast<Gui*>(context);
    const auto* event = static_cast<const InputEvent*>(message);
    gui_lock(gui);
    for(GuiLayer& layer : gui->layers) {
        bool consumed = false;
        for(InputItem* item = layer.input_list; item; item = item->next) {
            consumed |= item->callback(event, item->context);
        }
        if(consumed) break;
    }
    gui_unlock(gui);
}

} // namespace

extern "C" {

Gui* gui_stand_in_alloc(void) {
    auto* gui = new Gui{};
    gui->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    for(GuiLayer& layer : gui->layers) {
        for(int d = 0; d < GuiDisplayIdMax; d++) layer.roots[d] = {kDisplayNames[d], true, {}, {}};
    }
    auto* events = static_cast<TekoPubSub*>(teko_record_open(RECORD_INPUT_EVENTS));
    teko_pubsub_subscribe(events, input_arrived, gui);
    return gui;
}

void gui_lock(Gui* gui) {
    teko_check(gui);
    teko_check(teko_mutex_acquire(gui->mutex, TekoWaitForever) == TekoStatusOk);
}

void gui_unlock(Gui* gui) {
    teko_check(gui);
    teko_check(teko_mutex_release(gui->mutex) == TekoStatusOk);
}

GuiLayer* gui_get_layer(Gui* gui, GuiLayerId layer) {
    teko_check(gui);
    teko_check(layer < GuiLayerIdMax);
    return &gui->layers[layer];
}

Widget* gui_layer_get_root_widget(GuiLayer* layer, GuiDisplayId display) {
    teko_check(layer);
    teko_check(display < GuiDisplayIdMax);
    return reinterpret_cast<Widget*>(&layer->roots[display]);
}

void gui_layer_add_input_callback(GuiLayer* layer, GuiInputCallback callback, void* context) {
    teko_check(layer);
    teko_check(callback);
    for(InputItem* item = layer->input_list; item; item = item->next) {
        if(item->callback == callback) teko_crash("Gui: Callback already registered");
    }
    layer->input_list = new InputItem{callback, context, layer->input_list};
}

void gui_layer_remove_input_callback(GuiLayer* layer, GuiInputCallback callback) {
    teko_check(layer);
    teko_check(callback);
    for(InputItem** link = &layer->input_list; *link; link = &(*link)->next) {
        if((*link)->callback == callback) {
            InputItem* item = *link;
            *link = item->next;
            delete item;
            return;
        }
    }
}

StatusView* status_view_alloc(Widget* parent) {
    teko_check(parent);
    auto* view = new StatusView{};
    view->base = {reinterpret_cast<Node*>(parent)->display, true, {}, {}};
    return view;
}

void status_view_free(StatusView* view) {
    teko_check(view);
    delete view;
}

Widget* status_view_get_base(StatusView* view) {
    teko_check(view);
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
