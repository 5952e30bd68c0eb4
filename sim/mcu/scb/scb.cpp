/*
 * Keeps the modelled core registers as plain values in one shared block, written and read through
 * small setters and getters. Each access to the block runs under a single mutex, so a multi-field
 * value such as the SysTick state is copied whole. Several setters cut their input to the bits the
 * register holds, so a getter may return less than was written. Storing a value triggers nothing
 * by itself; the one outward call is the system reset.
 */
#include "sim_scb.h"

#include <sim_cpu.h>

#include <mutex>

namespace {

// These initialisers are the power-on state: sim_scb_power_on assigns a fresh object, so a new
// field needs its start value here.
struct Scb {
    uint32_t cfsr = 0;
    uint64_t mmfar = 0;
    uint64_t bfar = 0;
    bool fault_enabled[16] = {};
    uint8_t handler_priority[16] = {};
    uint32_t vtor = 0x08000000u;
    uint32_t grouping = 0;
    SimSysTick systick{};
    bool trace = false;
    bool debug_monitor = false;
    bool cycle_counter = false;
    bool debug_low_power = false;
    SimScbCacheMode icache_mode = SimScbCacheModeTwoWay;
    bool icache = false;
    uint32_t icache_invalidations = 0;
    uint32_t fpu_mask = 0;
};

// Not recursive, so a function that holds it must not call another one here that locks. It stays
// outside Scb, which has to remain assignable for the power-on reset.
std::mutex g_mutex;
Scb g_scb;

using Guard = std::lock_guard<std::mutex>;

// Bounds the index into the two 16-entry arrays. Numbers between 4 and 15 that the enum does not
// list, such as 8, pass as well.
bool valid_handler(SimScbHandler handler) {
    return handler >= 4 && handler <= 15;
}

} // namespace

extern "C" {

uint32_t sim_scb_get_cfsr(void) {
    Guard guard(g_mutex);
    return g_scb.cfsr;
}

void sim_scb_clear_cfsr(uint32_t mask) {
    Guard guard(g_mutex);
    // Stored fault addresses survive this, even when their valid bits are cleared.
    g_scb.cfsr &= ~mask;
}

uint64_t sim_scb_get_mmfar(void) {
    Guard guard(g_mutex);
    return g_scb.mmfar;
}

uint64_t sim_scb_get_bfar(void) {
    Guard guard(g_mutex);
    return g_scb.bfar;
}

void sim_scb_latch_fault(uint32_t cfsr_bits, uint64_t address) {
    Guard guard(g_mutex);
    // Bits accumulate until cleared, so a second fault adds to the first. An address that comes
    // without its valid bit is dropped and the older one stays.
    g_scb.cfsr |= cfsr_bits;
    if(cfsr_bits & SIM_SCB_MMFSR_MMARVALID) g_scb.mmfar = address;
    if(cfsr_bits & SIM_SCB_BFSR_BFARVALID) g_scb.bfar = address;
}

void sim_scb_set_fault_enabled(SimScbHandler handler, bool enabled) {
    if(!valid_handler(handler)) return;
    Guard guard(g_mutex);
    g_scb.fault_enabled[handler] = enabled;
}

bool sim_scb_get_fault_enabled(SimScbHandler handler) {
    if(!valid_handler(handler)) return false;
    Guard guard(g_mutex);
    return g_scb.fault_enabled[handler];
}

void sim_scb_set_handler_priority(SimScbHandler handler, uint8_t priority) {
    if(!valid_handler(handler)) return;
    Guard guard(g_mutex);
    // Four bits are kept: 0x13 is stored as 3.
    g_scb.handler_priority[handler] = priority & 0x0Fu;
}

uint8_t sim_scb_get_handler_priority(SimScbHandler handler) {
    if(!valid_handler(handler)) return 0;
    Guard guard(g_mutex);
    return g_scb.handler_priority[handler];
}

void sim_scb_set_vtor(uint32_t address) {
    Guard guard(g_mutex);
    // Aligns down to 128 bytes: 0x08000123 becomes 0x08000100.
    g_scb.vtor = address & ~0x7Fu;
}

uint32_t sim_scb_get_vtor(void) {
    Guard guard(g_mutex);
    return g_scb.vtor;
}

void sim_scb_set_priority_grouping(uint32_t grouping) {
    Guard guard(g_mutex);
    g_scb.grouping = grouping & 7u;
}

uint32_t sim_scb_get_priority_grouping(void) {
    Guard guard(g_mutex);
    return g_scb.grouping;
}

void sim_scb_request_system_reset(void) {
    // No guard is taken, because this call does not return and a held lock would never be
    // released.
    sim_cpu_reset();
}

void sim_scb_systick_set(const SimSysTick* state) {
    if(!state) return;
    Guard guard(g_mutex);
    g_scb.systick = *state;
    // The reload value has 24 bits: 0x01000010 is stored as 0x10.
    g_scb.systick.reload &= 0x00FFFFFFu;
}

void sim_scb_systick_get(SimSysTick* state) {
    if(!state) return;
    Guard guard(g_mutex);
    *state = g_scb.systick;
}

void sim_scb_set_trace(bool on) {
    Guard guard(g_mutex);
    g_scb.trace = on;
}

bool sim_scb_get_trace(void) {
    Guard guard(g_mutex);
    return g_scb.trace;
}

void sim_scb_set_debug_monitor(bool on) {
    Guard guard(g_mutex);
    g_scb.debug_monitor = on;
}

bool sim_scb_get_debug_monitor(void) {
    Guard guard(g_mutex);
    return g_scb.debug_monitor;
}

void sim_scb_set_cycle_counter(bool on) {
    Guard guard(g_mutex);
    g_scb.cycle_counter = on;
}

bool sim_scb_get_cycle_counter(void) {
    Guard guard(g_mutex);
    return g_scb.cycle_counter;
}

void sim_scb_set_debug_in_low_power(bool on) {
    Guard guard(g_mutex);
    g_scb.debug_low_power = on;
}

bool sim_scb_get_debug_in_low_power(void) {
    Guard guard(g_mutex);
    return g_scb.debug_low_power;
}

void sim_scb_icache_set_mode(SimScbCacheMode mode) {
    Guard guard(g_mutex);
    // The mode is fixed while the cache runs.
    if(!g_scb.icache) g_scb.icache_mode = mode;
}

SimScbCacheMode sim_scb_icache_get_mode(void) {
    Guard guard(g_mutex);
    return g_scb.icache_mode;
}

void sim_scb_icache_set(bool on) {
    Guard guard(g_mutex);
    g_scb.icache = on;
}

bool sim_scb_icache_is_on(void) {
    Guard guard(g_mutex);
    return g_scb.icache;
}

void sim_scb_icache_invalidate(void) {
    Guard guard(g_mutex);
    // No cache contents are modelled; an invalidation only shows in this count, whether the cache
    // is on or off.
    g_scb.icache_invalidations++;
}

uint32_t sim_scb_icache_get_invalidations(void) {
    Guard guard(g_mutex);
    return g_scb.icache_invalidations;
}

void sim_scb_set_fpu_interrupt_mask(uint32_t sources) {
    Guard guard(g_mutex);
    g_scb.fpu_mask = sources & 0x3Fu;
}

uint32_t sim_scb_get_fpu_interrupt_mask(void) {
    Guard guard(g_mutex);
    return g_scb.fpu_mask;
}

void sim_scb_power_on(void) {
    Guard guard(g_mutex);
    g_scb = Scb();
}

} // extern "C"
