/*
 * Programs memory protection regions by number, each with an access right, an execute-never
 * setting and an index into the attribute table. The early set-up fills that table first, then the
 * regions that refer to it, and finally enables the unit. Each region call checks its range, then
 * writes the region between a disable and an enable.
 */
#include "teko_hal_mpu.h"

#include <core/check.h>
#include <core/log.h>
#include <sim_mpu.h>

namespace {

constexpr uint64_t kGranule = 32;
constexpr uint8_t kAttributeDevice = 0x00; // device memory, nGnRnE
constexpr uint8_t kAttributeNormalUncached = 0x44; // normal memory, outer and inner non-cacheable

void program(uint32_t number, uint64_t address, uint64_t size, SimMpuAccess access, bool execute_never,
             uint8_t attribute) {
    SimMpuRegion region{};
    region.base = address;
    // The limit is the start of the last 32-byte granule, not the last byte: base 0x100 with size
    // 64 gives 0x13F, rounded down to 0x120.
    region.limit = (address + size - 1) & ~(kGranule - 1);
    region.access = access;
    region.execute_never = execute_never;
    region.attribute_index = attribute;
    region.enabled = true;
    sim_mpu_set_region(number, &region);
}

void check_region(uint32_t address, uint32_t size) {
    teko_assert((address % kGranule) == 0);
    // A size of zero would put the limit below the base.
    teko_assert(size != 0 && (size % kGranule) == 0);
}

} // namespace

extern "C" {

void teko_hal_mpu_init_early(void) {
    sim_mpu_set_attribute(0, kAttributeDevice);
    sim_mpu_set_attribute(1, kAttributeDevice);
    sim_mpu_set_attribute(2, kAttributeNormalUncached);
    teko_hal_mpu_protect_no_access(TekoHalMpuRegionNull, 0, TEKO_HAL_MPU_NULL_SIZE);
    teko_hal_mpu_configure_bkpsram(TekoHalMpuRegionBkpSram, TEKO_HAL_MPU_BKPSRAM_ADDRESS, TEKO_HAL_MPU_BKPSRAM_SIZE);
    teko_hal_mpu_enable();
    TEKO_LOG_I("MPU", "Initialization successful");
}

void teko_hal_mpu_protect_read_only(TekoHalMpuRegion region, uint32_t address, uint32_t size) {
    check_region(address, size);
    teko_hal_mpu_disable();
    // Execution stays allowed, so read-only code can still run from the region.
    program(region, address, size, SimMpuAccessReadOnly, false, 1);
    teko_hal_mpu_enable();
}

void teko_hal_mpu_protect_no_access(TekoHalMpuRegion region, uint32_t address, uint32_t size) {
    check_region(address, size);
    teko_hal_mpu_disable();
    program(region, address, size, SimMpuAccessPrivilegedReadOnly, true, 0);
    teko_hal_mpu_enable();
}

void teko_hal_mpu_configure_bkpsram(TekoHalMpuRegion region, uint32_t address, uint32_t size) {
    check_region(address, size);
    teko_hal_mpu_disable();
    program(region, address, size, SimMpuAccessReadWrite, true, 2);
    teko_hal_mpu_enable();
}

} // extern "C"
