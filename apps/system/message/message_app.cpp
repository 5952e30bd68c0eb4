#include "message_app.h"

#include <font_registry.h>
#include <gui.h>
#include <input.h>
#include <status_view.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/record.h>

#include <cstdlib>

namespace {

constexpr char kFrontIcon[] = "/ext/apps_assets/shared/images/info_front_8x8.image";
constexpr char kBackIcon[] = "/ext/apps_assets/shared/images/info_back_11x11.image";

struct MessageApp {
    TekoEventLoop* event_loop;
    Gui* gui;
    StatusView* front_status;
    StatusView* back_status;
};

// GUI thread.
bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->key != InputKeyBack || event->type != InputTypeShort) return false;
    teko_event_loop_stop(static_cast<MessageApp*>(context)->event_loop);
    return true;
}

StatusView* make_view(Widget* parent, const char* icon, const char* text) {
    StatusView* view = status_view_alloc(parent);
    status_view_set_icon(view, icon, false);
    status_view_set_primary_text(view, text);
    return view;
}

} // namespace

extern "C" int32_t message_app(void* argument) {
    const char* text = argument ? static_cast<const char*>(argument) : MESSAGE_APP_DEFAULT_TEXT;
    auto* app = static_cast<MessageApp*>(calloc(1, sizeof(MessageApp)));
    teko_check(app);
    app->event_loop = teko_event_loop_alloc();
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    // The views take their fonts from the registry as they are made: never wait for it under the GUI lock.
    teko_record_open(RECORD_FONT_REGISTRY);
    teko_record_close(RECORD_FONT_REGISTRY);
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, input_callback, app);
    app->front_status = make_view(gui_layer_get_root_widget(layer, GuiDisplayIdFront), kFrontIcon, text);
    app->back_status = make_view(gui_layer_get_root_widget(layer, GuiDisplayIdBack), kBackIcon, text);
    gui_unlock(app->gui);

    teko_event_loop_run(app->event_loop);

    gui_lock(app->gui);
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    status_view_free(app->front_status);
    status_view_free(app->back_status);
    gui_unlock(app->gui);
    teko_record_close(RECORD_GUI);
    teko_event_loop_free(app->event_loop);
    free(app);
    return 0;
}
