#include "usb_device_i.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <task.h>

#include <cstring>

namespace {

enum class Ep0 : uint8_t { Idle, DataIn, DataOut, StatusIn, StatusOut };

using ControlHandler = bool (*)(uint8_t rhport, uint8_t stage, const UsbSetup* request);

struct Device {
    const UsbDcd* dcd = nullptr;
    QueueHandle_t queue = nullptr;
    TaskHandle_t task = nullptr;
    bool inited = false;
    bool connected = false;
    bool suspended = false;
    uint8_t config = 0;
    uint8_t pending_address = 0;
    UsbSpeed speed = UsbSpeedFull;
    // control pipe
    UsbSetup request{};
    Ep0 ep0 = Ep0::Idle;
    ControlHandler handler = nullptr;
    uint8_t reply[2] = {};
};

Device device;

void control_stall() {
    device.dcd->edpt_stall(device.dcd->context, 0x80);
    device.dcd->edpt_stall(device.dcd->context, 0x00);
    device.ep0 = Ep0::Idle;
    device.handler = nullptr;
}

void unconfigure() {
    bool was_mounted = device.config != 0;
    device.config = 0;
    device.suspended = false;
    usbd::ncm_reset();
    device.dcd->edpt_close_all(device.dcd->context);
    if(was_mounted) tud_umount_cb();
}

bool standard_device_ack(uint8_t, uint8_t stage, const UsbSetup* request) {
    if(stage == UsbControlStageAck && request->bRequest == UsbRequestSetAddress) {
        device.dcd->set_address(device.dcd->context, device.pending_address);
    }
    return true;
}

uint16_t descriptor_length(const uint8_t* descriptor, uint8_t type) {
    switch(type) {
    case UsbDescTypeConfiguration:
    case UsbDescTypeOtherSpeedConfig:
    case UsbDescTypeBos:
        return uint16_t(descriptor[2] | (descriptor[3] << 8));
    default:
        return descriptor[0];
    }
}

bool get_descriptor(uint8_t rhport, const UsbSetup* request) {
    uint8_t type = uint8_t(request->wValue >> 8);
    uint8_t index = uint8_t(request->wValue & 0xFF);
    const uint8_t* descriptor = nullptr;
    switch(type) {
    case UsbDescTypeDevice:
        descriptor = tud_descriptor_device_cb();
        break;
    case UsbDescTypeConfiguration:
        descriptor = tud_descriptor_configuration_cb(index);
        break;
    case UsbDescTypeOtherSpeedConfig:
        descriptor = tud_descriptor_other_speed_configuration_cb(index);
        break;
    case UsbDescTypeQualifier:
        descriptor = tud_descriptor_device_qualifier_cb();
        break;
    case UsbDescTypeBos:
        descriptor = tud_descriptor_bos_cb();
        break;
    case UsbDescTypeString:
        descriptor = reinterpret_cast<const uint8_t*>(tud_descriptor_string_cb(index, request->wIndex));
        break;
    default:
        break;
    }
    if(descriptor == nullptr) return false;
    return tud_control_xfer(rhport, request, const_cast<uint8_t*>(descriptor), descriptor_length(descriptor, type));
}

bool standard_device(uint8_t rhport, const UsbSetup* request) {
    device.handler = standard_device_ack;
    switch(request->bRequest) {
    case UsbRequestGetDescriptor:
        return get_descriptor(rhport, request);
    case UsbRequestSetAddress:
        device.pending_address = uint8_t(request->wValue & 0x7F);
        return tud_control_status(rhport, request);
    case UsbRequestGetConfiguration:
        device.reply[0] = device.config;
        return tud_control_xfer(rhport, request, device.reply, 1);
    case UsbRequestSetConfiguration: {
        uint8_t value = uint8_t(request->wValue & 0xFF);
        if(value == device.config) return tud_control_status(rhport, request);
        if(device.config != 0) unconfigure();
        if(value == 0) return tud_control_status(rhport, request);
        const uint8_t* config = tud_descriptor_configuration_cb(0);
        if(config == nullptr || config[5] != value) return false;
        device.config = value;
        usbd::ncm_open(config, descriptor_length(config, UsbDescTypeConfiguration));
        tud_control_status(rhport, request);
        tud_mount_cb();
        return true;
    }
    case UsbRequestGetStatus:
        device.reply[0] = 0; // bus powered, no remote wake-up
        device.reply[1] = 0;
        return tud_control_xfer(rhport, request, device.reply, 2);
    case UsbRequestClearFeature:
    case UsbRequestSetFeature:
        // remote wake-up and test modes are not offered
        return false;
    default:
        return false;
    }
}

bool standard_interface(uint8_t rhport, const UsbSetup* request) {
    if(device.config == 0) return false;
    uint8_t interface = uint8_t(request->wIndex & 0xFF);
    switch(request->bRequest) {
    case UsbRequestSetInterface:
        if(!usbd::ncm_set_interface(interface, uint8_t(request->wValue))) return false;
        return tud_control_status(rhport, request);
    case UsbRequestGetInterface:
        if(!usbd::ncm_get_interface(interface, &device.reply[0])) return false;
        return tud_control_xfer(rhport, request, device.reply, 1);
    case UsbRequestGetStatus:
        device.reply[0] = device.reply[1] = 0;
        return tud_control_xfer(rhport, request, device.reply, 2);
    default:
        return false;
    }
}

bool standard_endpoint(uint8_t rhport, const UsbSetup* request) {
    uint8_t ep = uint8_t(request->wIndex & 0xFF);
    switch(request->bRequest) {
    case UsbRequestClearFeature:
        if(request->wValue != 0) return false; // only ENDPOINT_HALT
        device.dcd->edpt_clear_stall(device.dcd->context, ep);
        return tud_control_status(rhport, request);
    case UsbRequestGetStatus:
        device.reply[0] = device.reply[1] = 0;
        return tud_control_xfer(rhport, request, device.reply, 2);
    default:
        return false;
    }
}

bool standard_direction_in(uint8_t request) {
    switch(request) {
    case UsbRequestGetStatus:
    case UsbRequestGetDescriptor:
    case UsbRequestGetConfiguration:
    case UsbRequestGetInterface:
        return true;
    default:
        return false;
    }
}

void handle_setup(uint8_t rhport, const UsbSetup& setup) {
    device.request = setup;
    device.ep0 = Ep0::Idle;
    device.handler = nullptr;
    const UsbSetup* request = &device.request;
    bool ok = false;
    uint8_t type = request->bmRequestType & USB_REQ_TYPE_MASK;
    uint8_t recipient = request->bmRequestType & USB_REQ_RCPT_MASK;
    if(type == USB_REQ_TYPE_VENDOR) {
        device.handler = tud_vendor_control_xfer_cb;
        ok = tud_vendor_control_xfer_cb(rhport, UsbControlStageSetup, request);
    } else if(type == USB_REQ_TYPE_CLASS && recipient == USB_REQ_RCPT_INTERFACE) {
        device.handler = usbd::ncm_control;
        ok = device.config != 0 && usbd::ncm_control(rhport, UsbControlStageSetup, request);
    } else if(type == USB_REQ_TYPE_STANDARD) {
        // A standard request's direction is fixed; the other one would let the host write into a reply buffer.
        if(standard_direction_in(request->bRequest) != bool(request->bmRequestType & USB_REQ_DIR_IN)) ok = false;
        else if(recipient == USB_REQ_RCPT_DEVICE) ok = standard_device(rhport, request);
        else if(recipient == USB_REQ_RCPT_INTERFACE) ok = standard_interface(rhport, request);
        else if(recipient == USB_REQ_RCPT_ENDPOINT) ok = standard_endpoint(rhport, request);
    }
    // A handler that accepted must have started a data or status stage.
    if(!ok || device.ep0 == Ep0::Idle) control_stall();
}

void run_handler(UsbControlStage stage) {
    if(device.handler != nullptr) device.handler(0, stage, &device.request);
}

void ep0_complete(uint8_t ep) {
    const UsbDcd* d = device.dcd;
    switch(device.ep0) {
    case Ep0::DataIn:
        if(ep != 0x80) return;
        run_handler(UsbControlStageData);
        device.ep0 = Ep0::StatusOut;
        d->edpt_xfer(d->context, 0x00, nullptr, 0);
        break;
    case Ep0::DataOut:
        if(ep != 0x00) return;
        run_handler(UsbControlStageData);
        device.ep0 = Ep0::StatusIn;
        d->edpt_xfer(d->context, 0x80, nullptr, 0);
        break;
    case Ep0::StatusIn:
    case Ep0::StatusOut:
        device.ep0 = Ep0::Idle;
        run_handler(UsbControlStageAck);
        device.handler = nullptr;
        break;
    case Ep0::Idle:
        break;
    }
}

void process(const UsbDcdEvent& event) {
    switch(event.type) {
    case UsbDcdEventBusReset:
        unconfigure();
        device.ep0 = Ep0::Idle;
        device.speed = event.speed;
        device.connected = true;
        device.dcd->set_address(device.dcd->context, 0);
        break;
    case UsbDcdEventUnplugged:
        unconfigure();
        device.ep0 = Ep0::Idle;
        device.connected = false;
        break;
    case UsbDcdEventSetup:
        handle_setup(event.rhport, event.setup);
        break;
    case UsbDcdEventXferComplete:
        if(USB_EP_NUM(event.ep) == 0) ep0_complete(event.ep);
        else usbd::ncm_xfer_complete(event.ep, event.length);
        break;
    case UsbDcdEventSuspend:
        // A bus that is merely idle before configuration is no suspend of the function.
        if(device.config != 0 && !device.suspended) {
            device.suspended = true;
            tud_suspend_cb(false);
        }
        break;
    case UsbDcdEventResume:
        if(device.suspended) {
            device.suspended = false;
            tud_resume_cb();
        }
        break;
    case UsbDcdEventDeferred:
        event.func(event.param);
        break;
    }
}

} // namespace

