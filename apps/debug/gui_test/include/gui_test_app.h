#pragma once

// "Gui Test" (application id "gui_test"), a debug app: every kind of value-list row on the front display, each
// change logged under the tag "GuiTest". Back ends it (while a row is edited, Back ends the edit first).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The thread body (argument ignored). */
int32_t gui_test_app(void* argument);

#ifdef __cplusplus
}
#endif
