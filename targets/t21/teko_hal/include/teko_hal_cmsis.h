#pragma once

// Core-register intrinsics of the Cortex-M33 as the firmware uses them, backed by the simulated core.

#include <stdbool.h>
#include <stdint.h>

#include "sim_cpu.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline uint32_t __get_PRIMASK(void) {
    return sim_cpu_get_primask() ? 1u : 0u;
}
static inline void __disable_irq(void) {
    sim_cpu_disable_irq();
}
static inline void __enable_irq(void) {
    sim_cpu_enable_irq();
}
static inline uint32_t __get_IPSR(void) {
    return sim_cpu_get_ipsr();
}
static inline uint32_t __get_BASEPRI(void) {
    return (uint32_t)sim_cpu_get_basepri() << 4;
}
static inline void __set_BASEPRI(uint32_t value) {
    sim_cpu_set_basepri((uint8_t)(value >> 4));
}
static inline void __WFI(void) {
    sim_cpu_wfi();
}
static inline void __BKPT(void) {
    sim_cpu_breakpoint();
}
static inline void __DSB(void) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
static inline void __ISB(void) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
static inline void __DMB(void) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

/** C_DEBUGEN (bit 0) of the debug halting control and status register. */
#define CoreDebug_DHCSR_C_DEBUGEN_Msk 1u
static inline uint32_t teko_hal_cmsis_get_dhcsr(void) {
    return sim_cpu_debugger_attached() ? CoreDebug_DHCSR_C_DEBUGEN_Msk : 0u;
}

/** The halted core: waits for interrupt for ever (in the simulator: waits for a debugger or stops the process). */
__attribute__((noreturn)) static inline void teko_hal_cmsis_halt(void) {
    sim_cpu_halt();
}

#ifdef __cplusplus
}
#endif
