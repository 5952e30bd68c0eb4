/*
 * Runs I2C master transfers against callback devices as the registers are touched, with no clocked
 * bus in between. Programming a chunk addresses a device and loads a byte count; after that,
 * accepted accesses to the data register use up one byte each and pass through a shared step that
 * asks for another byte or ends the chunk. The transfer state sits in one struct behind one lock.
 * Operations that can call a device go through the host stack and host context first, and bus
 * events are appended to a trace in the order they happen.
 */
#include "sim_i2c.h"

#include "sim_context.h"
#include "sim_cpu.h"

#include <map>
#include <mutex>
#include <vector>

struct SimI2c {
    struct Plugged {
        SimI2cDevice device;
        void* context;
    };

    // Held while device callbacks run; being recursive, it lets a callback call back into this
    // controller on the same thread.
    std::recursive_mutex lock;
    bool enabled = false;
    uint32_t timing = 0;
    bool own_addresses = false, general_call = false, no_stretch = false;
    uint8_t kernel_clock = 0;
    uint32_t flags = 0;
    bool held_by_other = false;
    bool transferring = false; // between a start and a stop
    // Points into `devices`. Map nodes stay put when other entries come or go, so only erasing
    // this very entry would leave it dangling.
    Plugged* target = nullptr; // addressed device, null when none answered
    uint16_t address = 0;
    bool read = false;
    // Drops when a byte passes the data register, not when it is fetched from the device.
    uint8_t left = 0; // bytes left in the chunk
    SimI2cEnd end = SimI2cEndAutomatic;
    uint8_t rx_byte = 0;
    std::map<uint8_t, Plugged> devices;
    std::vector<SimI2cEvent> trace;
};

SimI2c sim_i2c1;

namespace {

// Flags that software may clear. The others follow the progress of the transfer, and Busy is
// computed on reading.
constexpr uint32_t kClearable = SimI2cFlagNackf | SimI2cFlagStopf | SimI2cFlagBerr | SimI2cFlagArlo;

// Stamps the event with the current address and direction, so both must be set before the start is
// recorded.
void record(SimI2c& i2c, SimI2cEventKind kind, uint8_t data, bool ack) {
    i2c.trace.push_back({sim_clock_now_ns(), kind, i2c.address, i2c.read, data, ack});
}

// The device hears of the stop while it is still the target. Nackf is left alone, so after a
// refused byte a poll sees Nackf and Stopf together.
void generate_stop(SimI2c& i2c) {
    if(i2c.target && i2c.target->device.stop) i2c.target->device.stop(i2c.target->context);
    record(i2c, SimI2cEventStop, 0, true);
    i2c.transferring = false;
    i2c.target = nullptr;
    i2c.left = 0;
    i2c.flags &= ~uint32_t(SimI2cFlagTxis | SimI2cFlagRxne | SimI2cFlagTc | SimI2cFlagTcr);
    i2c.flags |= SimI2cFlagStopf;
}

// Takes the byte from the device before the firmware asks for it. `left` still includes this byte,
// so 1 means the last one: an automatic read of 2 bytes is traced with ack at left 2 and without
// at left 1. Before a reload the last byte is acknowledged too, because the transfer goes on.
void fetch(SimI2c& i2c) {
    i2c.rx_byte = i2c.target->device.read ? i2c.target->device.read(i2c.target->context) : 0xFF;
    // The master acknowledges every byte but the last of the transfer.
    bool last = i2c.left == 1 && i2c.end != SimI2cEndReload;
    record(i2c, SimI2cEventRead, i2c.rx_byte, !last);
    i2c.flags |= SimI2cFlagRxne;
}

// The chunk's bytes are done: end as programmed.
void finish_chunk(SimI2c& i2c) {
    i2c.flags &= ~uint32_t(SimI2cFlagTxis);
    // Only the automatic end closes the transfer. The other two keep the target and
    // `transferring`, which a further chunk or a repeated start relies on.
    switch(i2c.end) {
    case SimI2cEndAutomatic:
        generate_stop(i2c);
        break;
    case SimI2cEndSoftware:
        i2c.flags |= SimI2cFlagTc;
        break;
    case SimI2cEndReload:
        record(i2c, SimI2cEventReload, 0, true);
        i2c.flags |= SimI2cFlagTcr;
        break;
    }
}

// Also the first step of a new chunk. With size 0 it ends at once, so an automatic-end probe of a
// present device yields Stopf without Nackf.
void next(SimI2c& i2c) {
    if(i2c.left == 0) {
        finish_chunk(i2c);
    } else if(i2c.read) {
        fetch(i2c);
    } else {
        i2c.flags |= SimI2cFlagTxis;
    }
}

uint32_t busy_flag(const SimI2c& i2c) {
    return (i2c.transferring || i2c.held_by_other) ? uint32_t(SimI2cFlagBusy) : 0u;
}

} // namespace

