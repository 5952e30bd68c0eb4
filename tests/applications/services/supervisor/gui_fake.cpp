/*
 * Stands in for the GUI service with just layers, root widgets, a lock and input dispatch. Input
 * events arrive through a pubsub subscription and are offered to the layers in index order under
 * the GUI lock, until a layer consumes the event. Layers and roots live inside the Gui object, so
 * the pointers handed out are valid only as long as it is.
 */
#include "gui_fake.h"

#include <core/check.h>
#include <core/mutex.h>
#include <core/pubsub.h>
#include <core/record.h>

namespace {

struct InputItem {
    GuiInputCallback callback;
    void* context;
    InputItem* next;
};

// Handed out as an opaque Widget pointer and cast back in gui_get_display_id, so only roots from
// this fake may be passed there.
struct Root {
    GuiDisplayId display;
};

} // namespace

struct GuiLayer {
    InputItem* input_list;
    Root roots[GuiDisplayIdMax];
};

struct Gui {
    TekoMutex* mutex;
    GuiLayer layers[GuiLayerIdMax];
};

namespace {

void input_arrived(const void* message, void* context) {
    auto* gui = static_cast<Gui*>(context);
    const auto* event = static_cast<const InputEvent*>(message);
    gui_lock(gui);
    for(GuiLayer& layer : gui->layers) {
        bool consumed = false;
        // Every callback of the layer runs, even after one has consumed the event; only the layers
        // after it are skipped. Callbacks run with the GUI lock already held.
        for(InputItem* item = layer.input_list; item; item = item->next)
            consumed |= item->callback(event, item->context);
        if(consumed) break;
    }
    gui_unlock(gui);
}

} // namespace

Gui* gui_fake_alloc(void) {
    auto* gui = new Gui{};
    gui->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    for(GuiLayer& layer : gui->layers) layer.roots[GuiDisplayIdBack].display = GuiDisplayIdBack;
    // Subscribed last, because an event may arrive at once and needs the mutex.
    teko_pubsub_subscribe(static_cast<TekoPubSub*>(teko_record_open(RECORD_INPUT_EVENTS)), input_arrived, gui);
    return gui;
}

extern "C" {

void gui_lock(Gui* gui) {
    teko_check(teko_mutex_acquire(gui->mutex, TekoWaitForever) == TekoStatusOk);
}

void gui_unlock(Gui* gui) {
    teko_check(teko_mutex_release(gui->mutex) == TekoStatusOk);
}

GuiLayer* gui_get_layer(Gui* gui, GuiLayerId layer) {
    teko_check(layer < GuiLayerIdMax);
    return &gui->layers[layer];
}

Widget* gui_layer_get_root_widget(GuiLayer* layer, GuiDisplayId display) {
    teko_check(display < GuiDisplayIdMax);
    return reinterpret_cast<Widget*>(&layer->roots[display]);
}

GuiDisplayId gui_get_display_id(Widget* widget) {
    return reinterpret_cast<Root*>(widget)->display;
}

void gui_layer_add_input_callback(GuiLayer* layer, GuiInputCallback callback, void* context) {
    // Duplicates are found by function alone: the same callback with another context also crashes.
    for(InputItem* item = layer->input_list; item; item = item->next) {
        if(item->callback == callback) teko_crash("Gui: Callback already registered");
    }
    // New entries go to the front, so the latest registered callback is called first.
    layer->input_list = new InputItem{callback, context, layer->input_list};
}

void gui_layer_remove_input_callback(GuiLayer* layer, GuiInputCallback callback) {
    // Walks the links rather than the items, so removing the first entry needs no special case. An
    // unknown callback changes nothing.
    for(InputItem** link = &layer->input_list; *link; link = &(*link)->next) {
        if((*link)->callback == callback) {
            InputItem* item = *link;
            *link = item->next;
            delete item;
            return;
        }
    }
}

} // extern "C"
