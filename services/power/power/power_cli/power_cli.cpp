/*
 * Runs the power shell command: it splits off the first word of the arguments and hands the rest
 * to a function for that subcommand. These functions check their input and then call the power
 * service through its record, so nothing here touches the charger directly. Reports copy a whole
 * struct from the service first and print it line by line afterwards. Arguments that do not fit
 * end in a usage text and leave the service untouched.
 */
#include <power.h>

#include <cli/cli.h>
#include <containers/pipe.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <teko_hal_nvm.h>
#include <toolbox/property.h>

#include <cstdio>

namespace {

void print_line(const char* key, const char* value, bool, void*) {
    printf("%-30s: %s\r\n", key, value);
}

// Owns the key and value strings of the print context and frees them when the printing function
// ends.
struct Printer {
    PropertyValueContext ctx;
    Printer() : ctx{teko_string_alloc(), teko_string_alloc(), print_line, '.', false, nullptr} {}
    ~Printer() {
        teko_string_free(ctx.key);
        teko_string_free(ctx.value);
    }
};

struct FaultName {
    uint8_t byte;
    uint8_t bit;
    const char* name;
};
// Bits 3, 1 and 0 of the second byte have no entry, so they show up in fault_raw alone.
const FaultName kFaults[] = {
    {0, 7, "IBAT_REG"}, {0, 6, "VBUS_OVP"}, {0, 5, "VBAT_OVP"},   {0, 4, "IBUS_OCP"},   {0, 3, "IBAT_OCP"},
    {0, 2, "CONV_OCP"}, {0, 1, "VAC2_OVP"}, {0, 0, "VAC1_OVP"},   {1, 7, "VSYS_SHORT"}, {1, 6, "VSYS_OVP"},
    {1, 5, "OTG_OVP"},  {1, 4, "OTG_UVP"},  {1, 2, "THERM_SHUT"},
};

// Prints one snapshot: the service fills the struct in a single request, so the lines belong
// together. In the calls below, the number after the format tells how many key parts follow it;
// the values come after those.
void info(Power* power) {
    PowerInfo i = {};
    power_get_info(power, &i);
    Printer p;
    PropertyValueContext* c = &p.ctx;
    const char* state = i.is_charging ? (i.is_full_charged ? "charged" : "charging") : "discharging";
    property_value_out(c, nullptr, 1, "state", state);
    property_value_out(c, "%u%%", 2, "BAT", "level", unsigned(i.charge));
    property_value_out(c, "%.0f mV", 2, "BAT", "voltage", double(i.voltage_battery));
    property_value_out(c, "%d mA", 2, "BAT", "current", int(i.current_battery));
    property_value_out(c, "%.1fC", 2, "BAT", "NTC",
                       double(power_get_temperature_battery_celsius(i.temperature_battery)));
    property_value_out(c, "%.0f mV", 2, "USB", "voltage", double(i.voltage_usb));
    property_value_out(c, "%u mA", 2, "USB", "current", unsigned(i.current_usb));
    property_value_out(c, "%u mA", 2, "USB", "current_limit", unsigned(i.charge_ilim_usb));
    property_value_out(c, "%u", 2, "charger", "enabled", unsigned(i.charge_enabled));
    property_value_out(c, "%lu%%", 2, "charger", "level_limit", static_cast<unsigned long>(i.charge_level_limit));
    property_value_out(c, "%u mA", 2, "charger", "current_limit", unsigned(i.charge_ilim_battery));
    property_value_out(c, "%.1fC", 2, "charger", "temperature", double(i.temperature_charger));
    const uint8_t* s = i.debug.charger_status;
    property_value_out(c, "%02X, %02X, %02X, %02X, %02X", 2, "charger", "status_raw", s[0], s[1], s[2], s[3], s[4]);
    const uint8_t* f = i.debug.charger_fault;
    property_value_out(c, "%02X, %02X", 2, "charger", "fault_raw", f[0], f[1]);
    for(const FaultName& fault : kFaults) {
        // A first fault byte of 0x20 gives (0x20 >> 5) & 1 = 1 for VBAT_OVP and 0 for the other
        // names of that byte.
        property_value_out(c, "%u", 3, "charger", "fault", fault.name, unsigned((f[fault.byte] >> fault.bit) & 1u));
    }
}

void pd_info(Power* power) {
    PowerPdInfo i = {};
    power_get_pd_info(power, &i);
    Printer p;
    PropertyValueContext* c = &p.ctx;
    property_value_out(c, "%u", 2, "PD", "cc_line", unsigned(i.cc_line));
    property_value_out(c, "%u mA", 2, "PD", "passive_current_limit", unsigned(i.passive_mode_current));
    property_value_out(c, "%u mV", 2, "PD", "voltage", unsigned(i.voltage_set));
    property_value_out(c, "%u mA", 2, "PD", "current", unsigned(i.current_max));
    property_value_out(c, "%u", 2, "PD", "mode_id", unsigned(i.cap_id));
    property_value_out(c, "%u", 2, "PD", "capabilities_number", unsigned(i.cap_number));
    // The array holds POWER_PD_CAPS_MAX entries, so the loop must stop there whatever number was
    // reported: 9 would be cut to 7.
    const uint8_t count = i.cap_number > POWER_PD_CAPS_MAX ? POWER_PD_CAPS_MAX : i.cap_number;
    for(uint8_t k = 0; k < count; k++) {
        const PowerPdCapability& cap = i.cap[k];
        char name[16];
        // The name carries the position in the source's list and not the index k, so the numbers
        // can have gaps where an object was left out.
        snprintf(name, sizeof name, "cap_%u", unsigned(cap.pdo_id));
        if(cap.is_fixed) {
            property_value_out(c, "FIX %u mV %u mA", 2, "PD", name, unsigned(cap.voltage_min),
                               unsigned(cap.current_max));
        } else {
            property_value_out(c, "PPS %u-%u mV %u mA", 2, "PD", name, unsigned(cap.voltage_min),
                               unsigned(cap.voltage_max), unsigned(cap.current_max));
        }
    }
}

// Asks first and waits afterwards, so with USB already unplugged the loop ends at once. power_off
// also stays false when the charger did not answer at start; then the loop runs until the operator
// stops it.
void off(PipeSide* pipe, Power* power) {
    printf("Disconnect USB for shutdown\r\n");
    fflush(stdout);
    teko_delay_ms(100);
    // A refused power-off is asked again each second, until USB goes or the operator gives up.
    while(!power_off(power)) {
        // Ten waits of 100 ms make up the second, and the check before each lets Ctrl+C end the
        // command within about 100 ms.
        for(int i = 0; i < 10; i++) {
            if(cli_is_pipe_broken_or_is_etx_next_char(pipe)) return;
            teko_delay_ms(100);
        }
    }
}

void usage_error(const char* cmd, const char* pattern, TekoString* args) {
    cli_print_usage(cmd, pattern, teko_string_empty(args) ? nullptr : teko_string_get_cstr(args));
}

void reboot(Power* power, TekoString* args) {
    // No argument means sw. After 917 the call returns and the shell goes on, since this chip
    // keeps running.
    if(teko_string_empty(args) || teko_string_equal_str(args, "sw")) {
        power_reboot(power, PowerRebootNormal);
    } else if(teko_string_equal_str(args, "hw")) {
        power_reboot(power, PowerRebootHardware);
    } else if(teko_string_equal_str(args, "u5")) {
        power_reboot(power, PowerRebootNormalU5);
    } else if(teko_string_equal_str(args, "917")) {
        power_reboot(power, PowerRebootNormal917);
    } else {
        usage_error("power reboot", "<sw|hw|u5|917>", args);
    }
}

// Unlike reboot it has no default, so a bare command prints the usage instead of entering a
// bootloader.
void boot(Power* power, TekoString* args) {
    if(teko_string_equal_str(args, "u5")) {
        power_reboot(power, PowerRebootDfuU5);
    } else if(teko_string_equal_str(args, "917")) {
        power_reboot(power, PowerRebootDfu917);
    } else {
        usage_error("power boot", "<u5|917>", args);
    }
}

// The whole argument as one number in [min, max].
bool read_whole_int(TekoString* args, int min, int max, int* value) {
    // Parsing eats the text it reads, so it works on a copy and args stays whole for the usage
    // message. Anything left over fails the test: "80 x" leaves "x" and is refused. The range is
    // tested last, after the parse has succeeded; callers must not use the value when the result
    // is false.
    TekoString* copy = teko_string_alloc_set(args);
    const bool ok = args_read_int_and_trim(copy, value) && teko_string_empty(copy) && *value >= min && *value <= max;
    teko_string_free(copy);
    return ok;
}

void charge(Power* power, TekoString* args) {
    int value = 0;
    if(read_whole_int(args, 0, 1, &value)) {
        power_charge_enable(power, value == 1);
    } else {
        usage_error("power ch", "<1|0>", args);
    }
}

void charge_current(Power* power, TekoString* args) {
    int value = 0;
    if(read_whole_int(args, 1, 1500, &value)) {
        power_set_charge_current(power, uint32_t(value));
    } else {
        usage_error("power ch_current", "<ma>", args);
    }
}

void charge_limit(Power* power, TekoString* args) {
    const bool debug = teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
    const int lower = debug ? 30 : 50;
    int value = 0;
    if(read_whole_int(args, lower, 100, &value)) {
        power_set_charge_limit(power, uint32_t(value));
    } else {
        usage_error("power ch_limit", "<percentage>", args);
        printf("\r\n    percentage: %d..100%s", lower, debug ? "" : " (enable debug to extend range)");
    }
}

void pd_set(Power* power, TekoString* args) {
    int value = 0;
    // A number in range is no promise: the service drops the request while there is no battery or
    // PD has not been started, and nothing is printed then.
    if(read_whole_int(args, 1, 20000, &value)) {
        power_set_pd_mode(power, uint32_t(value));
    } else {
        usage_error("power pd_set", "<mv>", args);
    }
}

void usage() {
    printf("Usage:\r\n"
           "power <cmd> <args>\r\n"
           "Cmd list:\r\n"
           "\tinfo\t - power information\r\n"
           "\toff\t - shutdown power\r\n"
           "\treboot\t - reboot\r\n"
           "\tboot\t - reboot to DFU bootloader\r\n"
           "\tch\t - charge on/off\r\n"
           "\tch_current\t - charge current limit\r\n"
           "\tch_limit\t - charge percentage limit\r\n"
           "\tpd_info\t - USB PD info\r\n"
           "\tpd_set\t - Request USB PD profile\r\n");
}

} // namespace

