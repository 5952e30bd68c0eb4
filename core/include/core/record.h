#pragma once

// Named registry of service objects. Opening a name waits until it is published, so start-up order between
// services follows from these waits; holders are counted so that an owner can withdraw its record safely.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Creates the registry; before the scheduler starts. */
void teko_record_init(void);

/** Publishes `data` under `name` and wakes every thread waiting for it. The name must not be published. */
void teko_record_create(const char* name, void* data);
/** True when `name` is published. */
bool teko_record_exists(const char* name);
/** Waits up to `timeout` ticks for `name` to be published; null on timeout. Each open needs its close. */
void* teko_record_open_ex(const char* name, uint32_t timeout);
/** Waits for ever; never null. */
void* teko_record_open(const char* name);
void teko_record_close(const char* name);
/** Withdraws the caller's record and returns once every holder has closed it. The owner must have closed its
 * own opens first. */
void teko_record_destroy(const char* name);

#ifdef __cplusplus
}
#endif
