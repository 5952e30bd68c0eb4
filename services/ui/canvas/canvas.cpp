/*
 * Shows elements sent by other threads over the GUI's displays, for one app at a time. Public
 * calls, key presses and loader priority changes become messages on one queue, and the event
 * loop's thread takes them off one by one, so the element map and the screen's state need no lock
 * of their own; widget work is done under the GUI lock. The first drawing with something visible
 * opens the screen, and losing the last element closes it. A drawing refused for its priority
 * waits in a single slot, tried again at each priority message until its timer ends it.
 */
#include "canvas_i.h"

#include <display_mirror.h>
#include <gui.h>
#include <loader.h>
#include <low_power.h>
#include <mirror_card.h>

#include <datetime/datetime.h>
#include <teko_hal_rtc.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

static_assert(sizeof(CanvasSrvQueueEvent) <= CANVAS_SRV_QUEUE_ITEM_SIZE, "one message fits a queue item");

// The mirror card links its live front mirror only weakly and shows a black frame without it; the canvas's card is
// the live one, so the canvas asks for the mirror wherever the canvas itself is linked.
[[gnu::used]] static DisplayMirror* (*const canvas_live_mirror)(Widget*) = display_mirror_alloc;

// Touched by the event loop's thread once the loop runs; callbacks on other threads use only the
// queue. While the screen is closed, gui, display_mirror and both widget arrays are null, priority
// is 0 and the map is empty, and canvas_screen_close restores that state.
struct CanvasSrv {
    TekoEventLoop* event_loop;
    TekoMessageQueue* event_queue;
    Gui* gui; // null while the screen is closed
    Widget* background[GuiDisplayIdMax];
    Widget* display[GuiDisplayIdMax];
    // Keyed by element id, and owner of the CanvasWidget objects: whoever erases an entry must
    // also pass it to canvas_element_destroy.
    std::map<std::string, CanvasWidget*> widgets;
    MirrorCard* display_mirror;
    Loader* loader;
    TekoPubSubSubscription* loader_subscription;
    char* app_id; // outlives the screen until another app draws
    size_t priority; // 0 while closed
    // The one waiting drawing. It owns app_id and elements while pending is set, and
    // canvas_deferred_drop releases both.
    struct {
        bool pending;
        char* app_id;
        size_t priority;
        CanvasElementsArray_t elements;
        CanvasDrawCallback callback;
        void* callback_ctx;
    } deferred;
    TekoEventLoopTimer* deferred_timer;
    LowPower* low_power;
    bool is_clear_on_back;
};

