// The unit's switch and the stack guard of every context switch. Kept apart from the rest of the set-up: the
// kernel pulls this file into every program that links it, so it needs nothing but the unit itself.

#include "teko_hal_mpu.h"

#include "teko_hal_cmsis.h"

#include <FreeRTOS.h>
#include <sim_mpu.h>

namespace {

constexpr uint64_t kGranule = 32;

} // namespace

extern "C" {

void teko_hal_mpu_enable(void) {
    SimMpuControl control{};
    control.enabled = true;
    control.privileged_default = true;
    sim_mpu_set_control(&control);
    __DSB();
    __ISB();
}

void teko_hal_mpu_disable(void) {
    __DMB();
    SimMpuControl control{};
    sim_mpu_set_control(&control);
    __DSB();
    __ISB();
}

// Runs inside the kernel's context switch. Task stacks are host memory, wider than the device's 32-bit
// addresses, so the guard goes to the unit directly rather than through the 32-bit region calls.
void teko_hal_mpu_set_stack_protection(uint32_t* stack_pointer) {
    uint64_t address = (reinterpret_cast<uintptr_t>(stack_pointer) + (kGranule - 1)) & ~(kGranule - 1);
    teko_hal_mpu_disable();
    SimMpuRegion region{};
    region.base = address;
    region.limit = address + TEKO_HAL_MPU_STACK_GUARD_SIZE - kGranule;
    region.access = SimMpuAccessReadOnly;
    region.attribute_index = 1;
    region.enabled = true;
    sim_mpu_set_region(TekoHalMpuRegionStack, &region);
    teko_hal_mpu_enable();
}

void teko_hal_mpu_get_stack_guard(uintptr_t* address, uint32_t* size) {
    SimMpuRegion region{};
    sim_mpu_get_region(TekoHalMpuRegionStack, &region);
    if(address) *address = region.enabled ? uintptr_t(region.base) : 0;
    if(size) *size = region.enabled ? uint32_t(region.limit + kGranule - region.base) : 0;
}

void vPortStackGuardHook(StackType_t* pxStackBase) {
    teko_hal_mpu_set_stack_protection(reinterpret_cast<uint32_t*>(pxStackBase));
}

} // extern "C"
