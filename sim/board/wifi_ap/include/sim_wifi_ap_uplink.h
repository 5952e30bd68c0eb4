#pragma once

// In real time, what stands behind the access point's host address: a user-mode stack (libslirp) that maps
// 192.168.50.2 onto this machine's loopback, so that services of this machine (a test's broker or update server)
// are reachable from the device by the access point's names, and that forwards loopback ports of this machine to
// the device's leased address. Nothing else leaves the process: the access point passes only frames for the
// host address.

#include "sim_wifi_ap.h"

#include <sim_slirp.h>

#include <memory>
#include <string>
#include <vector>

class SimWifiUplink {
  public:
    SimWifiUplink(SimWifiAccessPoint& access_point, std::vector<SimSlirpForward> forwards);
    ~SimWifiUplink();
    SimWifiUplink(const SimWifiUplink&) = delete;
    SimWifiUplink& operator=(const SimWifiUplink&) = delete;

    /** Plugs into the access point and starts the stack's thread; the stack opens at the device's first lease
     * (and again when its address changes). */
    void start();
    void stop();
    /** The device's address the forwards go to, "a.b.c.d"; empty before a lease. */
    std::string device_address();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