namespace {

bool is_open(const CanvasSrv* srv) {
    return srv->gui != nullptr;
}

int64_t now_unix() {
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    return int64_t(datetime_datetime_to_timestamp(&now.dt));
}

// The queue copies a full item whatever the message's real size, so the message goes through a
// zeroed buffer of item size; handing over the event itself could read past its end. The copy is
// of raw bytes, so pointers inside the message pass to the receiver, which frees what it owns.
TekoStatus post(CanvasSrv* srv, const CanvasSrvQueueEvent& event, uint32_t timeout) {
    uint8_t item[CANVAS_SRV_QUEUE_ITEM_SIZE] = {};
    memcpy(item, &event, sizeof(event));
    return teko_message_queue_put(srv->event_queue, item, timeout);
}

char* copy_str(const char* s) {
    char* copy = strdup(s);
    teko_check(copy);
    return copy;
}

// An end time of 0 or less means no end, and an end equal to now has already passed. With now at
// 1000, elements ending at 0 or 1001 are visible and one ending at 1000 is not. An empty array
// gives false.
bool any_visible(const CanvasElementsArray_t* elements, int64_t now) {
    for(size_t i = 0; i < elements->size; i++) {
        const int64_t until = elements->items[i].display_until;
        if(until <= 0 || until > now) return true;
    }
    return false;
}

// Screen ----------------------------------------------------------------------------------------------------

bool canvas_srv_input_callback(const InputEvent* event, void* context);

// Must be called only on a closed screen, since it overwrites the widget pointers without freeing
// them. The caller adds elements afterwards; the awake lock taken at the end is given back by
// canvas_screen_close.
void canvas_screen_open(CanvasSrv* srv) {
    srv->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(srv->gui);
    gui_layer_add_input_callback(gui_get_layer(srv->gui, GuiLayerIdSystem), canvas_srv_input_callback, srv);
    for(int d = GuiDisplayIdFront; d < GuiDisplayIdMax; d++) {
        const GuiDisplayId id = GuiDisplayId(d);
        Widget* main_root = gui_layer_get_root_widget(gui_get_layer(srv->gui, GuiLayerIdMain), id);
        // LVGL works out sizes lazily, so the layout is brought up to date before the width and
        // height are read; otherwise they could be stale.
        lv_obj_update_layout(reinterpret_cast<lv_obj_t*>(main_root));
        const int32_t w = widget_get_width(main_root), h = widget_get_height(main_root);
        Widget* top_root = gui_layer_get_root_widget(gui_get_layer(srv->gui, GuiLayerIdTop), id);
        // The background is made first, so the element area, a later child of the same parent,
        // lies above it. The background is opaque black and hides the app beneath, while the area
        // is fully transparent.
        for(Widget** slot : {&srv->background[d], &srv->display[d]}) {
            Widget* widget = widget_alloc(top_root);
            widget_set_pos(widget, 0, 0);
            widget_set_padding(widget, 0, 0, 0, 0);
            widget_set_margin(widget, 0, 0, 0, 0);
            widget_set_ignore_layout(widget, true);
            widget_set_size(widget, w, h);
            widget_set_max_size(widget, w, h);
            *slot = widget;
        }
        widget_set_background_color(srv->background[d], Color{0, 0, 0, 255});
        widget_set_background_color(srv->display[d], Color{0, 0, 0, 0});
    }
    srv->display_mirror = mirror_card_alloc(srv->display[GuiDisplayIdBack]);
    mirror_card_set_header_text(srv->display_mirror, "ACTIVE");
    mirror_card_set_show_footer(srv->display_mirror, false);
    Widget* card = mirror_card_get_base(srv->display_mirror);
    widget_set_align(card, AlignCenter);
    widget_set_margin(card, 0, 0, 2, 2);
    widget_set_visible(card, false);
    gui_unlock(srv->gui);
    low_power_lock(srv->low_power);
}

// The elements must be destroyed before this, because canvas_element_destroy still needs srv->gui.
// The mirror card goes before the back area it was made in, and gui is set to null only after the
// unlock, which needs the pointer. app_id is kept on purpose, so canvas_get_app_id still answers
// after closing.
void canvas_screen_close(CanvasSrv* srv) {
    if(!is_open(srv)) return;
    gui_lock(srv->gui);
    gui_layer_remove_input_callback(gui_get_layer(srv->gui, GuiLayerIdSystem), canvas_srv_input_callback);
    mirror_card_free(srv->display_mirror);
    srv->display_mirror = nullptr;
    for(int d = GuiDisplayIdFront; d < GuiDisplayIdMax; d++) {
        widget_free(srv->display[d]);
        widget_free(srv->background[d]);
        srv->display[d] = srv->background[d] = nullptr;
    }
    gui_unlock(srv->gui);
    teko_record_close(RECORD_GUI);
    srv->gui = nullptr;
    srv->priority = 0;
    low_power_unlock(srv->low_power);
}

// The mirror card fills in for a back display without elements: it is shown when no element is on
// that display and hidden as soon as one is. Call it after the map has changed, as it judges by
// the map alone.
void canvas_check_back_screen_empty(CanvasSrv* srv) {
    if(!is_open(srv)) return;
    bool back_empty = std::none_of(srv->widgets.begin(), srv->widgets.end(),
                                   [](const auto& entry) { return entry.second->display == GuiDisplayIdBack; });
    gui_lock(srv->gui);
    widget_set_visible(mirror_card_get_base(srv->display_mirror), back_empty);
    gui_unlock(srv->gui);
}

void close_if_empty(CanvasSrv* srv) {
    canvas_check_back_screen_empty(srv);
    if(srv->widgets.empty()) canvas_screen_close(srv);
}

// Elements --------------------------------------------------------------------------------------------------

void canvas_element_destroy(CanvasSrv* srv, CanvasWidget* widget) {
    if(widget->timeout_timer) teko_event_loop_timer_free(widget->timeout_timer);
    if(widget->timeout_context) {
        free(widget->timeout_context->id);
        delete widget->timeout_context;
    }
    gui_lock(srv->gui);
    canvas_widget_delete(widget);
    gui_unlock(srv->gui);
    delete widget;
}

void canvas_element_destroy_all(CanvasSrv* srv) {
    for(auto& entry : srv->widgets) canvas_element_destroy(srv, entry.second);
    srv->widgets.clear();
}

// Every way of deleting all elements ends the screen with them: keys, backgrounds and the awake lock go too.
void canvas_clear_all(CanvasSrv* srv) {
    if(!is_open(srv)) return;
    canvas_element_destroy_all(srv);
    canvas_screen_close(srv);
}

// Runs on the event loop's thread when an element's time is up. The timer dies with its element,
// so a missing id means broken bookkeeping and is fatal. srv is read out first, because destroying
// the element also frees the timeout context.
void canvas_element_timeout(void* context) {
    auto* timeout = static_cast<CanvasTimeoutContext*>(context);
    CanvasSrv* srv = timeout->canvas;
    auto it = srv->widgets.find(timeout->id);
    teko_check(it != srv->widgets.end());
    CanvasWidget* widget = it->second;
    srv->widgets.erase(it);
    canvas_element_destroy(srv, widget);
    close_if_empty(srv);
}

// The offset is worked out from the area's maximum size, which canvas_screen_open set to the size
// of the main layer's root, and is then applied relative to the chosen alignment.
void canvas_widget_reanchor(Widget* base, Widget* area, const CanvasElement* element) {
    int32_t x, y;
    canvas_anchor_offset(Align(element->align), element->x, element->y, widget_get_max_width(area),
                         widget_get_max_height(area), &x, &y);
    widget_set_align(base, Align(element->align));
    widget_set_pos(base, x, y);
}

// Creates the element or updates the one with the same id. Every refusal returns before anything
// is created or changed, so a refused element leaves an existing one as it was. It neither orders
// the widgets nor closes an emptied screen; canvas_update_all does both after the last element.
CanvasResult canvas_element_update(CanvasSrv* srv, const CanvasElement* element) {
    // The display number indexes srv->display below, so a value out of range stops the program
    // here instead of being refused.
    teko_check(element->type < CanvasElementTypeMax && element->display < GuiDisplayIdMax);
    // Both limits at once come from outside: refused, not fatal.
    if(!element->id || !canvas_element_valid(element) || (element->timeout != 0 && element->display_until != 0))
        return CanvasResultBadParameters;
    auto it = srv->widgets.find(element->id);
    CanvasWidget* widget = it == srv->widgets.end() ? nullptr : it->second;
    // An id keeps its type and display for life, since its widget was built for them. To change
    // either, the element has to be deleted first.
    if(widget && (widget->type != element->type || widget->display != element->display))
        return CanvasResultBadParameters;

    const CanvasTimeLimit limit = canvas_time_limit(element->timeout, element->display_until, now_unix());
    // An element whose time has already passed counts as success: an existing one is removed and a
    // new one is never made.
    if(limit.kind == CanvasTimeLimitExpired) {
        if(widget) {
            srv->widgets.erase(it);
            canvas_element_destroy(srv, widget);
        }
        return CanvasResultOk;
    }
    if(!canvas_element_admitted(srv->widgets.size(), widget != nullptr)) return CanvasResultTooManyElements;

    const bool created = widget == nullptr;
    if(created) {
        widget = new CanvasWidget{};
        widget->type = CanvasElementType(element->type);
        widget->display = GuiDisplayId(element->display);
    }
    widget->z_index = element->z_index;
    Widget* area = srv->display[element->display];
    gui_lock(srv->gui);
    canvas_widget_reanchor(canvas_widget_update(widget, area, element), area, element);
    gui_unlock(srv->gui);

    if(limit.kind == CanvasTimeLimitTimer) {
        // The context holds its own copy of the id, as the caller's elements are freed after the
        // message. It survives an update that drops the time limit, so a later limit can reuse it.
        if(!widget->timeout_context) widget->timeout_context = new CanvasTimeoutContext{srv, copy_str(element->id)};
        if(!widget->timeout_timer) {
            widget->timeout_timer = teko_event_loop_timer_alloc(srv->event_loop, canvas_element_timeout,
                                                                TekoEventLoopTimerTypeOnce, widget->timeout_context);
        }
        teko_event_loop_timer_start(widget->timeout_timer, limit.ms);
    } else if(widget->timeout_timer) {
        teko_event_loop_timer_free(widget->timeout_timer);
        widget->timeout_timer = nullptr;
    }
    if(created) srv->widgets.emplace(element->id, widget);
    return CanvasResultOk;
}

// The map yields elements in id order, and the stable sort keeps that order among equal z_index
// values. Raising each in turn leaves the last on top: with a at 1, b at 0 and c at 0, the order
// is b, c, a, so a covers the others.
void canvas_reorder_elements(CanvasSrv* srv) {
    std::vector<CanvasWidget*> order;
    order.reserve(srv->widgets.size());
    for(const auto& entry : srv->widgets) order.push_back(entry.second);
    std::stable_sort(order.begin(), order.end(),
                     [](const CanvasWidget* a, const CanvasWidget* b) { return a->z_index < b->z_index; });
    gui_lock(srv->gui);
    for(CanvasWidget* widget : order) canvas_widget_to_front(widget);
    gui_unlock(srv->gui);
}

// Stops at the first refused element without undoing earlier ones: if the second of three is
// refused, the first stays drawn, the third is not looked at and the second's result is returned.
// The final check also closes a screen that was just opened but got no element.
CanvasResult canvas_update_all(CanvasSrv* srv, const CanvasElementsArray_t* elements) {
    CanvasResult result = CanvasResultOk;
    for(size_t i = 0; i < elements->size && result == CanvasResultOk; i++)
        result = canvas_element_update(srv, &elements->items[i]);
    if(!srv->widgets.empty()) canvas_reorder_elements(srv);
    close_if_empty(srv);
    return result;
}

CanvasResult canvas_srv_do_draw(CanvasSrv* srv, const char* app_id, size_t priority,
                                const CanvasElementsArray_t* elements) {
    // The visibility test applies only to a closed screen, so nothing opens just to close again.
    // On an open screen even a list of expired elements must go through, as it may remove existing
    // ones.
    if(!is_open(srv)) {
        if(!any_visible(elements, now_unix())) return CanvasResultEmptyScreen;
        canvas_screen_open(srv);
    }
    if(!srv->app_id) {
        srv->app_id = copy_str(app_id);
    } else if(strcmp(srv->app_id, app_id) != 0) {
        // Another app takes over the open screen: the old elements go, but the GUI record and the
        // awake lock are held throughout.
        canvas_element_destroy_all(srv);
        free(srv->app_id);
        srv->app_id = copy_str(app_id);
    }
    srv->priority = priority;
    return canvas_update_all(srv, elements);
}

// A null app_id skips the ownership test, and null ids means all elements. On a closed screen,
// deleting all succeeds, while a list of ids is answered as nonexistent.
CanvasResult canvas_srv_clear(CanvasSrv* srv, const char* app_id, char* const* ids) {
    if(!is_open(srv)) return ids ? CanvasResultNonexistentElementId : CanvasResultOk;
    if(app_id && srv->app_id && strcmp(app_id, srv->app_id) != 0) return CanvasResultWrongAppId;
    if(!ids) {
        canvas_element_destroy_all(srv);
    } else {
        // All ids are looked up before the first is deleted, so one unknown id leaves the screen
        // untouched.
        for(char* const* id = ids; *id; id++) {
            if(srv->widgets.find(*id) == srv->widgets.end()) return CanvasResultNonexistentElementId;
        }
        for(char* const* id = ids; *id; id++) {
            auto it = srv->widgets.find(*id);
            if(it == srv->widgets.end()) continue; // listed twice
            CanvasWidget* widget = it->second;
            srv->widgets.erase(it);
            canvas_element_destroy(srv, widget);
        }
    }
    close_if_empty(srv);
    return CanvasResultOk;
}

// Priority and the waiting drawing ----------------------------------------------------------------------------

bool rejected_now(CanvasSrv* srv, const char* app_id, size_t priority) {
    CanvasPriorityState state = {};
    state.open = is_open(srv);
    state.same_app = state.open && srv->app_id && strcmp(srv->app_id, app_id) == 0;
    state.loader_priority = loader_get_priority(srv->loader);
    state.screen_priority = srv->priority;
    return canvas_draw_rejected(&state, priority);
}

void canvas_deferred_drop(CanvasSrv* srv) {
    teko_event_loop_timer_stop(srv->deferred_timer);
    free(srv->deferred.app_id);
    canvas_elements_array_clear(&srv->deferred.elements);
    srv->deferred.app_id = nullptr;
    srv->deferred.pending = false;
}

// The callback and its context are copied out and the slot emptied before the call, so the
// callback finds no drawing still marked as waiting. Without a waiting drawing this does nothing.
void canvas_deferred_complete(CanvasSrv* srv, CanvasResult result) {
    if(!srv->deferred.pending) return;
    const CanvasDrawCallback callback = srv->deferred.callback;
    void* context = srv->deferred.callback_ctx;
    canvas_deferred_drop(srv);
    callback(result, context);
}

void canvas_deferred_try(CanvasSrv* srv) {
    if(!srv->deferred.pending || rejected_now(srv, srv->deferred.app_id, srv->deferred.priority)) return;
    const CanvasResult result =
        canvas_srv_do_draw(srv, srv->deferred.app_id, srv->deferred.priority, &srv->deferred.elements);
    canvas_deferred_complete(srv, result);
}

void canvas_deferred_timeout(void* context) {
    canvas_deferred_complete(static_cast<CanvasSrv*>(context), CanvasResultLowPriority);
}

CanvasResult canvas_srv_update(CanvasSrv* srv, CanvasSrvQueueEvent& event) {
    auto& update = event.update;
    if(!rejected_now(srv, update.app_id, event.priority)) {
        const CanvasResult result = canvas_srv_do_draw(srv, update.app_id, event.priority, update.elements);
        if(update.callback) update.callback(result, update.callback_ctx);
        return result;
    }
    if(!update.callback) return CanvasResultLowPriority;
    // There is one slot, so a drawing already waiting is answered with low priority before the new
    // one takes its place.
    canvas_deferred_complete(srv, CanvasResultLowPriority);
    auto& deferred = srv->deferred;
    deferred.pending = true;
    deferred.app_id = update.app_id;
    // Ownership moves to the slot: the pointer is cleared and the source array reset, so the
    // clean-up in the queue callback does not free what the waiting drawing still uses.
    update.app_id = nullptr;
    deferred.priority = event.priority;
    deferred.elements = *update.elements;
    canvas_elements_array_init(update.elements);
    deferred.callback = update.callback;
    deferred.callback_ctx = update.callback_ctx;
    teko_event_loop_timer_start(srv->deferred_timer, CANVAS_DEFERRED_MS);
    return CanvasResultOk;
}

// Messages --------------------------------------------------------------------------------------------------

void free_ids(char** ids) {
    if(!ids) return;
    for(char** id = ids; *id; id++) free(*id);
    free(ids);
}

void canvas_srv_queue_event_callback(TekoEventLoopObject, void* context) {
    CanvasSrv* srv = static_cast<CanvasSrv*>(context);
    uint8_t item[CANVAS_SRV_QUEUE_ITEM_SIZE];
    if(teko_message_queue_get(srv->event_queue, item, 0) != TekoStatusOk) return;
    CanvasSrvQueueEvent event;
    memcpy(&event, item, sizeof(event));
    switch(event.type) {
    case CanvasSrvEventUpdate:
        canvas_srv_update(srv, event);
        free(event.update.app_id);
        canvas_elements_array_clear(event.update.elements);
        delete event.update.elements;
        break;
    case CanvasSrvEventClear: {
        const CanvasResult result = canvas_srv_clear(srv, event.clear.app_id, event.clear.element_ids);
        if(event.clear.result) *event.clear.result = result;
        free(event.clear.app_id);
        free_ids(event.clear.element_ids);
        break;
    }
    case CanvasSrvEventExit:
        canvas_clear_all(srv);
        break;
    case CanvasSrvEventBackPressed:
        if(srv->is_clear_on_back) canvas_clear_all(srv);
        break;
    case CanvasSrvEventGetAppId:
        if(srv->app_id) {
            teko_string_set_str(event.string, srv->app_id);
        } else {
            teko_string_reset(event.string);
        }
        break;
    case CanvasSrvEventReevaluatePriority:
        // Only a strictly higher priority clears the screen: at screen priority 5, a message with
        // 6 clears it and one with 5 does not. Clearing comes before the retry, so the waiting
        // drawing is judged against a closed screen.
        if(is_open(srv) && srv->priority < event.priority) canvas_clear_all(srv);
        canvas_deferred_try(srv);
        break;
    case CanvasSrvEventSetClearOnBack:
        srv->is_clear_on_back = event.is_clear_on_back;
        break;
    default:
        teko_crash("Canvas: unknown message");
    }
    // Released last, because the waiting caller may then return at once, and the result or string
    // it lent must already be written.
    if(event.lock) api_lock_unlock(event.lock);
}

// Other threads ---------------------------------------------------------------------------------------------

bool canvas_srv_input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    CanvasSrv* srv = static_cast<CanvasSrv*>(context);
    if(event->type == InputTypeShort) {
        CanvasSrvQueueEvent message = {};
        if(event->key == InputKeyBack) {
            message.type = CanvasSrvEventBackPressed;
            post(srv, message, 0);
        } else if(event->key >= InputKeyVorn && event->key <= InputKeySettings) {
            message.type = CanvasSrvEventExit;
            post(srv, message, 0);
        }
    }
    return true;
}

