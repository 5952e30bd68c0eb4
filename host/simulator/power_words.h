#pragma once

namespace sim_host {

/** The words of the cable, the battery and the load the device draws. */
void power_words_register();

} // namespace sim_host
