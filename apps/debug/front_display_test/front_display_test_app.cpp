/*
 * Cycles test patterns and colours on the front display, with the key help and the current names
 * on the back one. The input callback, on the GUI thread, turns keys into events and queues them
 * for the app's event loop, which alone changes the pattern, the colour and the power state. A
 * periodic timer on that loop hands a tick to the same handler. Each event except the exit leads
 * to a redraw under the GUI lock. The exit stops the loop, and the teardown then wakes the display
 * if it was left asleep.
 */
#include "front_display_test_app.h"

#include <flex_layout.h>
#include <front_display.h>
#include <font_registry.h>
#include <gui.h>
#include <input.h>
#include <label.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cstdlib>

#define TAG "FrontDisplayTest"

namespace {

constexpr uint32_t kTickMs = 16;

// The queue is made for items of this size, one byte each.
typedef enum : uint8_t {
    FrontDisplayTestAppEventNextPattern = 0,
    FrontDisplayTestAppEventPrevPattern = 1,
    FrontDisplayTestAppEventNextColor = 2,
    FrontDisplayTestAppEventPrevColor = 3,
    FrontDisplayTestAppEventDisplayPower = 4,
    FrontDisplayTestAppEventTick = 5,
    FrontDisplayTestAppEventExit = 6,
} FrontDisplayTestAppEvent;

struct FrontDisplayTestApp {
    TekoEventLoop* event_loop;
    TekoMessageQueue* event_queue;
    TekoEventLoopTimer* timer;
    Gui* gui;
    FlexLayout* flex;
    Label* static_label;
    Label* pattern_label;
    Label* color_label;
    Canvas* canvas;
    uint32_t pattern;
    FrontDisplayTestColor color;
    // The app's own record of the display state, kept in step by the power event; the display is
    // not asked.
    bool power_on;
};

// GUI thread, GUI lock held: never waits for room.
void post(FrontDisplayTestApp* app, FrontDisplayTestAppEvent event) {
    // A wait for room could lock up both threads: this one holds the GUI lock, and the app thread,
    // which makes the room, needs that lock for its redraw.
    if(teko_message_queue_put(app->event_queue, &event, 0) != TekoStatusOk) TEKO_LOG_W(TAG, "Input event dropped");
}

bool input_callback(const InputEvent* event, void* context) {
    auto* app = static_cast<FrontDisplayTestApp*>(context);
    // This must come before the filter for short presses, which would turn it away. A short Start
    // goes on to the switch and changes the pattern instead.
    if(event->type == InputTypeLong && event->key == InputKeyStart) {
        post(app, FrontDisplayTestAppEventDisplayPower);
        return true;
    }
    if(event->type != InputTypeShort) return false;
    switch(event->key) {
    case InputKeyUp:
        post(app, FrontDisplayTestAppEventPrevColor);
        return true;
    case InputKeyDown:
        post(app, FrontDisplayTestAppEventNextColor);
        return true;
    case InputKeyOk:
    case InputKeyStart:
        post(app, FrontDisplayTestAppEventNextPattern);
        return true;
    case InputKeyBack:
        post(app, FrontDisplayTestAppEventExit);
        return true;
    default:
        return false;
    }
}

void redraw(FrontDisplayTestApp* app) {
    // The lock covers the canvas and both labels, so the GUI thread cannot show a new pattern with
    // an old name.
    gui_lock(app->gui);
    canvas_draw_begin(app->canvas);
    canvas_clear(app->canvas);
    front_display_test_draw(app->canvas, app->pattern, front_display_test_color(app->color));
    canvas_draw_end(app->canvas);
    label_set_text_fmt(app->pattern_label, "Pattern: %s", front_display_test_pattern_name(app->pattern));
    label_set_text_fmt(app->color_label, "Color: %s", front_display_test_color_name(app->color));
    gui_unlock(app->gui);
}

// Opens the display record just for the call and closes it again, so the app holds no claim on it
// between two switches.
void set_display_asleep(bool asleep) {
    auto* display = static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY));
    front_display_sleep_mode(display, asleep);
    teko_record_close(RECORD_FRONT_DISPLAY);
}