extern "C" void power_cli_command(PipeSide* pipe, TekoString* args, void*) {
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    TekoString* cmd = teko_string_alloc();
    args_read_string_and_trim(args, cmd);
    if(teko_string_equal_str(cmd, "info")) {
        info(power);
    } else if(teko_string_equal_str(cmd, "off")) {
        off(pipe, power);
    } else if(teko_string_equal_str(cmd, "reboot")) {
        reboot(power, args);
    } else if(teko_string_equal_str(cmd, "boot")) {
        boot(power, args);
    } else if(teko_string_equal_str(cmd, "ch")) {
        charge(power, args);
    } else if(teko_string_equal_str(cmd, "ch_current")) {
        charge_current(power, args);
    } else if(teko_string_equal_str(cmd, "ch_limit")) {
        charge_limit(power, args);
    } else if(teko_string_equal_str(cmd, "pd_info")) {
        pd_info(power);
    } else if(teko_string_equal_str(cmd, "pd_set")) {
        pd_set(power, args);
    } else if(!teko_string_equal_str(cmd, "pd_list")) {
        usage();
    }
    // Every branch comes through here, so the subcommand functions must return normally for the
    // string to be freed and the record closed.
    teko_string_free(cmd);
    teko_record_close(RECORD_POWER);
}
