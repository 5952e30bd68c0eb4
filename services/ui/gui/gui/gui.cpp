/*
 * Runs the LVGL graphics library on one service thread for the front and the back display. A tick
 * of the event loop runs LVGL's timers, which render into one full-frame buffer per display, and
 * the flush callbacks hand that buffer to the display services. Key events arrive on the input
 * thread, cross over in a message queue and are offered to the layers in turn until one consumes
 * them. LVGL's lock guards the widget tree, the input lists and the sleep bookkeeping, and taking
 * it also ends a stretch of left-out ticks.
 */
#include "gui_i.h"

#include <back_display.h>
#include <font_registry_themes.h>
#include <front_display.h>
#include <lv_fs_storage.h>
#include <lv_theme_back.h>
#include <lv_theme_front.h>
#include <power.h>
#include <sysctl.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kTag = "Gui";

// Indexed by GuiDisplayId, so the rows must keep that order. The third value matches the colour
// formats set in gui_alloc: 24 bits for RGB888, 8 for L8. The front buffer is 72 * 16 * 3 = 3456
// bytes.
constexpr GuiDisplayParameters kParameters[GuiDisplayIdMax] = {
    {FRONT_DISPLAY_WIDTH, FRONT_DISPLAY_HEIGHT, 24, FRONT_DISPLAY_FRAME_SIZE},
    {BACK_DISPLAY_WIDTH, BACK_DISPLAY_HEIGHT, 8, BACK_DISPLAY_FRAME_SIZE},
};

GuiDisplay* display_of(lv_display_t* disp) {
    return static_cast<GuiDisplay*>(lv_display_get_driver_data(disp));
}

// In direct mode with a single buffer LVGL passes the start of that buffer, whichever area
// changed. The flush callbacks rely on this: they ignore the area and send the whole frame.
void check_flushed_buffer(lv_display_t* disp, const uint8_t* px_map) {
    teko_check(px_map == display_of(disp)->draw_buffer);
}

void gui_flush_front_callback(lv_display_t* disp, const lv_area_t*, uint8_t* px_map) {
    check_flushed_buffer(disp, px_map);
    GuiDisplay* display = display_of(disp);
    // Returns once the service has copied or dropped the frame. Only then may flush_ready be
    // reported, because LVGL has no second buffer and would draw into the one still being copied.
    front_display_draw(static_cast<FrontDisplaySrv*>(display->driver), display->draw_buffer);
    lv_display_flush_ready(disp);
}

void gui_flush_back_callback(lv_display_t* disp, const lv_area_t*, uint8_t* px_map) {
    check_flushed_buffer(disp, px_map);
    GuiDisplay* display = display_of(disp);
    back_display_draw(static_cast<BackDisplaySrv*>(display->driver), display->draw_buffer);
    lv_display_flush_ready(disp);
}

void gui_display_object_created_callback(lv_event_t* e) {
    auto* obj = static_cast<lv_obj_t*>(lv_event_get_param(e));
    if(widget_is_widget(obj)) widget_style(nullptr, reinterpret_cast<Widget*>(obj));
}

void gui_log_callback(lv_log_level_t level, const char* buf) {
    std::string line(buf);
    // LVGL ends its messages with a line break, which is cut off here. The test is needed because
    // pop_back on an empty string is undefined.
    if(!line.empty()) line.pop_back();
    // Levels not matched below, such as trace, are logged as debug.
    TekoLogLevel mapped = TekoLogLevelDebug;
    if(level == LV_LOG_LEVEL_INFO) mapped = TekoLogLevelInfo;
    if(level == LV_LOG_LEVEL_WARN) mapped = TekoLogLevelWarn;
    if(level == LV_LOG_LEVEL_ERROR) mapped = TekoLogLevelError;
    teko_log_print_format(mapped, kTag, "%s", line.c_str());
}

// At most this many ticks are left out at once, so tick arithmetic never wraps.
constexpr uint32_t kMaxSleepTicks = 1u << 20;
// The input hub calls on the input thread with the hub's lock held, while the GUI thread may be held up by a
// thread that waits for that one: a key that finds the queue full waits this long, then is dropped and logged.
constexpr uint32_t kInputPutTimeoutMs = 100;
constexpr uint32_t kWakeEvent = 1u;

