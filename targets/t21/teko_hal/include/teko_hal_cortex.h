#pragma once

// Cortex-M33 core services: trace and cycle counter, caches, system reset and jumps into other programs.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalCortexJumpDFU = 0, /**< the chip's system bootloader */
    TekoHalCortexJumpSRAM = 1,
    TekoHalCortexJumpFlash = 2,
} TekoHalCortexJumpType;

/** Trace unit and debug monitor on, cycle counter from 0, flash prefetch, direct-mapped instruction cache. */
void teko_hal_cortex_init_early(void);
/** System reset keeping the interrupt priority grouping; never returns. */
__attribute__((noreturn)) void teko_hal_cortex_system_reset(void);
/** 0x0BF90000, 0x20000000 or 0x08000000; any other value crashes with "Invalid parameter". */
uint32_t teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpType type);
/** Clears BASEPRI and CONTROL, loads the main stack pointer from the first word at `address` and jumps to the
 * second word. */
void teko_hal_cortex_switch(void* address);
/** Hands the chip to another program; never returns ("Jump failed" if the target does). */
__attribute__((noreturn)) void teko_hal_cortex_jump(TekoHalCortexJumpType type);

/** Simulator: receives the jumps, since the host has no other program at those addresses. The default exits the
 * process with TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE plus the jump type (80 bootloader, 81 SRAM, 82 flash). A handler
 * that returns makes the jump fail. */
#define TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE 80
typedef void (*TekoHalCortexJumpHandler)(uint32_t address);
void teko_hal_cortex_set_jump_handler(TekoHalCortexJumpHandler handler);

#ifdef __cplusplus
}
#endif
