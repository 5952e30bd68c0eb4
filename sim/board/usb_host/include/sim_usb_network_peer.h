#pragma once

// The host computer's side of the USB network, as a person's computer would use it: once the device is
// enumerated it leases an address from the device's DHCP server and then carries Ethernet frames between the
// link and a user-mode TCP/IP stack (libslirp) that forwards loopback ports of this machine into the device.
// The device's own traffic never leaves the process: the stack is restricted to the forwarded ports.

#include "sim_slirp.h"
#include "sim_sntp_responder.h"
#include "sim_usb_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using SimUsbForward = SimSlirpForward;

class SimUsbNetworkPeer {
  public:
    /** `responder` (may be null) answers SNTP at the leased address ahead of the user-mode stack, which lets
     * nothing out. */
    SimUsbNetworkPeer(SimUsbHost& host, std::vector<SimUsbForward> forwards, SimSntpResponder* responder = nullptr);
    ~SimUsbNetworkPeer();
    SimUsbNetworkPeer(const SimUsbNetworkPeer&) = delete;
    SimUsbNetworkPeer& operator=(const SimUsbNetworkPeer&) = delete;

    /** Starts the peer's host thread (leases, forwarding); stop() or the destructor ends it. */
    void start();
    void stop();

    /** True while the forwards are listening (after a lease). */
    bool forwarding();
    /** The leased address as "a.b.c.d", empty before a lease. */
    std::string address();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