// The service leaves out its ticks while no graphics timer is due, and whatever takes the lock meanwhile may
// change that. So the first taking brings the timers to where the left-out passes would have left them (those
// due by now; a pass at this very time had run first, the service thread having the higher priority) and wakes
// the service for the next tick of the same phase.
void gui_lock_taken_callback(void* context) {
    Gui* gui = static_cast<Gui*>(context);
    if(gui->sleep_ticks == 0) return;
    // Example with a 10 ms tick: the last pass was due at 1000, 8 ticks are left out and the lock
    // is taken at 1037. Then passed is 3, for the passes at 1010, 1020 and 1030, and the service
    // has to be back at 1040.
    const uint32_t passed = std::min((teko_get_tick() - gui->tick_due) / GUI_TICK_MS, gui->sleep_ticks);
    lv_timer_sleep_end(gui->tick_due + GUI_TICK_MS, GUI_TICK_MS, passed);
    gui->sleep_ticks = 0;
    // The tick pass itself is taking the lock, or is just about to, so the service is already
    // awake and needs no event.
    if(gui->ticking.load(std::memory_order_relaxed)) return;
    gui->wake_ticks = passed;
    gui->wake_pending = true;
    teko_event_loop_set_custom_event(gui->event_loop, kWakeEvent);
}

void gui_wake_callback(uint32_t, void* context) {
    Gui* gui = static_cast<Gui*>(context);
    gui_lock(gui);
    // The count starts at the due time of the last pass, as in gui_sleep, so this replaces the
    // long skip with one that ends at the next tick. If a tick pass ran before this event was
    // handled, it has cleared wake_pending and the skip it chose itself must stand.
    if(gui->wake_pending) teko_event_loop_tick_skip(gui->event_loop, gui->wake_ticks);
    gui->wake_pending = false;
    gui_unlock(gui);
}

// A pass leaves out the following ticks up to the first at which a timer other than an idle one is due. Only
// ticks still ahead are left out: each would have found the time exactly at its due point.
void gui_sleep(Gui* gui) {
    const uint32_t due = teko_event_loop_tick_get_due(gui->event_loop);
    const uint32_t left = lv_timer_sleep_begin();
    // Unsigned: if the due time still lay ahead, the difference would wrap to a huge value and the
    // test below would leave out nothing. The same holds for a pass that runs a whole tick or more
    // late.
    const uint32_t since = teko_get_tick() - due;
    uint32_t ticks = 0;
    if(since < GUI_TICK_MS && left > GUI_TICK_MS - since) {
        // 64 bits, because the time left can be close to the 32-bit maximum when no timer is
        // waiting.
        const uint64_t until = uint64_t(since) + left;
        // Rounds up to the first tick at or after the timer's due time, then takes one off because
        // that tick must run. With a 10 ms tick, since 3 and left 25, until is 28 and (28 + 9) /
        // 10 - 1 = 2: the ticks at 10 and 20 are left out and the one at 30 runs.
        ticks = uint32_t(std::min<uint64_t>((until + GUI_TICK_MS - 1) / GUI_TICK_MS - 1, kMaxSleepTicks));
    }
    if(ticks == 0) {
        // Closes the sleep begun above without moving any timer. When ticks are left out,
        // gui_lock_taken_callback closes it instead.
        lv_timer_sleep_end(0, 0, 0);
        return;
    }
    gui->tick_due = due;
    gui->sleep_ticks = ticks;
    teko_event_loop_tick_skip(gui->event_loop, ticks);
}

void gui_tick_callback(void* context) {
    Gui* gui = static_cast<Gui*>(context);
    // Set before the lock is taken, since gui_lock_taken_callback runs inside that call and reads
    // it.
    gui->ticking.store(true, std::memory_order_relaxed);
    gui_lock(gui);
    gui->wake_pending = false;
    gui_unlock(gui);
    gui->ticking.store(false, std::memory_order_relaxed);
    // Called without the lock, as LVGL takes it itself in here. The lock is then taken again so
    // that gui_sleep sees timers and its own fields in a steady state.
    lv_timer_handler();
    gui_lock(gui);
    gui_sleep(gui);
    gui_unlock(gui);
}

