#pragma once

// The control word "phone": what a person does with a phone next to the device.
//   phone connect [ADDRESS] | phone disconnect   the phone connects to the advertising device, or leaves
//   phone read S.C                               the value of characteristic C of GATT service S
//   phone write S.C TEXT                         the phone writes TEXT there
//   phone http REQUEST                           one exchange over the HTTP repeater; the answer is printed
//   phone status | phone silent [on|off] | phone fault NAME

#include <string>
#include <vector>

extern const char* const kSimCoprocessorBleWordArguments;
/** Runs the word (arguments[0] is "phone"); false with `reply` set on an error. */
bool sim_coprocessor_ble_word(const std::vector<std::string>& arguments, std::string& reply);
