#include "usb_device_i.h"
#include "usb_ncm.h"

#include <FreeRTOS.h>
#include <task.h>

#include <cstring>

namespace {

constexpr uint16_t kMaxDatagrams = 32;
// Datagrams gathered in one block while another is in flight; their pointer table sits after the header with
// room for all of them, so each datagram is copied in once, at its final place.
constexpr uint16_t kMaxGathered = 8;
constexpr uint32_t kGatherFirst = USB_NCM_NTH16_LENGTH + 8 + 4 * (kMaxGathered + 1);
constexpr uint8_t kNoInterface = 0xFF;
constexpr uint32_t kMinNtbInSize = 2048;

struct Datagram {
    uint16_t offset;
    uint16_t length;
};

struct Ncm {
    uint8_t itf_comm = kNoInterface;
    uint8_t itf_data = kNoInterface;
    uint8_t ep_notify = 0;
    uint8_t ep_in = 0;
    uint8_t ep_out = 0;
    uint16_t mps_notify = 0;
    uint16_t mps_bulk = 0;
    bool active = false;
    uint32_t ntb_in_max = USB_NCM_NTB_MAX_SIZE;
    uint8_t control[USB_NCM_NTB_PARAMETERS_LENGTH] = {};
    // notifications: speed change, then connection
    uint8_t notify[16] = {};
    uint8_t notify_next = 0;
    // receive
    alignas(4) uint8_t out[USB_NCM_NTB_MAX_SIZE] = {};
    Datagram datagrams[kMaxDatagrams] = {};
    uint16_t rx_count = 0;
    uint16_t rx_pos = 0;
    bool rx_held = false; // a frame is with the application
    bool rx_armed = false;
    // transmit: one block in flight, the next one gathering datagrams meanwhile
    alignas(4) uint8_t in[2][USB_NCM_NTB_MAX_SIZE] = {};
    volatile bool tx_busy = false;
    uint8_t tx_next = 0; // the buffer of the next block
    uint16_t tx_sequence = 0;
    Datagram gathered[kMaxGathered] = {};
    uint16_t gather_count = 0;
    uint32_t gather_end = kGatherFirst;
    bool gather_writing = false; // a datagram is being copied into the gathering block
};

Ncm ncm;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    return get16(p) | (uint32_t(get16(p + 2)) << 16);
}

uint32_t align4(uint32_t at) {
    return (at + 3u) & ~3u;
}

void tx_reset() {
    ncm.tx_busy = false;
    ncm.gather_count = 0;
    ncm.gather_end = kGatherFirst;
    ncm.gather_writing = false;
}

// Header and pointer table of a block whose datagrams are in place; sends it (tx_busy already claimed).
void send_block(uint8_t* p, uint32_t ndp_room, const Datagram* datagrams, uint16_t count, uint32_t end) {
    uint32_t total = end;
    // A block that fills its last packet exactly would need a zero-length packet; one pad byte avoids it.
    if(ncm.mps_bulk != 0 && total % ncm.mps_bulk == 0) p[total++] = 0;
    std::memset(p, 0, USB_NCM_NTH16_LENGTH + ndp_room);
    put32(p, USB_NCM_NTH16_SIGNATURE);
    put16(p + 4, USB_NCM_NTH16_LENGTH);
    put16(p + 6, ncm.tx_sequence++);
    put16(p + 8, uint16_t(total));
    put16(p + 10, USB_NCM_NTH16_LENGTH);
    uint8_t* ndp = p + USB_NCM_NTH16_LENGTH;
    put32(ndp, USB_NCM_NDP16_SIGNATURE);
    put16(ndp + 4, uint16_t(8 + 4 * (count + 1)));
    for(uint16_t i = 0; i < count; i++) {
        put16(ndp + 8 + 4 * i, datagrams[i].offset);
        put16(ndp + 10 + 4 * i, datagrams[i].length);
    }
    const UsbDcd* d = usbd::dcd();
    if(!d->edpt_xfer(d->context, ncm.ep_in, p, total)) ncm.tx_busy = false;
}

// The gathered block, taken for sending when nothing is in flight and nobody writes into it. Called in a
// critical section; send_taken() then sends it outside.
struct Taken {
    uint8_t* block = nullptr;
    Datagram datagrams[kMaxGathered];
    uint16_t count = 0;
    uint32_t end = 0;
};

bool take_gathered(Taken* taken) {
    if(!ncm.active || ncm.tx_busy || ncm.gather_count == 0 || ncm.gather_writing) return false;
    taken->block = ncm.in[ncm.tx_next];
    taken->count = ncm.gather_count;
    taken->end = ncm.gather_end;
    std::memcpy(taken->datagrams, ncm.gathered, sizeof(Datagram) * taken->count);
    ncm.tx_busy = true;
    ncm.tx_next ^= 1;
    ncm.gather_count = 0;
    ncm.gather_end = kGatherFirst;
    return true;
}

