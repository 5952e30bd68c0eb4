#pragma once

// Types of the shared I2C bus: a bus owns the peripheral and a lock, a handle describes one device set-up on it.

#include <stdbool.h>
#include <stdint.h>

#include <sim_i2c.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SimI2c I2C_TypeDef;
#define I2C1 (&sim_i2c1)

typedef struct TekoHalI2cBus TekoHalI2cBus;
typedef struct TekoHalI2cBusHandle TekoHalI2cBusHandle;

typedef enum {
    TekoHalI2cBusEventInit = 0,
    TekoHalI2cBusEventDeinit = 1,
    TekoHalI2cBusEventLock = 2,
    TekoHalI2cBusEventUnlock = 3,
    TekoHalI2cBusEventActivate = 4,
    TekoHalI2cBusEventDeactivate = 5,
} TekoHalI2cBusEvent;

typedef enum {
    TekoHalI2cBusHandleEventActivate = 0,
    TekoHalI2cBusHandleEventDeactivate = 1,
} TekoHalI2cBusHandleEvent;

typedef void (*TekoHalI2cBusEventCallback)(TekoHalI2cBus* bus, TekoHalI2cBusEvent event);
typedef void (*TekoHalI2cBusHandleEventCallback)(TekoHalI2cBusHandle* handle, TekoHalI2cBusHandleEvent event);

struct TekoHalI2cBus {
    I2C_TypeDef* i2c;
    TekoHalI2cBusHandle* current_handle; /**< the holder, or null */
    TekoHalI2cBusEventCallback callback;
};

struct TekoHalI2cBusHandle {
    TekoHalI2cBus* bus;
    TekoHalI2cBusHandleEventCallback callback;
};

typedef enum {
    TekoHalI2cBeginStart = 0, /**< new transfer */
    TekoHalI2cBeginRestart = 1, /**< repeated start after an awaited restart */
    TekoHalI2cBeginResume = 2, /**< continue a paused transfer, no start condition */
} TekoHalI2cBegin;

typedef enum {
    TekoHalI2cEndStop = 0, /**< stop condition */
    TekoHalI2cEndAwaitRestart = 1, /**< end without stop; a restart follows */
    TekoHalI2cEndPause = 2, /**< end without stop; more data of the same transfer follows */
} TekoHalI2cEnd;

#ifdef __cplusplus
}
#endif
