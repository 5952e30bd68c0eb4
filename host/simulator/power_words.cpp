/*
 * Console words for the device's supply: the USB cable, the battery and the load current. Each
 * handler turns its one argument into calls on the cable or charger simulation, and a line it
 * cannot read changes nothing and answers with the usage text. Charge and load share one number
 * parser that insists on the unit.
 */
#include "power_words.h"

#include "control.h"
#include "usb_forward.h"

#include <sim_bq25798.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sim_host {

namespace {

// "15%" or "300mA": a whole number in [min, max] followed by exactly the unit.
bool number_with_unit(const std::string& text, const char* unit, long min, long max, long& value) {
    const std::string suffix(unit);
    // A text no longer than the unit holds no digits, so "%" alone is refused here and strtol gets
    // at least one character.
    if(text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string digits = text.substr(0, text.size() - suffix.size());
    // Refuses signs and blanks, which strtol would accept, and fractions such as "1.5%". A number
    // too long for `long` gets past this and is caught by errno.
    if(digits.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    // `value` is written even when the range check then fails, so callers use it after a true
    // result.
    value = std::strtol(digits.c_str(), &end, 10);
    return errno == 0 && *end == 0 && value >= min && value <= max;
}

bool usb(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() != 2 || (arguments[1] != "unplug" && arguments[1] != "replug")) {
        reply = "usb unplug|replug";
        return false;
    }
    usb_cable_set(arguments[1] == "replug");
    return true;
}

bool battery(const std::vector<std::string>& arguments, std::string& reply) {
    long percent = 0;
    if(arguments.size() == 2 && arguments[1] == "absent") {
        sim_bq25798_battery_set_present(false);
        return true;
    }
    if(arguments.size() == 2 && arguments[1] == "present") {
        sim_bq25798_battery_set_present(true);
        return true;
    }
    if(arguments.size() != 2 || !number_with_unit(arguments[1], "%", 0, 100, percent)) {
        reply = "battery N%|absent|present (N from 0 to 100)";
        return false;
    }
    // A charge also puts a removed battery back: "battery absent" followed by "battery 40%" ends
    // with the battery present at 40 percent.
    sim_bq25798_battery_set_present(true);
    sim_bq25798_battery_set_charge(float(percent));
    return true;
}

bool load(const std::vector<std::string>& arguments, std::string& reply) {
    long milliamps = 0;
    if(arguments.size() != 2 || !number_with_unit(arguments[1], "mA", 0, 5000, milliamps)) {
        reply = "load NmA (N from 0 to 5000)";
        return false;
    }
    sim_bq25798_set_load(uint32_t(milliamps));
    return true;
}

} // namespace

void power_words_register() {
    control_register(
        {"usb", "unplug|replug", "the USB cable pulled or put back: data, VBUS and the CC lines together", false, usb});
    control_register(
        {"battery", "N%|absent|present", "the battery's charge, or the battery taken out or put back", false, battery});
    control_register({"load", "NmA", "what the device draws from its supply", false, load});
}

} // namespace sim_host
