#pragma once

// The GUI as the supervisor sees it, with nothing drawn: layers whose roots only know their display, and the
// events of "input_events" offered to the layers' input callbacks.

#include <gui.h>

/** Waits for "input_events". */
Gui* gui_fake_alloc(void);
