#pragma once

// The wireless network's host side: the loopback ports of this machine that reach the device over Wi-Fi, and
// this machine's loopback behind the access point's host address.

#include <string>
#include <vector>

namespace sim_host {

/** Takes every "--wifi-forward HOSTPORT:DEVICEPORT[/udp]" out of `arguments`; false with `error` set on a bad one. */
bool wifi_forward_take_options(std::vector<std::string>& arguments, std::string& error);
/** Usage line of the option above. */
const char* wifi_forward_usage();
/** In real time plugs this machine in behind the access point (its forwards listen once the device has a lease);
 * in virtual time the access point's network has nobody behind it. False with `error` when a forwarded port
 * cannot be bound. */
bool wifi_forward_start(bool real_time, std::string& error);

} // namespace sim_host
