/*
 * Joins a USB device stack to a simulated host through shared endpoint slots and an event ring.
 * Host-side calls such as setup(), take_in() and put_out() consume what the device armed and post
 * an event. Each post raises the interrupt, and op_int_handler() then passes the queued events to
 * the stack. In the other direction the stack calls the op_ functions, and connecting,
 * disconnecting, arming or stalling schedules a delayed wake for the host. One mutex guards the
 * state of both sides.
 */
#include "sim_usb_link.h"

#include <sim_cpu.h>

#include <cstring>

namespace {
// Bus turnaround between a change and the host noticing it.
constexpr uint64_t kHostLatencyNs = 1000;
} // namespace

SimUsbLink::SimUsbLink(uint32_t irqn) : irqn_(irqn) {
    // The trailing pointer is the context each op_ function casts back to this object, so the
    // object must stay at its address while the table is in use.
    dcd_ = UsbDcd{op_init,      op_connect,        op_disconnect, op_int_handler, op_set_address,
                  op_edpt_open, op_edpt_close_all, op_edpt_xfer,  op_edpt_stall,  op_edpt_clear_stall,
                  this};
}

SimUsbLink::~SimUsbLink() {
    std::lock_guard lock(mutex_);
    // A scheduled wake carries a raw pointer to this object and must not fire after it is gone.
    if(wake_scheduled_) sim_event_cancel(wake_id_);
}

void SimUsbLink::set_host_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// Takes no lock itself; callers already hold mutex_.
void SimUsbLink::post(const UsbDcdEvent& event) {
    // The host waits for answers before it makes more events, so the ring only fills on a stuck device.
    if(event_count_ < kEventCapacity) {
        // The write slot follows the queued events: with head 2 and count 3, the next event goes
        // to slot 5 modulo the capacity.
        events_[(event_head_ + event_count_) % kEventCapacity] = event;
        event_count_++;
    }
    sim_nvic_set_pending(irqn_);
}

void SimUsbLink::wake_event(void* context) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::function<void()> wake;
    {
        std::lock_guard lock(self->mutex_);
        // Cleared before the callback runs, so a change made during the callback can schedule
        // another wake.
        self->wake_scheduled_ = false;
        wake = self->wake_;
    }
    // Called on a copy and outside the lock, because the callback may use methods that take
    // mutex_.
    if(wake) wake();
}

void SimUsbLink::wake_host() {
    // Changes that fall within one latency period share a single wake. Needs mutex_ held, and does
    // nothing while no callback is set.
    if(wake_scheduled_ || !wake_) return;
    wake_scheduled_ = true;
    wake_id_ = sim_event_schedule_in(kHostLatencyNs, wake_event, this);
}

void SimUsbLink::clear_endpoints() {
    // Armed transfers are dropped here without a completion event.
    for(auto& endpoint : endpoints_) endpoint = Endpoint{};
}

bool SimUsbLink::device_connected() {
    std::lock_guard lock(mutex_);
    return connected_;
}

void SimUsbLink::bus_reset(UsbSpeed speed) {
    std::lock_guard lock(mutex_);
    // Only a bus reset sets this flag, and op_edpt_xfer() refuses transfers until it is set.
    plugged_ = true;
    clear_endpoints();
    address_ = 0;
    UsbDcdEvent event{};
    event.type = UsbDcdEventBusReset;
    event.speed = speed;
    post(event);
}

void SimUsbLink::unplug() {
    std::lock_guard lock(mutex_);
    // A second unplug posts no second event.
    if(!plugged_) return;
    plugged_ = false;
    clear_endpoints();
    address_ = 0;
    UsbDcdEvent event{};
    event.type = UsbDcdEventUnplugged;
    post(event);
}

void SimUsbLink::suspend() {
    std::lock_guard lock(mutex_);
    UsbDcdEvent event{};
    event.type = UsbDcdEventSuspend;
    post(event);
}

void SimUsbLink::resume() {
    std::lock_guard lock(mutex_);
    UsbDcdEvent event{};
    event.type = UsbDcdEventResume;
    post(event);
}

void SimUsbLink::setup(const UsbSetup& setup) {
    std::lock_guard lock(mutex_);
    // A SETUP packet always ends whatever endpoint 0 was doing.
    endpoints_[index(0x00)] = Endpoint{};
    endpoints_[index(0x80)] = Endpoint{};
    UsbDcdEvent event{};
    event.type = UsbDcdEventSetup;
    event.setup = setup;
    post(event);
}

bool SimUsbLink::ep0_stalled() {
    std::lock_guard lock(mutex_);
    // A stall in either direction counts, since the device may refuse a request on either half of
    // endpoint 0.
    return endpoints_[index(0x00)].stalled || endpoints_[index(0x80)].stalled;
}

bool SimUsbLink::armed(uint8_t ep) {
    std::lock_guard lock(mutex_);
    return endpoints_[index(ep)].armed;
}

