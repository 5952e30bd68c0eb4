/*
 * Adds the console words that act on the device from outside: its keys, mode switch and knob, and
 * the wireless peers around it. Each input handler checks its arguments, turns them into a code or
 * a number and hands that to the simulated co-processor; a bad line is answered with the usage, a
 * refused send with a reason. The wireless words go straight to the co-processor's own handlers.
 * None is marked immediate, so once the board runs they are executed in a board event.
 */
#include "device_words.h"

#include "control.h"

#include <sim_coprocessor_ble_words.h>
#include <sim_coprocessor_channels.h>
#include <sim_coprocessor_matter_words.h>
#include <sim_coprocessor_wifi_words.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sim_host {

namespace {

struct Name {
    const char* word;
    uint8_t value;
};

constexpr Name kButtons[] = {
    {"ok", SimCoprocessorButtonOk}, {"back", SimCoprocessorButtonBack}, {"start", SimCoprocessorButtonStart}};
// The usage texts in switch_to and device_words_register repeat these words, so a change here has
// to be made there too.
constexpr Name kPositions[] = {{"vorn", 0}, {"status", 1}, {"off", 2}, {"apps", 3}, {"settings", 4}};

// Matches the exact spelling, case included, and leaves the value untouched on a miss.
template <size_t N> bool lookup(const Name (&names)[N], const std::string& word, uint8_t& value) {
    for(const Name& name : names) {
        if(word == name.word) {
            value = name.value;
            return true;
        }
    }
    return false;
}

bool whole_number(const std::string& text, long min, long max, long& value) {
    if(text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise refuse
    // a good number. A leading "+" is accepted, as in "+3"; "3x" fails because the end is not
    // reached.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && value >= min && value <= max;
}

bool sent(bool ok, std::string& reply) {
    if(!ok) reply = "the co-processor's key channel is not open yet";
    return ok;
}

bool press(const std::vector<std::string>& arguments, std::string& reply) {
    uint8_t button;
    if(arguments.size() != 2 || !lookup(kButtons, arguments[1], button)) {
        reply = "press ok|back|start";
        return false;
    }
    // A short press is a hold of 0 ms.
    return sent(sim_coprocessor_input_hold(button, 0), reply);
}

bool hold(const std::vector<std::string>& arguments, std::string& reply) {
    uint8_t button;
    long ms;
    if(arguments.size() != 3 || !lookup(kButtons, arguments[1], button) || !whole_number(arguments[2], 0, 600000, ms)) {
        reply = "hold ok|back|start MS (0 to 600000)";
        return false;
    }
    // The range check has already ruled out negative values, so the cast keeps the number.
    return sent(sim_coprocessor_input_hold(button, uint32_t(ms)), reply);
}

bool switch_to(const std::vector<std::string>& arguments, std::string& reply) {
    uint8_t position;
    if(arguments.size() != 2 || !lookup(kPositions, arguments[1], position)) {
        reply = "switch vorn|status|off|apps|settings";
        return false;
    }
    return sent(sim_coprocessor_input_switch(position), reply);
}

bool turn(const std::vector<std::string>& arguments, std::string& reply) {
    long steps;
    // Zero is refused because it has no direction.
    if(arguments.size() != 2 || !whole_number(arguments[1], -100, 100, steps) || steps == 0) {
        reply = "turn +N|-N (1 to 100 steps)";
        return false;
    }
    // The co-processor reports one step a report.
    bool ok = true;
    // "-3" sends three reports of -1. The loop stops at the first refused one, and the steps
    // already sent stay in effect.
    for(long i = 0; i < std::labs(steps) && ok; i++) ok = sim_coprocessor_input_encoder(steps > 0 ? 1 : -1);
    return sent(ok, reply);
}

} // namespace

// Must run before a script is loaded, since control_load_script rejects words it cannot find. The
// order here is also the order in the help list.
void device_words_register() {
    control_register({"press", "ok|back|start", "a short press of the key", false, press});
    control_register({"hold", "ok|back|start MS", "the key held down for MS simulated milliseconds", false, hold});
    control_register(
        {"switch", "vorn|status|off|apps|settings", "the mode switch moved to the position", false, switch_to});
    control_register({"turn", "+N|-N", "the knob turned N steps up (+) or down (-)", false, turn});
    control_register({"wifi", kSimCoprocessorWifiWordArguments, "the wireless network around the device", false,
                      sim_coprocessor_wifi_word});
    control_register({"phone", kSimCoprocessorBleWordArguments, "a phone next to the device, over BLE", false,
                      sim_coprocessor_ble_word});
    control_register({"controller", kSimCoprocessorMatterWordArguments, "a smart-home controller near the device",
                      false, sim_coprocessor_matter_word});
}

} // namespace sim_host
