#pragma once

namespace sim_host {

/** The words of what a person does with the device's keys, mode switch and knob. */
void device_words_register();

} // namespace sim_host
