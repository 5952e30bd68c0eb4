#pragma once

// The control word "wifi": what a person does to the wireless network around the device.
//   wifi ap add NAME SECURITY [PASS]    an access point comes into range (SECURITY as
//   sim_coprocessor_wifi_security_parse) wifi ap drop|restore|remove [NAME]  it goes out of range, comes back, or is
//   gone for good (default: the one joined) wifi ap list                        the access points and whether they are
//   in range wifi silent [on|off]                the co-processor's Wi-Fi stops (or resumes) answering wifi status what
//   the radio has joined, and the leases of the access point

#include <string>
#include <vector>

/** How the word's arguments are written, for the console's help. */
extern const char* const kSimCoprocessorWifiWordArguments;
/** Runs the word (arguments[0] is "wifi"); false with `reply` set on an error, else `reply` says what happened. */
bool sim_coprocessor_wifi_word(const std::vector<std::string>& arguments, std::string& reply);
