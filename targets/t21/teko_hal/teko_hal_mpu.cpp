#include "teko_hal_mpu.h"

#include <FreeRTOS.h>

#include <atomic>

namespace {

// Host code never writes the firmware stack buffers (tasks run on host stacks), so the guard is recorded, not
// enforced with page protection that would also cover the heap blocks around it.
std::atomic<uintptr_t> g_guard_address{0};

} // namespace

extern "C" void teko_hal_mpu_set_stack_protection(uint32_t* stack_pointer) {
    uintptr_t address = (reinterpret_cast<uintptr_t>(stack_pointer) + 31u) & ~uintptr_t(31);
    g_guard_address.store(address);
}

extern "C" void teko_hal_mpu_get_stack_guard(uintptr_t* address, uint32_t* size) {
    uintptr_t value = g_guard_address.load();
    if(address) *address = value;
    if(size) *size = value ? 32u : 0u;
}

extern "C" void vPortStackGuardHook(StackType_t* pxStackBase) {
    teko_hal_mpu_set_stack_protection(pxStackBase);
}

// ---- faults ----
// Host signals on firmware code arrive here as the processor's fault exceptions. The fault handlers that explain
// a fault before stopping replace this entry when they exist; until then the fault's name is the crash message.

#include "sim_cpu.h"

#include <core/check.h>

namespace {

void fault_entry(SimFault fault, int, void*) {
    switch(fault) {
    case SimFaultMemManage: teko_crash("MemManage");
    case SimFaultBus: teko_crash("BusFault");
    case SimFaultUsage: teko_crash("UsageFault");
    case SimFaultHard: break;
    }
    teko_crash("HardFault");
}

[[maybe_unused]] const bool g_fault_entry_installed = [] {
    sim_cpu_set_fault_handler(fault_entry);
    return true;
}();

} // namespace