extern "C" void sim_i2c_set_enabled(SimI2c* i2c, bool on) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->enabled = on;
    // Drops the transfer silently: no stop callback and no trace event. Attached devices and the
    // trace remain.
    if(!on) {
        i2c->transferring = false;
        i2c->target = nullptr;
        i2c->left = 0;
        i2c->flags = 0;
    }
}

extern "C" bool sim_i2c_get_enabled(const SimI2c* i2c) {
    return i2c->enabled;
}

extern "C" void sim_i2c_set_timing(SimI2c* i2c, uint32_t timing) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->timing = timing;
}

extern "C" uint32_t sim_i2c_get_timing(const SimI2c* i2c) {
    return i2c->timing;
}

extern "C" void sim_i2c_set_options(SimI2c* i2c, bool own_addresses, bool general_call, bool no_stretch) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->own_addresses = own_addresses;
    i2c->general_call = general_call;
    i2c->no_stretch = no_stretch;
}

extern "C" void sim_i2c_set_kernel_clock(SimI2c* i2c, uint8_t source) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->kernel_clock = source;
}

extern "C" uint8_t sim_i2c_get_kernel_clock(const SimI2c* i2c) {
    return i2c->kernel_clock;
}

namespace {

void program_on_bus(SimI2c* i2c, const SimI2cTransfer* transfer) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    if(!i2c->enabled) return;
    // These belong to the previous chunk. Nackf, Stopf and Arlo stay until they are cleared
    // explicitly.
    i2c->flags &= ~uint32_t(SimI2cFlagTc | SimI2cFlagTcr | SimI2cFlagTxis | SimI2cFlagRxne);
    i2c->left = transfer->size;
    i2c->end = transfer->end;
    if(transfer->start) {
        if(i2c->held_by_other && !i2c->transferring) {
            // Another master won the bus.
            i2c->flags |= SimI2cFlagArlo;
            return;
        }
        if(i2c->transferring && i2c->target && i2c->target->device.stop) {
            // A repeated start ends the device's current transfer.
            i2c->target->device.stop(i2c->target->context);
        }
        i2c->transferring = true;
        i2c->read = transfer->read;
        // A header-only restart carries no full address, so the one from the earlier start is
        // kept.
        if(!transfer->head10r) i2c->address = transfer->address;
        // Bit 0 is not part of the key: 0x35 looks up 0x34. Ten-bit addresses match no device and
        // end as a missing acknowledge.
        uint8_t key = uint8_t(transfer->ten_bit ? 0 : (i2c->address & 0xFE));
        auto found = transfer->ten_bit ? i2c->devices.end() : i2c->devices.find(key);
        SimI2c::Plugged* device = found == i2c->devices.end() ? nullptr : &found->second;
        // A device without a start callback acknowledges its address.
        bool ack = device && (!device->device.start || device->device.start(device->context, i2c->read));
        record(*i2c, SimI2cEventStart, ack ? 1 : 0, ack);
        if(!ack) {
            // Cleared before the stop so that a device that refused its address gets no stop
            // callback.
            i2c->target = nullptr;
            i2c->flags |= SimI2cFlagNackf;
            generate_stop(*i2c);
            return;
        }
        i2c->target = device;
    } else if(!i2c->transferring) {
        // A chunk without a start can only continue a running transfer; after a stop it moves no
        // bytes.
        return;
    }
    next(*i2c);
}

} // namespace

extern "C" void sim_i2c_program(SimI2c* i2c, const SimI2cTransfer* transfer) {
    sim_cpu_on_host_stack([&] { program_on_bus(i2c, transfer); });
}

extern "C" uint32_t sim_i2c_get_flags(const SimI2c* i2c) {
    // The lock has to be taken even for a read, hence the cast.
    SimI2c* mutable_i2c = const_cast<SimI2c*>(i2c);
    std::lock_guard<std::recursive_mutex> guard(mutable_i2c->lock);
    return i2c->flags | busy_flag(*i2c);
}

extern "C" void sim_i2c_clear_flags(SimI2c* i2c, uint32_t mask) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->flags &= ~(mask & kClearable);
}

