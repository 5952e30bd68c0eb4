#pragma once

// SMenu: a scrolling list whose rows are widgets made by the caller with the list's base as their parent. The
// list moves the focus (Up next, Down previous, no wrap); each row handles its own keys first: a simple row acts
// on Ok, an editable row (switch, spin box, selector) is edited in place. Calls need the GUI lock; callbacks run
// with it held.

#include <widget.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SMenu SMenu;
typedef struct SMenuItem SMenuItem;
typedef struct SMenuItemSimple SMenuItemSimple;
typedef struct SMenuItemEditable SMenuItemEditable;

typedef void (*SMenuItemCallback)(SMenuItem* item);

typedef enum {
    SMenuItemCursorStateHidden = 0, /**< takes no space */
    SMenuItemCursorStateTransparent = 1, /**< keeps its space */
    SMenuItemCursorStateNormal = 2,
    SMenuItemCursorStatesCount = 3,
} SMenuItemCursorState;

SMenu* smenu_alloc(Widget* parent, bool is_cursor_enabled);
void smenu_free(SMenu* smenu);
Widget* smenu_get_base(SMenu* smenu);
/** A position past the rows is fatal. */
void smenu_set_selected_item_index(SMenu* smenu, size_t index);
/** The row's list, or null when its parent is not one. */
SMenu* smenu_get_from_item(SMenuItem* item);
/** Deletes every row. */
void smenu_reset(SMenu* smenu);

Widget* smenu_item_get_base(SMenuItem* item);
void smenu_item_set_callback(SMenuItem* item, SMenuItemCallback callback);
void smenu_item_set_cursor_state(SMenuItem* item, SMenuItemCursorState state);

SMenuItemSimple* smenu_item_simple_alloc(Widget* parent);
SMenuItem* smenu_item_simple_get_base(SMenuItemSimple* item);
void smenu_item_simple_set_primary_text(SMenuItemSimple* item, const char* text);
/** Null hides it. */
void smenu_item_simple_set_auxiliary_text(SMenuItemSimple* item, const char* text);

SMenuItemEditable* smenu_item_editable_switch_alloc(Widget* parent);
/** Fatal when max < min or step < 1; the value starts at min. */
SMenuItemEditable* smenu_item_editable_spinbox_alloc(Widget* parent, const char* suffix, int32_t min, int32_t max,
                                                     int32_t step);
/** The texts are copied; fewer than one is fatal. */
SMenuItemEditable* smenu_item_editable_selector_alloc(Widget* parent, const char** choices_text, int32_t choices_count);
void smenu_item_editable_set_primary_text(SMenuItemEditable* item, const char* text);
/** Clamped to the range (not to the steps); no callback. */
void smenu_item_editable_set_value(SMenuItemEditable* item, int32_t value);
int32_t smenu_item_editable_get_value(SMenuItemEditable* item);
SMenuItem* smenu_item_editable_get_base(SMenuItemEditable* item);

#ifdef __cplusplus
}
#endif
