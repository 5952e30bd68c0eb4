// SNTP replies come from the network: any datagram must parse to a time or -1, never read outside itself.

#include <mg_net.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t ms = mg_sntp_parse(data, size, nullptr);
    // With the origin taken from the datagram itself the answer matches, so the time path is reached too.
    int64_t same = size >= 32 ? mg_sntp_parse(data, size, data + 24) : -1;
    if(size >= 32 && same != ms) std::abort();
    if(ms < -1) std::abort();
    return 0;
}