namespace usbd {

const UsbDcd* dcd() {
    return device.dcd;
}

bool in_task() {
    return device.task != nullptr && xTaskGetCurrentTaskHandle() == device.task;
}

void run_in_task(void (*func)(void* param), void* param) {
    if(in_task()) {
        func(param);
        return;
    }
    UsbDcdEvent event{};
    event.type = UsbDcdEventDeferred;
    event.func = func;
    event.param = param;
    usb_dcd_event_post(&event, false);
}

} // namespace usbd

extern "C" {

void usb_dcd_register(uint8_t rhport, const UsbDcd* dcd) {
    configASSERT(rhport == 0);
    device.dcd = dcd;
}

void usb_dcd_event_post(const UsbDcdEvent* event, bool in_isr) {
    if(device.queue == nullptr) return;
    if(in_isr) {
        BaseType_t woken = pdFALSE;
        xQueueSendFromISR(device.queue, event, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        xQueueSend(device.queue, event, portMAX_DELAY);
    }
}

bool tud_rhport_init(uint8_t rhport, UsbRole role, UsbSpeed) {
    if(rhport != 0 || role != UsbRoleDevice || device.dcd == nullptr) return false;
    if(device.inited) return true;
    device.queue = xQueueCreate(64, sizeof(UsbDcdEvent));
    if(device.queue == nullptr) return false;
    device.inited = true;
    device.dcd->init(device.dcd->context);
    device.dcd->connect(device.dcd->context);
    return true;
}

bool tud_inited(void) {
    return device.inited;
}

void tud_task_ext(uint32_t timeout_ms, bool) {
    TickType_t wait = timeout_ms == UINT32_MAX ? portMAX_DELAY : pdMS_TO_TICKS(timeout_ms);
    if(!device.inited) {
        // No controller: nothing will ever come, and a task loop around this must not spin.
        vTaskDelay(wait);
        return;
    }
    device.task = xTaskGetCurrentTaskHandle();
    UsbDcdEvent event;
    if(xQueueReceive(device.queue, &event, wait) != pdTRUE) return;
    do {
        process(event);
    } while(xQueueReceive(device.queue, &event, 0) == pdTRUE);
}

void tud_int_handler(uint8_t rhport) {
    if(rhport == 0 && device.dcd != nullptr) device.dcd->int_handler(device.dcd->context);
}

bool tud_mounted(void) {
    return device.config != 0;
}

bool tud_suspended(void) {
    return device.suspended;
}

bool tud_connected(void) {
    return device.connected;
}

UsbSpeed tud_speed_get(void) {
    return device.speed;
}

bool tud_control_xfer(uint8_t, const UsbSetup* request, void* buffer, uint16_t length) {
    if(request->wLength == 0) return tud_control_status(0, request);
    if(length > request->wLength) length = request->wLength;
    const UsbDcd* d = device.dcd;
    if(request->bmRequestType & USB_REQ_DIR_IN) {
        device.ep0 = Ep0::DataIn;
        return d->edpt_xfer(d->context, 0x80, static_cast<uint8_t*>(buffer), length);
    }
    device.ep0 = Ep0::DataOut;
    return d->edpt_xfer(d->context, 0x00, static_cast<uint8_t*>(buffer), length);
}

bool tud_control_status(uint8_t, const UsbSetup*) {
    // Without a data stage the device always answers the status stage with an empty IN packet.
    const UsbDcd* d = device.dcd;
    device.ep0 = Ep0::StatusIn;
    return d->edpt_xfer(d->context, 0x80, nullptr, 0);
}

// A build without a USB function still links: the device then stalls every descriptor request.
__attribute__((weak)) const uint8_t* tud_descriptor_device_cb(void) {
    return nullptr;
}
__attribute__((weak)) const uint8_t* tud_descriptor_configuration_cb(uint8_t) {
    return nullptr;
}
__attribute__((weak)) const uint16_t* tud_descriptor_string_cb(uint8_t, uint16_t) {
    return nullptr;
}
__attribute__((weak)) const uint8_t* tud_descriptor_device_qualifier_cb(void) {
    return nullptr;
}
__attribute__((weak)) const uint8_t* tud_descriptor_other_speed_configuration_cb(uint8_t) {
    return nullptr;
}
__attribute__((weak)) const uint8_t* tud_descriptor_bos_cb(void) {
    return nullptr;
}
__attribute__((weak)) bool tud_vendor_control_xfer_cb(uint8_t, uint8_t, const UsbSetup*) {
    return false;
}
__attribute__((weak)) void tud_mount_cb(void) {}
__attribute__((weak)) void tud_umount_cb(void) {}
__attribute__((weak)) void tud_suspend_cb(bool) {}
__attribute__((weak)) void tud_resume_cb(void) {}

} // extern "C"
