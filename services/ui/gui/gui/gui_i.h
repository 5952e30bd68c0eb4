#pragma once

// The service object, for the service's own files and its tests.

#include "gui.h"

#include <lvgl.h>

#include <core/event_loop.h>
#include <core/message_queue.h>

#include <atomic>

#ifdef __cplusplus
extern "C" {
#endif

#define GUI_INPUT_QUEUE_SIZE 16u
/** The back display's rightmost columns stay free for the status bar. */
#define GUI_BACK_STATUS_BAR_WIDTH 12

typedef struct GuiInputItem GuiInputItem;
struct GuiInputItem {
    GuiInputCallback callback;
    void* context;
    uint32_t serial; /**< tells an item from a later one at the same address */
    GuiInputItem* next;
};

struct GuiLayer {
    GuiInputItem* input_list; /**< newest first */
    lv_obj_t* root_objs[GuiDisplayIdMax];
};

typedef struct {
    lv_display_t* lv_display;
    uint8_t* draw_buffer;
    void* driver; /**< FrontDisplaySrv or BackDisplaySrv */
} GuiDisplay;

struct Gui {
    void* power;
    TekoEventLoop* event_loop;
    TekoMessageQueue* input_queue;
    GuiDisplay displays[GuiDisplayIdMax];
    GuiLayer layers[GuiLayerIdMax];
    // Ticks left out while no graphics timer is due; under the GUI lock unless said otherwise.
    uint32_t tick_due; /**< when the last tick called was due */
    uint32_t sleep_ticks; /**< ticks left out after it; 0: awake */
    uint32_t wake_ticks; /**< of those, the ones past when a change woke the service */
    bool wake_pending; /**< the loop's count of left-out ticks still to be cut to wake_ticks */
    std::atomic<bool> ticking; /**< the service thread is in its tick; written by it alone */
};

/** Builds the service on the calling thread; waits for "power", "front_display", "back_display",
 * "font_registry", "storage" and "input_events". Makes no record. */
Gui* gui_alloc(void);

/** Offers one event to the layers, System first; true when a layer consumed it. GUI lock held. */
bool gui_feed_input(Gui* gui, const InputEvent* event);

/** The layer root of the display, as the service makes it (a further container on the back's Main layer). */
lv_obj_t* gui_make_layer_root(Gui* gui, GuiLayerId layer, GuiDisplayId display);

/** Outlines every visible object of the root's screen after the root has drawn. */
lv_obj_t* gui_debug_overlay_alloc(lv_obj_t* root);

#ifdef __cplusplus
}
#endif