void send_taken(const Taken& taken) {
    send_block(taken.block, kGatherFirst - USB_NCM_NTH16_LENGTH, taken.datagrams, taken.count, taken.end);
}

void arm_out() {
    const UsbDcd* d = usbd::dcd();
    ncm.rx_count = ncm.rx_pos = 0;
    ncm.rx_armed = d->edpt_xfer(d->context, ncm.ep_out, ncm.out, sizeof(ncm.out));
}

// Collects the datagrams of a received block; a malformed block yields none.
uint16_t parse_ntb(const uint8_t* ntb, uint32_t length, Datagram* out) {
    if(length < USB_NCM_NTH16_LENGTH || get32(ntb) != USB_NCM_NTH16_SIGNATURE) return 0;
    if(get16(ntb + 4) != USB_NCM_NTH16_LENGTH) return 0;
    uint32_t block = get16(ntb + 8);
    if(block > length) return 0;
    if(block == 0) block = length;
    uint16_t count = 0;
    uint32_t ndp = get16(ntb + 10);
    for(int chain = 0; ndp != 0 && chain < 8; chain++) {
        if((ndp & 3) != 0 || ndp < USB_NCM_NTH16_LENGTH || ndp + 16 > block) return count;
        if(get32(ntb + ndp) != USB_NCM_NDP16_SIGNATURE) return count;
        uint32_t ndp_length = get16(ntb + ndp + 4);
        if(ndp_length < 16 || (ndp_length & 3) != 0 || ndp + ndp_length > block) return count;
        for(uint32_t entry = ndp + 8; entry + 4 <= ndp + ndp_length && count < kMaxDatagrams; entry += 4) {
            uint16_t offset = get16(ntb + entry);
            uint16_t size = get16(ntb + entry + 2);
            if(offset == 0 || size == 0) break;
            if(uint32_t(offset) + size > block || size > USB_NCM_MAX_SEGMENT) continue;
            out[count++] = {offset, size};
        }
        ndp = get16(ntb + ndp + 6);
    }
    return count;
}

// Hands out frames until the application keeps one; re-arms the endpoint once all are done.
bool delivering = false;

void deliver(void*) {
    if(delivering) return;
    delivering = true;
    while(!ncm.rx_held && ncm.rx_pos < ncm.rx_count) {
        const Datagram& datagram = ncm.datagrams[ncm.rx_pos];
        ncm.rx_held = true;
        tud_network_recv_cb(ncm.out + datagram.offset, datagram.length);
    }
    delivering = false;
    if(!ncm.rx_held && ncm.active && !ncm.rx_armed) arm_out();
}

void renew(void*) {
    if(!ncm.rx_held) return;
    ncm.rx_held = false;
    ncm.rx_pos++;
}

void send_notification() {
    const UsbDcd* d = usbd::dcd();
    std::memset(ncm.notify, 0, sizeof(ncm.notify));
    ncm.notify[0] = 0xA1; // class, interface, device to host
    put16(ncm.notify + 4, ncm.itf_comm);
    uint32_t length;
    if(ncm.notify_next == 0) {
        ncm.notify[1] = USB_NCM_NOTIFY_SPEED_CHANGE;
        put16(ncm.notify + 6, 8);
        uint32_t bitrate = tud_speed_get() == UsbSpeedHigh ? 480000000u : 12000000u;
        put32(ncm.notify + 8, bitrate);
        put32(ncm.notify + 12, bitrate);
        length = 16;
    } else {
        ncm.notify[1] = USB_NCM_NOTIFY_NETWORK_CONNECTION;
        put16(ncm.notify + 2, 1); // connected
        length = 8;
    }
    ncm.notify_next++;
    d->edpt_xfer(d->context, ncm.ep_notify, ncm.notify, length);
}

void activate(bool on) {
    if(on == ncm.active) return;
    ncm.active = on;
    ncm.rx_held = false;
    ncm.rx_armed = false;
    ncm.rx_count = ncm.rx_pos = 0;
    tx_reset();
    if(on) {
        arm_out();
        ncm.notify_next = 0;
        send_notification();
    }
    tud_network_link_state_cb(on);
}

} // namespace

