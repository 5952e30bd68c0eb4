#pragma once

// The wireless network behind the co-processor's radio: the access point's router on the network 192.168.50.0/24,
// with its own ARP, a DHCP server and a DNS server that answers from a name table. Frames from the device (the
// station) that are for the host address 192.168.50.2 go to the uplink, everything else the router does not serve
// is dropped; the uplink's frames go to the station. In real time the uplink is a user-mode stack that maps the
// host address onto this machine's loopback; in virtual time a test may plug in its own. It works on whole
// Ethernet frames; the calls may come from any thread.

#include <sim_ethernet.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class SimWifiAccessPoint {
  public:
    using Mac = sim_ethernet::Mac;
    using Ip = sim_ethernet::Ip;
    using Output = std::function<void(const uint8_t* frame, size_t length)>;

    static constexpr Ip kNetwork = {192, 168, 50, 0};
    static constexpr Ip kNetmask = {255, 255, 255, 0};
    static constexpr Ip kRouter = {192, 168, 50, 1};
    static constexpr Ip kHost = {192, 168, 50, 2};
    static constexpr Mac kRouterMac = {0x02, 0x41, 0x50, 0x00, 0x00, 0x01};
    static constexpr uint8_t kPoolFirst = 100; /**< leases go from .100 */
    static constexpr uint8_t kPoolSize = 100;
    static constexpr uint32_t kLeaseSeconds = 3600;

    struct Lease {
        Mac mac;
        Ip address;
        std::string host_name; /**< as the client sent it (option 12), empty when none */
        bool bound = false; /**< acknowledged, not released */
    };

    SimWifiAccessPoint();

    /** Where frames for the device go. */
    void set_station_output(Output output);
    /** Where frames for the host address go; empty: they are dropped. */
    void set_uplink(Output output);
    /** Sees every frame from the device before anything else (tests). */
    void set_monitor(Output monitor);
    /** Called with each lease as it is acknowledged (on the caller of from_station). */
    void set_lease_handler(std::function<void(const Lease&)> handler);

    /** A frame from the device. */
    void from_station(const uint8_t* frame, size_t length);
    /** A frame from the uplink for the device. */
    void from_uplink(const uint8_t* frame, size_t length);

    /** Adds a name (case is ignored; "*.test" stands for every name ending in ".test"). The table starts with
     * "*.test" at the host address, so that test services on this machine's loopback are reachable by name. */
    void dns_add(const std::string& name, const Ip& address);
    void dns_clear();
    /** Whether DISCOVER and REQUEST are answered (on by default). */
    void set_dhcp(bool on);

    std::vector<Lease> leases();
    uint32_t dns_queries();
    /** Frames from the device that nobody on the network takes. */
    uint32_t dropped();

  private:
    struct Name {
        std::string name; // lower case
        Ip address;
    };
    void dhcp(const sim_ethernet::Udp& datagram, std::vector<std::vector<uint8_t>>& answers);
    void dns(const sim_ethernet::Udp& datagram, std::vector<std::vector<uint8_t>>& answers);
    bool resolve(const std::string& name, Ip* address);

    std::mutex mutex_;
    Output station_;
    Output uplink_;
    Output monitor_;
    std::function<void(const Lease&)> lease_handler_;
    std::vector<Name> names_;
    std::vector<Lease> leases_;
    bool dhcp_on_ = true;
    uint32_t dns_queries_ = 0;
    uint32_t dropped_ = 0;
};