void handle(FrontDisplayTestApp* app, FrontDisplayTestAppEvent event) {
    constexpr uint32_t patterns = FRONT_DISPLAY_TEST_PATTERN_COUNT;
    constexpr uint32_t colors = FrontDisplayTestColorNum;
    switch(event) {
    case FrontDisplayTestAppEventNextPattern:
        app->pattern = (app->pattern + 1) % patterns;
        break;
    case FrontDisplayTestAppEventPrevPattern:
        // The count is added before the 1 is taken away because the value is unsigned: from 0 this
        // gives the last pattern, and there is no step below zero.
        app->pattern = (app->pattern + patterns - 1) % patterns;
        break;
    case FrontDisplayTestAppEventNextColor:
        // The sum is a plain number, so it is cast back to the enum; the remainder keeps it below
        // FrontDisplayTestColorNum, which is the count and not a colour.
        app->color = FrontDisplayTestColor((app->color + 1) % colors);
        break;
    case FrontDisplayTestAppEventPrevColor:
        app->color = FrontDisplayTestColor((app->color + colors - 1) % colors);
        break;
    case FrontDisplayTestAppEventDisplayPower:
        // The old state is the argument: a display that is on is told to sleep, and one that is
        // off is told to wake. The flag is turned over afterwards.
        set_display_asleep(app->power_on);
        app->power_on = !app->power_on;
        break;
    // The tick changes no state and goes on to the redraw, also while the display is asleep.
    case FrontDisplayTestAppEventTick:
        break;
    case FrontDisplayTestAppEventExit:
        teko_event_loop_stop(app->event_loop);
        return;
    }
    redraw(app);
}

// Takes events until the queue is empty. An exit does not break the loop here, so events queued
// behind it are still handled, while the app object still exists.
void queue_callback(TekoEventLoopObject, void* context) {
    auto* app = static_cast<FrontDisplayTestApp*>(context);
    FrontDisplayTestAppEvent event;
    while(teko_message_queue_get(app->event_queue, &event, 0) == TekoStatusOk) handle(app, event);
}

// Runs on the event loop already, so it skips the queue and leaves its 16 places to the keys.
void tick(void* context) {
    handle(static_cast<FrontDisplayTestApp*>(context), FrontDisplayTestAppEventTick);
}

Label* back_label(Widget* parent, const char* text) {
    Label* label = label_alloc(parent);
    label_set_font(label, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    label_set_long_content_mode(label, LabelLongContentModeWrap);
    // The height follows the wrapped text, so a name that needs a second line pushes the labels
    // under it down.
    widget_set_height_content(label_get_base(label));
    label_set_text(label, text);
    return label;
}

FrontDisplayTestApp* alloc() {
    auto* app = static_cast<FrontDisplayTestApp*>(calloc(1, sizeof(FrontDisplayTestApp)));
    teko_check(app);
    // The zeroed allocation would mean a display that is off, and the first long Start would then
    // try to wake it instead of putting it to sleep.
    app->power_on = true;
    app->color = FrontDisplayTestColorRed;
    app->event_loop = teko_event_loop_alloc();
    app->event_queue = teko_message_queue_alloc(16, sizeof(FrontDisplayTestAppEvent));
    teko_event_loop_subscribe_message_queue(app->event_loop, app->event_queue, TekoEventLoopEventIn, queue_callback,
                                            app);
    app->timer = teko_event_loop_timer_alloc(app->event_loop, tick, TekoEventLoopTimerTypePeriodic, app);
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    app->canvas =
        canvas_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdFront), FRONT_DISPLAY_WIDTH, FRONT_DISPLAY_HEIGHT);
    app->flex = flex_layout_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdBack), FlexLayoutTypeColumn);
    flex_layout_set_spacing(app->flex, 4);
    widget_set_padding(flex_layout_get_base(app->flex), 2, 2, 2, 2);
    Widget* column = flex_layout_get_base(app->flex);
    app->static_label = back_label(column, "Start/Ok - change pattern\nEncoder - change color");
    // Empty for now: the first redraw fills in this label and the next.
    app->pattern_label = back_label(column, "");
    app->color_label = back_label(column, "");
    // Done last, so a key press finds the queue, the canvas and the labels in place.
    gui_layer_add_input_callback(layer, input_callback, app);
    gui_unlock(app->gui);
    return app;
}

void free_app(FrontDisplayTestApp* app) {
    // A display left asleep would stay dark under the next app.
    if(!app->power_on) set_display_asleep(false);
    // The timer belongs to the loop and its tick draws on the canvas, so it goes before both.
    teko_event_loop_timer_free(app->timer);
    gui_lock(app->gui);
    // Removed under the lock that the callback runs with, so no key press can reach the queue once
    // it is freed.
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    canvas_free(app->canvas);
    flex_layout_free(app->flex);
    gui_unlock(app->gui);
    teko_record_close(RECORD_GUI);
    // The queue leaves the loop first, since the loop would otherwise still refer to it after it
    // is freed.
    teko_event_loop_unsubscribe(app->event_loop, app->event_queue);
    teko_message_queue_free(app->event_queue);
    teko_event_loop_free(app->event_loop);
    free(app);
}

} // namespace

extern "C" int32_t front_display_test_app(void*) {
    FrontDisplayTestApp* app = alloc();
    // Shows the first pattern at once, in red, rather than after the first tick.
    redraw(app);
    teko_event_loop_timer_start(app->timer, kTickMs);
    teko_event_loop_run(app->event_loop);
    free_app(app);
    return 0;
}