namespace usbd {

void ncm_reset() {
    bool was_active = ncm.active;
    ncm.active = false;
    tx_reset();
    ncm.rx_held = false;
    ncm.rx_armed = false;
    ncm.itf_comm = ncm.itf_data = kNoInterface;
    ncm.ep_in = ncm.ep_out = ncm.ep_notify = 0;
    ncm.ntb_in_max = USB_NCM_NTB_MAX_SIZE;
    if(was_active) tud_network_link_state_cb(false);
}

void ncm_open(const uint8_t* config, uint16_t length) {
    ncm_reset();
    const UsbDcd* d = dcd();
    uint8_t current = kNoInterface;
    uint8_t current_alt = 0;
    for(uint16_t at = 0; at + 2 <= length && config[at] >= 2 && at + config[at] <= length; at += config[at]) {
        const uint8_t* desc = config + at;
        if(desc[1] == UsbDescTypeInterface && desc[0] >= 9) {
            current = desc[2];
            current_alt = desc[3];
            if(desc[5] == 0x02 && desc[6] == 0x0D) ncm.itf_comm = current;
            else if(desc[5] == 0x0A && ncm.itf_comm != kNoInterface && ncm.itf_data == kNoInterface)
                ncm.itf_data = current;
        } else if(desc[1] == UsbDescTypeEndpoint && desc[0] >= 7) {
            uint8_t ep = desc[2];
            uint16_t mps = get16(desc + 4);
            if(current == ncm.itf_comm && current != kNoInterface) {
                ncm.ep_notify = ep;
                ncm.mps_notify = mps;
                d->edpt_open(d->context, ep, UsbXferType(desc[3] & 3), mps);
            } else if(current == ncm.itf_data && current != kNoInterface && current_alt == 1) {
                if(USB_EP_IS_IN(ep)) ncm.ep_in = ep;
                else ncm.ep_out = ep;
                ncm.mps_bulk = mps;
                d->edpt_open(d->context, ep, UsbXferType(desc[3] & 3), mps);
            }
        }
    }
}

bool ncm_set_interface(uint8_t interface, uint8_t alternate) {
    if(interface == ncm.itf_comm && interface != kNoInterface) return alternate == 0;
    if(interface != ncm.itf_data || interface == kNoInterface || alternate > 1) return false;
    if(alternate == 1 && (ncm.ep_in == 0 || ncm.ep_out == 0)) return false;
    activate(alternate == 1);
    return true;
}

bool ncm_get_interface(uint8_t interface, uint8_t* alternate) {
    if(interface == ncm.itf_comm && interface != kNoInterface) {
        *alternate = 0;
        return true;
    }
    if(interface != ncm.itf_data || interface == kNoInterface) return false;
    *alternate = ncm.active ? 1 : 0;
    return true;
}

bool ncm_control(uint8_t rhport, uint8_t stage, const UsbSetup* request) {
    uint8_t interface = uint8_t(request->wIndex & 0xFF);
    if(interface != ncm.itf_comm || interface == kNoInterface) return false;
    // Replies only to requests that read, data only from requests that write: the buffers are the function's.
    bool in = request->bmRequestType & USB_REQ_DIR_IN;
    bool reads =
        request->bRequest == USB_NCM_REQ_GET_NTB_PARAMETERS || request->bRequest == USB_NCM_REQ_GET_NTB_INPUT_SIZE;
    if(in != reads) return false;
    switch(request->bRequest) {
    case USB_NCM_REQ_GET_NTB_PARAMETERS: {
        if(stage != UsbControlStageSetup) return true;
        uint8_t* p = ncm.control;
        std::memset(p, 0, sizeof(ncm.control));
        put16(p + 0, USB_NCM_NTB_PARAMETERS_LENGTH);
        put16(p + 2, 0x0001); // 16-bit blocks only
        put32(p + 4, USB_NCM_NTB_MAX_SIZE);
        put16(p + 8, 4); // divisor
        put16(p + 10, 0); // remainder
        put16(p + 12, 4); // alignment
        put32(p + 16, USB_NCM_NTB_MAX_SIZE);
        put16(p + 20, 4);
        put16(p + 22, 0);
        put16(p + 24, 4);
        put16(p + 26, kMaxDatagrams);
        return tud_control_xfer(rhport, request, p, USB_NCM_NTB_PARAMETERS_LENGTH);
    }
    case USB_NCM_REQ_GET_NTB_INPUT_SIZE:
        if(stage != UsbControlStageSetup) return true;
        put32(ncm.control, ncm.ntb_in_max);
        return tud_control_xfer(rhport, request, ncm.control, 4);
    case USB_NCM_REQ_SET_NTB_INPUT_SIZE:
        if(stage == UsbControlStageSetup) {
            if(request->wLength < 4 || request->wLength > 8) return false;
            return tud_control_xfer(rhport, request, ncm.control, request->wLength);
        }
        if(stage == UsbControlStageData) {
            uint32_t size = get32(ncm.control);
            if(size >= kMinNtbInSize) ncm.ntb_in_max = size < USB_NCM_NTB_MAX_SIZE ? size : USB_NCM_NTB_MAX_SIZE;
        }
        return true;
    case USB_NCM_REQ_SET_ETHERNET_PACKET_FILTER:
        // Every frame is handed to the stack, which filters by address itself.
        return stage != UsbControlStageSetup || tud_control_status(rhport, request);
    default:
        return false;
    }
}

bool ncm_xfer_complete(uint8_t ep, uint32_t length) {
    if(ep == 0) return false;
    if(ep == ncm.ep_out) {
        ncm.rx_armed = false;
        if(!ncm.active) return true;
        ncm.rx_count = parse_ntb(ncm.out, length, ncm.datagrams);
        ncm.rx_pos = 0;
        deliver(nullptr);
        return true;
    }
    if(ep == ncm.ep_in) {
        Taken taken;
        taskENTER_CRITICAL();
        ncm.tx_busy = false;
        bool send = take_gathered(&taken);
        taskEXIT_CRITICAL();
        if(send) send_taken(taken);
        return true;
    }
    if(ep == ncm.ep_notify) {
        if(ncm.active && ncm.notify_next < 2) send_notification();
        return true;
    }
    return false;
}

} // namespace usbd

