/*
 * Collects the cable, time server and port options into file-level state, then attaches a
 * simulated USB host to the device's controller from that state. Options must be taken before the
 * start, because the start schedules the script steps and reserves the ports from what was parsed.
 * In real time a network peer carries the forwards and the time server; in virtual time only the
 * time server answers, frame by frame. Unplugging and replugging go through one function that
 * changes the power side and the data side together.
 */
#include "usb_forward.h"

#include <sim_usb_host.h>
#include <sim_usb_pd_source.h>
#include <sim_sntp_responder.h>
#include <sim_usb_network_peer.h>
#include <usb_dcd.h>

#include <sim_cpu.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace sim_host {

namespace {

std::vector<SimUsbForward> g_forwards;
// Lets the start tell ports the user chose from an untouched list, which it fills with the
// defaults.
bool g_forwards_given = false;
// Null until usb_forward_start has attached the host. The suspend and resume steps use it
// unchecked, as they are scheduled only after it is set.
SimUsbHost* g_host = nullptr;
SimSntpResponder g_sntp;

enum class CableEvent { Unplug, Replug, Suspend, Resume };
struct ScriptStep {
    CableEvent event;
    uint64_t at_ms;
};
// Scheduled events hold pointers to these elements, so nothing may be added after
// usb_forward_start: a growing vector would move them.
std::vector<ScriptStep> g_script;

// "unplug@5000,replug@6000": what the person does with the cable, at simulated milliseconds since power-up.
bool parse_script(const std::string& text, std::string& error) {
    std::stringstream items(text);
    std::string item;
    while(std::getline(items, item, ',')) {
        // Without an '@' the whole item becomes the name and the time stays empty, so "unplug"
        // passes the name test and fails at the time test.
        size_t at = item.find('@');
        std::string name = item.substr(0, at);
        std::string when = at == std::string::npos ? "" : item.substr(at + 1);
        CableEvent event;
        if(name == "unplug") event = CableEvent::Unplug;
        else if(name == "replug") event = CableEvent::Replug;
        else if(name == "suspend") event = CableEvent::Suspend;
        else if(name == "resume") event = CableEvent::Resume;
        else {
            error = "--usb-script: unknown event \"" + name + "\"";
            return false;
        }
        // Digits only, because strtoull by itself would also take a sign, leading blanks or
        // trailing text.
        if(when.empty() || when.find_first_not_of("0123456789") != std::string::npos) {
            error = "--usb-script: each event takes @MILLISECONDS";
            return false;
        }
        g_script.push_back({event, std::strtoull(when.c_str(), nullptr, 10)});
    }
    return true;
}

// The context is the step's element in g_script. Unplug and replug also switch the power side,
// while suspend and resume touch only the host.
void run_step(void* context) {
    switch(static_cast<ScriptStep*>(context)->event) {
    case CableEvent::Unplug:
        usb_cable_set(false);
        break;
    case CableEvent::Replug:
        usb_cable_set(true);
        break;
    case CableEvent::Suspend:
        g_host->suspend();
        break;
    case CableEvent::Resume:
        g_host->resume();
        break;
    }
}

// HTTP, the command line and iperf, on loopback ports that need no privileges.
const SimUsbForward kDefaultForwards[] = {{8080, 80}, {2323, 23}, {5001, 5001}};

} // namespace

