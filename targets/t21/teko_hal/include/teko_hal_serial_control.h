#pragma once

// Serial control: lends the serial ports one holder at a time and keeps the console port carrying the log
// whenever nobody else holds it. Every call blocks until the control thread has served it.

#include "teko_hal_serial_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Creates the control and its thread, then attaches the log to USART6 at 230400 baud; fatal when repeated.
 */
void teko_hal_serial_control_init(void);
/** Stops the control thread, waits until it is reaped and frees the control (tests; the device never does).
 */
void teko_hal_serial_control_deinit(void);
/** The port's handle, marked in use (not initialised), or null when it is held. Takes the log off the port.
 */
TekoHalSerialHandle* teko_hal_serial_control_acquire(TekoHalSerialId serial_id);
/** De-initialises the port and frees it; the log port resumes log output. */
void teko_hal_serial_control_release(TekoHalSerialHandle* handle);
/** The log port (TekoHalSerialIdMax for none) and its rate (9600 to 4,000,000). Nothing before init. */
void teko_hal_serial_control_set_logging_config(TekoHalSerialId serial_id, uint32_t baud_rate);

#ifdef __cplusplus
}
#endif
