#pragma once

// The host computer's DHCP client on the USB network: DISCOVER, REQUEST on the first OFFER, bound on its ACK.
// Works on whole Ethernet frames so that it can sit on any link.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class SimDhcpClient {
  public:
    using Mac = std::array<uint8_t, 6>;
    explicit SimDhcpClient(const Mac& mac, uint32_t xid = 0x5EED0001);

    /** Starts over: the DISCOVER frame to send. */
    std::vector<uint8_t> discover();
    /** Takes a frame from the network; returns the frame to answer with (empty for none). */
    std::vector<uint8_t> receive(const uint8_t* frame, size_t length);

    bool bound() const { return bound_; }
    /** Addresses as four bytes in network order. */
    std::array<uint8_t, 4> address() const { return address_; }
    std::array<uint8_t, 4> server() const { return server_; }
    std::array<uint8_t, 4> netmask() const { return netmask_; }
    uint32_t lease_seconds() const { return lease_; }
    int offers() const { return offers_; }

  private:
    std::vector<uint8_t> message(uint8_t type, const std::vector<uint8_t>& extra_options);

    Mac mac_;
    uint32_t xid_;
    bool bound_ = false;
    bool requested_ = false;
    int offers_ = 0;
    std::array<uint8_t, 4> address_{}, server_{}, netmask_{}, offered_{};
    uint32_t lease_ = 0;
};
