/*
 * Builds one value list on the front display, then parks the app's thread in its event loop until
 * a short Back stops it. The list's callbacks run on the GUI thread, so this thread touches the
 * list with the GUI lock held, once to build it and once to tear it down. The row callbacks just
 * log the new value; nothing is kept in the app.
 */
#include "gui_test_app.h"

#include <gui.h>
#include <input.h>
#include <var_item_list.h>

#include <core/event_loop.h>
#include <core/log.h>
#include <core/record.h>

#define TAG "GuiTest"

namespace {

// A selector row's value is an index into its array, so the count of 3 given in gui_test_app must
// match.
const char* kModes[] = {"Rx", "Tx", "Hopping"};
const char* kChannels[] = {"2402", "2440", "2480"};

struct GuiTestApp {
    TekoEventLoop* event_loop;
    Gui* gui;
    VarItemList* var_list;
};

// The callbacks run on the GUI thread with its lock held.
void mode_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Mode set: %s", kModes[var_item_get_value(item)]);
}

void channel_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Channel set: %s", kChannels[var_item_get_value(item)]);
}

void power_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Power set: %ld", long(var_item_get_value(item)));
}

void data_rate_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Data rate set: %ld %s", long(var_item_get_value(item)), "Mbps");
}

void time_changed(VarItem* item, void*) {
    const long minutes = var_item_get_value(item);
    // The value is in minutes: 125 logs as 2:05.
    TEKO_LOG_I(TAG, "Time set: %ld:%02ld", minutes / 60, minutes % 60);
}

void value_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Value set: %ld", long(var_item_get_value(item)));
}

void switch_changed(VarItem* item, void*) {
    TEKO_LOG_I(TAG, "Switch set: %s", var_item_get_value(item) ? "ON" : "OFF");
}

bool input_callback(const InputEvent* event, void* context) {
    if(event->type != InputTypeShort || event->key != InputKeyBack) return false;
    teko_event_loop_stop(static_cast<GuiTestApp*>(context)->event_loop);
    return true;
}

} // namespace

extern "C" int32_t gui_test_app(void*) {
    // Lives on this thread's stack while the callbacks hold its address, so they must be gone
    // before the function returns.
    GuiTestApp app = {};
    app.event_loop = teko_event_loop_alloc();
    app.gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(app.gui);
    GuiLayer* layer = gui_get_layer(app.gui, GuiLayerIdMain);
    VarItemList* list = var_item_list_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdFront));
    app.var_list = list;
    var_item_list_add_selector(list, "Mode", nullptr, kModes, 3, mode_changed, &app);
    var_item_list_add_selector(list, "Channel", nullptr, kChannels, 3, channel_changed, &app);
    var_item_list_add_spinbox(list, "Power", nullptr, 0, 6, 2, power_changed, &app);
    var_item_list_add_spinbox(list, "Data Rate", "Mbps", 1, 2, 1, data_rate_changed, &app);
    VarItem* time = var_item_list_add_timebox(list, "Time", 0, 180, 5, time_changed, &app);
    var_item_set_flags(time, VAR_ITEM_FLAG_INFINITE_MIN);
    VarItem* value = var_item_list_add_spinbox(list, "Value", nullptr, 0, 11, 1, value_changed, &app);
    var_item_set_flags(value, VAR_ITEM_FLAG_INFINITE_MAX);
    var_item_list_add_switch(list, "Switch", switch_changed, &app);
    widget_set_scrollbar_enabled(var_item_list_get_base(list), true);
    gui_layer_add_input_callback(layer, input_callback, &app);
    // Released before the loop runs: the GUI thread needs the lock to deliver input, and Back is
    // what ends the loop.
    gui_unlock(app.gui);

    teko_event_loop_run(app.event_loop);

    gui_lock(app.gui);
    // Comes off first, as input_callback uses the event loop that is freed at the end.
    gui_layer_remove_input_callback(gui_get_layer(app.gui, GuiLayerIdMain), input_callback);
    var_item_list_free(app.var_list);
    gui_unlock(app.gui);
    teko_record_close(RECORD_GUI);
    teko_event_loop_free(app.event_loop);
    return 0;
}
