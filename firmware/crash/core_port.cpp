// The core runtime's port on this board: the processor state, the crash sink and the memory of the hardware layer.

#include <core/port.h>

#include "crash_handler.h"

#include <teko_hal_cmsis.h>
#include <teko_hal_cpu.h>
#include <teko_hal_debug.h>
#include <teko_hal_flash.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_memory.h>
#include <teko_hal_nvm.h>
#include <teko_hal_power.h>

extern "C" {

uint32_t teko_port_exception_number(void) {
    return __get_IPSR();
}

bool teko_port_interrupts_masked(void) {
    return __get_PRIMASK() != 0;
}

void teko_port_interrupts_disable(void) {
    __disable_irq();
}

void teko_port_interrupts_enable(void) {
    __enable_irq();
}

const char* teko_port_exception_name(uint8_t exception_number) {
    return teko_hal_interrupt_get_name(exception_number);
}

uint32_t teko_port_cycle_count(void) {
    return teko_hal_cpu_get_cycle_count();
}

uint32_t teko_port_cycles_per_us(void) {
    return teko_hal_cpu_get_cycles_per_us();
}

uint32_t teko_port_time_in_isr_total(void) {
    return teko_hal_interrupt_get_time_in_isr_total();
}

static bool debugger_attached(void) {
    return (teko_hal_cmsis_get_dhcsr() & CoreDebug_DHCSR_C_DEBUGEN_Msk) != 0;
}

bool teko_port_crash_reboots(void) {
    return teko_crash_handler(debugger_attached());
}

void teko_port_fault_record(uint32_t message) {
    teko_hal_nvm_set_fault_data(message);
}

void teko_port_flash_range(uintptr_t* start, uintptr_t* end) {
    *start = teko_hal_flash_get_base();
    *end = teko_hal_flash_get_free_end_address();
}

void teko_port_reboot(void) {
    teko_hal_power_reset();
}

void teko_port_debug_break(void) {
    const bool debugger = debugger_attached();
    teko_hal_debug_enable();
    if(debugger) __BKPT();
}

void teko_port_halt(void) {
    teko_hal_cmsis_halt();
}

bool teko_port_heap_region(void** start, size_t* size) {
    const TekoHalMemoryRegion* region = teko_hal_memory_get_region(0);
    if(!region || !region->start || !region->size_bytes) return false;
    *start = region->start;
    *size = region->size_bytes;
    return true;
}

void* teko_port_pool_alloc(size_t size) {
    return teko_hal_memory_alloc(size);
}

size_t teko_port_pool_free(void) {
    return teko_hal_memory_get_free();
}

size_t teko_port_pool_max_block(void) {
    return teko_hal_memory_max_pool_block();
}

TekoPortHeapTrack teko_port_heap_track_mode(void) {
    switch(teko_hal_memory_get_heap_track_mode()) {
    case TekoHalMemoryHeapTrackModeMain:
        return TekoPortHeapTrackMain;
    case TekoHalMemoryHeapTrackModeTree:
        return TekoPortHeapTrackTree;
    case TekoHalMemoryHeapTrackModeAll:
        return TekoPortHeapTrackAll;
    default:
        return TekoPortHeapTrackNone;
    }
}

} // extern "C"
