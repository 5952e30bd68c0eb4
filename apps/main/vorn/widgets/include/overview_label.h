#pragma once

// OverviewLabel: the plan of an interval run, the work and rest lengths side by side, each lighting up once.
// Calls need the GUI lock.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OverviewLabel OverviewLabel;

typedef enum {
    OverviewLabelColumnIdxWork = 0,
    OverviewLabelColumnIdxRest = 1,
    OverviewLabelColumnIdxMax = 2,
} OverviewLabelColumnIdx;

OverviewLabel* overview_label_alloc(Widget* parent);
void overview_label_free(OverviewLabel* label);
Widget* overview_label_get_base(OverviewLabel* label);
/** Lengths in whole minutes. */
void overview_label_set_intervals(OverviewLabel* label, uint32_t work_min, uint32_t rest_min);

#ifdef __cplusplus
}
#endif
