#pragma once

// For test programs that power the board on again in one process.

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Forgets every record: after a power-on their owners and holders no longer exist. On a thread, with no other
 * thread using the registry. */
void teko_record_reset(void);

#ifdef __cplusplus
}
#endif
