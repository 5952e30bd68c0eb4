#pragma once

// Memory protection unit of the simulated Cortex-M33 (ARMv8-M layout): eight regions, each a 32-byte granular
// base and limit with access permission, execute-never and an attribute index, the eight attribute bytes and the
// control word. Firmware memory is host memory, so the unit cannot trap real accesses; it records what the
// firmware programs and answers whether an access would fault, which is how the stack guard is checked.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_MPU_REGIONS 8u

/** Access permission (RBAR.AP). */
typedef enum {
    SimMpuAccessPrivilegedReadWrite = 0,
    SimMpuAccessReadWrite = 1,
    SimMpuAccessPrivilegedReadOnly = 2,
    SimMpuAccessReadOnly = 3,
} SimMpuAccess;

typedef struct {
    uint64_t base; /**< first byte, 32-byte aligned */
    uint64_t limit; /**< 32-byte aligned address of the last 32-byte block (the block is included) */
    SimMpuAccess access;
    bool execute_never;
    uint8_t attribute_index; /**< 0..7 */
    bool enabled;
} SimMpuRegion;

/** Programs one region (RNR, RBAR, RLAR); base and limit are aligned down to 32 bytes as the hardware does. */
void sim_mpu_set_region(uint32_t number, const SimMpuRegion* region);
void sim_mpu_get_region(uint32_t number, SimMpuRegion* region);
/** Times a region was programmed since power-on. */
uint32_t sim_mpu_get_region_writes(uint32_t number);

void sim_mpu_set_attribute(uint32_t index, uint8_t attribute);
uint8_t sim_mpu_get_attribute(uint32_t index);

typedef struct {
    bool enabled;
    bool privileged_default; /**< PRIVDEFENA: the default memory map as background for privileged code */
    bool faults_enabled; /**< HFNMIENA */
} SimMpuControl;

void sim_mpu_set_control(const SimMpuControl* control);
void sim_mpu_get_control(SimMpuControl* control);

typedef enum {
    SimMpuRead = 0,
    SimMpuWrite = 1,
    SimMpuExecute = 2,
} SimMpuOperation;

/** True when an access of `size` bytes at `address` would raise a memory-management fault. With the unit off
 * nothing faults; addresses no enabled region covers fault unless privileged code runs with the default map;
 * when regions overlap the highest-numbered one decides. */
bool sim_mpu_access_faults(uint64_t address, uint32_t size, SimMpuOperation operation, bool privileged);

void sim_mpu_power_on(void);

#ifdef __cplusplus
}
#endif
