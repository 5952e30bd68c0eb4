#pragma once

namespace sim_host {

/** The word of the light that falls on the device's light sensor. */
void light_words_register();

} // namespace sim_host
