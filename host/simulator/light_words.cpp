#include "light_words.h"

#include "control.h"

#include <sim_bh1730.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sim_host {

namespace {

// Room light is mostly visible: the infrared channel sees a tenth of the visible count.
constexpr float kIrRatio = 0.1f;
// The sensor's count at gain 1 ends near 66000 lux.
constexpr double kMaxLux = 60000;

bool lux(const std::vector<std::string>& arguments, std::string& reply) {
    double value = -1;
    if(arguments.size() == 2 && !arguments[1].empty()) {
        char* end = nullptr;
        errno = 0;
        value = std::strtod(arguments[1].c_str(), &end);
        if(errno != 0 || *end != 0) value = -1;
    }
    if(!(value >= 0 && value <= kMaxLux)) {
        reply = "lux N (0 to 60000)";
        return false;
    }
    sim_bh1730_set_light(float(value), kIrRatio);
    return true;
}

} // namespace

void light_words_register() {
    control_register({"lux", "N", "the light on the light sensor, N lux", false, lux});
}

} // namespace sim_host
