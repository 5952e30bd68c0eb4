/*
 * Plays the computer's network side of a USB cable: it leases an address from the device by DHCP,
 * then opens a user-mode stack at that address with the given port forwards. The stack calls
 * turn() repeatedly, and turn() compares the host's enumeration state with the last one it
 * handled. The host's single frame handler feeds the DHCP client first and is replaced by one that
 * feeds slirp once the lease is bound. A new enumeration or a lost one tears all of this down.
 */
#include "sim_usb_network_peer.h"

#include "sim_dhcp_client.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

// The first byte, 0x02, marks a locally administered unicast address.
constexpr SimDhcpClient::Mac kHostMac = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x01};
constexpr int kDhcpRetryMs = 1000;

} // namespace

struct SimUsbNetworkPeer::Impl {
    SimUsbHost& host;
    std::vector<SimUsbForward> forwards;
    SimSntpResponder* responder;
    // What slirp sends for one input or one poll goes out together.
    SimSlirp slirp{SimSlirp::Output{[this](const uint8_t* frame, size_t length) { host.send_frame(frame, length); },
                                    [this] { host.hold_frames(); }, [this] { host.release_frames(); }},
                   [this] { turn(); }};

    // Used on the stack's thread, and under `mutex` where the public calls read it.
    std::mutex mutex;
    // Shared, so a frame handler that has locked its weak pointer can finish even if teardown()
    // drops the client meanwhile.
    std::shared_ptr<SimDhcpClient> dhcp;
    int enumeration = 0;
    std::string address;
    bool forwarding = false;
    // Set an hour back so the first turn after enumeration can lease at once, without waiting for
    // the retry time.
    std::chrono::steady_clock::time_point last_discover = std::chrono::steady_clock::now() - std::chrono::hours(1);

    Impl(SimUsbHost& h, std::vector<SimUsbForward> f, SimSntpResponder* r)
        : host(h), forwards(std::move(f)), responder(r) {}

    void teardown() {
        // Detached before slirp closes, so frames are no longer directed at a closed stack.
        host.set_frame_handler(nullptr);
        slirp.close();
        std::lock_guard lock(mutex);
        address.clear();
        forwarding = false;
        dhcp.reset();
    }

    // The host's address comes from the device; slirp then plays the computer at that address.
    void start_slirp() {
        auto a = dhcp->address(), m = dhcp->netmask(), s = dhcp->server();
        SimSlirpNetwork network{};
        for(int i = 0; i < 4; i++) network.network[size_t(i)] = uint8_t(a[size_t(i)] & m[size_t(i)]);
        network.netmask = m;
        network.host = a;
        network.device = s;
        network.mtu = 1500;
        // If opening fails, forwarding stays false, and turn() tries again while the lease is
        // bound.
        if(!slirp.open(network, forwards)) return;
        char text[16];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        {
            std::lock_guard lock(mutex);
            // Set together under the lock, so the public calls can read them from other threads.
            address = text;
            forwarding = true;
        }
        std::fprintf(stderr, "usb network peer: leased %s from %u.%u.%u.%u, forwarding", text, s[0], s[1], s[2], s[3]);
        for(const SimUsbForward& f : forwards) std::fprintf(stderr, " 127.0.0.1:%s", sim_slirp_forward_text(f).c_str());
        std::fprintf(stderr, "\n");
        if(responder != nullptr) {
            responder->set_address(a);
            responder->set_answer_arp(false); // the user-mode stack answers for its own address
        }
        // In device-model context.
        host.set_frame_handler([this](const uint8_t* frame, size_t length) {
            std::vector<uint8_t> answer;
            // The responder sees each frame first. One it accepts never reaches slirp, even when
            // there is no answer to send.
            if(responder != nullptr && responder->receive(frame, length, &answer)) {
                if(!answer.empty()) host.send_frame(answer.data(), answer.size());
                return;
            }
            slirp.input(frame, length);
        });
    }

    void lease() {
        std::shared_ptr<SimDhcpClient> client = std::make_shared<SimDhcpClient>(kHostMac);
        {
            std::lock_guard lock(mutex);
            dhcp = client;
        }
        // The handler holds only a weak pointer, so it ignores frames once its client has been
        // replaced or torn down.
        std::weak_ptr<SimDhcpClient> weak = client;
        host.set_frame_handler([this, weak](const uint8_t* frame, size_t length) {
            auto bound = weak.lock();
            if(!bound) return;
            std::vector<uint8_t> answer = bound->receive(frame, length);
            if(!answer.empty()) host.send_frame(answer.data(), answer.size());
        });
        // Sent after the handler is installed, so a quick offer is not missed.
        std::vector<uint8_t> discover = client->discover();
        host.send_frame(discover.data(), discover.size());
    }

    // On the stack's thread: follows the cable's enumerations, leases and opens the stack once bound.
    void turn() {
        bool enumerated = host.enumerated();
        int enumerations = host.enumerations();
        // Comparing the counter also catches a re-enumeration between two turns, such as 1 to 2
        // with enumerated true both times.
        if(!enumerated || enumerations != enumeration) {
            if(slirp.is_open() || dhcp) teardown();
            if(enumerated) enumeration = enumerations;
        }
        if(enumerated && !slirp.is_open()) {
            auto now = std::chrono::steady_clock::now();
            // Checked before the retry time, so a bound client is not replaced by a new discover.
            if(dhcp && dhcp->bound()) {
                start_slirp();
            } else if(now - last_discover > std::chrono::milliseconds(kDhcpRetryMs)) {
                last_discover = now;
                lease();
            }
        }
    }
};

SimUsbNetworkPeer::SimUsbNetworkPeer(SimUsbHost& host, std::vector<SimUsbForward> forwards, SimSntpResponder* responder)
    : impl_(std::make_unique<Impl>(host, std::move(forwards), responder)) {}

SimUsbNetworkPeer::~SimUsbNetworkPeer() {
    // Removes the frame handler, which captures the Impl, before the Impl is destroyed.
    stop();
}

void SimUsbNetworkPeer::start() {
    impl_->slirp.start();
}

void SimUsbNetworkPeer::stop() {
    // The stack stops first, since a later turn() could lease or open again after the teardown.
    impl_->slirp.stop();
    impl_->teardown();
}

bool SimUsbNetworkPeer::forwarding() {
    std::lock_guard lock(impl_->mutex);
    return impl_->forwarding;
}

std::string SimUsbNetworkPeer::address() {
    std::lock_guard lock(impl_->mutex);
    return impl_->address;
}