// Every direct widget child of the layer's roots gets the event, even after one consumed it. A child may
// delete others (or itself), so each is looked up again before it is asked.
bool gui_layer_feed_input(GuiLayer* layer, const InputEvent* event) {
    bool consumed = false;
    for(lv_obj_t* root : layer->root_objs) {
        std::vector<lv_obj_t*> children;
        for(uint32_t i = 0; i < lv_obj_get_child_count(root); i++)
            children.push_back(lv_obj_get_child(root, int32_t(i)));
        for(lv_obj_t* child : children) {
            bool still_child = false;
            for(uint32_t i = 0; i < lv_obj_get_child_count(root) && !still_child; i++)
                still_child = lv_obj_get_child(root, int32_t(i)) == child;
            if(!still_child || !widget_is_widget(child) || lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) continue;
            // The compound assignment has no short circuit, so widget_input runs even when
            // consumed is already true.
            consumed |= widget_input(reinterpret_cast<Widget*>(child), event);
        }
    }
    return consumed;
}

// Every callback gets the event, newest first. One may remove others (or itself) or add new ones: only items
// still in the list when their turn comes are called, and items added meanwhile wait for the next event.
bool gui_layer_feed_user_input(GuiLayer* layer, const InputEvent* event) {
    std::vector<uint32_t> serials;
    for(GuiInputItem* item = layer->input_list; item; item = item->next) serials.push_back(item->serial);
    bool consumed = false;
    for(uint32_t serial : serials) {
        GuiInputItem* item = layer->input_list;
        while(item && item->serial != serial) item = item->next;
        // Looking up by serial rather than by address matters, as a new item may reuse the memory
        // of a deleted one. The item is not touched after the call, because the callback may have
        // removed it.
        if(item) consumed |= item->callback(event, item->context);
    }
    return consumed;
}

void gui_input_queue_callback(TekoEventLoopObject, void* context) {
    Gui* gui = static_cast<Gui*>(context);
    gui_lock(gui);
    // One event wakes the service, but the whole queue is emptied under a single lock. An event
    // that no layer consumes is dropped.
    InputEvent event;
    while(teko_message_queue_get(gui->input_queue, &event, 0) == TekoStatusOk) gui_feed_input(gui, &event);
    gui_unlock(gui);
}

void gui_input_pubsub_callback(const void* message, void* context) {
    teko_check(message);
    teko_check(context);
    Gui* gui = static_cast<Gui*>(context);
    if(teko_message_queue_put(gui->input_queue, message, teko_ms_to_ticks(kInputPutTimeoutMs)) != TekoStatusOk) {
        const auto* event = static_cast<const InputEvent*>(message);
        TEKO_LOG_W(kTag, "Input queue full, key %u type %u dropped", unsigned(event->key), unsigned(event->type));
    }
}

void make_display(Gui* gui, GuiDisplayId id, const char* record, lv_display_flush_cb_t flush, lv_color_format_t cf) {
    GuiDisplay& display = gui->displays[id];
    const GuiDisplayParameters& p = kParameters[id];
    // Zeroed, so both displays start from a black buffer.
    display.draw_buffer = static_cast<uint8_t*>(calloc(1, p.buffer_size));
    teko_check(display.draw_buffer);
    display.lv_display = lv_display_create(int32_t(p.width), int32_t(p.height));
    display.driver = teko_record_open(record);
    lv_display_set_driver_data(display.lv_display, &display);
    lv_display_set_user_data(display.lv_display, reinterpret_cast<void*>(uintptr_t(id)));
    lv_display_set_flush_cb(display.lv_display, flush);
    // Must come before the buffers are set: LVGL derives the line stride from the colour format.
    lv_display_set_color_format(display.lv_display, cf);
    lv_display_set_buffers(display.lv_display, display.draw_buffer, nullptr, uint32_t(p.buffer_size),
                           LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_theme_t* theme =
        id == GuiDisplayIdFront ? lv_theme_front_alloc(display.lv_display) : lv_theme_back_alloc(display.lv_display);
    lv_display_set_theme(display.lv_display, theme);
    // Added after the display exists, so the screen and layers that LVGL created with it do not
    // pass through the callback.
    lv_display_add_event_cb(display.lv_display, gui_display_object_created_callback, LV_EVENT_CREATE, nullptr);
}

void add_overlay(Gui* gui, GuiLayerId layer) {
    for(GuiDisplayId display : {GuiDisplayIdBack, GuiDisplayIdFront})
        gui_debug_overlay_alloc(gui_make_layer_root(gui, layer, display));
}

} // namespace

