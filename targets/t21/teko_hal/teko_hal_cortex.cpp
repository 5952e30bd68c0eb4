/*
 * Sets up the core's debug counter and instruction cache, and handles system reset and jumps to
 * another boot address. A jump quiets interrupts, tick and cache, moves the vector table and hands
 * the address to the switch routine. That routine calls the installed handler or, without one,
 * ends the process with an exit code that tells the target.
 */
#include "teko_hal_cortex.h"

#include "teko_hal_cmsis.h"

#include <core/check.h>
#include <sim_cpu.h>
#include <sim_rcc.h>
#include <sim_scb.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<TekoHalCortexJumpHandler> g_jump_handler{nullptr};

constexpr uint32_t kInterruptBanks = 5;

// Turns the address back into a jump type, with Flash for an address that is neither DFU nor SRAM.
// The streams are flushed by hand because _exit does not do it.
[[noreturn]] void exit_for_jump(uint32_t address) {
    uint32_t type = address == 0x0BF90000u   ? TekoHalCortexJumpDFU
                    : address == 0x20000000u ? TekoHalCortexJumpSRAM
                                             : TekoHalCortexJumpFlash;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(int(TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE + type));
}

} // namespace

extern "C" {

void teko_hal_cortex_init_early(void) {
    // Trace comes first, as the cycle counter belongs to the trace unit and needs it on.
    sim_scb_set_trace(true);
    sim_scb_set_debug_monitor(true);
    sim_cpu_reset_cycle_count();
    sim_scb_set_cycle_counter(true);
    sim_rcc_flash_set_prefetch(true);
    // The cache is off while its mode changes.
    sim_scb_icache_set(false);
    sim_scb_icache_set_mode(SimScbCacheModeDirect);
    sim_scb_icache_set(true);
}

void teko_hal_cortex_system_reset(void) {
    // Lets outstanding memory writes finish before the reset is requested.
    __DSB();
    sim_scb_request_system_reset();
}

uint32_t teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpType type) {
    switch(type) {
    case TekoHalCortexJumpDFU:
        return 0x0BF90000u;
    case TekoHalCortexJumpSRAM:
        return 0x20000000u;
    case TekoHalCortexJumpFlash:
        return 0x08000000u;
    }
    teko_crash("Invalid parameter");
}

void teko_hal_cortex_switch(void* address) {
    sim_cpu_set_basepri(0);
    // There is no other program image in the host's memory at these addresses: the simulator takes over here.
    uint32_t target = uint32_t(reinterpret_cast<uintptr_t>(address));
    TekoHalCortexJumpHandler handler = g_jump_handler.load();
    if(handler) {
        handler(target);
        return;
    }
    exit_for_jump(target);
}

void teko_hal_cortex_jump(TekoHalCortexJumpType type) {
    __disable_irq();
    // A zeroed configuration stops the tick, so the next program does not inherit it.
    SimSysTick tick{};
    sim_scb_systick_set(&tick);
    // Five banks of 32 make 160 lines, cut short if the simulator has fewer.
    for(uint32_t line = 0; line < kInterruptBanks * 32 && line < SIM_NVIC_LINES; line++) {
        sim_nvic_disable_irq(line);
        sim_nvic_clear_pending(line);
    }
    sim_rcc_pwr_set_ucpd_dead_battery_disabled(false);
    sim_scb_icache_invalidate();
    sim_scb_icache_set(false);
    uint32_t address = teko_hal_cortex_resolve_jump_address(type);
    sim_scb_set_vtor(address);
    teko_hal_cortex_switch(reinterpret_cast<void*>(uintptr_t(address)));
    // Reached when an installed handler returns, so a handler used with this call must not return.
    teko_crash("Jump failed");
}

void teko_hal_cortex_set_jump_handler(TekoHalCortexJumpHandler handler) {
    g_jump_handler.store(handler);
}

} // extern "C"
