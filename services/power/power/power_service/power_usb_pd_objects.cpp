#include "power_usb_pd.h"

#include <core/check.h>

// Apart from the sink: the parser of what the cable brings needs no port to be tested.

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" uint8_t power_usb_pd_parse_capabilities(const uint8_t* objects, uint8_t count, PowerPdCapability* caps) {
    teko_check(count <= 7);
    uint8_t stored = 0;
    for(uint8_t p = 1; p <= count && stored < POWER_PD_CAPS_MAX; p++) {
        const uint32_t pdo = le32(objects + 4 * (p - 1));
        const uint32_t kind = pdo >> 30;
        if(kind == 0) {
            const uint32_t mv = ((pdo >> 10) & 0x3FF) * 50;
            const uint32_t ma = (pdo & 0x3FF) * 10;
            caps[stored++] = PowerPdCapability{mv, mv, ma > 3000 ? 3000 : ma, p, true};
        } else if(kind == 3 && ((pdo >> 28) & 0x3) == 0) {
            const uint32_t ma = (pdo & 0x7F) * 50;
            caps[stored++] = PowerPdCapability{((pdo >> 8) & 0xFF) * 100, ((pdo >> 17) & 0xFF) * 100,
                                               ma > 3000 ? 3000 : ma, p, false};
        }
    }
    return stored;
}
