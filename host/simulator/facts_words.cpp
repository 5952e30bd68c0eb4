/*
 * Gives the control console a word that lists the co-processor's facts, sends them again, or picks
 * the fault they are sent with. The handler branches on the argument count, with the word itself
 * as argument 0, and a form it doesn't know ends at the usage text.
 */
#include "facts_words.h"

#include "control.h"

#include <sim_coprocessor_facts.h>

#include <string>

namespace sim_host {

namespace {

struct FaultName {
    const char* word;
    SimCoprocessorFactsFault fault;
};

constexpr FaultName kFaults[] = {
    {"none", SimCoprocessorFactsFaultNone},
    {"short", SimCoprocessorFactsFaultShortFrame},
    {"no-last", SimCoprocessorFactsFaultNoLast},
    {"no-nul", SimCoprocessorFactsFaultKeyWithoutNul},
};

bool facts(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() == 1) {
        char key[SIM_COPROCESSOR_FACTS_TEXT_SIZE];
        char value[SIM_COPROCESSOR_FACTS_TEXT_SIZE];
        // Reads by rising index until the model reports no further entry. The listing is appended,
        // so it relies on `reply` arriving empty.
        for(size_t i = 0; sim_coprocessor_facts_get(i, key, value); i++) {
            if(!reply.empty()) reply += '\n';
            reply += std::string(key) + "=" + value;
        }
        if(reply.empty()) reply = "no facts";
        return true;
    }
    if(arguments.size() == 2 && arguments[1] == "resend") {
        if(sim_coprocessor_facts_send()) return true;
        reply = "the firmware has not opened the facts channel yet";
        return false;
    }
    if(arguments.size() == 3 && arguments[1] == "fault") {
        // An unknown fault name matches no row and falls through to the usage reply.
        for(const FaultName& name : kFaults) {
            if(arguments[2] == name.word) {
                sim_coprocessor_facts_set_fault(name.fault);
                return true;
            }
        }
    }
    reply = "facts [resend | fault none|short|no-last|no-nul]";
    return false;
}

} // namespace

void facts_words_register() {
    control_register({"facts", "[resend | fault none|short|no-last|no-nul]",
                      "the co-processor's facts: listed, sent again now, or sent with a fault from now on", false,
                      facts});
}

} // namespace sim_host
