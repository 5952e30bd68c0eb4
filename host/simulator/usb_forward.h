#pragma once

// The computer on the other end of the device's USB cable, and the loopback ports it forwards into the device.

#include <string>
#include <vector>

namespace sim_host {

/** Takes every "--forward HOSTPORT:DEVICEPORT" and "--usb-script EVENT@MS,..." (unplug, replug, suspend,
 * resume) out of `arguments`; false with `error` set on a bad one. */
bool usb_forward_take_options(std::vector<std::string>& arguments, std::string& error);
/** Usage line of the options above. */
const char* usb_forward_usage();
/** Plugs the simulated computer in; in real time it also leases an address and forwards the ports. Call before
 * the firmware starts. False with `error` set when a forwarded port cannot be bound. */
bool usb_forward_start(bool real_time, std::string& error);
/** The cable pulled or put back: the data link, VBUS (with the charger's interrupt) and the CC lines together. */
void usb_cable_set(bool plugged);

} // namespace sim_host
