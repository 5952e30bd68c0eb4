#pragma once

// SummaryLabel: "Well done!" and the cycles done, in one place, one at a time. Calls need the GUI lock.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SummaryLabel SummaryLabel;

SummaryLabel* summary_label_alloc(Widget* parent);
void summary_label_free(SummaryLabel* label);
Widget* summary_label_get_base(SummaryLabel* label);
/** Shows "n/n" in place of the message. */
void summary_label_set_cycles_count(SummaryLabel* label, uint32_t count);
/** Brings in the part not shown and sends the other away. */
void summary_label_switch_display(SummaryLabel* label);

#ifdef __cplusplus
}
#endif
