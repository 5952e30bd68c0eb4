#pragma once

// The GUI service "Gui": owns the graphics layer, the two displays and the four input layers. Screens are
// objects under a layer's root on a display; key events reach them through the layers, System first. The
// record "gui" is its only way in.

#include <input.h>
#include <lvgl.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_GUI "gui"

typedef enum {
    GuiDisplayIdFront = 0, /**< the 72x16 LED matrix */
    GuiDisplayIdBack = 1, /**< the 160x80 OLED */
    GuiDisplayIdMax = 2,
} GuiDisplayId;

/** Key events are offered to the layers in this order. */
typedef enum {
    GuiLayerIdSystem = 0,
    GuiLayerIdTop = 1,
    GuiLayerIdMain = 2,
    GuiLayerIdBottom = 3,
    GuiLayerIdMax = 4,
} GuiLayerId;

typedef struct {
    size_t width;
    size_t height;
    size_t bits_per_pixel;
    size_t buffer_size; /**< bytes of one frame */
} GuiDisplayParameters;

/** True when the event was consumed. Runs on the GUI thread with the GUI lock held. */
typedef bool (*GuiInputCallback)(const InputEvent* event, void* context);

typedef struct Gui Gui;
typedef struct GuiLayer GuiLayer;
typedef struct Widget Widget;

/** The service's tick: how long a change may wait before it is drawn. */
#define GUI_TICK_MS 8u

/** The service body of the table row "Gui". */
int32_t gui_srv(void* context);

/** Not recursive: callbacks on the GUI thread already hold it. */
void gui_lock(Gui* gui);
void gui_unlock(Gui* gui);

// The calls below are made with the GUI lock held.
GuiLayer* gui_get_layer(Gui* gui, GuiLayerId layer);
/** A plain graphics-layer object, to be the parent of top-level widgets. */
Widget* gui_layer_get_root_widget(GuiLayer* layer, GuiDisplayId display);
/** A callback function already in the layer (whatever its context) stops the system; the newest is asked
 * first. */
void gui_layer_add_input_callback(GuiLayer* layer, GuiInputCallback callback, void* context);
/** Removes the first item with this function; one not in the list is ignored. */
void gui_layer_remove_input_callback(GuiLayer* layer, GuiInputCallback callback);
/** The last rendered frame in the display's format (front RGB888 bytes blue, green, red; back L8). */
const uint8_t* gui_display_get_frame_buffer(Gui* gui, GuiDisplayId display);
/** The graphics library's display behind the service's display, for modules that follow its refreshes. */
lv_display_t* gui_display_get_lv_display(Gui* gui, GuiDisplayId display);
/** Draws what changed on the display now, without waiting for the tick. GUI lock held. */
void gui_display_refresh_now(Gui* gui, GuiDisplayId display);
/** Constant; needs no lock. */
const GuiDisplayParameters* gui_display_get_parameters(GuiDisplayId display);
/** The display an object lives on. */
GuiDisplayId gui_get_display_id(Widget* widget);

#ifdef __cplusplus
}
#endif
