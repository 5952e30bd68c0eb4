#pragma once

// Serial port driver: 8N1 set-up, the baud divider, automatic baud detection, RTS/CTS, polled transmit and
// receive, interrupt events and whole-buffer DMA transfers. Only the holder of a handle (lent by the serial
// control) calls it.

#include "teko_hal_gpio.h"
#include "teko_hal_interrupt.h"
#include "teko_hal_serial_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimUsart SimUsart;

typedef struct {
    SimUsart* periph;
    GpioAltFn alt_fn;
    const GpioPin* pins[TekoHalSerialPinMax]; /**< TX, RX, RTS, CTS; null where the board has none */
    TekoHalInterruptId interrupt_id;
    uint32_t dma_request_tx;
    uint32_t dma_request_rx;
} TekoHalSerialResources;

extern const TekoHalSerialResources teko_hal_serial_resources[TekoHalSerialIdMax];

/** Powers the port up at `baud_rate`: 8N1, no flow control, FIFOs on, both directions flushed. */
void teko_hal_serial_init(TekoHalSerialHandle* handle, uint32_t baud_rate);
void teko_hal_serial_deinit(TekoHalSerialHandle* handle);
void teko_hal_serial_suspend(TekoHalSerialHandle* handle);
void teko_hal_serial_resume(TekoHalSerialHandle* handle);

bool teko_hal_serial_is_baud_rate_supported(TekoHalSerialHandle* handle, uint32_t baud_rate);
void teko_hal_serial_set_baud_rate(TekoHalSerialHandle* handle, uint32_t baud_rate);
uint32_t teko_hal_serial_get_baud_rate(TekoHalSerialHandle* handle);
/** Lets the port measure the peer's rate from its next byte; true only when it locked on within the time. */
bool teko_hal_serial_set_auto_baud_rate(TekoHalSerialHandle* handle, TekoHalSerialAutoBaudRateMode mode,
                                        uint32_t timeout_ms);
void teko_hal_serial_set_hw_flow_control(TekoHalSerialHandle* handle, TekoHalSerialHwFlowControl control);

/** Fills the transmit FIFO as room appears, for at most `timeout_ms` in all; the bytes written. */
size_t teko_hal_serial_tx(TekoHalSerialHandle* handle, const uint8_t* buffer, size_t size, uint32_t timeout_ms);
/** Waits until the transmit FIFO is empty; false on time-out. */
bool teko_hal_serial_tx_wait_complete(TekoHalSerialHandle* handle, uint32_t timeout_ms);
bool teko_hal_serial_rx_available(TekoHalSerialHandle* handle);
uint8_t teko_hal_serial_rx(TekoHalSerialHandle* handle);

void teko_hal_serial_set_rx_callback(TekoHalSerialHandle* handle, TekoHalSerialRxCallback callback, void* context);
void teko_hal_serial_set_tx_callback(TekoHalSerialHandle* handle, TekoHalSerialTxCallback callback, void* context);
void teko_hal_serial_async_rx_start(TekoHalSerialHandle* handle, bool report_errors);
void teko_hal_serial_async_rx_stop(TekoHalSerialHandle* handle);

void teko_hal_serial_dma_init(TekoHalSerialHandle* handle);
/** Stops both DMA directions and gives their channels back; the port is then read and written directly again. */
void teko_hal_serial_dma_deinit(TekoHalSerialHandle* handle);
void teko_hal_serial_dma_tx(TekoHalSerialHandle* handle, const uint8_t* buffer, size_t size);
void teko_hal_serial_dma_rx_start(TekoHalSerialHandle* handle, uint8_t* buffer, size_t size);

void teko_hal_serial_clear(TekoHalSerialHandle* handle, TekoHalSerialDirection direction);
bool teko_hal_serial_get_pin_state(TekoHalSerialHandle* handle, TekoHalSerialPin pin);

/** Interrupt routines (installed by the driver). */
void teko_hal_serial_irq_callback(void* context);
void teko_hal_serial_dma_irq_callback(void* context);

#ifdef __cplusplus
}
#endif
