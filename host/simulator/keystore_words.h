#pragma once

namespace sim_host {

/** The console's words for the co-processor's key store: its TLS channel and its user-data area. */
void keystore_words_register();

} // namespace sim_host
