#pragma once

// The I2C master: acquire a handle (locks, powers and configures the bus for its device), transfer with a time
// limit in ms, release. Addresses are in the 8-bit form (7-bit address shifted left by one). Threads only.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "teko_hal_i2c_config.h"
#include "teko_hal_i2c_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Bus Init (its mutex, no holder); before the scheduler. */
void teko_hal_i2c_init_early(void);
/** Bus Deinit, before a jump into the chip's bootloader. */
void teko_hal_i2c_deinit_early(void);
/** Logs "Init OK". */
void teko_hal_i2c_init(void);

/** Locks the bus (waiting for ever) and makes the handle its holder; a bus already held is fatal. */
void teko_hal_i2c_acquire(TekoHalI2cBusHandle* handle);
/** The handle must be the holder. */
void teko_hal_i2c_release(TekoHalI2cBusHandle* handle);

/** One transaction in chunks of at most 255 bytes. False when the deadline passes, the device does not acknowledge
 * or the transfer ends early. */
bool teko_hal_i2c_tx_ext(TekoHalI2cBusHandle* handle, uint16_t address, bool ten_bit, const uint8_t* data, size_t size,
                         TekoHalI2cBegin begin, TekoHalI2cEnd end, uint32_t timeout_ms);
bool teko_hal_i2c_rx_ext(TekoHalI2cBusHandle* handle, uint16_t address, bool ten_bit, uint8_t* data, size_t size,
                         TekoHalI2cBegin begin, TekoHalI2cEnd end, uint32_t timeout_ms);

/** Start to stop; a zero time limit is fatal. */
bool teko_hal_i2c_tx(TekoHalI2cBusHandle* handle, uint8_t address, const uint8_t* data, size_t size,
                     uint32_t timeout_ms);
bool teko_hal_i2c_rx(TekoHalI2cBusHandle* handle, uint8_t address, uint8_t* data, size_t size, uint32_t timeout_ms);
/** A complete write, then (when it succeeded) a complete read, each with the full time limit. */
bool teko_hal_i2c_trx(TekoHalI2cBusHandle* handle, uint8_t address, const uint8_t* tx_data, size_t tx_size,
                      uint8_t* rx_data, size_t rx_size, uint32_t timeout_ms);

bool teko_hal_i2c_read_reg_8(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr, uint8_t* data,
                             uint32_t timeout_ms);
bool teko_hal_i2c_read_mem(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t mem_addr, uint8_t* data, size_t len,
                           uint32_t timeout_ms);
bool teko_hal_i2c_write_reg_8(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr, uint8_t data,
                              uint32_t timeout_ms);
/** {register, high byte, low byte}. */
bool teko_hal_i2c_write_reg_16(TekoHalI2cBusHandle* handle, uint8_t i2c_addr, uint8_t reg_addr, uint16_t data,
                               uint32_t timeout_ms);

#ifdef __cplusplus
}
#endif
