/*
 * Runs I2C transfers for the handle that holds the bus between acquire and release. Every transfer
 * ends up in one transaction routine, which splits the data into chunks, programs the controller
 * for each and moves the bytes by polling flags. A single deadline covers the whole transaction,
 * its wait for an idle bus included. A missing acknowledge or a timeout is returned as false,
 * while misuse, such as a transfer on a bus that was not acquired, fails a check.
 */
#include "teko_hal_i2c.h"

#include <core/check.h>
#include <core/log.h>
#include <toolbox/coarse_timer.h>

#define TAG "TekoHalI2c"

namespace {

// The controller's size field is a uint8_t: 255 fits, while 256 would be cut to 0.
constexpr size_t kChunk = 255;

SimI2cEnd end_mode(TekoHalI2cEnd end) {
    switch(end) {
    case TekoHalI2cEndStop:
        return SimI2cEndAutomatic;
    case TekoHalI2cEndAwaitRestart:
        return SimI2cEndSoftware;
    case TekoHalI2cEndPause:
        break;
    }
    // Reload keeps the transfer open, so a later call that begins with resume can go on without a
    // new start.
    return SimI2cEndReload;
}

bool aborted(uint32_t flags) {
    // A stop nobody asked for, as after a missing acknowledge.
    return (flags & SimI2cFlagStopf) && !(flags & (SimI2cFlagTc | SimI2cFlagTcr));
}

// Chunk transfer: every byte moved, then the end event of its end mode in time.
bool teko_hal_i2c_chunk(I2C_TypeDef* i2c, uint8_t* rx, const uint8_t* tx, size_t size, SimI2cEnd end,
                        CoarseTimer deadline) {
    size_t moved = 0;
    // Data flags are tested before a stop or the deadline, so a byte that is ready is still moved
    // when time is up. A size of 0 goes straight to the end event.
    while(moved < size) {
        uint32_t flags = sim_i2c_get_flags(i2c);
        if(rx && (flags & SimI2cFlagRxne)) {
            rx[moved++] = sim_i2c_read_byte(i2c);
        } else if(tx && (flags & SimI2cFlagTxis)) {
            sim_i2c_write_byte(i2c, tx[moved++]);
        } else if(aborted(flags) || coarse_timer_is_expired(deadline)) {
            break;
        }
    }
    bool ok = moved == size;
    if(ok) {
        // The end event depends on the mode: a stop for automatic, transfer complete for software,
        // and reload complete when more is to follow.
        uint32_t wanted = end == SimI2cEndAutomatic  ? SimI2cFlagStopf
                          : end == SimI2cEndSoftware ? SimI2cFlagTc
                                                     : SimI2cFlagTcr;
        for(;;) {
            uint32_t flags = sim_i2c_get_flags(i2c);
            // Has to come before the abort test: with an automatic end the awaited flag is the
            // stop, which aborted() would take for a failure.
            if(flags & wanted) break;
            if(aborted(flags) || coarse_timer_is_expired(deadline)) {
                ok = false;
                break;
            }
        }
    }
    // A refused last byte still ends in the stop an automatic end expects; it is a failure all the same.
    if(sim_i2c_get_flags(i2c) & SimI2cFlagNackf) {
        ok = false;
        sim_i2c_clear_flags(i2c, SimI2cFlagNackf);
    }
    // Cleared on success and failure alike. A stop flag left set would look like an early stop to
    // the next chunk.
    sim_i2c_clear_flags(i2c, SimI2cFlagStopf);
    return ok;
}

bool teko_hal_i2c_transaction(TekoHalI2cBusHandle* handle, uint16_t address, bool ten_bit, uint8_t* rx,
                              const uint8_t* tx, size_t size, TekoHalI2cBegin begin, TekoHalI2cEnd end,
                              uint32_t timeout_ms) {
    teko_check(handle);
    // Only teko_hal_i2c_acquire sets the current handle, so this proves that the caller's handle
    // holds the bus.
    teko_check(handle->bus->current_handle == handle);
    I2C_TypeDef* i2c = handle->bus->i2c;
    // The direction follows from the receive buffer alone, so a write of size 0 may have both
    // pointers null.
    bool read = rx != nullptr;
    CoarseTimer deadline = coarse_timer_create(timeout_ms);

    // Only a fresh start waits for an idle bus. Before a restart or a resume the bus is still busy
    // with the caller's own transfer, and the wait would run into the deadline.
    if(begin == TekoHalI2cBeginStart) {
        while(sim_i2c_get_flags(i2c) & SimI2cFlagBusy) {
            if(coarse_timer_is_expired(deadline)) return false;
        }
    }

    size_t done = 0;
    bool first = true;
    // The body runs once even for size 0, which puts just the address on the bus.
    do {
        // 600 bytes go out as 255, 255 and 90. The first two chunks end in reload, and only the
        // last one uses the end the caller asked for.
        size_t chunk = size - done < kChunk ? size - done : kChunk;
        bool last = done + chunk == size;
        SimI2cEnd mode = last ? end_mode(end) : SimI2cEndReload;
        // Only the first chunk may send a start. A 10-bit read after a restart repeats just the
        // address header, because the full address went out with the transfer before it.
        SimI2cTransfer transfer = {
            .address = address,
            .ten_bit = ten_bit,
            .read = read,
            .head10r = first && begin == TekoHalI2cBeginRestart && read && ten_bit,
            .size = uint8_t(chunk),
            .end = mode,
            .start = first && begin != TekoHalI2cBeginResume,
        };
        sim_i2c_program(i2c, &transfer);
        // A failed chunk ends the transaction at once. Bytes a read has stored by then stay in the
        // caller's buffer.
        if(!teko_hal_i2c_chunk(i2c, read ? rx + done : nullptr, read ? nullptr : tx + done, chunk, mode, deadline)) {
            return false;
        }
        done += chunk;
        first = false;
    } while(done < size);
    return true;
}

} // namespace

