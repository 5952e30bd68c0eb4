/*
 * Models an SPI master that sends without delay: written bytes go into a bounded trace and then to
 * the attached receiver. The order of calls matters: configure while disabled, enable, then start,
 * since a write before that is dropped silently. Settings, flags, callbacks and trace of a port
 * share that port's lock, but the callbacks themselves run after it is released. Single-byte
 * writes take the same path as blocks.
 */
#include "sim_spi.h"

#include "sim_context.h"

#include <deque>
#include <mutex>

struct SimSpi {
    std::recursive_mutex lock;
    SimSpiConfig config{};
    uint32_t refused = 0;
    bool enabled = false;
    bool started = false;
    // Holds only the overrun bit; the transmit bits are worked out on reading.
    uint32_t flags = 0;
    SimSpiReceiver receiver = nullptr;
    void* receiver_context = nullptr;
    SimSpiBlockReceiver block_receiver = nullptr;
    void* block_receiver_context = nullptr;
    std::deque<uint8_t> trace;
};

SimSpi sim_spi1;
SimSpi sim_spi2;

namespace {

constexpr size_t kTraceLimit = 65536;

// Frames leave at once: the FIFO always has room and is empty again after every write.
constexpr uint32_t kIdleFlags = SimSpiFlagTxp | SimSpiFlagTxc;

} // namespace

extern "C" void sim_spi_set_config(SimSpi* spi, const SimSpiConfig* config) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    if(spi->enabled) {
        // The whole write is refused, not single fields; the count is the only sign of it.
        spi->refused++;
        return;
    }
    spi->config = *config;
}

extern "C" void sim_spi_get_config(const SimSpi* spi, SimSpiConfig* config) {
    // The cast is needed because locking changes the mutex; both ports are defined non-const, so
    // it is valid.
    std::lock_guard<std::recursive_mutex> guard(const_cast<SimSpi*>(spi)->lock);
    *config = spi->config;
}

extern "C" uint32_t sim_spi_get_refused_config_writes(const SimSpi* spi) {
    return spi->refused;
}

extern "C" void sim_spi_set_enabled(SimSpi* spi, bool on) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    spi->enabled = on;
    // Enabling again does not resume sending: sim_spi_start has to be called once more.
    // Configuration, overrun flag and trace survive.
    if(!on) spi->started = false;
}

extern "C" bool sim_spi_get_enabled(const SimSpi* spi) {
    return spi->enabled;
}

extern "C" void sim_spi_start(SimSpi* spi) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    // Ignored without any sign when the port is disabled or a slave, so sim_spi_is_started tells
    // whether it took effect.
    if(spi->enabled && spi->config.mode == 1) spi->started = true;
}

extern "C" bool sim_spi_is_started(const SimSpi* spi) {
    return spi->started;
}

extern "C" uint32_t sim_spi_get_flags(const SimSpi* spi) {
    std::lock_guard<std::recursive_mutex> guard(const_cast<SimSpi*>(spi)->lock);
    // An enabled port reports room and completion at any time, so a driver's wait loop ends on its
    // first check; a disabled port reports neither.
    return spi->flags | (spi->enabled ? kIdleFlags : 0u);
}

extern "C" void sim_spi_clear_flags(SimSpi* spi, uint32_t mask) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    // Overrun is the only clearable bit; others in the mask have no effect.
    spi->flags &= ~(mask & uint32_t(SimSpiFlagOvr));
}

extern "C" void sim_spi_write(SimSpi* spi, uint8_t byte) {
    sim_spi_write_block(spi, &byte, 1);
}

extern "C" void sim_spi_write_block(SimSpi* spi, const uint8_t* bytes, size_t size) {
    // Declared before the guard, so it spans both the locked part and the callbacks.
    SimContextScope host(SimContextHost);
    SimSpiReceiver receiver = nullptr;
    void* context = nullptr;
    SimSpiBlockReceiver block_receiver = nullptr;
    void* block_context = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(spi->lock);
        if(!spi->enabled || !spi->started || spi->config.mode != 1 || size == 0) return;
        for(size_t i = 0; i < size; i++) {
            // The oldest byte makes room: after 65537 writes the first is gone and index 0 is the
            // second.
            if(spi->trace.size() == kTraceLimit) spi->trace.pop_front();
            spi->trace.push_back(bytes[i]);
        }
        // Transmit-only masters still clock the receive side in; nobody reads it.
        if(spi->config.transfer_dir == 0) spi->flags |= SimSpiFlagOvr;
        // Callback and context are copied together under the lock and called outside it, so a slow
        // receiver does not block other users of the port. A receiver replaced meanwhile may still
        // get this one run.
        receiver = spi->receiver;
        context = spi->receiver_context;
        block_receiver = spi->block_receiver;
        block_context = spi->block_receiver_context;
    }
    // The block receiver wins when both are set; clearing it with null brings the byte receiver
    // back.
    if(block_receiver) {
        block_receiver(block_context, bytes, size);
    } else if(receiver) {
        for(size_t i = 0; i < size; i++) receiver(context, bytes[i]);
    }
}

extern "C" void sim_spi_set_receiver(SimSpi* spi, SimSpiReceiver receiver, void* context) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    spi->receiver = receiver;
    spi->receiver_context = context;
}

extern "C" void sim_spi_set_block_receiver(SimSpi* spi, SimSpiBlockReceiver receiver, void* context) {
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    spi->block_receiver = receiver;
    spi->block_receiver_context = context;
}

extern "C" size_t sim_spi_trace_count(const SimSpi* spi) {
    std::lock_guard<std::recursive_mutex> guard(const_cast<SimSpi*>(spi)->lock);
    return spi->trace.size();
}

extern "C" uint8_t sim_spi_trace_get(const SimSpi* spi, size_t index) {
    std::lock_guard<std::recursive_mutex> guard(const_cast<SimSpi*>(spi)->lock);
    // Index 0 is the oldest byte kept. Past the end the result is 0, which looks like a sent zero,
    // so check against sim_spi_trace_count.
    return index < spi->trace.size() ? spi->trace[index] : 0;
}

extern "C" void sim_spi_trace_clear(SimSpi* spi) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    spi->trace.clear();
}

extern "C" void sim_spi_reset(SimSpi* spi) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(spi->lock);
    spi->config = SimSpiConfig{};
    spi->refused = 0;
    spi->enabled = false;
    spi->started = false;
    spi->flags = 0;
    // Receivers are detached too, so a device on the bus must be registered again after a reset.
    spi->receiver = nullptr;
    spi->receiver_context = nullptr;
    spi->block_receiver = nullptr;
    spi->block_receiver_context = nullptr;
    spi->trace.clear();
}