extern "C" {

// Only the thread that holds the stack's core lock sends, so the state read here changes meanwhile only by the
// USB thread finishing a block, which makes room: tud_network_xmit, which checks again, finds at least as much.
bool tud_network_can_xmit(uint16_t size) {
    if(!ncm.active || size > USB_NCM_MAX_SEGMENT) return false;
    if(!ncm.tx_busy && ncm.gather_count == 0 && !ncm.gather_writing) {
        return 28u + size + 1u <= ncm.ntb_in_max; // a block of its own, sent at once
    }
    // The gathering block takes a datagram while the longest one would still fit (as tud_network_xmit checks).
    uint32_t start = ncm.gather_count == 0 ? kGatherFirst : align4(ncm.gather_end);
    return !ncm.gather_writing && ncm.gather_count < kMaxGathered && start + USB_NCM_MAX_SEGMENT + 1u <= ncm.ntb_in_max;
}

void tud_network_xmit(void* ref, uint16_t arg) {
    enum class Way { None, Alone, Gather } way = Way::None;
    uint8_t* p = nullptr;
    uint32_t start = 0;
    taskENTER_CRITICAL();
    if(ncm.active && !ncm.tx_busy && ncm.gather_count == 0 && !ncm.gather_writing) {
        way = Way::Alone;
        ncm.tx_busy = true;
        p = ncm.in[ncm.tx_next];
        ncm.tx_next ^= 1;
    } else if(ncm.active && !ncm.gather_writing && ncm.gather_count < kMaxGathered) {
        start = ncm.gather_count == 0 ? kGatherFirst : align4(ncm.gather_end);
        // Room for the longest datagram, whatever the caller asked for: the copy can never overrun.
        if(start + USB_NCM_MAX_SEGMENT + 1u <= ncm.ntb_in_max) {
            way = Way::Gather;
            ncm.gather_writing = true;
            p = ncm.in[ncm.tx_next];
        }
    }
    taskEXIT_CRITICAL();

    if(way == Way::Alone) {
        // One datagram: header at 0, pointer table at 12, datagram at 28 (4-aligned).
        uint16_t size = tud_network_xmit_cb(p + 28, ref, arg);
        if(size > USB_NCM_MAX_SEGMENT) size = USB_NCM_MAX_SEGMENT;
        const Datagram datagram = {28, size};
        send_block(p, 16, &datagram, 1, 28u + size);
    } else if(way == Way::Gather) {
        uint16_t size = tud_network_xmit_cb(p + start, ref, arg);
        if(size > USB_NCM_MAX_SEGMENT) size = USB_NCM_MAX_SEGMENT;
        Taken taken;
        taskENTER_CRITICAL();
        if(ncm.gather_writing) { // not reset meanwhile
            ncm.gathered[ncm.gather_count++] = {uint16_t(start), size};
            ncm.gather_end = start + size;
            ncm.gather_writing = false;
        }
        bool send = take_gathered(&taken); // the block in flight may have finished meanwhile
        taskEXIT_CRITICAL();
        if(send) send_taken(taken);
    }
}

void tud_network_recv_renew(void) {
    if(usbd::in_task()) {
        renew(nullptr);
        deliver(nullptr); // no-op inside tud_network_recv_cb: its loop goes on by itself
        return;
    }
    usbd::run_in_task(renew, nullptr);
    usbd::run_in_task(deliver, nullptr);
}

__attribute__((weak)) void tud_network_link_state_cb(bool) {}
__attribute__((weak)) bool tud_network_recv_cb(const uint8_t*, uint16_t) {
    tud_network_recv_renew();
    return true;
}
__attribute__((weak)) uint16_t tud_network_xmit_cb(uint8_t*, void*, uint16_t) {
    return 0;
}

} // extern "C"
