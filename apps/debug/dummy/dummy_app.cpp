/*
 * Shows one text centred on both displays and waits in an event loop for keys. The input callback
 * runs on the GUI thread and merely sets event bits on the loop; the app thread then acts on them,
 * so playing a sound does not happen under the GUI lock. The state is on the app thread's stack,
 * which holds because the input callback is removed before the function returns.
 */
#include "dummy_app.h"

#include <audio.h>
#include <font_registry.h>
#include <gui.h>
#include <input.h>
#include <label.h>

#include <core/event_loop.h>
#include <core/log.h>
#include <core/record.h>

#define TAG "Dummy"

namespace {

// Each event is a bit of its own, so both can be set in the same word.
constexpr uint32_t kEventBack = 1u << 1;
constexpr uint32_t kEventStart = 1u << 2;

struct Dummy {
    TekoEventLoop* event_loop;
    Audio* audio;
    Gui* gui;
    Label* labels[2];
    bool exit_on_back;
};

// GUI thread, GUI lock held.
bool input_callback(const InputEvent* event, void* context) {
    auto* dummy = static_cast<Dummy*>(context);
    if(event->type != InputTypeShort) return false;
    if(event->key == InputKeyBack) {
        teko_event_loop_set_custom_event(dummy->event_loop, kEventBack);
        return true;
    }
    if(event->key == InputKeyStart) {
        teko_event_loop_set_custom_event(dummy->event_loop, kEventStart);
        return true;
    }
    return false;
}

void custom_event(uint32_t events, void* context) {
    auto* dummy = static_cast<Dummy*>(context);
    // Two separate tests rather than an else: one call may carry both bits, and then the loop is
    // stopped and the sound is still played.
    if((events & kEventBack) && dummy->exit_on_back) teko_event_loop_stop(dummy->event_loop);
    if((events & kEventStart) && !audio_play_file(dummy->audio, DUMMY_TEST_SOUND)) {
        TEKO_LOG_W(TAG, "No test sound to play at %s", DUMMY_TEST_SOUND);
    }
}

Label* centred_label(Widget* parent, const char* font, const char* text) {
    Label* label = label_alloc(parent);
    label_set_font(label, font);
    label_set_text_color(label, Color{0xFF, 0xFF, 0xFF, 0xFF});
    label_set_text(label, text);
    widget_set_align(label_get_base(label), AlignCenter);
    return label;
}

} // namespace

extern "C" int32_t dummy_app(void* argument) {
    const char* text = static_cast<const char*>(argument);
    Dummy dummy = {};
    // With a text given, Back is still taken by the input callback but has no effect here, and the
    // loop has to be stopped from elsewhere.
    dummy.exit_on_back = text == nullptr;
    dummy.event_loop = teko_event_loop_alloc();
    dummy.audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    dummy.gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    teko_event_loop_set_custom_event_callback(dummy.event_loop, custom_event, &dummy);
    gui_lock(dummy.gui);
    GuiLayer* layer = gui_get_layer(dummy.gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, input_callback, &dummy);
    const char* shown = text ? text : "Hello There";
    dummy.labels[0] =
        centred_label(gui_layer_get_root_widget(layer, GuiDisplayIdFront), FONT_REGISTRY_PATH_REGULAR_5, shown);
    dummy.labels[1] =
        centred_label(gui_layer_get_root_widget(layer, GuiDisplayIdBack), FONT_REGISTRY_PATH_REGULAR_9, shown);
    gui_unlock(dummy.gui);

    teko_event_loop_run(dummy.event_loop);

    gui_lock(dummy.gui);
    // The callback sets events on the loop, so it is removed before the loop is freed; doing so
    // under the GUI lock means that no call is still running.
    gui_layer_remove_input_callback(gui_get_layer(dummy.gui, GuiLayerIdMain), input_callback);
    label_free(dummy.labels[0]);
    label_free(dummy.labels[1]);
    gui_unlock(dummy.gui);
    teko_record_close(RECORD_GUI);
    teko_record_close(RECORD_AUDIO);
    teko_event_loop_free(dummy.event_loop);
    return 0;
}
