#pragma once

// USB device stack: enumeration over the control pipe, the configured functions (CDC-NCM) and the callbacks
// that the application provides. All callbacks run on the thread that calls tud_task.

#include <stddef.h>

#include "usb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    UsbControlStageIdle = 0,
    UsbControlStageSetup = 1,
    UsbControlStageData = 2,
    UsbControlStageAck = 3,
} UsbControlStage;

typedef enum {
    UsbRoleDevice = 1,
} UsbRole;

/** Initialises `rhport` as a device (its controller driver must be registered) and connects it. */
bool tud_rhport_init(uint8_t rhport, UsbRole role, UsbSpeed speed);
bool tud_inited(void);
/** Runs queued events; returns after `timeout_ms` without one (UINT32_MAX waits for ever). */
void tud_task_ext(uint32_t timeout_ms, bool in_isr);
/** Interrupt entry: lets the controller driver report its events. */
void tud_int_handler(uint8_t rhport);

bool tud_mounted(void);
bool tud_suspended(void);
bool tud_connected(void);
UsbSpeed tud_speed_get(void);

/** Answers a control request with `length` bytes of `buffer` (IN, cut to wLength) or receives them (OUT). The
 * buffer must stay valid until the request ends. Call from a control callback in the setup stage. */
bool tud_control_xfer(uint8_t rhport, const UsbSetup* request, void* buffer, uint16_t length);
/** Answers a request without data stage. */
bool tud_control_status(uint8_t rhport, const UsbSetup* request);

/* ---- application callbacks (weak defaults answer nothing, so every request stalls) ---- */
const uint8_t* tud_descriptor_device_cb(void);
const uint8_t* tud_descriptor_configuration_cb(uint8_t index);
/** Null: the request is stalled. */
const uint16_t* tud_descriptor_string_cb(uint8_t index, uint16_t langid);

const uint8_t* tud_descriptor_device_qualifier_cb(void);
const uint8_t* tud_descriptor_other_speed_configuration_cb(uint8_t index);
const uint8_t* tud_descriptor_bos_cb(void);
/** Vendor-type requests; false stalls. In the setup stage answer with tud_control_xfer/status. */
bool tud_vendor_control_xfer_cb(uint8_t rhport, uint8_t stage, const UsbSetup* request);
void tud_mount_cb(void);
void tud_umount_cb(void);
void tud_suspend_cb(bool remote_wakeup_en);
void tud_resume_cb(void);

#ifdef __cplusplus
}
#endif