void canvas_loader_pubsub_callback(const void* message, void* context) {
    const auto* event = static_cast<const LoaderEvent*>(message);
    if(event->type != LoaderEventTypePriorityChanged) return;
    CanvasSrvQueueEvent post_event = {};
    post_event.type = CanvasSrvEventReevaluatePriority;
    post_event.priority = event->priority;
    post(static_cast<CanvasSrv*>(context), post_event, 0);
}

void post_forever(CanvasSrv* srv, const CanvasSrvQueueEvent& event) {
    teko_check(post(srv, event, TekoWaitForever) == TekoStatusOk);
}

CanvasSrv* canvas_srv_alloc() {
    // Value-initialised, so the service starts closed: null gui, priority 0, no app id and no
    // waiting drawing.
    CanvasSrv* srv = new CanvasSrv{};
    srv->event_loop = teko_event_loop_alloc();
    srv->event_queue = teko_message_queue_alloc(CANVAS_SRV_QUEUE_SIZE, CANVAS_SRV_QUEUE_ITEM_SIZE);
    teko_event_loop_subscribe_message_queue(srv->event_loop, srv->event_queue, TekoEventLoopEventIn,
                                            canvas_srv_queue_event_callback, srv);
    srv->loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    srv->low_power = static_cast<LowPower*>(teko_record_open(RECORD_LOW_POWER));
    // Loader events can arrive from here on, so the queue has to exist already. They are only
    // queued until the loop runs, which is why the deferred timer can still be made afterwards.
    srv->loader_subscription =
        teko_pubsub_subscribe(loader_get_pubsub(srv->loader), canvas_loader_pubsub_callback, srv);
    canvas_elements_array_init(&srv->deferred.elements);
    srv->deferred_timer =
        teko_event_loop_timer_alloc(srv->event_loop, canvas_deferred_timeout, TekoEventLoopTimerTypeOnce, srv);
    srv->is_clear_on_back = true;
    return srv;
}

} // namespace