// Returns false while nothing is armed or the endpoint is stalled; the host can try again after
// its next wake.
bool SimUsbLink::take_in(uint8_t ep, std::vector<uint8_t>* data, uint32_t max) {
    std::lock_guard lock(mutex_);
    Endpoint& endpoint = endpoints_[index(ep)];
    if(!endpoint.armed || endpoint.stalled) return false;
    // A short read still ends the transfer: with 64 bytes armed and a max of 18, the host gets 18
    // and the event reports 18.
    uint32_t length = endpoint.length < max ? endpoint.length : max;
    data->assign(endpoint.buffer, endpoint.buffer + length);
    endpoint.armed = false;
    UsbDcdEvent event{};
    event.type = UsbDcdEventXferComplete;
    event.ep = ep;
    event.length = length;
    post(event);
    return true;
}

bool SimUsbLink::put_out(uint8_t ep, const uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    Endpoint& endpoint = endpoints_[index(ep)];
    if(!endpoint.armed || endpoint.stalled) return false;
    // The controller cuts what does not fit; a real host would see a babble error.
    if(length > endpoint.length) length = endpoint.length;
    // The test keeps a possibly null data pointer away from memcpy. A zero-length packet still
    // completes the transfer below.
    if(length != 0) std::memcpy(endpoint.buffer, data, length);
    endpoint.armed = false;
    UsbDcdEvent event{};
    event.type = UsbDcdEventXferComplete;
    event.ep = ep;
    event.length = length;
    post(event);
    return true;
}

bool SimUsbLink::put_out_in_place(uint8_t ep, uint32_t (*fill)(uint8_t*, uint32_t, void*), void* context) {
    std::lock_guard lock(mutex_);
    Endpoint& endpoint = endpoints_[index(ep)];
    if(!endpoint.armed || endpoint.stalled) return false;
    // The callback writes straight into the device's buffer while mutex_ is held. It must keep to
    // the size it is given, as the limit below only corrects the reported length.
    uint32_t length = fill(endpoint.buffer, endpoint.length, context);
    if(length == 0) return false; // nothing written: the transfer stays armed
    if(length > endpoint.length) length = endpoint.length;
    endpoint.armed = false;
    UsbDcdEvent event{};
    event.type = UsbDcdEventXferComplete;
    event.ep = ep;
    event.length = length;
    post(event);
    return true;
}

uint8_t SimUsbLink::address() {
    std::lock_guard lock(mutex_);
    return address_;
}

void SimUsbLink::op_init(void*) {}

void SimUsbLink::op_connect(void* context) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    self->connected_ = true;
    self->wake_host();
}

void SimUsbLink::op_disconnect(void* context) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    self->connected_ = false;
    self->wake_host();
}

void SimUsbLink::op_int_handler(void* context) {
    auto* self = static_cast<SimUsbLink*>(context);
    for(;;) {
        UsbDcdEvent event;
        {
            std::lock_guard lock(self->mutex_);
            // The lock covers one event at a time and is released before the stack sees it,
            // because the stack may answer by calling op_ functions that lock again.
            if(self->event_count_ == 0) return;
            event = self->events_[self->event_head_];
            self->event_head_ = (self->event_head_ + 1) % kEventCapacity;
            self->event_count_--;
        }
        usb_dcd_event_post(&event, true);
    }
}

void SimUsbLink::op_set_address(void* context, uint8_t address) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    // Holds until the device sets another address, or a bus reset or unplug returns it to 0.
    self->address_ = address;
}

bool SimUsbLink::op_edpt_open(void* context, uint8_t ep, UsbXferType, uint16_t) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    // Opening discards any earlier transfer or stall. The transfer type and packet size are not
    // used.
    self->endpoints_[index(ep)] = Endpoint{};
    return true;
}

void SimUsbLink::op_edpt_close_all(void* context) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    // Slots 0 and 1 are left alone, so a transfer armed there survives the close.
    for(int i = 2; i < 32; i++) self->endpoints_[i] = Endpoint{};
}

bool SimUsbLink::op_edpt_xfer(void* context, uint8_t ep, uint8_t* buffer, uint32_t length) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    if(!self->plugged_) return false;
    Endpoint& endpoint = self->endpoints_[index(ep)];
    // Only the pointer is kept, so the buffer must stay valid until the transfer completes or is
    // dropped.
    endpoint.buffer = buffer;
    endpoint.length = length;
    endpoint.armed = true;
    self->wake_host();
    return true;
}

void SimUsbLink::op_edpt_stall(void* context, uint8_t ep) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    Endpoint& endpoint = self->endpoints_[index(ep)];
    endpoint.stalled = true;
    // A stall ends an armed transfer without a completion event.
    endpoint.armed = false;
    self->wake_host();
}

void SimUsbLink::op_edpt_clear_stall(void* context, uint8_t ep) {
    auto* self = static_cast<SimUsbLink*>(context);
    std::lock_guard lock(self->mutex_);
    // This does not arm the endpoint again; the device has to submit a new transfer.
    self->endpoints_[index(ep)].stalled = false;
}
