// Source_Capabilities objects from the charger at the other end of the USB-C cable. What is stored is a
// capability the request can be built from: in order, with its own position, no more than were offered.

#include <power_usb_pd.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t objects[28] = {};
    const uint8_t count = uint8_t((size < sizeof objects ? size : sizeof objects) / 4);
    std::memcpy(objects, data, size_t(count) * 4);
    PowerPdCapability caps[POWER_PD_CAPS_MAX];
    std::memset(caps, 0xA5, sizeof caps);
    const uint8_t stored = power_usb_pd_parse_capabilities(objects, count, caps);
    if(stored > count || stored > POWER_PD_CAPS_MAX) std::abort();
    uint8_t last = 0;
    for(uint8_t i = 0; i < stored; i++) {
        const PowerPdCapability& c = caps[i];
        if(c.pdo_id <= last || c.pdo_id > count || c.current_max > 3000) std::abort();
        if(c.is_fixed && c.voltage_min != c.voltage_max) std::abort();
        last = c.pdo_id;
    }
    return 0;
}
