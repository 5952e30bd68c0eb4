/*
 * Turns the words of a controller command into calls on the Matter model and a text reply. The
 * verb is the second word, and each branch also checks the number of words, so a wrong form runs
 * on to the usage text at the end. The result is true when the command was carried out, false when
 * the model refused it or no form matched.
 */
#include "sim_coprocessor_matter_words.h"

#include "sim_coprocessor_matter.h"

const char* const kSimCoprocessorMatterWordArguments =
    "commission CODE | on | off | remove | status | silent [on|off] | provisioned on|off | fault NAME";

namespace {

const char* kUsage = "controller commission CODE | controller on|off|remove | controller status\n"
                     "controller silent [on|off] | controller provisioned on|off\n"
                     "controller fault switch-3|status-7|type-9|short";

struct FaultName {
    const char* word;
    SimMatterFault fault;
};
// Maps the words accepted after fault to the model's values; a new entry needs its word added to
// the usage text as well.
constexpr FaultName kFaults[] = {{"switch-3", SimMatterFaultSwitch3},
                                 {"status-7", SimMatterFaultStatus7},
                                 {"type-9", SimMatterFaultType9},
                                 {"short", SimMatterFaultShort}};

// Two words alone count as on, so a bare silent switches silence on. On false, value is left
// untouched.
bool on_off(const std::vector<std::string>& a, bool& value) {
    if(a.size() == 2) {
        value = true;
        return true;
    }
    if(a.size() != 3 || (a[2] != "on" && a[2] != "off")) return false;
    value = a[2] == "on";
    return true;
}

} // namespace

bool sim_coprocessor_matter_word(const std::vector<std::string>& a, std::string& reply) {
    const std::string verb = a.size() >= 2 ? a[1] : "";
    bool value = false;
    if(verb == "commission" && a.size() == 3) {
        // Turned on before the attempt so that its outcome is printed; no command here turns it
        // off again.
        sim_coprocessor_matter_set_echo(true);
        if(!sim_coprocessor_matter_commission(a[2].c_str())) {
            reply = "no commissioning window open (POST /api/smart_home/pairing opens one)";
            return false;
        }
        // Says only that the attempt has begun: a wrong code gets this reply too, and the echoed
        // line tells of the failure.
        reply = "commissioning";
        return true;
    }
    if((verb == "on" || verb == "off") && a.size() == 2) {
        if(!sim_coprocessor_matter_set_switch(verb == "on")) {
            reply = "the device is not commissioned to this controller";
            return false;
        }
        reply = "switch " + verb;
        return true;
    }
    if(verb == "remove" && a.size() == 2) {
        if(!sim_coprocessor_matter_remove()) {
            reply = "the device is not commissioned";
            return false;
        }
        reply = "removed";
        return true;
    }
    if(verb == "status" && a.size() == 2) {
        reply = std::string(sim_coprocessor_matter_ready() ? "ready" : "not initialised") + ", switch " +
                (sim_coprocessor_matter_switch() == 2 ? "on" : "off") + ", " +
                std::to_string(sim_coprocessor_matter_fabrics()) + " fabric(s)";
        const uint8_t mode = sim_coprocessor_matter_startup_mode();
        // 0xFF means that no mode has been received, so the reply leaves it out.
        if(mode != 0xFF) reply += ", start-up mode " + std::to_string(mode);
        return true;
    }
    if(verb == "silent" && on_off(a, value)) {
        sim_coprocessor_matter_set_silent(value);
        reply = value ? "the co-processor's Matter answers nothing" : "the co-processor's Matter answers";
        return true;
    }
    // The count of three shuts out the short form, which on_off would take as on.
    if(verb == "provisioned" && a.size() == 3 && on_off(a, value)) {
        sim_coprocessor_matter_set_provisioned(value);
        reply = value ? "provisioned" : "not provisioned: pairing codes fail";
        return true;
    }
    if(verb == "fault" && a.size() == 3) {
        // An unknown fault name leaves the loop without a match and ends in the usage text.
        for(const FaultName& f : kFaults) {
            if(a[2] == f.word) {
                sim_coprocessor_matter_inject(f.fault);
                reply = "sent";
                return true;
            }
        }
    }
    reply = kUsage;
    return false;
}
