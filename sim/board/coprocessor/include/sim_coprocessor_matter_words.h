#pragma once

// The control word "controller": what a person does with a smart-home controller near the device.
//   controller commission CODE      commissions with the manual code (or QR payload) the device showed
//   controller on|off|remove        turns the switch, or removes the device from the controller's fabric
//   controller status | controller silent [on|off] | controller provisioned on|off | controller fault NAME

#include <string>
#include <vector>

extern const char* const kSimCoprocessorMatterWordArguments;
/** Runs the word (arguments[0] is "controller"); false with `reply` set on an error. */
bool sim_coprocessor_matter_word(const std::vector<std::string>& arguments, std::string& reply);
