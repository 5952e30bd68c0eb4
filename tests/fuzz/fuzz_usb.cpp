// The USB device stack as the host drives it, over a controller driver of this harness that records every
// transfer the stack starts. Built twice:
//  - usb_control: the input is a run of host actions on the control pipe (SETUP packets, data and status
//    stages, bus resets, suspend and resume) against the device's own descriptors and vendor requests;
//  - usb_ncm: the device is enumerated with its network function active, and the input is a run of transfer
//    blocks on the bulk OUT endpoint, each with a flag byte (hold the frames, or switch the function off and
//    on first).
// Every IN transfer must fit the host's wLength and be readable to its end; every frame handed to the
// application must lie inside the block received. Each input starts with a bus reset and ends unplugged.

#include "fuzz_board.h"

#include <usb_dcd.h>
#include <usb_device.h>
#include <usb_ncm.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Transfer {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    bool pending = false;
};

struct Controller {
    Transfer endpoints[32];
    bool opened[32] = {};
    uint8_t address = 0;
    UsbSetup setup{};
    // the last completed OUT block, for checking the frames cut from it
    const uint8_t* block = nullptr;
    uint32_t block_length = 0;
    bool hold_frames = false;
    int held = 0;
    volatile uint8_t sink = 0;
};

Controller controller;

size_t slot(uint8_t ep) {
    return USB_EP_NUM(ep) + (USB_EP_IS_IN(ep) ? 16u : 0u);
}

void dcd_nothing(void*) {}
void dcd_set_address(void*, uint8_t address) {
    controller.address = address;
}
bool dcd_open(void*, uint8_t ep, UsbXferType, uint16_t) {
    controller.opened[slot(ep)] = true;
    return true;
}
void dcd_close_all(void*) {
    for(size_t i = 0; i < 32; i++) {
        if(i % 16 == 0) continue;
        controller.opened[i] = false;
        controller.endpoints[i] = Transfer{};
    }
}
bool dcd_xfer(void*, uint8_t ep, uint8_t* buffer, uint32_t length) {
    if(length > 0 && buffer == nullptr) std::abort();
    if(USB_EP_NUM(ep) != 0 && !controller.opened[slot(ep)]) std::abort(); // a transfer on a closed endpoint
    controller.endpoints[slot(ep)] = Transfer{buffer, length, true};
    return true;
}
void dcd_stall(void*, uint8_t ep) {
    controller.endpoints[slot(ep)] = Transfer{};
}

const UsbDcd kDcd = {dcd_nothing,   dcd_nothing, dcd_nothing, dcd_nothing,           dcd_set_address, dcd_open,
                     dcd_close_all, dcd_xfer,    dcd_stall,   [](void*, uint8_t) {}, nullptr};

void post(const UsbDcdEvent& event) {
    usb_dcd_event_post(&event, false);
    tud_task_ext(0, false);
}

void bus_reset(UsbSpeed speed) {
    UsbDcdEvent event{};
    event.type = UsbDcdEventBusReset;
    event.speed = speed;
    post(event);
}

void send_setup(const UsbSetup& setup) {
    // A SETUP packet ends whatever the control pipe was doing: the controller drops its pending transfers.
    controller.endpoints[slot(0x00)] = Transfer{};
    controller.endpoints[slot(0x80)] = Transfer{};
    controller.setup = setup;
    UsbDcdEvent event{};
    event.type = UsbDcdEventSetup;
    event.setup = setup;
    post(event);
}

void complete(uint8_t ep, uint32_t length) {
    controller.endpoints[slot(ep)].pending = false;
    UsbDcdEvent event{};
    event.type = UsbDcdEventXferComplete;
    event.ep = ep;
    event.length = length;
    post(event);
}

// The host reads what the device put on endpoint 0 IN (the whole of it: a short buffer shows under the
// sanitizers) and acknowledges.
void host_in() {
    Transfer& t = controller.endpoints[slot(0x80)];
    if(!t.pending) return;
    if(t.length > 0 && t.length > controller.setup.wLength) std::abort();
    uint8_t sum = 0;
    for(uint32_t i = 0; i < t.length; i++) sum = uint8_t(sum + t.buffer[i]);
    controller.sink = sum;
    complete(0x80, t.length);
}

