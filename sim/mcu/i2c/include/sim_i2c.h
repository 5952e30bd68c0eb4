#pragma once

// I2C controller of the simulated chip in master mode. A transfer is programmed in one write (address, 10-bit
// flag, direction, byte count, end mode, start); the controller then asks for bytes (transmit register empty) or
// offers them (receive register full) one at a time and ends the transfer as its end mode says: automatic stop,
// transfer complete (software end: a restart or a stop follows), or transfer complete reload (a further chunk
// without a start follows). A missing acknowledge ends the transfer with a stop. Bytes move at once, so a poll
// sees the next state immediately.
//
// Devices are callbacks at 8-bit addresses (the 7-bit address shifted left by one, read/write bit clear). Every
// start, byte and stop is traced.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimI2c SimI2c;
extern SimI2c sim_i2c1;

typedef enum {
    SimI2cEndSoftware = 0, /**< transfer complete (TC); the master holds the bus */
    SimI2cEndReload = 1, /**< transfer complete reload (TCR): more bytes of the same transfer follow */
    SimI2cEndAutomatic = 2, /**< stop condition after the last byte */
} SimI2cEnd;

typedef enum {
    SimI2cFlagTxis = 1u << 1, /**< transmit register empty: write the next byte */
    SimI2cFlagRxne = 1u << 2, /**< receive register full: read the byte */
    SimI2cFlagNackf = 1u << 4,
    SimI2cFlagStopf = 1u << 5,
    SimI2cFlagTc = 1u << 6,
    SimI2cFlagTcr = 1u << 7,
    SimI2cFlagBerr = 1u << 8,
    SimI2cFlagArlo = 1u << 9,
    SimI2cFlagBusy = 1u << 15,
} SimI2cFlag;

typedef struct {
    uint16_t address; /**< 7-bit form shifted left by one, or the 10-bit address */
    bool ten_bit;
    bool read;
    bool head10r; /**< 10-bit read restart: send only the header */
    uint8_t size; /**< bytes in this chunk, 0 to 255 */
    SimI2cEnd end;
    bool start; /**< generate a (repeated) start; false continues after a reload */
} SimI2cTransfer;

void sim_i2c_set_enabled(SimI2c* i2c, bool on); /**< disabling drops any transfer and clears the flags */
bool sim_i2c_get_enabled(const SimI2c* i2c);
void sim_i2c_set_timing(SimI2c* i2c, uint32_t timing);
uint32_t sim_i2c_get_timing(const SimI2c* i2c);
/** The rest of the master set-up, kept for tests to read: own addresses, general call, clock stretching. */
void sim_i2c_set_options(SimI2c* i2c, bool own_addresses, bool general_call, bool no_stretch);
/** Kernel clock selection (0: the peripheral bus clock). */
void sim_i2c_set_kernel_clock(SimI2c* i2c, uint8_t source);
uint8_t sim_i2c_get_kernel_clock(const SimI2c* i2c);

/** Programs the next chunk. Ignored while the controller is disabled. */
void sim_i2c_program(SimI2c* i2c, const SimI2cTransfer* transfer);
uint32_t sim_i2c_get_flags(const SimI2c* i2c);
/** Write-one-to-clear of Nackf, Stopf, Berr and Arlo. */
void sim_i2c_clear_flags(SimI2c* i2c, uint32_t mask);
/** Generates a stop after a software end. */
void sim_i2c_stop(SimI2c* i2c);
void sim_i2c_write_byte(SimI2c* i2c, uint8_t byte);
uint8_t sim_i2c_read_byte(SimI2c* i2c);

/* ---- devices ---- */
typedef struct {
    /** Addressed (after a start); false: no acknowledge. */
    bool (*start)(void* context, bool read);
    /** A byte from the master; false: no acknowledge. */
    bool (*write)(void* context, uint8_t byte);
    /** The next byte to the master. */
    uint8_t (*read)(void* context);
    /** Stop condition (also when another start ends its transfer with a restart). May be null. */
    void (*stop)(void* context);
} SimI2cDevice;

/** Plugs a device in at an 8-bit address (replacing any there). */
void sim_i2c_attach(SimI2c* i2c, uint8_t address, const SimI2cDevice* device, void* context);
void sim_i2c_detach(SimI2c* i2c, uint8_t address);
/** Another master holds the bus (Busy stays set while no transfer of ours runs). */
void sim_i2c_hold_bus(SimI2c* i2c, bool busy);

/* ---- trace ---- */
typedef enum {
    SimI2cEventStart = 0, /**< address phase; `data` is 1 when acknowledged */
    SimI2cEventWrite = 1, /**< byte to the device; `data` the byte, `ack` its acknowledge */
    SimI2cEventRead = 2, /**< byte from the device; `ack` false on the last byte */
    SimI2cEventStop = 3,
    SimI2cEventReload = 4, /**< a chunk ended with reload: the clock is held until the next chunk is programmed */
} SimI2cEventKind;

typedef struct {
    uint64_t time_ns;
    SimI2cEventKind kind;
    uint16_t address;
    bool read;
    uint8_t data;
    bool ack;
} SimI2cEvent;

size_t sim_i2c_trace_count(const SimI2c* i2c);
bool sim_i2c_trace_get(const SimI2c* i2c, size_t index, SimI2cEvent* event);
void sim_i2c_trace_clear(SimI2c* i2c);

/** As after reset: disabled, no transfer, no devices, empty trace. */
void sim_i2c_reset(SimI2c* i2c);

#ifdef __cplusplus
}
#endif