bool usb_forward_take_options(std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> rest;
    for(size_t i = 0; i < arguments.size(); i++) {
        if(arguments[i] == "--usb-script") {
            if(i + 1 >= arguments.size() || !parse_script(arguments[i + 1], error)) {
                // A missing value leaves `error` empty, whereas parse_script has already named the
                // bad event; its message is kept.
                if(error.empty()) error = "--usb-script takes EVENT@MS[,EVENT@MS...]";
                return false;
            }
            i++;
            continue;
        }
        if(arguments[i] == "--sntp-silent") {
            g_sntp.set_silent(true);
            continue;
        }
        if(arguments[i] == "--sntp-offset") {
            char* end = nullptr;
            // `end` stays null when no value follows, which ends the next test before arguments[i
            // + 1] is read. The empty string needs its own test, since strtoll then stops at the
            // terminator just as it does after a full number.
            long long seconds = i + 1 < arguments.size() ? std::strtoll(arguments[i + 1].c_str(), &end, 10) : 0;
            if(end == nullptr || *end != '\0' || arguments[i + 1].empty()) {
                error = "--sntp-offset takes SECONDS (may be negative)";
                return false;
            }
            g_sntp.set_offset_ms(seconds * 1000);
            i++;
            continue;
        }
        if(arguments[i] != "--forward") {
            rest.push_back(arguments[i]);
            continue;
        }
        SimUsbForward forward;
        if(i + 1 >= arguments.size() || !sim_slirp_forward_parse(arguments[i + 1], &forward)) {
            error = "--forward takes HOSTPORT:DEVICEPORT[/udp]";
            return false;
        }
        g_forwards.push_back(forward);
        g_forwards_given = true;
        i++;
    }
    // Replaced only once every argument was accepted, so an error leaves the caller's list as it
    // was.
    arguments = rest;
    return true;
}

const char* usb_forward_usage() {
    return "       [--forward HOSTPORT:DEVICEPORT[/udp]]... (default 8080:80 HTTP, 2323:23 command line, 5001:5001 "
           "iperf,\n"
           "       on 127.0.0.1, real time only; one --forward replaces all three)\n"
           "       [--usb-script EVENT@MS,...] (unplug, replug, suspend, resume at simulated milliseconds)\n"
           "       [--sntp-offset SECONDS] [--sntp-silent] (the computer's time server at 10.0.4.21)\n";
}

void usb_cable_set(bool plugged) {
    // The power source's state decides whether anything changes, so repeating the same request
    // does not attach the host twice.
    if(plugged == sim_pd_source_plugged()) return;
    sim_pd_source_plug(plugged, 1);
    if(!g_host) return;
    if(plugged) {
        g_host->attach(UsbSpeedHigh);
    } else {
        g_host->unplug();
    }
}

bool usb_forward_start(bool real_time, std::string& error) {
    // Static, because g_host and the registered controller outlive this call; the link comes first
    // since the host is built on it.
    static SimUsbLink link;
    static SimUsbHost host(link);
    usb_dcd_register(0, link.dcd());
    host.attach(UsbSpeedHigh);
    g_host = &host;
    // Milliseconds become nanoseconds: unplug@5000 is scheduled at 5000000000. Each step carries
    // its own time, so the order in the text is not checked.
    for(ScriptStep& step : g_script) sim_event_schedule_at(step.at_ms * 1000000u, run_step, &step);
    if(!real_time) {
        // Host sockets make no sense in virtual time; the time server works on frames and stays.
        if(g_forwards_given) std::fprintf(stderr, "velmora-sim: --forward does nothing in virtual time\n");
        host.set_frame_handler([](const uint8_t* frame, size_t length) {
            std::vector<uint8_t> answer;
            // Frames the time server does not take, or takes without an answer, get no reply.
            if(g_sntp.receive(frame, length, &answer) && !answer.empty()) {
                g_host->send_frame(answer.data(), answer.size());
            }
        });
        return true;
    }
    if(!g_forwards_given) g_forwards.assign(std::begin(kDefaultForwards), std::end(kDefaultForwards));
    for(const SimUsbForward& forward : g_forwards) {
        if(!sim_slirp_forward_reserve(forward, error)) {
            error += " (--forward HOSTPORT:DEVICEPORT picks the ports; one --forward replaces all three defaults)";
            return false;
        }
    }
    // Built only after the defaults are in place and every port is reserved, so a failed
    // reservation leaves no peer behind.
    static SimUsbNetworkPeer peer(host, g_forwards, &g_sntp);
    peer.start();
    return true;
}

} // namespace sim_host
