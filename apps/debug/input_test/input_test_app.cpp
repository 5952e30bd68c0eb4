/*
 * Shows live counts of key presses, passing them from the GUI thread to the app's own thread
 * through a queue. input_callback just posts small events; queue_callback, run by the event loop,
 * applies them to the model and redraws the text. The model therefore belongs to the app's thread
 * and needs no lock, while the labels are touched under the GUI lock. The model functions use no
 * GUI objects and work on a model alone.
 */
#include "input_test_app.h"

#include <desktop.h>
#include <font_registry.h>
#include <gui.h>
#include <label.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cstdio>

#define TAG "InputTest"

namespace {

typedef enum : uint8_t {
    InputTestAppEventExit = 0,
    InputTestAppEventKeyStateChanged = 1,
} InputTestAppEventType;

struct InputTestAppEvent {
    uint8_t type; // InputTestAppEventType
    uint8_t input_key;
};

struct InputTestApp {
    TekoEventLoop* event_loop;
    TekoMessageQueue* event_queue;
    Gui* gui;
    Desktop* desktop;
    InputTestAppModel input_model;
    Label* front_label;
    Widget* back_window;
    Label* header_label;
    Label* content_label;
    Label* footer_label;
};

// GUI thread, GUI lock held: never waits for room.
void post(InputTestApp* app, InputTestAppEventType type, uint8_t key) {
    const InputTestAppEvent event = {type, key};
    // With 16 events waiting the next one is lost and a warning logged; blocking here would hold
    // up the GUI thread and its lock.
    if(teko_message_queue_put(app->event_queue, &event, 0) != TekoStatusOk) TEKO_LOG_W(TAG, "Input event dropped");
}

bool input_callback(const InputEvent* event, void* context) {
    auto* app = static_cast<InputTestApp*>(context);
    if(event->type == InputTypeLong && event->key == InputKeyBack) {
        post(app, InputTestAppEventExit, event->key);
        return true;
    }
    // A short Back passes through here too, and clears the counts in input_test_model_press.
    if(event->type != InputTypeShort) return false;
    post(app, InputTestAppEventKeyStateChanged, event->key);
    return true;
}

void draw(InputTestApp* app) {
    // At the widest counts the fixed text and numbers take 64 characters, which leaves 31 for the
    // key name before snprintf cuts it.
    char text[96];
    input_test_model_text(&app->input_model, text, sizeof(text));
    gui_lock(app->gui);
    label_set_text(app->content_label, text);
    gui_unlock(app->gui);
}

void queue_callback(TekoEventLoopObject, void* context) {
    auto* app = static_cast<InputTestApp*>(context);
    InputTestAppEvent event;
    // Drains the queue in one call, since several presses may be waiting by the time it runs; the
    // zero timeout ends the loop when it is empty.
    while(teko_message_queue_get(app->event_queue, &event, 0) == TekoStatusOk) {
        if(event.type == InputTestAppEventExit) {
            teko_event_loop_stop(app->event_loop);
            return;
        }
        input_test_model_press(&app->input_model, InputKey(event.input_key));
        draw(app);
    }
}

Label* label(Widget* parent, const char* font, const char* text, Align align) {
    Label* l = label_alloc(parent);
    label_set_font(l, font);
    label_set_text_color(l, Color{0xFF, 0xFF, 0xFF, 0xFF});
    label_set_text(l, text);
    widget_set_align(label_get_base(l), align);
    return l;
}

} // namespace

extern "C" {

void input_test_model_reset(InputTestAppModel* model) {
    teko_check(model);
    *model = {0, 0, 0, -1};
}

void input_test_model_press(InputTestAppModel* model, InputKey key) {
    teko_check(model);
    switch(key) {
    case InputKeyUp:
        model->encoder++;
        break;
    case InputKeyDown:
        model->encoder--;
        break;
    case InputKeyOk:
        model->ok++;
        break;
    case InputKeyStart:
        model->start++;
        break;
    case InputKeyBack:
        // Clears the switch position as well, so the text shows "--" until the switch moves again.
        input_test_model_reset(model);
        break;
    // The switch reports its position as a key, and the key number itself is stored; -1 stays free
    // to mean that no move was seen.
    case InputKeyVorn:
    case InputKeyCustom:
    case InputKeyOff:
    case InputKeyApps:
    case InputKeySettings:
        model->switch_pos = key;
        break;
    default:
        break;
    }
}

void input_test_model_text(const InputTestAppModel* model, char* out, size_t size) {
    teko_check(model && out);
    const char* position = model->switch_pos < 0 ? "--" : input_get_key_name(InputKey(model->switch_pos));
    // The casts match %lu and %ld whatever type the platform uses for its 32-bit integers.
    snprintf(out, size, "OK: %lu   Start: %lu\nEncoder: %ld\nSwitch: %s", static_cast<unsigned long>(model->ok),
             static_cast<unsigned long>(model->start), static_cast<long>(model->encoder), position);
}

int32_t input_test_app(void*) {
    auto* app = new InputTestApp{};
    // Zeroed memory is not enough: switch_pos 0 would be read as a key number.
    input_test_model_reset(&app->input_model);
    app->event_loop = teko_event_loop_alloc();
    app->event_queue = teko_message_queue_alloc(16, sizeof(InputTestAppEvent));
    teko_event_loop_subscribe_message_queue(app->event_loop, app->event_queue, TekoEventLoopEventIn, queue_callback,
                                            app);
    app->desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    // The switch's moves are shown here instead of replacing the app.
    desktop_pin_current_app(app->desktop, true);
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    app->front_label = label(gui_layer_get_root_widget(layer, GuiDisplayIdFront), FONT_REGISTRY_PATH_REGULAR_5,
                             "Look at back display", AlignCenter);
    app->back_window = widget_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdBack));
    widget_set_padding(app->back_window, 2, 2, 2, 2);
    app->header_label = label(app->back_window, FONT_REGISTRY_PATH_REGULAR_9, "Input Test", AlignTopMid);
    app->content_label = label(app->back_window, "/ext/apps_assets/shared/fonts/vorn_regular_7.font", "", AlignLeftMid);
    label_set_line_spacing(app->content_label, 2);
    app->footer_label = label(app->back_window, FONT_REGISTRY_PATH_REGULAR_5, "Hold 'Back' to exit", AlignBottomRight);
    gui_layer_add_input_callback(layer, input_callback, app);
    gui_unlock(app->gui);
    // draw takes the GUI lock itself, so it follows the unlock; it fills the label before the
    // first key.
    draw(app);

    teko_event_loop_run(app->event_loop);

    gui_lock(app->gui);
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    label_free(app->front_label);
    // The header, content and footer labels are its children and get no free call of their own.
    widget_free(app->back_window);
    gui_unlock(app->gui);
    teko_record_close(RECORD_GUI);
    desktop_pin_current_app(app->desktop, false);
    teko_record_close(RECORD_DESKTOP);
    // The loop lets go of the queue before the queue is freed, and the loop itself goes last.
    teko_event_loop_unsubscribe(app->event_loop, app->event_queue);
    teko_message_queue_free(app->event_queue);
    teko_event_loop_free(app->event_loop);
    delete app;
    return 0;
}

} // extern "C"
