/*
 * Two console words that make the simulated co-processor misbehave towards the firmware, one for
 * its TLS key channel and one for its user-data area. Each handler checks the words it is given
 * and passes the choice on to the co-processor simulation, keeping no state here. A line it cannot
 * read changes nothing and puts the usage text in the reply.
 */
#include "keystore_words.h"

#include "control.h"

#include "sim_coprocessor_keystore.h"

#include <cstdlib>
#include <string>

namespace sim_host {

namespace {

// "keys tls silent|stale|normal": the co-processor answers nothing, sends a late answer before each, or is well.
bool keys_tls(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() != 2 || (arguments[1] != "silent" && arguments[1] != "stale" && arguments[1] != "normal")) {
        reply = "keys-tls silent|stale|normal";
        return false;
    }
    // Both switches are written on each call, so the modes exclude each other: "stale" after
    // "silent" turns the silence off, and "normal" turns both off.
    sim_coprocessor_tls_set_silent(arguments[1] == "silent");
    sim_coprocessor_tls_set_stale_first(arguments[1] == "stale");
    return true;
}

// Unlike the TLS modes, these settings add up: "silent" after "nack 3" leaves chunk 3 set, and
// "normal" resets the three together. It makes no call about poked bytes.
bool keys_backup(const std::vector<std::string>& arguments, std::string& reply) {
    const std::string usage = "keys-backup nack CHUNK | overlong | silent | normal | poke OFFSET VALUE";
    if(arguments.size() == 2 && arguments[1] == "normal") {
        sim_coprocessor_backup_set_nack_chunk(-1);
        sim_coprocessor_backup_set_overlong(false);
        sim_coprocessor_backup_set_silent(false);
        return true;
    }
    if(arguments.size() == 2 && arguments[1] == "overlong") {
        sim_coprocessor_backup_set_overlong(true);
        return true;
    }
    if(arguments.size() == 2 && arguments[1] == "silent") {
        sim_coprocessor_backup_set_silent(true);
        return true;
    }
    char* end = nullptr;
    if(arguments.size() == 3 && arguments[1] == "nack") {
        const long chunk = std::strtol(arguments[2].c_str(), &end, 10);
        if(end != arguments[2].c_str() && *end == '\0' && chunk >= 0 && chunk < 40) {
            sim_coprocessor_backup_set_nack_chunk(int(chunk));
            return true;
        }
    }
    if(arguments.size() == 4 && arguments[1] == "poke") {
        const long offset = std::strtol(arguments[2].c_str(), &end, 10);
        // Kept now because the next strtol moves `end`. The first test refuses a word without
        // digits, the second one with something after the number, such as "12x".
        const bool offset_ok = end != arguments[2].c_str() && *end == '\0';
        // Base 0 takes 255, 0xFF and 0377 alike. The offset is plain decimal, so "0x10" there
        // stops at the x and is refused.
        const long value = std::strtol(arguments[3].c_str(), &end, 0);
        if(offset_ok && end != arguments[3].c_str() && *end == '\0' && offset >= 0 &&
           offset < long(SIM_COPROCESSOR_USER_DATA_SIZE) && value >= 0 && value <= 255) {
            sim_coprocessor_user_data_poke(size_t(offset), uint8_t(value));
            return true;
        }
    }
    reply = usage;
    return false;
}

} // namespace

void keystore_words_register() {
    control_register({"keys-tls", "silent|stale|normal",
                      "the co-processor's TLS key channel answers nothing, answers late first, or is well again", false,
                      keys_tls});
    control_register({"keys-backup", "nack CHUNK|overlong|silent|normal|poke OFFSET VALUE",
                      "the co-processor's user-data area refuses a written chunk, reads back too much, answers "
                      "nothing, is well again, or has a byte changed",
                      false, keys_backup});
}

} // namespace sim_host
