#pragma once

// A user-mode TCP/IP stack (libslirp) on a host thread of its own, playing the machines on the far side of one
// of the device's simulated networks: frames from the device go in through `input`, what the stack answers comes
// out through the output callbacks (on its thread, or on the caller's during `input`). The stack is opened for
// one network at a time, with its loopback port forwards into the device; between `open` and `close` the thread
// polls its sockets and timers.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SimSlirpForward {
    uint16_t host_port; /**< on 127.0.0.1 */
    uint16_t device_port;
    bool udp = false;
};

/** Parses "HOSTPORT:DEVICEPORT", optionally followed by "/tcp" or "/udp"; false when either is not a port number
 * 1..65535. */
bool sim_slirp_forward_parse(const std::string& text, SimSlirpForward* forward);
/** "HOSTPORT->DEVICEPORT", with "/udp" for a UDP forward. */
std::string sim_slirp_forward_text(const SimSlirpForward& forward);
/** Binds the forward's loopback port now, so that a port in use is found out at start-up (false with `error`)
 * rather than when the stack opens; a TCP port stays bound for the whole run. */
bool sim_slirp_forward_reserve(const SimSlirpForward& forward, std::string& error);

struct SimSlirpNetwork {
    using Ip = std::array<uint8_t, 4>;
    Ip network;
    Ip netmask;
    Ip host; /**< the stack's own address on the network */
    Ip device; /**< where the forwards go */
    uint16_t mtu = 1500;
    /** The device may open connections to this machine's loopback through the host address; otherwise the
     * device's frames pass only as the answers of a forward (from a forwarded port). Either way the stack takes
     * only frames for its own address: nothing the device sends leaves the process but to this machine's
     * loopback. */
    bool host_services = false;
};

class SimSlirp {
  public:
    struct Output {
        std::function<void(const uint8_t* frame, size_t length)> frame;
        /** Around each burst of frames (may be empty): what the stack answers at once can go out together. */
        std::function<void()> burst_begin;
        std::function<void()> burst_end;
    };
    /** `turn` (may be empty) runs on the stack's thread at least every 50 ms, outside the stack's lock. */
    explicit SimSlirp(Output output, std::function<void()> turn = {});
    ~SimSlirp();
    SimSlirp(const SimSlirp&) = delete;
    SimSlirp& operator=(const SimSlirp&) = delete;

    /** Starts the thread; stop() or the destructor ends it (and closes the stack). */
    void start();
    void stop();

    /** Opens the stack for `network` with the forwards (closing one open before); false when libslirp cannot be
     * loaded (reported once: the network then has nobody behind it). A forward that cannot listen is reported
     * and left out. */
    bool open(const SimSlirpNetwork& network, const std::vector<SimSlirpForward>& forwards);
    void close();
    bool is_open();
    /** One frame from the device; a frame for any other address than the stack's is dropped. */
    void input(const uint8_t* frame, size_t length);
    /** Frames from the device that input() dropped. */
    uint64_t dropped();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