void host_out(const uint8_t* data, uint32_t size) {
    Transfer& t = controller.endpoints[slot(0x00)];
    if(!t.pending) return;
    uint32_t n = size < t.length ? size : t.length;
    if(n) std::memcpy(t.buffer, data, n);
    complete(0x00, n);
}

// A request with its stages run to the end, as a well-behaved host runs it.
[[maybe_unused]] void request(uint8_t type, uint8_t code, uint16_t value, uint16_t index, uint16_t length) {
    send_setup(UsbSetup{type, code, value, index, length});
    for(int stage = 0; stage < 3; stage++) {
        host_in();
        host_out(nullptr, 0);
    }
}

void unplug() {
    UsbDcdEvent event{};
    event.type = UsbDcdEventUnplugged;
    post(event);
    for(Transfer& t : controller.endpoints) t = Transfer{};
    controller.held = 0;
}

void bring_up() {
    usb_dcd_register(0, &kDcd);
    if(!tud_rhport_init(0, UsbRoleDevice, UsbSpeedAuto)) std::abort();
}

#if defined(FUZZ_USB_NCM)

constexpr uint8_t kBulkOut = 0x02;

void ncm_run(const uint8_t* data, size_t size) {
    bus_reset(UsbSpeedHigh);
    request(0x00, UsbRequestSetAddress, 5, 0, 0);
    request(0x00, UsbRequestSetConfiguration, 1, 0, 0);
    request(0x01, UsbRequestSetInterface, 1, 1, 0);
    if(!controller.endpoints[slot(kBulkOut)].pending) std::abort(); // the function must be receiving
    size_t at = 0;
    while(at + 3 <= size) {
        uint8_t flags = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if(length > size - at) length = size - at;
        if(flags & 0x02) {
            request(0x01, UsbRequestSetInterface, 0, 1, 0);
            request(0x01, UsbRequestSetInterface, 1, 1, 0);
        }
        if(flags & 0x04) tud_network_recv_renew(); // the application lets go of a held frame
        controller.hold_frames = flags & 0x01;
        Transfer& t = controller.endpoints[slot(kBulkOut)];
        if(t.pending) {
            uint32_t n = uint32_t(length < t.length ? length : t.length);
            std::memcpy(t.buffer, data + at, n);
            controller.block = t.buffer;
            controller.block_length = n;
            complete(kBulkOut, n);
        }
        at += length;
    }
    unplug();
}

#else

void control_run(const uint8_t* data, size_t size) {
    bus_reset(UsbSpeedHigh);
    size_t at = 0;
    while(at < size) {
        uint8_t op = data[at++];
        switch(op % 6) {
        case 0: {
            UsbSetup setup{};
            size_t n = size - at < sizeof(setup) ? size - at : sizeof(setup);
            std::memcpy(&setup, data + at, n);
            at += n;
            send_setup(setup);
            break;
        }
        case 1:
            host_in();
            break;
        case 2: {
            uint32_t n = at < size ? data[at++] : 0;
            if(n > size - at) n = uint32_t(size - at);
            host_out(data + at, n);
            at += n;
            break;
        }
        case 3:
            bus_reset(op & 0x80 ? UsbSpeedFull : UsbSpeedHigh);
            break;
        case 4: {
            UsbDcdEvent event{};
            event.type = op & 0x80 ? UsbDcdEventResume : UsbDcdEventSuspend;
            post(event);
            break;
        }
        case 5:
            // An endpoint the stack has not started a transfer on completes: a confused controller or host.
            complete(uint8_t(op & 0x80 ? 0x80 : 0x00), 0);
            break;
        }
    }
    unplug();
}

#endif

} // namespace

extern "C" {

bool tud_network_recv_cb(const uint8_t* src, uint16_t size) {
    if(size > USB_NCM_MAX_SEGMENT) std::abort();
    if(!controller.block || src < controller.block || src + size > controller.block + controller.block_length)
        std::abort();
    uint8_t sum = 0;
    for(uint16_t i = 0; i < size; i++) sum = uint8_t(sum + src[i]);
    controller.sink = sum;
    if(controller.hold_frames) {
        controller.held++;
    } else {
        tud_network_recv_renew();
    }
    return true;
}

uint16_t tud_network_xmit_cb(uint8_t*, void*, uint16_t) {
    return 0;
}

} // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_on_board(bring_up, [&] {
#if defined(FUZZ_USB_NCM)
        ncm_run(data, size);
#else
        control_run(data, size);
#endif
    });
    return 0;
}
