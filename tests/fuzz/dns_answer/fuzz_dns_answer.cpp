// DNS answers come from the network: names, counts and record lengths are all untrusted.

#include <mg_net.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t ip[4];
    uint16_t id = size >= 2 ? uint16_t(data[0] << 8 | data[1]) : 0;
    (void)mg_dns_parse_answer(data, size, id, ip);
    return 0;
}
