/*
 * Turns the words of a "wifi" command into calls on the simulated Wi-Fi and a text reply. The
 * entry point picks a branch by the second word and the word count, and hands "ap" commands to a
 * helper. No state is kept here: status and lists are read from the Wi-Fi model on each call.
 * False means the command was refused, with the reply saying why.
 */
#include "sim_coprocessor_wifi_words.h"

#include "sim_coprocessor_wifi.h"

#include <cstdio>

const char* const kSimCoprocessorWifiWordArguments =
    "ap add NAME SECURITY [PASS] | ap drop|restore|remove [NAME] | ap list | silent [on|off] | status";

namespace {

const char* kUsage = "wifi ap add NAME open|wpa|wpa2|wep|wpa_wpa2_mixed|wpa3|wpa3_transition [PASS]\n"
                     "wifi ap drop|restore|remove [NAME] (default: the one joined)\n"
                     "wifi ap list | wifi silent [on|off] | wifi status";

std::string address_text(const SimWifiAccessPoint::Ip& a) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

std::string status_text() {
    char joined[40];
    sim_coprocessor_wifi_joined(joined, sizeof(joined));
    std::string reply;
    switch(sim_coprocessor_wifi_link()) {
    case SimWifiLinkIdle:
        reply = "not joined";
        break;
    case SimWifiLinkConnected:
        reply = std::string("joined \"") + joined + "\"";
        break;
    case SimWifiLinkReconnecting:
        reply = std::string("rejoining \"") + joined + "\"";
        break;
    }
    if(sim_coprocessor_wifi_silent()) reply += ", silent";
    // Leases are listed whatever the link state, released ones included.
    for(const SimWifiAccessPoint::Lease& lease : sim_coprocessor_wifi_access_point().leases()) {
        reply += "\nlease " + address_text(lease.address) + (lease.bound ? "" : " (released)");
        if(!lease.host_name.empty()) reply += " host name \"" + lease.host_name + "\"";
    }
    return reply;
}

// Needs at least three words, which the caller checks, since a[2] is read without a test here.
bool access_point(const std::vector<std::string>& a, std::string& reply) {
    if(a.size() == 3 && a[2] == "list") {
        for(const SimWifiAccessPointInfo& ap : sim_coprocessor_wifi_ap_list()) {
            // The reply doubles as the "first entry" test, so it must arrive empty; earlier text
            // would also suppress "no access points".
            if(!reply.empty()) reply += "\n";
            reply += "\"" + ap.ssid + "\" " + sim_coprocessor_wifi_security_name(ap.security) + " -" +
                     std::to_string(ap.rssi) + " dBm channel " + std::to_string(ap.channel) +
                     (ap.present ? "" : " (out of range)");
        }
        if(reply.empty()) reply = "no access points";
        return true;
    }
    if(a[2] == "add") {
        uint8_t security = 0;
        // Only an open network goes without a passphrase.
        if(a.size() < 5 || a.size() > 6 || !sim_coprocessor_wifi_security_parse(a[4].c_str(), &security) ||
           (a.size() == 5 && security != SimWifiSecurityOpen)) {
            reply = kUsage;
            return false;
        }
        if(!sim_coprocessor_wifi_ap_add(a[3].c_str(), security, a.size() == 6 ? a[5].c_str() : "", 0)) {
            reply = "a name of 1 to 33 characters and a passphrase of at most 63";
            return false;
        }
        reply = "\"" + a[3] + "\" in range";
        return true;
    }
    // "list" followed by an extra word also ends up here and gets the usage text.
    if(a.size() > 4 || (a[2] != "drop" && a[2] != "restore" && a[2] != "remove")) {
        reply = kUsage;
        return false;
    }
    // A null name stands for the joined access point and also selects the failure text below.
    const char* name = a.size() == 4 ? a[3].c_str() : nullptr;
    bool done = false;
    if(a[2] == "drop") done = sim_coprocessor_wifi_ap_drop(name);
    if(a[2] == "restore") done = sim_coprocessor_wifi_ap_restore(name);
    if(a[2] == "remove") done = sim_coprocessor_wifi_ap_remove(name);
    if(!done) {
        reply = name ? "no access point \"" + a[3] + "\"" : "no access point joined";
        return false;
    }
    // On success the reply is left as the caller passed it.
    return true;
}

} // namespace

bool sim_coprocessor_wifi_word(const std::vector<std::string>& a, std::string& reply) {
    if(a.size() >= 3 && a[1] == "ap") return access_point(a, reply);
    if(a.size() >= 2 && a.size() <= 3 && a[1] == "silent") {
        if(a.size() == 3 && a[2] != "on" && a[2] != "off") {
            reply = kUsage;
            return false;
        }
        // A bare "wifi silent" switches silence on; it does not toggle or query it.
        sim_coprocessor_wifi_set_silent(a.size() == 2 || a[2] == "on");
        reply = sim_coprocessor_wifi_silent() ? "the co-processor's Wi-Fi answers nothing"
                                              : "the co-processor's Wi-Fi answers";
        return true;
    }
    if(a.size() == 2 && a[1] == "status") {
        reply = status_text();
        return true;
    }
    reply = kUsage;
    return false;
}
