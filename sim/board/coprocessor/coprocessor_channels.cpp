#include "sim_coprocessor_channels.h"

#include "sim_coprocessor.h"
#include "sim_cpu.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr uint64_t kMs = 1000000ull;
constexpr uint8_t kDeviceButton = 0;
constexpr uint8_t kDeviceSwitch = 1;
constexpr uint8_t kDeviceEncoder = 2;

struct Channels {
    std::mutex mutex;
    bool echo = false;
    std::vector<std::vector<uint8_t>> lights;
};

Channels g;

bool report(uint8_t device, uint8_t b2, uint8_t b3) {
    const uint8_t bytes[4] = {device, 0, b2, b3};
    return sim_coprocessor_send(SIM_COPROCESSOR_INPUT_CHANNEL, bytes, sizeof(bytes));
}

void release_later(void* context) {
    const auto button = uint8_t(reinterpret_cast<uintptr_t>(context));
    sim_coprocessor_input_button(button, false);
}

void on_lights(void*, uint8_t, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.lights.emplace_back(data, data + size);
    if(g.echo) {
        std::fprintf(stderr, "coprocessor: status lights");
        for(size_t i = 0; i < size; i++)
            std::fprintf(stderr, " %02X", data[i]);
        std::fprintf(stderr, "\n");
    }
}

} // namespace

extern "C" {

void sim_coprocessor_channels_attach(void) {
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.lights.clear();
    }
    sim_coprocessor_set_handler(SIM_COPROCESSOR_LIGHTS_CHANNEL, on_lights, nullptr);
}

bool sim_coprocessor_input_button(uint8_t button, bool pressed) {
    return report(kDeviceButton, button, pressed ? 0 : 1);
}

bool sim_coprocessor_input_hold(uint8_t button, uint32_t ms) {
    if(!sim_coprocessor_input_button(button, true))
        return false;
    sim_event_schedule_in(uint64_t(ms) * kMs, release_later, reinterpret_cast<void*>(uintptr_t(button)));
    return true;
}

bool sim_coprocessor_input_switch(uint8_t position) {
    return report(kDeviceSwitch, position, 0);
}

bool sim_coprocessor_input_encoder(int16_t delta) {
    const auto raw = uint16_t(delta);
    return report(kDeviceEncoder, uint8_t(raw & 0xFF), uint8_t(raw >> 8));
}

bool sim_coprocessor_input_raw(const uint8_t* bytes, size_t size) {
    return sim_coprocessor_send(SIM_COPROCESSOR_INPUT_CHANNEL, bytes, size);
}

void sim_coprocessor_lights_set_echo(bool echo) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.echo = echo;
}

size_t sim_coprocessor_lights_count(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.lights.size();
}

size_t sim_coprocessor_lights_get(size_t index, uint8_t* out, size_t size) {
    std::lock_guard<std::mutex> lock(g.mutex);
    if(index >= g.lights.size())
        return 0;
    const auto& frame = g.lights[index];
    for(size_t i = 0; i < frame.size() && i < size; i++)
        out[i] = frame[i];
    return frame.size();
}

} // extern "C"
