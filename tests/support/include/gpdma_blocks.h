#pragma once

// Channel set-ups shared by the DMA model's tests and those of the peripherals it feeds.

#include <sim_gpdma.h>

namespace sim_test {

// One block from memory to the request's peripheral.
inline SimGpdmaConfig transmit_block(SimGpdmaRequest request, const void* source, uint32_t size) {
    SimGpdmaConfig config{};
    config.request = request;
    config.direction = SimGpdmaDirectionMemoryToPeripheral;
    config.source = source;
    config.source_increment = true;
    config.block_bytes = size;
    return config;
}

} // namespace sim_test
