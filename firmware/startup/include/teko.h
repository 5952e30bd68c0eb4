#pragma once

// Bring-up of the core runtime by the entry point, before and into the scheduler.

#ifdef __cplusplus
extern "C" {
#endif

/** Reaper queue, log (level Info) and record registry; before the scheduler, outside interrupts. */
void teko_init(void);
/** Starts the scheduler; returns only if the kernel fails. Same rules as teko_init. */
void teko_run(void);
/** Reaps finished threads on the calling thread for ever. */
__attribute__((noreturn)) void teko_background(void);

#ifdef __cplusplus
}
#endif
