/*
 * Joins the access point to a user-mode network stack: frames for the host address go into slirp,
 * and what slirp sends back goes to the device. start() plugs in the callbacks, and a newly leased
 * address reported to leased() opens the stack with the loopback forwards. stop() undoes this and
 * also runs from the destructor. The callbacks hold a plain pointer to Impl, and Impl a reference
 * to the access point, which must therefore outlive the uplink.
 */
#include "sim_wifi_ap_uplink.h"

#include <cstdio>
#include <mutex>

struct SimWifiUplink::Impl {
    SimWifiAccessPoint& access_point;
    std::vector<SimSlirpForward> forwards;
    SimSlirp slirp{SimSlirp::Output{
        [this](const uint8_t* frame, size_t length) { access_point.from_uplink(frame, length); }, {}, {}}};
    std::mutex mutex;
    SimWifiAccessPoint::Ip device{};
    bool opened = false;

    Impl(SimWifiAccessPoint& ap, std::vector<SimSlirpForward> f) : access_point(ap), forwards(std::move(f)) {}

    // On the access point's caller (device-model context): the stack comes up for the address just leased.
    void leased(const SimWifiAccessPoint::Lease& lease) {
        {
            std::lock_guard lock(mutex);
            // The same address can be reported again after a release and a new request; the stack
            // is then left as it is.
            if(opened && lease.address == device) return;
            device = lease.address;
            opened = true;
        }
        SimSlirpNetwork network{};
        network.network = SimWifiAccessPoint::kNetwork;
        network.netmask = SimWifiAccessPoint::kNetmask;
        network.host = SimWifiAccessPoint::kHost;
        network.device = lease.address;
        // One Ethernet frame must fit one link frame: 1019 payload bytes less the 14-byte header.
        network.mtu = 1005;
        network.host_services = true;
        if(!slirp.open(network, forwards)) return;
        const auto& a = lease.address;
        std::fprintf(stderr, "wifi network peer: %u.%u.%u.%u joined, forwarding", a[0], a[1], a[2], a[3]);
        for(const SimSlirpForward& f : forwards)
            std::fprintf(stderr, " 127.0.0.1:%s", sim_slirp_forward_text(f).c_str());
        std::fprintf(stderr, "\n");
    }
};

SimWifiUplink::SimWifiUplink(SimWifiAccessPoint& access_point, std::vector<SimSlirpForward> forwards)
    : impl_(std::make_unique<Impl>(access_point, std::move(forwards))) {}

SimWifiUplink::~SimWifiUplink() {
    stop();
}

void SimWifiUplink::start() {
    Impl* impl = impl_.get();
    impl->access_point.set_uplink([impl](const uint8_t* frame, size_t length) { impl->slirp.input(frame, length); });
    impl->access_point.set_lease_handler([impl](const SimWifiAccessPoint::Lease& lease) { impl->leased(lease); });
    impl->slirp.start();
}

void SimWifiUplink::stop() {
    // The callbacks go first, so that frames arriving from now on are not handed to a stack that
    // is closing.
    impl_->access_point.set_uplink({});
    impl_->access_point.set_lease_handler({});
    impl_->slirp.stop();
    impl_->slirp.close();
    std::lock_guard lock(impl_->mutex);
    // Lets leased() open the stack after another start(), even for the same address.
    impl_->opened = false;
}

std::string SimWifiUplink::device_address() {
    std::lock_guard lock(impl_->mutex);
    if(!impl_->opened) return "";
    const auto& a = impl_->device;
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}
