#pragma once

// Starts the service table, then the start-up hook table, on the start-up thread.

#include "applications.h"

#include <core/thread.h>

#ifdef __cplusplus
extern "C" {
#endif

void velmora_init_services(void);
void run_all_services(void);
/** Each service preempts the caller and runs until it first blocks. */
void run_service(const VelmoraInternalApplication* row);
void run_all_startup_hooks(void);
/** The hook runs on a "Hook thread" of its own that is freed once it stops; it is not waited for. */
void run_startup_hook(const VelmoraInternalOnStartHook* row);
int32_t startup_hook_thread_callback(void* context);
void startup_hook_thread_state_callback(TekoThread* thread, TekoThreadState state, void* context);

#ifdef __cplusplus
}
#endif
