#pragma once

// The simulated computer: enumerates the device as an operating system would (device descriptor, address,
// configuration, BOS, strings, the platform capabilities' vendor requests), checks every descriptor, selects the
// configuration and the network function's data alternate, and then runs the CDC-NCM host side: frames to the
// device in 16-bit transfer blocks, frames from it to a handler. Runs in device-model context on the link's
// wake-ups; the public calls may come from any thread.

#include "sim_usb_link.h"

#include <usb_ncm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct SimUsbDescriptors {
    std::vector<uint8_t> device;
    std::vector<uint8_t> qualifier; /**< empty when stalled */
    std::vector<uint8_t> configuration;
    std::vector<uint8_t> other_speed; /**< empty when stalled */
    std::vector<uint8_t> bos; /**< empty when the device is below 2.01 or stalls */
    std::map<uint8_t, std::vector<uint8_t>> strings; /**< raw string descriptors by index */
    std::vector<uint8_t> webusb_url; /**< from the WebUSB vendor request */
    std::vector<uint8_t> ms_os_20; /**< from the Microsoft OS 2.0 vendor request */
    std::vector<uint8_t> ntb_parameters;
};

/** Decodes a UTF-16LE string descriptor (ASCII range) to text; empty for a malformed one. */
std::string sim_usb_string_text(const std::vector<uint8_t>& descriptor);

/** Structural checks a host makes; each returns an empty text or what is wrong. */
std::string sim_usb_check_device(const std::vector<uint8_t>& d);
std::string sim_usb_check_configuration(const std::vector<uint8_t>& d, uint8_t type);
std::string sim_usb_check_bos(const std::vector<uint8_t>& d);
std::string sim_usb_check_string(const std::vector<uint8_t>& d);
std::string sim_usb_check_ms_os_20(const std::vector<uint8_t>& d);

class SimUsbHost {
  public:
    struct ControlResult {
        bool stalled = false;
        std::vector<uint8_t> data;
    };
    using ControlDone = std::function<void(const ControlResult&)>;
    using FrameHandler = std::function<void(const uint8_t* frame, size_t length)>;

    explicit SimUsbHost(SimUsbLink& link);
    ~SimUsbHost();

    /** Plugs the cable in at `speed`; the bus reset and the enumeration follow once the device connects. */
    void attach(UsbSpeed speed = UsbSpeedHigh);
    void unplug();
    void suspend();
    void resume();

    /** Queues a control request (after the enumeration's own). */
    void control(const UsbSetup& setup, std::vector<uint8_t> out, ControlDone done);

    bool enumerated();
    /** First problem found while enumerating (empty when none). */
    std::string error();
    SimUsbDescriptors descriptors();
    /** The device reported its network connection. */
    bool network_connected();
    /** Number of completed enumerations since construction. */
    int enumerations();

    /** Frames from the device; called without the host's lock, in device-model context. */
    void set_frame_handler(FrameHandler handler);
    /** Queues one Ethernet frame for the device; false when the function is not active or the queue is full.
     * Frames that wait for the device go out together, as many in one transfer block as its parameters allow. */
    bool send_frame(const uint8_t* frame, size_t length);
    /** Sends a raw transfer block on the data OUT endpoint (tests of malformed blocks). */
    bool send_block(std::vector<uint8_t> block);

    /** While the calling thread holds them (counted), its send_frame calls only queue; its last release sends
     * what the device can take. A peer that makes frames in bursts holds them, so that a burst shares blocks;
     * another thread's frames do not wait for it. */
    void hold_frames();
    void release_frames();

    uint64_t frames_from_device();
    uint64_t blocks_from_device();

  private:
    struct Pending {
        UsbSetup setup;
        std::vector<uint8_t> out;
        ControlDone done;
    };
    enum class Stage { None, Setup, DataIn, DataOut, StatusIn, StatusOut };

    // What waits for the data OUT endpoint: a raw block, or a frame that shares a block with its neighbours.
    struct Out {
        bool raw;
        std::vector<uint8_t> data;
    };

    void wake();
    void run_control(std::vector<std::function<void()>>* completions);
    void poll_function(std::vector<std::function<void()>>* completions);
    void send_out();
    std::vector<std::pair<std::thread::id, int>>::iterator holding(std::thread::id thread);
    static uint32_t fill_block(uint8_t* buffer, uint32_t capacity, void* context);
    void fail(const std::string& what);
    void enqueue(const UsbSetup& setup, std::vector<uint8_t> out, ControlDone done);
    void get_descriptor(uint8_t type, uint8_t index, uint16_t langid, uint16_t length, ControlDone done);
    void enumerate();
    void after_configuration();
    void reset_state();
    void start_if_connected();

    SimUsbLink& link_;
    std::recursive_mutex mutex_;
    std::deque<Pending> pending_;
    Stage stage_ = Stage::None;
    std::vector<uint8_t> in_data_;
    bool attached_ = false;
    bool reset_sent_ = false;
    UsbSpeed speed_ = UsbSpeedHigh;
    uint64_t generation_ = 0;
    bool enumerated_ = false;
    int enumerations_ = 0;
    std::string error_;
    SimUsbDescriptors descriptors_;
    uint16_t langid_ = 0x0409;
    uint8_t comm_interface_ = 0xFF;
    uint8_t data_interface_ = 0xFF;
    uint8_t ep_notify_ = 0;
    uint8_t ep_in_ = 0;
    uint8_t ep_out_ = 0;
    uint32_t ntb_out_max_ = 2048;
    uint16_t ntb_out_divisor_ = 4;
    uint16_t ntb_out_remainder_ = 0;
    uint16_t ntb_out_alignment_ = 4;
    uint16_t ntb_out_max_datagrams_ = 1;
    bool function_active_ = false;
    bool network_connected_ = false;
    std::deque<Out> out_;
    std::vector<std::vector<uint8_t>> spare_; // frame buffers for reuse
    std::vector<std::pair<std::thread::id, int>> holds_; // threads holding their frames, and how often
    uint16_t sequence_ = 0;
    FrameHandler frame_handler_;
    uint64_t frames_from_device_ = 0;
    uint64_t blocks_from_device_ = 0;
};
