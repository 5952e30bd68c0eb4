/*
 * Cycles test patterns and grey levels on the back display and names the current pair on the front
 * one. Key presses arrive on the GUI thread, are turned into events and go through a queue to the
 * app's event loop, so the pattern and the grey are changed by the app thread alone. A periodic
 * timer on the same loop feeds a tick straight into the same handler. Each event but the exit ends
 * in a full redraw under the GUI lock, and the exit stops the loop, after which everything is
 * taken down.
 */
#include "back_display_test_app.h"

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

#define TAG "BackDisplayTest"

namespace {

constexpr uint32_t kTickMs = 16;

// One byte wide, which is also the item size the queue is made with.
typedef enum : uint8_t {
    BackDisplayTestAppEventNextPattern = 0,
    BackDisplayTestAppEventPrevPattern = 1,
    BackDisplayTestAppEventNextColor = 2,
    BackDisplayTestAppEventPrevColor = 3,
    BackDisplayTestAppEventTick = 4,
    BackDisplayTestAppEventExit = 5,
} BackDisplayTestAppEvent;

struct BackDisplayTestApp {
    TekoEventLoop* event_loop;
    TekoMessageQueue* event_queue;
    TekoEventLoopTimer* timer;
    Gui* gui;
    Widget* app_window;
    Label* pattern_label;
    Canvas* canvas;
    int32_t width;
    int32_t height;
    uint32_t current_pattern;
    uint32_t current_color;
};

// GUI thread, GUI lock held: never waits for room.
void post(BackDisplayTestApp* app, BackDisplayTestAppEvent event) {
    // The app thread empties this queue, but it takes the GUI lock for each redraw. Waiting here
    // for room, with that lock held, could leave both threads waiting for each other.
    if(teko_message_queue_put(app->event_queue, &event, 0) != TekoStatusOk) TEKO_LOG_W(TAG, "Input event dropped");
}

bool input_callback(const InputEvent* event, void* context) {
    auto* app = static_cast<BackDisplayTestApp*>(context);
    if(event->type != InputTypeShort) return false;
    switch(event->key) {
    case InputKeyUp:
        post(app, BackDisplayTestAppEventPrevColor);
        return true;
    case InputKeyDown:
        post(app, BackDisplayTestAppEventNextColor);
        return true;
    case InputKeyOk:
    case InputKeyStart:
        post(app, BackDisplayTestAppEventNextPattern);
        return true;
    case InputKeyBack:
        post(app, BackDisplayTestAppEventExit);
        return true;
    default:
        return false;
    }
}

void redraw(BackDisplayTestApp* app) {
    gui_lock(app->gui);
    canvas_draw_begin(app->canvas);
    canvas_clear(app->canvas);
    canvas_set_line_width(app->canvas, 1);
    back_display_test_draw(app->canvas, app->width, app->height, app->current_pattern, app->current_color);
    canvas_draw_end(app->canvas);
    // Index 0 is the brightest, so the index is turned round and scaled by 100/15: index 3 gives
    // 12 * 6.67 = 80%, which matches its grey of 204 out of 255.
    const float percent = float(BACK_DISPLAY_TEST_COLOR_COUNT - 1 - app->current_color) * 6.6666665f;
    label_set_text_fmt(app->pattern_label, "Color: %.0f%%\nPattern: %s", double(percent),
                       back_display_test_pattern_name(app->current_pattern));
    gui_unlock(app->gui);
}

void handle(BackDisplayTestApp* app, BackDisplayTestAppEvent event) {
    constexpr uint32_t patterns = BACK_DISPLAY_TEST_PATTERN_COUNT;
    constexpr uint32_t colors = BACK_DISPLAY_TEST_COLOR_COUNT;
    switch(event) {
    case BackDisplayTestAppEventNextPattern:
        app->current_pattern = (app->current_pattern + 1) % patterns;
        break;
    case BackDisplayTestAppEventPrevPattern:
        // Adding the count first keeps the unsigned value from going below zero: from 0 this gives
        // 12 % 13 = 12, whereas 0 - 1 would wrap to 4294967295, and that % 13 is 8.
        app->current_pattern = (app->current_pattern + patterns - 1) % patterns;
        break;
    case BackDisplayTestAppEventNextColor:
        app->current_color = (app->current_color + 1) % colors;
        break;
    case BackDisplayTestAppEventPrevColor:
        // Index 0 steps back to 15, so Up on white goes round to black.
        app->current_color = (app->current_color + colors - 1) % colors;
        break;
    // Nothing changes on a tick, but the redraw below lets the random patterns pick new places and
    // the tearing bars move on.
    case BackDisplayTestAppEventTick:
        break;
    case BackDisplayTestAppEventExit:
        // This returns without a redraw. The app is freed after the loop has returned, so events
        // still in the queue can be handled until then.
        teko_event_loop_stop(app->event_loop);
        return;
    }
    redraw(app);
}

// Empties the whole queue in one call, so several presses that piled up during a redraw are
// handled in order.
void queue_callback(TekoEventLoopObject, void* context) {
    auto* app = static_cast<BackDisplayTestApp*>(context);
    BackDisplayTestAppEvent event;
    while(teko_message_queue_get(app->event_queue, &event, 0) == TekoStatusOk) handle(app, event);
}

// Calls the handler directly, since it already runs on the loop; ticks therefore take no room from
// key presses in the queue.
void tick(void* context) {
    handle(static_cast<BackDisplayTestApp*>(context), BackDisplayTestAppEventTick);
}

BackDisplayTestApp* alloc() {
    auto* app = static_cast<BackDisplayTestApp*>(calloc(1, sizeof(BackDisplayTestApp)));
    teko_check(app);
    app->event_loop = teko_event_loop_alloc();
    app->event_queue = teko_message_queue_alloc(16, sizeof(BackDisplayTestAppEvent));
    teko_event_loop_subscribe_message_queue(app->event_loop, app->event_queue, TekoEventLoopEventIn, queue_callback,
                                            app);
    app->timer = teko_event_loop_timer_alloc(app->event_loop, tick, TekoEventLoopTimerTypePeriodic, app);
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    app->app_window = widget_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdFront));
    app->pattern_label = label_alloc(app->app_window);
    label_set_font(app->pattern_label, FONT_REGISTRY_PATH_REGULAR_5);
    label_set_line_spacing(app->pattern_label, -1);
    widget_set_align(label_get_base(app->pattern_label), AlignLeftMid);
    // The back root leaves the status bar's column free: the patterns fill what is left.
    Widget* back_root = gui_layer_get_root_widget(layer, GuiDisplayIdBack);
    // LVGL works out sizes lazily. Without a forced layout the width and height read next could be
    // out of date, and the canvas would get the wrong size.
    lv_obj_update_layout(reinterpret_cast<lv_obj_t*>(back_root));
    app->width = widget_get_width(back_root);
    app->height = widget_get_height(back_root);
    app->canvas = canvas_alloc(back_root, app->width, app->height);
    // Added last, when the queue and the widgets that a key press leads to exist.
    gui_layer_add_input_callback(layer, input_callback, app);
    gui_unlock(app->gui);
    return app;
}

void free_app(BackDisplayTestApp* app) {
    teko_event_loop_timer_free(app->timer);
    gui_lock(app->gui);
    // The callback runs with the GUI lock held, so once it is removed under the lock no call is
    // under way and the queue can be freed further down.
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    canvas_free(app->canvas);
    widget_free(app->app_window);
    gui_unlock(app->gui);
    teko_record_close(RECORD_GUI);
    // The subscription ties the queue to the loop, so it is undone while both still exist.
    teko_event_loop_unsubscribe(app->event_loop, app->event_queue);
    teko_message_queue_free(app->event_queue);
    teko_event_loop_free(app->event_loop);
    free(app);
}

} // namespace

extern "C" int32_t back_display_test(void*) {
    BackDisplayTestApp* app = alloc();
    // Draws the first picture before the timer starts: pattern 0 at index 0, as the zeroed
    // allocation left them.
    redraw(app);
    teko_event_loop_timer_start(app->timer, kTickMs);
    teko_event_loop_run(app->event_loop);
    free_app(app);
    return 0;
}
