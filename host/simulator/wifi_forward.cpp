/*
 * Moves the Wi-Fi port options from the command line into a list, then in real time reserves those
 * ports and starts an uplink behind the simulated access point, so the options must be taken
 * first.
 */
#include "wifi_forward.h"

#include <sim_coprocessor_wifi.h>
#include <sim_wifi_ap_uplink.h>

#include <cstdio>

namespace sim_host {

namespace {

std::vector<SimSlirpForward> g_forwards;

} // namespace

bool wifi_forward_take_options(std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> rest;
    for(size_t i = 0; i < arguments.size(); i++) {
        if(arguments[i] != "--wifi-forward") {
            rest.push_back(arguments[i]);
            continue;
        }
        SimSlirpForward forward;
        if(i + 1 >= arguments.size() || !sim_slirp_forward_parse(arguments[i + 1], &forward)) {
            error = "--wifi-forward takes HOSTPORT:DEVICEPORT[/udp]";
            return false;
        }
        g_forwards.push_back(forward);
        i++;
    }
    // On an error this is not reached, and the caller keeps the full list.
    arguments = rest;
    return true;
}

const char* wifi_forward_usage() {
    return "       [--wifi-forward HOSTPORT:DEVICEPORT[/udp]]... (over the Wi-Fi network once the device has joined; "
           "real time only)\n";
}

bool wifi_forward_start(bool real_time, std::string& error) {
    if(!real_time) {
        if(!g_forwards.empty()) std::fprintf(stderr, "velmora-sim: --wifi-forward does nothing in virtual time\n");
        return true;
    }
    // All ports are reserved before the uplink exists, so a failure returns with nothing started.
    // With no forwards the uplink still starts.
    for(const SimSlirpForward& forward : g_forwards) {
        if(!sim_slirp_forward_reserve(forward, error)) return false;
    }
    static SimWifiUplink uplink(sim_coprocessor_wifi_access_point(), g_forwards);
    uplink.start();
    return true;
}

} // namespace sim_host
