#pragma once

// The GUI service's contract: the GUI lock, the four input layers and their roots on the two displays. Until
// the service is built, the start-up table's stand-in implements it.

#include <input.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_GUI "gui"

typedef enum {
    GuiDisplayIdFront = 0,
    GuiDisplayIdBack = 1,
    GuiDisplayIdMax = 2,
} GuiDisplayId;

typedef enum {
    GuiLayerIdSystem = 0,
    GuiLayerIdTop = 1,
    GuiLayerIdMain = 2,
    GuiLayerIdBottom = 3,
    GuiLayerIdMax = 4,
} GuiLayerId;

/** True when the event was consumed. Runs with the GUI lock held. */
typedef bool (*GuiInputCallback)(const InputEvent* event, void* context);

typedef struct Gui Gui;
typedef struct GuiLayer GuiLayer;
typedef struct Widget Widget;

/** Not recursive. */
void gui_lock(Gui* gui);
void gui_unlock(Gui* gui);
// The calls below are made with the GUI lock held.
GuiLayer* gui_get_layer(Gui* gui, GuiLayerId layer);
Widget* gui_layer_get_root_widget(GuiLayer* layer, GuiDisplayId display);
/** A callback function already in the layer stops the system; the newest is asked first. */
void gui_layer_add_input_callback(GuiLayer* layer, GuiInputCallback callback, void* context);
void gui_layer_remove_input_callback(GuiLayer* layer, GuiInputCallback callback);

#ifdef __cplusplus
}
#endif
