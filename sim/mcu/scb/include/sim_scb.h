#pragma once

// Core peripherals of the simulated Cortex-M33 beside the interrupt controller (which lives in sim_cpu): the system
// control block, SysTick, the trace and debug controls, the instruction cache and the FPU interrupt mask of the
// system configuration block. Registers are modelled by meaning; the fault status words keep the processor's own
// bit layout, since the fault handlers decode them.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- configurable fault status (CFSR) bits, as the processor defines them ---- */
#define SIM_SCB_MMFSR_IACCVIOL (1u << 0)
#define SIM_SCB_MMFSR_DACCVIOL (1u << 1)
#define SIM_SCB_MMFSR_MUNSTKERR (1u << 3)
#define SIM_SCB_MMFSR_MSTKERR (1u << 4)
#define SIM_SCB_MMFSR_MLSPERR (1u << 5)
#define SIM_SCB_MMFSR_MMARVALID (1u << 7)
#define SIM_SCB_BFSR_IBUSERR (1u << 8)
#define SIM_SCB_BFSR_PRECISERR (1u << 9)
#define SIM_SCB_BFSR_IMPRECISERR (1u << 10)
#define SIM_SCB_BFSR_UNSTKERR (1u << 11)
#define SIM_SCB_BFSR_STKERR (1u << 12)
#define SIM_SCB_BFSR_LSPERR (1u << 13)
#define SIM_SCB_BFSR_BFARVALID (1u << 15)
#define SIM_SCB_UFSR_UNDEFINSTR (1u << 16)
#define SIM_SCB_UFSR_INVSTATE (1u << 17)
#define SIM_SCB_UFSR_INVPC (1u << 18)
#define SIM_SCB_UFSR_NOCP (1u << 19)
#define SIM_SCB_UFSR_STKOF (1u << 20)
#define SIM_SCB_UFSR_UNALIGNED (1u << 24)
#define SIM_SCB_UFSR_DIVBYZERO (1u << 25)

/** Fault status: read, and write-one-to-clear as on the processor. */
uint32_t sim_scb_get_cfsr(void);
void sim_scb_clear_cfsr(uint32_t mask);
/** Fault addresses; 64 bits wide because host addresses are. */
uint64_t sim_scb_get_mmfar(void);
uint64_t sim_scb_get_bfar(void);

/** The processor's side of a fault: latches status bits and, when the bit set says so, the fault address. */
void sim_scb_latch_fault(uint32_t cfsr_bits, uint64_t address);

/* ---- handler enables and priorities ---- */
typedef enum {
    SimScbHandlerMemManage = 4,
    SimScbHandlerBusFault = 5,
    SimScbHandlerUsageFault = 6,
    SimScbHandlerSecureFault = 7,
    SimScbHandlerSvc = 11,
    SimScbHandlerDebugMon = 12,
    SimScbHandlerPendSv = 14,
    SimScbHandlerSysTick = 15,
} SimScbHandler;

/** Separate enables of the configurable faults (SHCSR); a disabled one escalates to HardFault. */
void sim_scb_set_fault_enabled(SimScbHandler handler, bool enabled);
bool sim_scb_get_fault_enabled(SimScbHandler handler);
/** System handler priority 0..15. */
void sim_scb_set_handler_priority(SimScbHandler handler, uint8_t priority);
uint8_t sim_scb_get_handler_priority(SimScbHandler handler);

/** Vector table base (VTOR). */
void sim_scb_set_vtor(uint32_t address);
uint32_t sim_scb_get_vtor(void);

/** Priority grouping of AIRCR, kept across a reset request. */
void sim_scb_set_priority_grouping(uint32_t grouping);
uint32_t sim_scb_get_priority_grouping(void);
/** System reset request (SYSRESETREQ): resets the simulated board through sim_cpu_reset. */
__attribute__((noreturn)) void sim_scb_request_system_reset(void);

/* ---- SysTick ---- */
typedef struct {
    bool enabled;
    bool interrupt;
    uint32_t reload;
} SimSysTick;

void sim_scb_systick_set(const SimSysTick* state);
void sim_scb_systick_get(SimSysTick* state);

/* ---- trace, debug ---- */
/** Trace enable (DEMCR.TRCENA) and the debug monitor exception (DEMCR.MON_EN). */
void sim_scb_set_trace(bool on);
bool sim_scb_get_trace(void);
void sim_scb_set_debug_monitor(bool on);
bool sim_scb_get_debug_monitor(void);
/** Cycle counter running (DWT.CYCCNTENA). */
void sim_scb_set_cycle_counter(bool on);
bool sim_scb_get_cycle_counter(void);
/** Debug connection kept in Stop and Standby (DBGMCU). */
void sim_scb_set_debug_in_low_power(bool on);
bool sim_scb_get_debug_in_low_power(void);

/* ---- instruction cache ---- */
typedef enum {
    SimScbCacheModeTwoWay = 0,
    SimScbCacheModeDirect = 1,
} SimScbCacheMode;

void sim_scb_icache_set_mode(SimScbCacheMode mode);
SimScbCacheMode sim_scb_icache_get_mode(void);
void sim_scb_icache_set(bool on);
bool sim_scb_icache_is_on(void);
void sim_scb_icache_invalidate(void);
uint32_t sim_scb_icache_get_invalidations(void);

/* ---- FPU interrupt (system configuration block) ---- */
/** Floating-point exception sources routed to the FPU interrupt (six bits: IOC, DZC, UFC, OFC, IDC, IXC). */
void sim_scb_set_fpu_interrupt_mask(uint32_t sources);
uint32_t sim_scb_get_fpu_interrupt_mask(void);

/** Power-on state. */
void sim_scb_power_on(void);

#ifdef __cplusplus
}
#endif
