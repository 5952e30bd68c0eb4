#pragma once

namespace sim_host {

/** The word of the facts the co-processor reports on its channel 9. */
void facts_words_register();

} // namespace sim_host
