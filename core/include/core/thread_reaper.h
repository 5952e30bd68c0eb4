#pragma once

// For the start-up thread that reaps finished threads.

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Takes one finished thread from the reaper queue, deletes its task and reports it Stopped; false on timeout. */
bool teko_thread_scrub_one(uint32_t timeout);

#ifdef __cplusplus
}
#endif
