#pragma once

// The core runtime's port: everything it needs of the board under it, declared here and implemented by the
// target (targets/<board>/src/core_port.cpp). The core includes no header of the hardware layer.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Processor state. */
/** The active exception number; 0 on a thread. */
uint32_t teko_port_exception_number(void);
/** Whether interrupts are masked. */
bool teko_port_interrupts_masked(void);
void teko_port_interrupts_disable(void);
void teko_port_interrupts_enable(void);
/** The name of an exception, or null when it has none. */
const char* teko_port_exception_name(uint8_t exception_number);
/** Cycle counter and cycles per microsecond, for short busy waits. */
uint32_t teko_port_cycle_count(void);
uint32_t teko_port_cycles_per_us(void);
/** Microseconds spent in interrupt routines since start. */
uint32_t teko_port_time_in_isr_total(void);

/* The crash sink. */
/** Whether a crash reboots (the board's policy, which may depend on a debugger); false halts. */
bool teko_port_crash_reboots(void);
/** Keeps the crash's message word in the record that survives the reboot. */
void teko_port_fault_record(uint32_t message);
/** The range of the image's read-only data, where literal messages live. */
void teko_port_flash_range(uintptr_t* start, uintptr_t* end);
__attribute__((noreturn)) void teko_port_reboot(void);
/** Opens the debug port and stops at a breakpoint when a debugger is attached. */
void teko_port_debug_break(void);
__attribute__((noreturn)) void teko_port_halt(void);

/* Memory. */
/** The heap's region; false when the board has none. */
bool teko_port_heap_region(void** start, size_t* size);
/** The board's separate pool (null, 0 when it has none). */
void* teko_port_pool_alloc(size_t size);
size_t teko_port_pool_free(void);
size_t teko_port_pool_max_block(void);

typedef enum {
    TekoPortHeapTrackNone = 0,
    TekoPortHeapTrackMain = 1,
    TekoPortHeapTrackTree = 2,
    TekoPortHeapTrackAll = 3,
} TekoPortHeapTrack;

/** Which threads keep a trace of their heap use. */
TekoPortHeapTrack teko_port_heap_track_mode(void);

#ifdef __cplusplus
}
#endif
