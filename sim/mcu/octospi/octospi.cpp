#include "sim_octospi.h"

#include <sim_context.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>

#include <mutex>

namespace {

constexpr uint64_t kKernelClockHz = 160'000'000;
// Bytes moved per device event: small enough that a transfer's end lands within a few microseconds of the wire.
constexpr uint32_t kSlice = 256;

struct Port {
    std::recursive_mutex lock;
    SimOctospiConfig config{};
    uint32_t refused = 0;
    bool enabled = false;
    bool busy = false;
    uint64_t event = 0;
    uint32_t channel = 0; // the DMA channel being served
    uint64_t sent = 0;
    uint64_t transfer_start = 0, transfer_bytes = 0; // the one on the wire
    uint64_t last_start = 0, last_end = 0, last_bytes = 0;
    SimOctospiReceiver receiver = nullptr;
    void* receiver_context = nullptr;
    uint8_t buffer[64 * kSlice]; // the slices of one event
};

Port g_port;

using Guard = std::lock_guard<std::recursive_mutex>;

uint64_t byte_ps() {
    const uint64_t lines = g_port.config.data_lines ? g_port.config.data_lines : 1;
    const uint64_t clocks = 8 / lines;
    const uint64_t divider = g_port.config.clock_divider ? g_port.config.clock_divider : 1;
    return clocks * divider * 1'000'000'000'000ull / kKernelClockHz;
}

bool can_send() {
    return g_port.enabled && g_port.config.data_lines != 0;
}

void deliver(const uint8_t* bytes, size_t size, bool idle) {
    SimOctospiReceiver receiver;
    void* context;
    uint32_t lines;
    {
        Guard guard(g_port.lock);
        g_port.sent += size;
        receiver = g_port.receiver;
        context = g_port.receiver_context;
        lines = g_port.config.data_lines;
    }
    if(receiver) receiver(context, bytes, size, lines, idle);
}

void pump(void*);

uint32_t slice_size(uint32_t left) {
    return left && left < kSlice ? left : kSlice;
}

uint64_t slice_ns(uint32_t size) {
    return size * byte_ps() / 1000;
}

// The next slice leaves once its bytes have been shifted, so the transfer ends on the wire's time (lock held).
void schedule_slice() {
    g_port.event = sim_event_schedule_in(slice_ns(slice_size(sim_gpdma_get_remaining(g_port.channel))), pump, nullptr);
}

void pump(void*) {
    uint32_t got;
    bool more;
    {
        Guard guard(g_port.lock);
        g_port.event = 0;
        if(!can_send() || !g_port.config.dma_enabled) {
            g_port.busy = false;
            return;
        }
        // While the CPU sleeps, the slices due before anything else happens would each fire on time with nothing
        // between them: they are taken now, one event instead of one each, as long as none of them ends the block
        // or raises the channel's line (those keep their own event and time). Short of the quiet room's last byte a
        // take moves only the count, so the slices are counted first and taken in one.
        const uint64_t quiet_until = sim_event_quiet_until_ns();
        uint64_t at = sim_clock_now_ns();
        got = sim_gpdma_peripheral_take(SimGpdmaRequestOctospi1, g_port.buffer, kSlice);
        more = sim_gpdma_request_active(SimGpdmaRequestOctospi1);
        if(more && quiet_until) {
            const uint32_t remaining = sim_gpdma_get_remaining(g_port.channel);
            const uint32_t room = sim_gpdma_peripheral_quiet_room(SimGpdmaRequestOctospi1);
            uint32_t batch = 0;
            while(got + batch + kSlice <= sizeof g_port.buffer) {
                const uint32_t size = slice_size(remaining - batch);
                if(at + slice_ns(size) >= quiet_until || batch + size >= room) break;
                at += slice_ns(size);
                batch += size;
            }
            if(batch) {
                got += sim_gpdma_peripheral_take(SimGpdmaRequestOctospi1, g_port.buffer + got, batch);
                more = sim_gpdma_request_active(SimGpdmaRequestOctospi1);
            }
        }
        g_port.busy = more;
        g_port.transfer_bytes += got;
        if(more) {
            const uint32_t size = slice_size(sim_gpdma_get_remaining(g_port.channel));
            g_port.event = sim_event_schedule_at(at + slice_ns(size), pump, nullptr);
        } else {
            g_port.last_start = g_port.transfer_start;
            g_port.last_end = sim_clock_now_ns();
            g_port.last_bytes = g_port.transfer_bytes;
        }
    }
    if(got) deliver(g_port.buffer, got, !more);
}

void on_request(SimGpdmaRequest, uint32_t channel, void*) {
    Guard guard(g_port.lock);
    if(g_port.event || !can_send() || !g_port.config.dma_enabled) return;
    g_port.busy = true;
    g_port.channel = channel;
    g_port.transfer_start = sim_clock_now_ns();
    g_port.transfer_bytes = 0;
    schedule_slice();
}

} // namespace

extern "C" {

void sim_octospi_set_config(const SimOctospiConfig* config) {
    SimContextScope host(SimContextHost);
    Guard guard(g_port.lock);
    if(g_port.enabled) {
        g_port.refused++;
        return;
    }
    g_port.config = *config;
    if(config->dma_enabled) sim_gpdma_set_request_listener(SimGpdmaRequestOctospi1, on_request, nullptr);
}

void sim_octospi_get_config(SimOctospiConfig* config) {
    Guard guard(g_port.lock);
    *config = g_port.config;
}

uint32_t sim_octospi_get_refused_config_writes(void) {
    return g_port.refused;
}

void sim_octospi_set_enabled(bool on) {
    SimContextScope host(SimContextHost);
    Guard guard(g_port.lock);
    g_port.enabled = on;
    if(!on && g_port.event) {
        sim_event_cancel(g_port.event);
        g_port.event = 0;
        g_port.busy = false;
    }
}

bool sim_octospi_get_enabled(void) {
    return g_port.enabled;
}

void sim_octospi_write_data(uint8_t byte) {
    SimContextScope host(SimContextHost);
    {
        Guard guard(g_port.lock);
        if(!can_send()) return;
    }
    deliver(&byte, 1, true);
}

bool sim_octospi_busy(void) {
    return g_port.busy;
}

void sim_octospi_set_receiver(SimOctospiReceiver receiver, void* context) {
    Guard guard(g_port.lock);
    g_port.receiver = receiver;
    g_port.receiver_context = context;
}

uint64_t sim_octospi_bytes_sent(void) {
    return g_port.sent;
}

void sim_octospi_last_transfer(uint64_t* start_ns, uint64_t* end_ns, uint64_t* bytes) {
    Guard guard(g_port.lock);
    if(start_ns) *start_ns = g_port.last_start;
    if(end_ns) *end_ns = g_port.last_end;
    if(bytes) *bytes = g_port.last_bytes;
}

void sim_octospi_reset(void) {
    SimContextScope host(SimContextHost);
    Guard guard(g_port.lock);
    if(g_port.event) sim_event_cancel(g_port.event);
    g_port.event = 0;
    g_port.config = SimOctospiConfig{};
    g_port.enabled = false;
    g_port.busy = false;
    g_port.sent = 0;
    g_port.refused = 0;
    g_port.last_start = g_port.last_end = g_port.last_bytes = 0;
}

} // extern "C"
