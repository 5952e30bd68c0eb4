/*
 * Takes the --forward options off the command line, then brings up a simulated USB link, host and
 * network peer. Options must be taken before the start call, which hands the collected list to the
 * peer. In virtual time the start ends once the host is attached, without a peer.
 */
#include "usb_forward.h"

#include <sim_usb_host.h>
#include <sim_usb_network_peer.h>
#include <usb_dcd.h>

namespace sim_host {

namespace {

std::vector<SimUsbForward> g_forwards;
bool g_forwards_given = false;

// HTTP, the command line and iperf, on loopback ports that need no privileges.
const SimUsbForward kDefaultForwards[] = {{8080, 80}, {2323, 23}, {5001, 5001}};

} // namespace

bool usb_forward_take_options(std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> rest;
    for(size_t i = 0; i < arguments.size(); i++) {
        if(arguments[i] != "--forward") {
            rest.push_back(arguments[i]);
            continue;
        }
        SimUsbForward forward;
        if(i + 1 >= arguments.size() || !sim_usb_forward_parse(arguments[i + 1], &forward)) {
            error = "--forward takes HOSTPORT:DEVICEPORT";
            return false;
        }
        g_forwards.push_back(forward);
        g_forwards_given = true;
        // Steps over the value, which was parsed as part of this option.
        i++;
    }
    arguments = rest;
    return true;
}

const char* usb_forward_usage() {
    return "       [--forward HOSTPORT:DEVICEPORT]... (default 8080:80 2323:23 5001:5001, on 127.0.0.1)\n";
}

void usb_forward_start(bool real_time) {
    static SimUsbLink link;
    static SimUsbHost host(link);
    usb_dcd_register(0, link.dcd());
    host.attach(UsbSpeedHigh);
    if(!real_time) return; // host sockets make no sense in virtual time
    // One given option replaces the whole default list: `--forward 9000:80` alone leaves 2323 and
    // 5001 unforwarded.
    if(!g_forwards_given) g_forwards.assign(std::begin(kDefaultForwards), std::end(kDefaultForwards));
    static SimUsbNetworkPeer peer(host, g_forwards);
    peer.start();
}

} // namespace sim_host
