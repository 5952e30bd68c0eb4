/*
 * Hands out GPDMA channels and wraps their control and status registers for the drivers. A driver
 * allocates a channel, fetches its interrupt slot, starts it, polls or clears its flags, then
 * stops and frees it. The channel table records who may ask for a slot; the register calls check
 * only the channel's range, not that it is allocated.
 */
#include "teko_hal_dma.h"

#include "teko_hal_bus.h"
#include "teko_hal_interrupt.h"

#include <core/check.h>
#include <core/critical.h>
#include <sim_gpdma.h>

namespace {

constexpr uint32_t kHighestHandedOut = 11;

void reset_channel(uint32_t channel) {
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_RESET);
}

} // namespace

extern "C" {

// Static storage starts zeroed, so no channel is marked allocated at boot.
TekoHalGpdmaChannel teko_hal_gpdma_channel[TEKO_HAL_GPDMA_CHANNELS];
TekoHalLpdmaChannel teko_hal_lpdma_channel[TEKO_HAL_LPDMA_CHANNELS];

void teko_hal_dma_init_early(void) {
    teko_hal_bus_enable(TekoHalBusGPDMA1);
    teko_hal_bus_enable(TekoHalBusLPDMA1);
}

void teko_hal_dma_deinit_early(void) {
    teko_hal_bus_disable(TekoHalBusGPDMA1);
    teko_hal_bus_disable(TekoHalBusLPDMA1);
}

bool teko_hal_dma_allocate_gpdma_channel(uint32_t* gpdma_channel) {
    teko_check(gpdma_channel);
    bool found = false;
    // The search and the marking share one critical section, so two threads cannot take the same
    // channel.
    TEKO_CRITICAL_ENTER();
    // The index is signed so that the loop can end: after channel 0 it becomes -1, where an
    // unsigned one would wrap.
    for(int32_t channel = kHighestHandedOut; channel >= 0; channel--) {
        TekoHalGpdmaChannel& entry = teko_hal_gpdma_channel[channel];
        if(entry.allocated) continue;
        entry.allocated = true;
        // Relies on consecutive interrupt identifiers: channel 11 gets the one for channel 0 plus
        // 11.
        entry.interrupt_id = TekoHalInterruptIdGPDMA1Channel0 + uint32_t(channel);
        // The slot is emptied so that no routine of an earlier owner can run for the new one.
        teko_hal_interrupt_set_isr(TekoHalInterruptId(entry.interrupt_id), nullptr, nullptr);
        reset_channel(uint32_t(channel));
        *gpdma_channel = uint32_t(channel);
        found = true;
        break;
    }
    TEKO_CRITICAL_EXIT();
    return found;
}

void teko_hal_dma_free_gpdma_channel(uint32_t gpdma_channel) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    TekoHalGpdmaChannel& entry = teko_hal_gpdma_channel[gpdma_channel];
    entry.allocated = false;
    reset_channel(gpdma_channel);
    teko_hal_interrupt_set_isr(TekoHalInterruptId(TekoHalInterruptIdGPDMA1Channel0 + gpdma_channel), nullptr, nullptr);
}

uint32_t teko_hal_dma_get_gpdma_interrupt_id(uint32_t gpdma_channel) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    teko_check(teko_hal_gpdma_channel[gpdma_channel].allocated, "GPDMA channel is not allocated");
    return teko_hal_gpdma_channel[gpdma_channel].interrupt_id;
}

void teko_hal_dma_gpdma_start(uint32_t gpdma_channel, bool complete_interrupt) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    // Writes the whole control register, so bits set there earlier do not survive a start.
    sim_gpdma_set_control(gpdma_channel, SIM_GPDMA_CCR_EN | (complete_interrupt ? SIM_GPDMA_CCR_TCIE : 0));
}

void teko_hal_dma_gpdma_set_complete_interrupt(uint32_t gpdma_channel, bool on) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    // No critical section: the row scan calls this above the kernel's mask, and only a channel's own owner writes it.
    const uint32_t ccr = sim_gpdma_get_control(gpdma_channel);
    // Changes only the complete-interrupt bit and writes the others back as read, so a running
    // channel stays enabled.
    sim_gpdma_set_control(gpdma_channel, on ? ccr | SIM_GPDMA_CCR_TCIE : ccr & ~SIM_GPDMA_CCR_TCIE);
}

bool teko_hal_dma_gpdma_is_idle(uint32_t gpdma_channel) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    return (sim_gpdma_get_status(gpdma_channel) & SIM_GPDMA_CSR_IDLEF) != 0;
}

void teko_hal_dma_gpdma_clear_complete(uint32_t gpdma_channel) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    // Clears the half-transfer flag along with the complete flag; other status flags are left
    // alone.
    sim_gpdma_clear_flags(gpdma_channel, SIM_GPDMA_CSR_TCF | SIM_GPDMA_CSR_HTF);
}

void teko_hal_dma_gpdma_stop(uint32_t gpdma_channel) {
    teko_check(gpdma_channel < TEKO_HAL_GPDMA_CHANNELS, "Invalid GPDMA channel");
    // Suspends the channel with its other control bits kept before resetting it, so the reset does
    // not hit a channel still told to run.
    sim_gpdma_set_control(gpdma_channel, SIM_GPDMA_CCR_SUSP | sim_gpdma_get_control(gpdma_channel));
    reset_channel(gpdma_channel);
}

} // extern "C"