namespace {

void stop_on_bus(SimI2c* i2c) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    // Without a running transfer there is no callback, no trace entry and no Stopf.
    if(i2c->transferring) generate_stop(*i2c);
}

} // namespace

extern "C" void sim_i2c_stop(SimI2c* i2c) {
    sim_cpu_on_host_stack([&] { stop_on_bus(i2c); });
}

namespace {

void write_byte_on_bus(SimI2c* i2c, uint8_t byte) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    // A byte the controller did not ask for is dropped untraced.
    if(!(i2c->flags & SimI2cFlagTxis) || !i2c->target || i2c->read) return;
    // Cleared before the device sees the byte; the shared step sets it again if more are due. For
    // size 2, the first write takes `left` to 1 and raises it again, the second reaches 0 and ends
    // the chunk.
    i2c->flags &= ~uint32_t(SimI2cFlagTxis);
    bool ack = !i2c->target->device.write || i2c->target->device.write(i2c->target->context, byte);
    record(*i2c, SimI2cEventWrite, byte, ack);
    i2c->left--;
    if(!ack) {
        i2c->flags |= SimI2cFlagNackf;
        generate_stop(*i2c);
        return;
    }
    next(*i2c);
}

} // namespace

extern "C" void sim_i2c_write_byte(SimI2c* i2c, uint8_t byte) {
    sim_cpu_on_host_stack([&] { write_byte_on_bus(i2c, byte); });
}

namespace {

uint8_t read_byte_on_bus(SimI2c* i2c) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    // With nothing new received, the previous byte is returned again and the device is not asked.
    if(!(i2c->flags & SimI2cFlagRxne)) return i2c->rx_byte;
    // Saved first, because the next step may already fetch the following byte into `rx_byte`.
    uint8_t byte = i2c->rx_byte;
    i2c->flags &= ~uint32_t(SimI2cFlagRxne);
    i2c->left--;
    next(*i2c);
    return byte;
}

} // namespace

extern "C" uint8_t sim_i2c_read_byte(SimI2c* i2c) {
    uint8_t result = 0;
    sim_cpu_on_host_stack([&] { result = read_byte_on_bus(i2c); });
    return result;
}

extern "C" void sim_i2c_attach(SimI2c* i2c, uint8_t address, const SimI2cDevice* device, void* context) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    // The callback table is copied, so the caller's struct may go away; `context` is kept as a
    // bare pointer.
    i2c->devices[uint8_t(address & 0xFE)] = {*device, context};
}

extern "C" void sim_i2c_detach(SimI2c* i2c, uint8_t address) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    auto found = i2c->devices.find(uint8_t(address & 0xFE));
    if(found == i2c->devices.end()) return;
    // Must happen before the erase, which frees the entry the target points to.
    if(i2c->target == &found->second) i2c->target = nullptr;
    i2c->devices.erase(found);
}

extern "C" void sim_i2c_hold_bus(SimI2c* i2c, bool busy) {
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    // Takes effect at the next start; a transfer already running carries on.
    i2c->held_by_other = busy;
}

extern "C" size_t sim_i2c_trace_count(const SimI2c* i2c) {
    SimI2c* mutable_i2c = const_cast<SimI2c*>(i2c);
    std::lock_guard<std::recursive_mutex> guard(mutable_i2c->lock);
    return i2c->trace.size();
}

extern "C" bool sim_i2c_trace_get(const SimI2c* i2c, size_t index, SimI2cEvent* event) {
    SimI2c* mutable_i2c = const_cast<SimI2c*>(i2c);
    std::lock_guard<std::recursive_mutex> guard(mutable_i2c->lock);
    if(index >= i2c->trace.size() || !event) return false;
    *event = i2c->trace[index];
    return true;
}

extern "C" void sim_i2c_trace_clear(SimI2c* i2c) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->trace.clear();
}

extern "C" void sim_i2c_reset(SimI2c* i2c) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(i2c->lock);
    i2c->enabled = false;
    i2c->timing = 0;
    i2c->own_addresses = i2c->general_call = i2c->no_stretch = false;
    i2c->kernel_clock = 0;
    i2c->flags = 0;
    i2c->held_by_other = false;
    i2c->transferring = false;
    // Dropped together with the device table it points into; devices get no stop callback.
    i2c->target = nullptr;
    i2c->left = 0;
    i2c->devices.clear();
    i2c->trace.clear();
}
