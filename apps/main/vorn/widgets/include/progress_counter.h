#pragma once

// ProgressCounter: "done/total" whose done number rolls on from the one before. Calls need the GUI lock.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProgressCounter ProgressCounter;

ProgressCounter* progress_counter_alloc(Widget* parent);
void progress_counter_free(ProgressCounter* counter);
Widget* progress_counter_get_base(ProgressCounter* counter);
/** A done of 0 is fatal. */
void progress_counter_set_values(ProgressCounter* counter, uint32_t done, uint32_t total);

#ifdef __cplusplus
}
#endif
