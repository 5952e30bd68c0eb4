/*
 * Works out the amplifier's mode only when asked: attaching records the pin's level and the time,
 * and each query first replays the trace entries added since the previous one, then answers from
 * the resulting edge count.
 */
#include "sim_ns4168.h"

#include <sim_cpu.h>
#include <sim_gpio.h>

namespace {

constexpr uint8_t kPort = 7; // H
constexpr uint8_t kPin = 3;

struct Amplifier {
    bool level = false;
    uint64_t low_since = 0;
    uint64_t seen_ns = 0; // trace entries up to this time are consumed
    size_t seen_at_time = 0; // entries of exactly `seen_ns` already consumed
    uint32_t count = 0;
    uint32_t edges = 0;
};

Amplifier amp;

void edge(bool level, uint64_t at) {
    if(level == amp.level) return;
    amp.level = level;
    if(!level) {
        amp.low_since = at;
        return;
    }
    amp.edges++;
    // A low from 100 us to 250 us restarts the count at 1; a further low of 2 us makes it 2.
    amp.count = at - amp.low_since >= SIM_NS4168_OFF_NS ? 1 : amp.count + 1;
}

void update() {
    const size_t count = sim_gpio_trace_count();
    size_t same_time = 0;
    uint64_t last = amp.seen_ns;
    for(size_t i = 0; i < count; i++) {
        SimGpioChange change;
        if(!sim_gpio_trace_get(i, &change)) continue;
        if(change.time_ns < amp.seen_ns) continue;
        // Changes can share a timestamp, so time alone cannot mark the place: with two entries at
        // `seen_ns` consumed, two are skipped and a third is still taken.
        if(change.time_ns == amp.seen_ns && same_time < amp.seen_at_time) {
            same_time++;
            continue;
        }
        if(change.time_ns != last) {
            last = change.time_ns;
            same_time = 0;
        }
        same_time++;
        amp.seen_ns = change.time_ns;
        amp.seen_at_time = same_time;
        if(change.port == kPort && change.pin == kPin) edge(change.level, change.time_ns);
    }
}

} // namespace

extern "C" {

void sim_ns4168_attach(void) {
    amp = Amplifier{};
    amp.seen_ns = sim_clock_now_ns();
    amp.level = sim_gpio_get_level(&sim_gpio_port_h, kPin);
    amp.low_since = amp.seen_ns;
    // Changes of this instant before the attach are history.
    for(size_t i = 0; i < sim_gpio_trace_count(); i++) {
        SimGpioChange change;
        if(sim_gpio_trace_get(i, &change) && change.time_ns == amp.seen_ns) amp.seen_at_time++;
    }
}

uint32_t sim_ns4168_get_mode(void) {
    update();
    if(!amp.level) {
        // No edge marks the switch-off, so the clock decides; a shorter low keeps the count.
        if(sim_clock_now_ns() - amp.low_since >= SIM_NS4168_OFF_NS) return 0;
    }
    return amp.count;
}

bool sim_ns4168_is_on(void) {
    // During a short low the mode is still nonzero, hence the level test.
    return sim_ns4168_get_mode() != 0 && amp.level;
}

uint32_t sim_ns4168_rising_edges(void) {
    update();
    return amp.edges;
}

} // extern "C"
