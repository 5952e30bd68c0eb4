#pragma once

// SummaryView: a bar of up to ten marks that light one after the other at the end of a run. Calls need the GUI
// lock.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SummaryView SummaryView;

/** Called on the GUI thread when the last mark has lit. */
typedef void (*SummaryViewCallback)(void* context);

SummaryView* summary_view_alloc(Widget* parent);
void summary_view_free(SummaryView* view);
Widget* summary_view_get_base(SummaryView* view);
/** Fills the bar and starts the sequence; 0 is fatal, more than ten shows ten. */
void summary_view_set_cycles_count(SummaryView* view, uint32_t count);
void summary_view_set_completed_callback(SummaryView* view, SummaryViewCallback callback, void* context);

#ifdef __cplusplus
}
#endif
