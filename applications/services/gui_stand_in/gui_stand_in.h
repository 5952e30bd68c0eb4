#pragma once

// The GUI's stand-in: nothing is drawn. Status views log what they would show (Info, tag "GuiStandIn"), and
// the System layer's input callbacks get the events of "input_events".

#include "gui.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Waits for "input_events". */
Gui* gui_stand_in_alloc(void);

#ifdef __cplusplus
}
#endif
