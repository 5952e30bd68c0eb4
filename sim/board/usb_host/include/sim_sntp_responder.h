#pragma once

// The computer's time server on the USB network: it answers ARP for its own address and SNTP requests on UDP
// port 123 there with the computer's clock plus a settable offset, or stays silent. It works on whole
// Ethernet frames, so it sits on the link in virtual time as well as next to the user-mode stack in real
// time.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class SimSntpResponder {
  public:
    using Mac = std::array<uint8_t, 6>;
    using Ip = std::array<uint8_t, 4>;
    /** UTC milliseconds since 1970: the computer's clock. */
    using Clock = std::function<int64_t()>;

    explicit SimSntpResponder(Ip address = {10, 0, 4, 21}, Mac mac = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x01});

    /** Takes a frame from the device; true when it was for the responder (`answer` then holds the reply, or
     * is empty while silent). Frames for anyone else are left alone. */
    bool receive(const uint8_t* frame, size_t length, std::vector<uint8_t>* answer);

    /** Whether ARP requests for the address are answered (off when another stack answers them). */
    void set_answer_arp(bool on) { answer_arp_ = on; }
    void set_offset_ms(int64_t offset) { offset_ms_ = offset; }
    int64_t offset_ms() const { return offset_ms_; }
    void set_silent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    /** Replaces the computer's clock (the real-time clock of this machine by default). */
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_address(Ip address) { address_ = address; }
    Ip address() const { return address_; }
    /** SNTP requests seen, answered or not. */
    int requests() const { return requests_; }

  private:
    std::vector<uint8_t> arp_reply(const uint8_t* frame) const;
    std::vector<uint8_t> sntp_reply(const uint8_t* frame, size_t ip, size_t udp) const;

    Ip address_;
    Mac mac_;
    Clock clock_;
    std::atomic<bool> answer_arp_{true};
    std::atomic<bool> silent_{false};
    std::atomic<int64_t> offset_ms_{0};
    std::atomic<int> requests_{0};
};
