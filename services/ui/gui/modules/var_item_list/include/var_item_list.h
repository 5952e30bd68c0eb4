#pragma once

// VarItemList: rows that each edit one number, a spin box, a duration in minutes, a choice from a list or a
// switch. Up/Down move the focus; Ok starts editing the focused row, where Up/Down step its value (calling the
// row's callback on every step), Ok ends it and Back ends it with one more callback. Calls need the GUI lock;
// callbacks run with it held.

#include <widget.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VarItemList VarItemList;
typedef struct VarItem VarItem;

typedef void (*VarItemChangeCallback)(VarItem* item, void* context);

typedef enum {
    VarItemTypeSpinbox = 0,
    VarItemTypeTimebox = 1,
    VarItemTypeSelector = 2,
    VarItemTypeSwitch = 3,
    VarItemTypeMax = 4,
} VarItemType;

/** Editor flags: "∞" in place of the value while it is at its minimum, or at its maximum. */
#define VAR_ITEM_FLAG_INFINITE_MIN (1u << 0)
#define VAR_ITEM_FLAG_INFINITE_MAX (1u << 1)

VarItemList* var_item_list_alloc(Widget* parent);
void var_item_list_free(VarItemList* list);
Widget* var_item_list_get_base(VarItemList* list);

/** Fatal when min > max, step is 0 or max - min is not a multiple of step. The value starts at min. */
VarItem* var_item_list_add_spinbox(VarItemList* list, const char* label, const char* suffix, int32_t min, int32_t max,
                                   uint32_t step, VarItemChangeCallback callback, void* context);
/** Minutes, shown as "1:30", "2 h" or "45 m"; the same checks. */
VarItem* var_item_list_add_timebox(VarItemList* list, const char* label, int32_t min_mn, int32_t max_mn,
                                   uint32_t step_mn, VarItemChangeCallback callback, void* context);
/** The texts are copied; none is fatal. */
VarItem* var_item_list_add_selector(VarItemList* list, const char* label, const char* suffix, const char** choice_text,
                                    uint32_t choice_count, VarItemChangeCallback callback, void* context);
VarItem* var_item_list_add_switch(VarItemList* list, const char* label, VarItemChangeCallback callback, void* context);

/** Clamped to the range and moved down onto its steps; the callback is not called. */
void var_item_set_value(VarItem* item, int32_t value);
int32_t var_item_get_value(const VarItem* item);
void var_item_set_flags(VarItem* item, uint32_t flags);
void var_item_focus(VarItem* item);
/** A hidden row keeps its value but takes no focus; showing it puts it back in its place. */
void var_item_set_visible(VarItem* item, bool visible);

/** Ends any edit without a callback, focuses the row and edits it. */
void var_item_list_enter_edit_mode(VarItemList* list, VarItem* item);
/** False when nothing is edited; otherwise ends the edit, calling back with apply_changes. */
bool var_item_list_exit_edit_mode(VarItemList* list, bool apply_changes);

#ifdef __cplusplus
}
#endif
