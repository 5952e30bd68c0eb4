#pragma once

// The graphics layer's OS port on the core runtime.

#include <core/thread.h>
#include <lv_os.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Graphics-layer thread priority to the core runtime's, by lv_thread_prio_t. */
extern const TekoThreadPriority lv_prio_map[5];

#ifdef __cplusplus
}
#endif