// Sends the bus its init event, which creates the mutex, so it has to run before the first
// acquire.
extern "C" void teko_hal_i2c_init_early(void) {
    teko_hal_i2c_bus_1.callback(&teko_hal_i2c_bus_1, TekoHalI2cBusEventInit);
}

extern "C" void teko_hal_i2c_deinit_early(void) {
    teko_hal_i2c_bus_1.callback(&teko_hal_i2c_bus_1, TekoHalI2cBusEventDeinit);
}

extern "C" void teko_hal_i2c_init(void) {
    TEKO_LOG_I(TAG, "Init OK");
}

// The lock comes first and may block until another owner releases. The bus is then activated
// before the handle, whose callback writes registers that need the clock running.
extern "C" void teko_hal_i2c_acquire(TekoHalI2cBusHandle* handle) {
    teko_check(handle);
    TekoHalI2cBus* bus = handle->bus;
    bus->callback(bus, TekoHalI2cBusEventLock);
    teko_check(bus->current_handle == nullptr);
    bus->current_handle = handle;
    bus->callback(bus, TekoHalI2cBusEventActivate);
    handle->callback(handle, TekoHalI2cBusHandleEventActivate);
}

extern "C" void teko_hal_i2c_release(TekoHalI2cBusHandle* handle) {
    teko_check(handle);
    TekoHalI2cBus* bus = handle->bus;
    teko_check(bus->current_handle == handle);
    handle->callback(handle, TekoHalI2cBusHandleEventDeactivate);
    bus->callback(bus, TekoHalI2cBusEventDeactivate);
    // Cleared while the lock is still held, since the next owner checks for null as soon as it
    // gets the lock.
    bus->current_handle = nullptr;
    bus->callback(bus, TekoHalI2cBusEventUnlock);
}

extern "C" bool teko_hal_i2c_tx_ext(TekoHalI2cBusHandle* handle, uint16_t address, bool ten_bit, const uint8_t* data,
                                    size_t size, TekoHalI2cBegin begin, TekoHalI2cEnd end, uint32_t timeout_ms) {
    teko_check(data || size == 0);
    return teko_hal_i2c_transaction(handle, address, ten_bit, nullptr, data, size, begin, end, timeout_ms);
}

extern "C" bool teko_hal_i2c_rx_ext(TekoHalI2cBusHandle* handle, uint16_t address, bool ten_bit, uint8_t* data,
                                    size_t size, TekoHalI2cBegin begin, TekoHalI2cEnd end, uint32_t timeout_ms) {
    // Required even for size 0: the transaction would take a null receive buffer for a write.
    teko_check(data);
    return teko_hal_i2c_transaction(handle, address, ten_bit, data, nullptr, size, begin, end, timeout_ms);
}

extern "C" bool teko_hal_i2c_tx(TekoHalI2cBusHandle* handle, uint8_t address, const uint8_t* data, size_t size,
                                uint32_t timeout_ms) {
    teko_check(handle);
    // The simple calls refuse a timeout of 0, which the extended ones pass on.
    teko_check(timeout_ms);
    return teko_hal_i2c_tx_ext(handle, address, false, data, size, TekoHalI2cBeginStart, TekoHalI2cEndStop, timeout_ms);
}

extern "C" bool teko_hal_i2c_rx(TekoHalI2cBusHandle* handle, uint8_t address, uint8_t* data, size_t size,
                                uint32_t timeout_ms) {
    teko_check(handle);
    teko_check(timeout_ms);
    return teko_hal_i2c_rx_ext(handle, address, false, data, size, TekoHalI2cBeginStart, TekoHalI2cEndStop, timeout_ms);
}

// Two separate transactions with a stop between them, not a repeated start. Each has its own
// timeout, so 50 ms can become about 100 ms in total. If the write fails, the read is skipped.
extern "C" bool teko_hal_i2c_trx(TekoHalI2cBusHandle* handle, uint8_t address, const uint8_t* tx_data, size_t tx_size,
                                 uint8_t* rx_data, size_t rx_size, uint32_t timeout_ms) {
    return teko_hal_i2c_tx(handle, address, tx_data, tx_size, timeout_ms) &&
           teko_hal_i2c_rx(handle, address, rx_data, rx_size, timeout_ms);
}

extern "C" bool teko_hal_i2c_read_reg_8(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr, uint8_t* data,
                                        uint32_t timeout_ms) {
    teko_check(handle);
    return teko_hal_i2c_trx(handle, i2c_addr, &reg_addr, 1, data, 1, timeout_ms);
}

extern "C" bool teko_hal_i2c_read_mem(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t mem_addr, uint8_t* data,
                                      size_t len, uint32_t timeout_ms) {
    teko_check(handle);
    return teko_hal_i2c_trx(handle, i2c_addr, &mem_addr, 1, data, len, timeout_ms);
}

extern "C" bool teko_hal_i2c_write_reg_8(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr, uint8_t data,
                                         uint32_t timeout_ms) {
    teko_check(handle);
    const uint8_t frame[2] = {reg_addr, data};
    return teko_hal_i2c_tx(handle, i2c_addr, frame, sizeof(frame), timeout_ms);
}

extern "C" bool teko_hal_i2c_write_reg_16(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr,
                                          uint16_t data, uint32_t timeout_ms) {
    teko_check(handle);
    // High byte first: 0x1234 follows the register address as 0x12, 0x34.
    const uint8_t frame[3] = {reg_addr, uint8_t(data >> 8), uint8_t(data)};
    return teko_hal_i2c_tx(handle, i2c_addr, frame, sizeof(frame), timeout_ms);
}
