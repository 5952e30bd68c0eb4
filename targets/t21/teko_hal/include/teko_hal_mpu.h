#pragma once

// Memory protection unit: the Null region over the first 1 MiB, the backup SRAM region, and the stack guard that
// moves with every context switch.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalMpuRegionNull = 0,
    TekoHalMpuRegionStack = 1,
    TekoHalMpuRegionBkpSram = 2,
} TekoHalMpuRegion;

#define TEKO_HAL_MPU_NULL_SIZE 0x100000u
#define TEKO_HAL_MPU_BKPSRAM_ADDRESS 0x40036400u
#define TEKO_HAL_MPU_BKPSRAM_SIZE 2048u
#define TEKO_HAL_MPU_STACK_GUARD_SIZE 32u

/** Memory attributes, the Null and BkpSram regions, unit on; logs "Initialization successful" under "MPU". */
void teko_hal_mpu_init_early(void);
/** Unit on, with the default memory map as background for privileged code. */
void teko_hal_mpu_enable(void);
void teko_hal_mpu_disable(void);

/* Each takes a 32-byte aligned address and a non-zero size that is a multiple of 32 (fatal otherwise). */
/** Read-only for all code, executable, attribute index 1. */
void teko_hal_mpu_protect_read_only(TekoHalMpuRegion region, uint32_t address, uint32_t size);
/** Read-only for privileged code (no access otherwise), never executable, attribute index 0. */
void teko_hal_mpu_protect_no_access(TekoHalMpuRegion region, uint32_t address, uint32_t size);
/** Read-write for all, never executable, attribute index 2. */
void teko_hal_mpu_configure_bkpsram(TekoHalMpuRegion region, uint32_t address, uint32_t size);

/** Makes the 32 bytes at the stack's lowest address (aligned up to 32) read-only in the Stack region. */
void teko_hal_mpu_set_stack_protection(uint32_t* stack_pointer);
/** Simulator: the Stack region in force (address and size; 0 before the first switch). */
void teko_hal_mpu_get_stack_guard(uintptr_t* address, uint32_t* size);

#ifdef __cplusplus
}
#endif
