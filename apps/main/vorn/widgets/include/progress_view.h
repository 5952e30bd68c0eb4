#pragma once

// ProgressView: one mark per interval of a run (work, rest, ..., work), coloured up to the current one. Calls need
// the GUI lock.

#include <widget.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProgressView ProgressView;

ProgressView* progress_view_alloc(Widget* parent);
void progress_view_free(ProgressView* view);
Widget* progress_view_get_base(ProgressView* view);
/** Marks up to `index` are done (none below 0); `wait_next` makes the next one pulse instead of the current one
 * growing in. A cycles count of 0 is fatal. */
void progress_view_set_progress(ProgressView* view, int32_t index, uint32_t cycles_count, bool wait_next);

#ifdef __cplusplus
}
#endif
