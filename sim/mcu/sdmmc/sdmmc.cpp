/*
 * Models the host side of a card transfer: commands are answered at once, while a data phase is
 * one scheduled event whose delay comes from the bus settings. Starting a transfer records the
 * buffer and schedules finish, which passes the buffer to the card model and turns its answer into
 * status bits. Bits gather in the status until they are cleared, so a driver clears old ones
 * before it polls for new ones.
 */
#include "sim_sdmmc.h"

#include "sim_cpu.h"
#include "sim_emmc.h"

#include <atomic>

namespace {

constexpr uint64_t kNsPerSecond = 1000000000ull;
// Command, response and CRC turnaround per data phase, in card clock cycles.
constexpr uint64_t kPhaseOverheadCycles = 200;

// The start values give 160 MHz / (2 x 200) = 400 kHz on one data line.
struct Host {
    bool powered = false;
    uint32_t kernel_hz = 160000000;
    uint32_t divider = 200;
    uint8_t width = 1;
    bool ddr = false;
    std::atomic<uint32_t> status{0};
    // Handle of the pending completion, 0 when no transfer is in flight.
    uint64_t event = 0;
    uint8_t* buffer = nullptr;
    size_t bytes = 0;
};

Host g_host;

void finish(void*) {
    // The event has fired, so its handle is dropped before a later stop could try to cancel it.
    g_host.event = 0;
    switch(sim_emmc_data(g_host.buffer, g_host.bytes)) {
    case SimEmmcOk:
        g_host.status |= SIM_SDMMC_DATAEND;
        break;
    case SimEmmcCrc:
        g_host.status |= SIM_SDMMC_DCRCFAIL;
        break;
    case SimEmmcHang:
        // No bit is set: the poller sees neither an end nor an error.
        break;
    default:
        g_host.status |= SIM_SDMMC_DTIMEOUT;
        break;
    }
}

} // namespace

extern "C" {

void sim_sdmmc_reset(void) {
    // Comes first, so that a pending completion cannot set bits after the status is cleared.
    sim_sdmmc_stop_data();
    g_host.powered = false;
    g_host.divider = 200;
    g_host.width = 1;
    g_host.ddr = false;
    g_host.status = 0;
}

void sim_sdmmc_set_power(bool on) {
    // Only the step from off to on resets the card; switching on twice keeps its state.
    if(on && !g_host.powered) sim_emmc_reset();
    g_host.powered = on;
}

void sim_sdmmc_set_bus(uint32_t kernel_hz, uint32_t divider, uint8_t width, bool ddr) {
    g_host.kernel_hz = kernel_hz;
    g_host.divider = divider;
    g_host.width = width;
    g_host.ddr = ddr;
}

uint32_t sim_sdmmc_card_clock_hz(void) {
    uint32_t clock = g_host.divider ? g_host.kernel_hz / (2 * g_host.divider) : g_host.kernel_hz;
    const SimEmmcConfig* card = sim_emmc_config();
    if(card && card->bus_hz && clock > card->bus_hz) clock = card->bus_hz;
    return clock;
}

uint64_t sim_sdmmc_bus_rate(void) {
    return static_cast<uint64_t>(sim_sdmmc_card_clock_hz()) * g_host.width / 8 * (g_host.ddr ? 2 : 1);
}

uint32_t sim_sdmmc_command(uint8_t index, uint32_t arg, uint32_t resp[4]) {
    // Stays the answer for an unpowered host, where the card is not asked and resp is left
    // untouched.
    uint32_t result = SIM_SDMMC_CTIMEOUT;
    if(g_host.powered) {
        switch(sim_emmc_command(index, arg, resp)) {
        case SimEmmcOk:
            result = SIM_SDMMC_CMDREND;
            break;
        case SimEmmcCrc:
            result = SIM_SDMMC_CCRCFAIL;
            break;
        default:
            break;
        }
    }
    g_host.status |= result;
    return result;
}

void sim_sdmmc_start_data(uint8_t* buffer, size_t bytes, uint32_t data_timeout_cycles) {
    sim_sdmmc_stop_data();
    g_host.buffer = buffer;
    g_host.bytes = bytes;
    const uint64_t clock = sim_sdmmc_card_clock_hz() ? sim_sdmmc_card_clock_hz() : 1;
    const uint64_t rate = sim_sdmmc_bus_rate() ? sim_sdmmc_bus_rate() : 1;
    // At 400 kHz on one line the rate is 50,000 bytes/s, so 512 bytes take 10.24 ms plus 0.5 ms of
    // overhead.
    uint64_t ns = bytes * kNsPerSecond / rate + kPhaseOverheadCycles * kNsPerSecond / clock;
    const uint64_t limit = static_cast<uint64_t>(data_timeout_cycles) * kNsPerSecond / clock;
    // A limit of 0 leaves the time unbounded.
    if(limit && ns > limit) ns = limit;
    g_host.event = sim_event_schedule_in(ns, finish, nullptr);
}

void sim_sdmmc_stop_data(void) {
    if(g_host.event) sim_event_cancel(g_host.event);
    g_host.event = 0;
}

uint32_t sim_sdmmc_status(void) {
    return g_host.status;
}

void sim_sdmmc_clear(uint32_t bits) {
    g_host.status &= ~bits;
}

} // extern "C"
