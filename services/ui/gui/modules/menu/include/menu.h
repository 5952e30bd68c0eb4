#pragma once

// Menu: rows with an icon, a label, an optional sub-label and an arrow. Up/Down move the focus, Ok or Start call
// the focused row's callback with the row's own index. Calls need the GUI lock; callbacks run with it held.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Menu Menu;

typedef void (*MenuItemCallback)(uint32_t index, void* context);

Menu* menu_alloc(Widget* parent);
void menu_free(Menu* menu);
Widget* menu_get_base(Menu* menu);
/** `sub_label` may be null (no sub-label, no arrow); an empty one shows the arrow alone. */
void menu_add_item(Menu* menu, const char* label, const char* sub_label, const char* icon_source, uint32_t index,
                   MenuItemCallback callback, void* context);
/** The focused row's position, or the number of rows when none has the focus. */
uint32_t menu_get_selected_item_index(const Menu* menu);
/** A position past the rows is fatal. */
void menu_set_selected_item_index(Menu* menu, uint32_t position);
/** The row's sub-label text, or null when it has none; a position past the rows is fatal. */
const char* menu_get_item_sub_label(const Menu* menu, uint32_t position);

#ifdef __cplusplus
}
#endif
