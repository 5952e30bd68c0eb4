#pragma once

// Submenu: text rows with a cursor and an optional second text on the right. Up/Down move the focus, Ok or Start
// call the focused row's callback with the row's own index. Calls need the GUI lock; callbacks run with it held.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Submenu Submenu;

typedef void (*SubmenuItemCallback)(uint32_t index, void* context);

Submenu* submenu_alloc(Widget* parent);
void submenu_free(Submenu* submenu);
Widget* submenu_get_base(Submenu* submenu);
/** `auxiliary_text` may be null (none shown). */
void submenu_add_item(Submenu* submenu, const char* primary_text, const char* auxiliary_text, uint32_t index,
                      SubmenuItemCallback callback, void* context);
/** Focuses the first row added with this index and scrolls it into view; no such row changes nothing. */
void submenu_set_selected_item_index(Submenu* submenu, uint32_t index);

#ifdef __cplusplus
}
#endif
