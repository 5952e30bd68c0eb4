#pragma once

// Types of the shared SPI bus: a bus owns the peripheral and a lock, a handle is one device with its pins.

#include <stdint.h>

#include "teko_hal_gpio.h"

#include <sim_spi.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SimSpi SPI_TypeDef;
#define SPI1 (&sim_spi1)

typedef struct TekoHalSpiBus TekoHalSpiBus;
typedef struct TekoHalSpiBusHandle TekoHalSpiBusHandle;

typedef enum {
    TekoHalSpiBusEventInit = 0,
    TekoHalSpiBusEventDeinit = 1,
    TekoHalSpiBusEventLock = 2,
    TekoHalSpiBusEventUnlock = 3,
    TekoHalSpiBusEventActivate = 4,
    TekoHalSpiBusEventDeactivate = 5,
} TekoHalSpiBusEvent;

typedef enum {
    TekoHalSpiBusHandleEventInit = 0,
    TekoHalSpiBusHandleEventDeinit = 1,
    TekoHalSpiBusHandleEventActivate = 2,
    TekoHalSpiBusHandleEventDeactivate = 3,
} TekoHalSpiBusHandleEvent;

typedef void (*TekoHalSpiBusEventCallback)(TekoHalSpiBus* bus, TekoHalSpiBusEvent event);
typedef void (*TekoHalSpiBusHandleEventCallback)(TekoHalSpiBusHandle* handle, TekoHalSpiBusHandleEvent event);

struct TekoHalSpiBus {
    SPI_TypeDef* spi;
    TekoHalSpiBusEventCallback callback;
    TekoHalSpiBusHandle* current_handle;
};

struct TekoHalSpiBusHandle {
    TekoHalSpiBus* bus;
    TekoHalSpiBusHandleEventCallback callback;
    const GpioPin* miso; /**< null when absent */
    const GpioPin* mosi;
    const GpioPin* sck;
    const GpioPin* cs;
};

/** A bus configuration preset: register values of the peripheral. */
typedef struct {
    uint32_t mode;
    uint32_t transfer_dir;
    uint32_t data_width;
    uint32_t clk_polarity;
    uint32_t clk_phase;
    uint32_t nss_mode;
    uint32_t baud_prescaller;
    uint32_t bit_order;
    uint32_t crc_mode;
    uint32_t crc_poly;
} TekoHalSpiBusCfg;

#ifdef __cplusplus
}
#endif
