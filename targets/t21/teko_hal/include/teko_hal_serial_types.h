/*
 * Gives the serial driver and the port-lending code a common vocabulary. A port identifier selects
 * a port and travels inside the handle that a holder passes to each driver call; received data and
 * line errors come back through callbacks as event values. The port and pin enumerations also size
 * the driver's tables.
 */
#pragma once

// Identifiers and enumerations of the serial ports, shared by the driver and the serial control.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Values run without gaps from 0 because they size and order the per-port resource table; a new
// port goes before the Max entry, which must stay last.
typedef enum {
    TekoHalSerialIdUsart1 = 0,
    TekoHalSerialIdUsart2 = 1,
    TekoHalSerialIdUsart3 = 2,
    TekoHalSerialIdUart4 = 3,
    TekoHalSerialIdUart5 = 4,
    TekoHalSerialIdUsart6 = 5,
    TekoHalSerialIdMax = 6, /**< also: no port */
} TekoHalSerialId;

typedef struct {
    TekoHalSerialId id;
    bool in_use;
} TekoHalSerialHandle;

// Tx and Rx are separate bits, so 1 | 2 gives TxRx, 3.
typedef enum {
    TekoHalSerialDirectionNone = 0,
    TekoHalSerialDirectionTx = 1,
    TekoHalSerialDirectionRx = 2,
    TekoHalSerialDirectionTxRx = 3,
} TekoHalSerialDirection;

// Values are ordinals, not widths: 8 data bits is 1.
typedef enum {
    TekoHalSerialConfigDataBits7 = 0,
    TekoHalSerialConfigDataBits8 = 1,
    TekoHalSerialConfigDataBits9 = 2,
} TekoHalSerialConfigDataBits;

typedef enum {
    TekoHalSerialConfigParityNone = 0,
    TekoHalSerialConfigParityEven = 1,
    TekoHalSerialConfigParityOdd = 2,
} TekoHalSerialConfigParity;

typedef enum {
    TekoHalSerialConfigStopBits_0_5 = 0,
    TekoHalSerialConfigStopBits_1 = 1,
    TekoHalSerialConfigStopBits_1_5 = 2,
    TekoHalSerialConfigStopBits_2 = 3,
} TekoHalSerialConfigStopBits;

// Bit 0 is RTS and bit 1 is CTS, so both together make 3.
typedef enum {
    TekoHalSerialHwFlowControlNone = 0,
    TekoHalSerialHwFlowControlRts = 1,
    TekoHalSerialHwFlowControlCts = 2,
    TekoHalSerialHwFlowControlRtsCts = 3,
} TekoHalSerialHwFlowControl;

typedef enum {
    TekoHalSerialAutoBaudRateModeStartBit = 0,
    TekoHalSerialAutoBaudRateModeFallingEdge = 1,
    TekoHalSerialAutoBaudRateMode0x7FFrame = 2,
    TekoHalSerialAutoBaudRateMode0x55Frame = 3,
} TekoHalSerialAutoBaudRateMode;

// Each event is its own bit, so several fit in one value: data with an overrun is 1 | 32 = 33.
typedef enum {
    TekoHalSerialRxEventData = 1,
    TekoHalSerialRxEventIdle = 2,
    TekoHalSerialRxEventFrameError = 4,
    TekoHalSerialRxEventNoiseError = 8,
    TekoHalSerialRxEventParityError = 16,
    TekoHalSerialRxEventOverrunError = 32,
} TekoHalSerialRxEvent;

typedef enum {
    TekoHalSerialTxEventComplete = 1,
} TekoHalSerialTxEvent;

typedef enum {
    TekoHalSerialPinTx = 0,
    TekoHalSerialPinRx = 1,
    TekoHalSerialPinRts = 2,
    TekoHalSerialPinCts = 3,
    TekoHalSerialPinMax = 4,
} TekoHalSerialPin;

/** Both run in interrupt context. */
typedef void (*TekoHalSerialRxCallback)(TekoHalSerialHandle* handle, TekoHalSerialRxEvent event, void* context);
typedef void (*TekoHalSerialTxCallback)(TekoHalSerialHandle* handle, TekoHalSerialTxEvent event, void* context);

#ifdef __cplusplus
}
#endif
