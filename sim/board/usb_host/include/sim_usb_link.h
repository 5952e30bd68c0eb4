#pragma once

// The USB cable and the device controller as a transaction-level model: the device stack drives it through its
// controller-driver operations, the simulated host through the methods below. Events for the device are queued
// and announced on the controller's interrupt line; changes for the host wake it through a device event.

#include <usb_dcd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class SimUsbLink {
  public:
    explicit SimUsbLink(uint32_t irqn = 73);
    ~SimUsbLink();
    SimUsbLink(const SimUsbLink&) = delete;
    SimUsbLink& operator=(const SimUsbLink&) = delete;

    /** The controller driver to register with usb_dcd_register. */
    const UsbDcd* dcd() const { return &dcd_; }

    /** Called (in device-model context) whenever the device armed, stalled or connected something. */
    void set_host_wake(std::function<void()> wake);

    // ---- host side ----
    bool device_connected(); /**< pull-up on */
    void bus_reset(UsbSpeed speed);
    void unplug();
    void suspend();
    void resume();
    void setup(const UsbSetup& setup);
    /** True when endpoint 0 answered the current request with a stall. */
    bool ep0_stalled();
    bool armed(uint8_t ep);
    /** Takes an armed IN transfer (at most `max` bytes) and completes it; false when none is armed. */
    bool take_in(uint8_t ep, std::vector<uint8_t>* data, uint32_t max = UINT32_MAX);
    /** Fills an armed OUT transfer and completes it; false when none is armed. */
    bool put_out(uint8_t ep, const uint8_t* data, uint32_t length);
    /** Lets `fill` write an armed OUT transfer in place (it returns the length, at most `capacity`) and
     * completes it; false when none is armed or `fill` wrote nothing (the transfer then stays armed). */
    bool put_out_in_place(uint8_t ep, uint32_t (*fill)(uint8_t* buffer, uint32_t capacity, void* context),
                          void* context);
    uint8_t address();

  private:
    struct Endpoint {
        uint8_t* buffer = nullptr;
        uint32_t length = 0;
        bool armed = false;
        bool stalled = false;
    };
    static int index(uint8_t ep) { return (ep & 0x0F) * 2 + ((ep & 0x80) ? 1 : 0); }
    void post(const UsbDcdEvent& event); // with mutex_ held
    void wake_host(); // with mutex_ held
    void clear_endpoints();
    static void wake_event(void* context);

    static void op_init(void* context);
    static void op_connect(void* context);
    static void op_disconnect(void* context);
    static void op_int_handler(void* context);
    static void op_set_address(void* context, uint8_t address);
    static bool op_edpt_open(void* context, uint8_t ep, UsbXferType type, uint16_t max_packet);
    static void op_edpt_close_all(void* context);
    static bool op_edpt_xfer(void* context, uint8_t ep, uint8_t* buffer, uint32_t length);
    static void op_edpt_stall(void* context, uint8_t ep);
    static void op_edpt_clear_stall(void* context, uint8_t ep);

    std::recursive_mutex mutex_;
    uint32_t irqn_;
    UsbDcd dcd_;
    // A fixed ring: the interrupt routine that drains it must not touch the heap.
    static constexpr size_t kEventCapacity = 256;
    UsbDcdEvent events_[kEventCapacity];
    size_t event_head_ = 0;
    size_t event_count_ = 0;
    Endpoint endpoints_[32];
    bool connected_ = false;
    bool plugged_ = false;
    uint8_t address_ = 0;
    std::function<void()> wake_;
    bool wake_scheduled_ = false;
    uint64_t wake_id_ = 0;
};
