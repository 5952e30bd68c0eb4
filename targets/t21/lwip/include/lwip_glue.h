#pragma once

/* The system side of the TCP/IP stack's port: diagnostics, randomness and the core-lock check. Included by the
 * stack's options, so it stays plain C with no stack types. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Formats a diagnostic text of the stack and logs it at Debug under "LwipGlue", line breaks at both ends trimmed;
 * a text of only line breaks logs nothing. */
void lwip_glue_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/** A pseudo-random number for the stack (ports, ids, DNS transaction ids). */
uint32_t lwip_glue_rand(void);

/** A failed stack assertion: logs where and stops the system with the assertion's text. */
__attribute__((noreturn)) void lwip_glue_assert(const char* message, const char* file, int line);

/** Records the calling thread as the stack's own thread; from then on the core-lock check is armed. */
void sys_mark_tcpip_thread(void);

/** Stops the system when a core function of the stack runs in an interrupt, with interrupts masked, or (once the
 * stack's thread is recorded) on a thread that does not hold the core lock. */
void sys_check_core_locking(void);

#ifdef __cplusplus
}
#endif
