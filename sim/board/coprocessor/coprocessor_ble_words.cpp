/*
 * Turns a command line, already split into words, into calls on the simulated phone's side of the
 * BLE link and a line of text for the user. The second word is the verb, and the first branch
 * whose verb, word count and operands fit takes the command. A true result means that the call was
 * made and accepted, while false leaves the reason in the reply. A line that fits no branch falls
 * through to the usage text at the end.
 */
#include "sim_coprocessor_ble_words.h"

#include "sim_coprocessor_ble.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kSimCoprocessorBleWordArguments =
    "connect [ADDRESS] | disconnect | read S.C | write S.C TEXT | http REQUEST | status | silent [on|off] | fault "
    "NAME";

namespace {

const char* kUsage = "phone connect [ADDRESS] | phone disconnect | phone read S.C | phone write S.C TEXT\n"
                     "phone http 'GET /api/... HTTP/1.1' | phone status | phone silent [on|off]\n"
                     "phone fault peer-init|index-9|past-end|status-7|short-status|command-9";

struct FaultName {
    const char* word;
    SimBleFault fault;
};
// The words are compared exactly, and they have to stay in step with the last line of kUsage,
// which is where a user finds them.
constexpr FaultName kFaults[] = {{"peer-init", SimBleFaultPeerInitRequest}, {"index-9", SimBleFaultServiceIndex9},
                                 {"past-end", SimBleFaultPastEnd},          {"status-7", SimBleFaultStatus7},
                                 {"short-status", SimBleFaultShortStatus},  {"command-9", SimBleFaultCommand9}};

// The index is the status number itself, so the order matters. The status branch checks for six
// entries before it looks here.
constexpr const char* kStatusNames[] = {"reset", "initialization", "off", "advertising", "connectable", "connected"};

// Both results are written only on success, so a caller's values stay as they were when the text
// is refused.
bool characteristic(const std::string& text, uint16_t& service, uint16_t& ch) {
    unsigned s = 0, c = 0;
    char tail = 0;
    // The extra %c catches trailing text: "12.3" converts two fields and passes, "12.3x" converts
    // three and "12" only one, so both are refused. The range test comes before the casts, which
    // would otherwise cut 65537 down to 1.
    if(std::sscanf(text.c_str(), "%u.%u%c", &s, &c, &tail) != 2 || s > 65535 || c > 65535) return false;
    service = uint16_t(s);
    ch = uint16_t(c);
    return true;
}

// The rest of the line from word `from`, one blank between words, without the quotes around it.
std::string rest(const std::vector<std::string>& a, size_t from) {
    std::string text;
    for(size_t i = from; i < a.size(); i++) text += (i > from ? " " : "") + a[i];
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one. The words 'GET and /x' become GET /x.
    if(text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string shown(const uint8_t* data, size_t size) {
    std::string text = "\"";
    for(size_t i = 0; i < size; i++) {
        const unsigned char c = data[i];
        // Quote and backslash are written as hex too, so they cannot be mistaken for the closing
        // quote or for an escape. The bytes 41 0A come out as "A\x0A" (2 bytes).
        if(c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            text += hex;
        }
    }
    return text + "\" (" + std::to_string(size) + " bytes)";
}

} // namespace

bool sim_coprocessor_ble_word(const std::vector<std::string>& a, std::string& reply) {
    // A line of one word leaves the verb empty, which matches no branch and ends in the usage
    // text.
    const std::string verb = a.size() >= 2 ? a[1] : "";
    uint16_t service = 0, ch = 0;
    if(verb == "connect" && a.size() <= 3) {
        if(!sim_coprocessor_ble_phone_connect(a.size() == 3 ? a[2].c_str() : nullptr)) {
            reply = "nothing to connect to: the device does not advertise (or a phone is connected)";
            return false;
        }
        reply = "connected";
        return true;
    }
    if(verb == "disconnect" && a.size() == 2) {
        if(!sim_coprocessor_ble_phone_disconnect()) {
            reply = "no phone connected";
            return false;
        }
        reply = "disconnected";
        return true;
    }
    // The operand is parsed as part of the condition, so a malformed S.C gets the usage text and
    // not a failed read.
    if(verb == "read" && a.size() == 3 && characteristic(a[2], service, ch)) {
        uint8_t value[256];
        const int n = sim_coprocessor_ble_read(service, ch, value, sizeof(value));
        if(n < 0) {
            reply = "no value for " + a[2];
            return false;
        }
        // The length is held to the buffer, so a returned count above 256 cannot make shown() read
        // past it.
        reply = shown(value, size_t(n) < sizeof(value) ? size_t(n) : sizeof(value));
        return true;
    }
    // At least one word of text is required, but it may be a pair of quotes, which rest() reduces
    // to an empty write.
    if(verb == "write" && a.size() >= 4 && characteristic(a[2], service, ch)) {
        const std::string text = rest(a, 3);
        if(!sim_coprocessor_ble_write(service, ch, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
            reply = "not written: no phone connected, no such characteristic, over 237 bytes or a write in flight";
            return false;
        }
        reply = "written";
        return true;
    }
    if(verb == "http" && a.size() >= 3) {
        // The phone's request as one HTTP/1.1 message that the server closes after its answer.
        std::string request = rest(a, 2) + "\r\nHost: device\r\nConnection: close\r\n\r\n";
        if(!sim_coprocessor_ble_http(request.c_str())) {
            reply = "no phone connected, or an exchange is running";
            return false;
        }
        // Echo is switched on only once the request is accepted, since the answer comes later and
        // not in this reply.
        sim_coprocessor_ble_set_echo(true);
        reply = "sent; the answer is printed when it has come";
        return true;
    }
    if(verb == "status" && a.size() == 2) {
        const uint8_t status = sim_coprocessor_ble_status();
        reply = status < 6 ? kStatusNames[status] : "?";
        if(sim_coprocessor_ble_phone_connected()) reply += ", phone connected";
        reply += ", session " + std::to_string(sim_coprocessor_ble_session());
        return true;
    }
    if(verb == "silent" && a.size() <= 3) {
        if(a.size() == 3 && a[2] != "on" && a[2] != "off") {
            reply = kUsage;
            return false;
        }
        // The bare word means the same as "silent on".
        sim_coprocessor_ble_set_silent(a.size() == 2 || a[2] == "on");
        reply =
            a.size() == 2 || a[2] == "on" ? "the co-processor's BLE answers nothing" : "the co-processor's BLE answers";
        return true;
    }
    if(verb == "fault" && a.size() == 3) {
        // An unknown name runs out of the loop and reaches the usage text below.
        for(const FaultName& f : kFaults) {
            if(a[2] == f.word) {
                sim_coprocessor_ble_inject(f.fault);
                reply = "sent";
                return true;
            }
        }
    }
    reply = kUsage;
    return false;
}