extern "C" {

int32_t canvas_service_start(void*) {
    CanvasSrv* srv = canvas_srv_alloc();
    // Published only when fully set up; requests posted before the loop starts simply wait in the
    // queue.
    teko_record_create(RECORD_CANVAS, srv);
    teko_event_loop_run(srv->event_loop);
    return 0;
}

// Returns once the message is queued. The callback runs later on the service's thread: straight
// after drawing, or, for a waiting drawing, when it is drawn, replaced or timed out.
void canvas_show_elements_async(CanvasSrv* canvas, const char* app_id, size_t priority,
                                const CanvasElementsArray_t* elements, CanvasDrawCallback callback,
                                void* callback_ctx) {
    teko_check(canvas && app_id && callback && elements);
    CanvasSrvQueueEvent event = {};
    event.type = CanvasSrvEventUpdate;
    // Clamped rather than cut: with a 64-bit size_t, 4294967296 would otherwise turn into priority
    // 0.
    event.priority = priority > UINT32_MAX ? UINT32_MAX : uint32_t(priority);
    event.update.app_id = copy_str(app_id);
    event.update.elements = new CanvasElementsArray_t;
    canvas_elements_array_init_set(event.update.elements, elements);
    event.update.callback = callback;
    event.update.callback_ctx = callback_ctx;
    post_forever(canvas, event);
}

// Blocks until the service has answered, which is what keeps the pointer to the local result
// valid. Do not call it on the service's own thread, for example from a draw callback: the lock is
// released only there, so the call would wait for itself.
CanvasResult canvas_delete_elements(CanvasSrv* canvas, const char* app_id, const char** element_ids) {
    teko_check(canvas);
    CanvasResult result = CanvasResultOk;
    CanvasSrvQueueEvent event = {};
    event.type = CanvasSrvEventClear;
    event.lock = api_lock_alloc_locked();
    event.clear.app_id = app_id ? copy_str(app_id) : nullptr;
    if(element_ids) {
        size_t count = 0;
        while(element_ids[count]) count++;
        // The extra zeroed entry is the null end mark at which canvas_srv_clear and free_ids stop.
        event.clear.element_ids = static_cast<char**>(calloc(count + 1, sizeof(char*)));
        teko_check(event.clear.element_ids);
        for(size_t i = 0; i < count; i++) event.clear.element_ids[i] = copy_str(element_ids[i]);
    }
    event.clear.result = &result;
    post_forever(canvas, event);
    api_lock_wait_unlock_and_free(event.lock);
    return result;
}

void canvas_set_clear_on_back(CanvasSrv* canvas, bool clear_on_back) {
    teko_check(canvas);
    CanvasSrvQueueEvent event = {};
    event.type = CanvasSrvEventSetClearOnBack;
    event.is_clear_on_back = clear_on_back;
    post_forever(canvas, event);
}

// Gives the app of the last drawing let through, even after its screen has closed, or an empty
// string if there was none. It waits for the service, so it must not run on the service's thread
// either.
void canvas_get_app_id(CanvasSrv* canvas, TekoString* app_id) {
    teko_check(canvas && app_id);
    CanvasSrvQueueEvent event = {};
    event.type = CanvasSrvEventGetAppId;
    event.lock = api_lock_alloc_locked();
    event.string = app_id;
    post_forever(canvas, event);
    api_lock_wait_unlock_and_free(event.lock);
}

} // extern "C"