extern "C" {

lv_obj_t* gui_make_layer_root(Gui* gui, GuiLayerId layer, GuiDisplayId display) {
    lv_display_t* disp = gui->displays[display].lv_display;
    lv_obj_t* root = nullptr;
    switch(layer) {
    case GuiLayerIdSystem:
        root = lv_display_get_layer_sys(disp);
        break;
    case GuiLayerIdTop:
        root = lv_display_get_layer_top(disp);
        break;
    case GuiLayerIdMain:
        root = lv_display_get_screen_active(disp);
        if(display == GuiDisplayIdBack) {
            // Each call makes a new container here, while the other cases return LVGL's existing
            // object. A debug overlay on this layer therefore gets its own container, drawn above
            // the one in root_objs. The width leaves the status bar's strip free.
            root = lv_obj_create(root);
            lv_obj_set_pos(root, 0, 0);
            lv_obj_set_size(root, lv_display_get_horizontal_resolution(disp) - GUI_BACK_STATUS_BAR_WIDTH,
                            lv_display_get_vertical_resolution(disp));
        }
        break;
    case GuiLayerIdBottom:
        root = lv_display_get_layer_bottom(disp);
        break;
    default:
        teko_crash("Gui: no such layer");
    }
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    return root;
}

Gui* gui_alloc(void) {
    Gui* gui = new Gui{};
    gui->power = teko_record_open(RECORD_POWER);

    gui->event_loop = teko_event_loop_alloc();
    gui->input_queue = teko_message_queue_alloc(GUI_INPUT_QUEUE_SIZE, sizeof(InputEvent));
    teko_event_loop_subscribe_message_queue(gui->event_loop, gui->input_queue, TekoEventLoopEventIn,
                                            gui_input_queue_callback, gui);
    teko_event_loop_tick_set(gui->event_loop, GUI_TICK_MS, gui_tick_callback, gui);

    lv_init();
    lv_storage_driver_init();
    // LVGL counts in milliseconds, so this relies on a kernel tick of one millisecond, as does the
    // arithmetic with GUI_TICK_MS above.
    lv_tick_set_cb(teko_get_tick);
    lv_delay_set_cb(teko_delay_ms);
    lv_log_register_print_cb(gui_log_callback);
    // The event loop must exist by now, as the callback posts to it. Until the first pass goes to
    // sleep, sleep_ticks is 0 and the callback returns at once.
    lv_lock_set_taken_cb(gui_lock_taken_callback, gui);
    teko_event_loop_set_custom_event_callback(gui->event_loop, gui_wake_callback, gui);

    make_display(gui, GuiDisplayIdFront, RECORD_FRONT_DISPLAY, gui_flush_front_callback, LV_COLOR_FORMAT_RGB888);
    make_display(gui, GuiDisplayIdBack, RECORD_BACK_DISPLAY, gui_flush_back_callback, LV_COLOR_FORMAT_L8);

    for(int l = 0; l < GuiLayerIdMax; l++) {
        for(int d = 0; d < GuiDisplayIdMax; d++) {
            teko_check(!gui->layers[l].root_objs[d]);
            gui->layers[l].root_objs[d] = gui_make_layer_root(gui, GuiLayerId(l), GuiDisplayId(d));
        }
        gui->layers[l].input_list = nullptr;
    }

    // Subscribed after the queue, displays and layers are in place. Events that arrive before the
    // loop runs wait in the queue.
    auto* events = static_cast<TekoPubSub*>(teko_record_open(RECORD_INPUT_EVENTS));
    teko_pubsub_subscribe(events, gui_input_pubsub_callback, gui);

    const int debug_mode = sysctl_get_ui_debug_mode();
    if(debug_mode == 1) {
        add_overlay(gui, GuiLayerIdMain);
    } else if(debug_mode == 2) {
        for(int l = 0; l < GuiLayerIdMax; l++) add_overlay(gui, GuiLayerId(l));
    }
    return gui;
}

int32_t gui_srv(void*) {
    Gui* gui = gui_alloc();
    teko_thread_set_current_priority(TekoThreadPriorityHigh);
    // Published only when fully built, so whoever opens the record finds displays and layers
    // ready.
    teko_record_create(RECORD_GUI, gui);
    for(;;) teko_event_loop_run(gui->event_loop);
}

void gui_lock(Gui* gui) {
    teko_check(gui);
    teko_check(lv_lock() == LV_RESULT_OK);
}

void gui_unlock(Gui* gui) {
    teko_check(gui);
    teko_check(lv_unlock() == LV_RESULT_OK);
}

// Layers are asked in GuiLayerId order, and within a layer the widgets come before the callbacks.
// A widget that consumes the event thus also hides it from its own layer's callbacks. The caller
// must hold the lock.
bool gui_feed_input(Gui* gui, const InputEvent* event) {
    for(GuiLayer& layer : gui->layers) {
        if(gui_layer_feed_input(&layer, event)) return true;
        if(gui_layer_feed_user_input(&layer, event)) return true;
    }
    return false;
}

GuiLayer* gui_get_layer(Gui* gui, GuiLayerId layer) {
    teko_check(gui);
    teko_check(layer < GuiLayerIdMax);
    return &gui->layers[layer];
}

Widget* gui_layer_get_root_widget(GuiLayer* layer, GuiDisplayId display) {
    teko_check(layer);
    teko_check(display < GuiDisplayIdMax);
    return reinterpret_cast<Widget*>(layer->root_objs[display]);
}

void gui_layer_add_input_callback(GuiLayer* layer, GuiInputCallback callback, void* context) {
    teko_check(layer);
    teko_check(callback);
    for(GuiInputItem* item = layer->input_list; item; item = item->next) {
        // Only the function is compared, so registering it twice on one layer crashes even with a
        // different context. Another layer may use it too.
        if(item->callback == callback) teko_crash("Gui: Callback already registered");
    }
    // Shared by all layers. Neither this counter nor the list is locked here, so callers must hold
    // the GUI lock.
    static uint32_t serials = 0;
    layer->input_list = new GuiInputItem{callback, context, ++serials, layer->input_list};
}

void gui_layer_remove_input_callback(GuiLayer* layer, GuiInputCallback callback) {
    teko_check(layer);
    teko_check(callback);
    // Walks the links rather than the items, so the head needs no special case. An unknown
    // callback is ignored.
    for(GuiInputItem** link = &layer->input_list; *link; link = &(*link)->next) {
        if((*link)->callback == callback) {
            GuiInputItem* item = *link;
            *link = item->next;
            delete item;
            return;
        }
    }
}

const uint8_t* gui_display_get_frame_buffer(Gui* gui, GuiDisplayId display) {
    teko_check(gui);
    teko_check(display < GuiDisplayIdMax);
    // This is the live render buffer, not a copy: hold the lock while reading it to get a steady
    // picture.
    return gui->displays[display].draw_buffer;
}

lv_display_t* gui_display_get_lv_display(Gui* gui, GuiDisplayId display) {
    teko_check(gui);
    teko_check(display < GuiDisplayIdMax);
    return gui->displays[display].lv_display;
}

void gui_display_refresh_now(Gui* gui, GuiDisplayId display) {
    teko_check(gui);
    teko_check(display < GuiDisplayIdMax);
    // Renders and flushes on the caller's thread, including the wait for the display service, so
    // the caller must hold the lock.
    lv_refr_now(gui_display_get_lv_display(gui, display));
}

const GuiDisplayParameters* gui_display_get_parameters(GuiDisplayId display) {
    teko_check(display < GuiDisplayIdMax);
    return &kParameters[display];
}

GuiDisplayId gui_get_display_id(Widget* widget) {
    teko_check(widget);
    return GuiDisplayId(widget_get_display(reinterpret_cast<lv_obj_t*>(widget)));
}

} // extern "C"
