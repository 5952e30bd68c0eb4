#pragma once

// NavBar: a header line with an optional icon, a header text shown while no location is held, and the trail of
// locations (a stack), shortened from its start with "..." until it fits. Texts are kept in upper case (ASCII
// letters). Calls need the GUI lock. The bar is freed with its parent.

#include <widget.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NavBar NavBar;

NavBar* nav_bar_alloc(Widget* parent);
Widget* nav_bar_get_base(NavBar* nav_bar);
/** Null hides the icon. */
void nav_bar_set_header_image(NavBar* nav_bar, const char* path);
/** Null clears it. */
void nav_bar_set_header_text(NavBar* nav_bar, const char* text);
void nav_bar_push_location(NavBar* nav_bar, const char* location_name);
/** Popping from an empty stack is fatal. */
void nav_bar_pop_location(NavBar* nav_bar);
/** More than the stack holds is fatal. */
void nav_bar_pop_locations(NavBar* nav_bar, size_t count);
void nav_bar_reset_location(NavBar* nav_bar);

#ifdef __cplusplus
}
#endif
