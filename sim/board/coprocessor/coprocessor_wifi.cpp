/*
 * Plays the co-processor's radio against a table of access points. A request on the control
 * channel becomes a Later in on_control, and run_later carries it out after a delay; the answers
 * collect in an Outbox, which sends them once the radio's lock is released. Network frames for the
 * firmware enter through to_station into a queue with a lock of its own, and drain moves them onto
 * the link. Attach must run first, because it registers both channel handlers and the station
 * output. The table survives an attach and can be kept in a file.
 */
#include "sim_coprocessor_wifi.h"

#include "sim_coprocessor.h"
#include "sim_cpu.h"
#include "sim_context.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMs = 1000000ull;
constexpr uint64_t kQuickAnswerNs = 5 * kMs;
// What the radio holds towards the firmware before it drops frames, and what it lets wait on the link.
constexpr size_t kStationQueueBytes = 64 * 1024;
constexpr size_t kLinePendingBytes = 8 * 1024;
constexpr uint64_t kDrainRetryNs = 200000; // about two frames on the link

constexpr uint8_t kBackendDisconnected = 0;
constexpr uint8_t kBackendConnected = 1;
constexpr uint8_t kBackendReconnecting = 2;

// A word's position is its security value, for parsing, naming and saving alike, so the order must
// follow the enum.
constexpr const char* kSecurityWords[] = {"open", "wpa", "wpa2", "wep", "wpa_wpa2_mixed", "wpa3", "wpa3_transition"};
static_assert(sizeof(kSecurityWords) / sizeof(kSecurityWords[0]) == SimWifiSecurityUnsupported);

struct AccessPoint {
    std::string ssid;
    uint8_t security;
    std::string passphrase;
    uint8_t rssi; // magnitude, dBm
    uint16_t channel;
    std::array<uint8_t, 6> bssid;
    // False after a drop: scans and joins miss the network, but its entry stays and can be
    // restored.
    bool present = true;
};

using Bytes = std::vector<uint8_t>;

// Frames the radio sends once its own lock is released: the link takes the co-processor's lock.
struct Outbox {
    std::vector<Bytes> frames;
    // Declare an Outbox before the Lock: locals are destroyed in reverse order, so the lock goes
    // first and these sends run without it.
    ~Outbox() {
        for(const Bytes& frame : frames)
            sim_coprocessor_send(SIM_COPROCESSOR_WIFI_CONTROL_CHANNEL, frame.data(), frame.size());
    }
};

// Two locks divide this state: mutex covers the table, the association and the settings, while
// queue_mutex covers the queue towards the firmware with its counters and drain flag. The access
// point's network, lan, is called without either.
struct Radio {
    std::recursive_mutex mutex;
    bool attached = false;
    uint64_t epoch = 0; // each attach: work scheduled before finds a newer one and does nothing
    std::array<uint8_t, 6> mac = {0x02, 0x57, 0x4C, 0x00, 0x00, 0x01};
    uint32_t scan_ms = 1000, connect_ms = 300, give_up_ms = 3000;
    std::vector<AccessPoint> aps;
    // Empty while the table is not kept in a file.
    std::string table_file;
    // The network joined, and the chip's life it was joined in (a reset of the chip leaves it).
    std::string joined;
    SimWifiLink link = SimWifiLinkIdle;
    uint64_t join_generation = 0;
    uint64_t join_serial = 0; // each change of the association: a pending rejoin or give-up finds a newer one
    bool silent = false;
    uint32_t requests[8] = {};
    std::string last_passphrase;
    // Waits for the next request, which takes it over and clears it.
    SimWifiFault fault = SimWifiFaultNone;
    uint32_t frames_from_device = 0;
    SimWifiAccessPoint lan;

    // Towards the firmware on channel 2, filled from any thread.
    std::mutex queue_mutex;
    std::deque<Bytes> queue;
    // Sum of the sizes of the queued frames; it must change together with the queue, under the
    // same lock.
    size_t queued_bytes = 0;
    // True while a drain is scheduled or still at work, so a second one is not started beside it.
    bool drain_scheduled = false;
    uint32_t frames_to_device = 0;
};

Radio& radio() {
    static Radio* r = [] {
        SimContextScope host(SimContextHost);
        return new Radio;
    }();
    return *r;
}

// Model bookkeeping never reaches the firmware heap, whoever calls.
class Lock {
  public:
    // The context changes before the lock is taken and, by member order, changes back after its
    // release.
    Lock() : host_(SimContextHost), guard_(radio().mutex) {}

  private:
    SimContextScope host_;
    std::lock_guard<std::recursive_mutex> guard_;
};

// 32-bit FNV-1a; the unsigned product wraps, which the hash relies on.
uint32_t fnv(const std::string& text) {
    uint32_t h = 2166136261u;
    for(unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// The pointer leads into the table: use it under the lock, and not after an entry has been added
// or erased.
AccessPoint* find(const std::string& ssid) {
    for(AccessPoint& ap : radio().aps) {
        if(ap.ssid == ssid) return &ap;
    }
    return nullptr;
}

// An association counts only in the chip generation it was made in. After a chip reset the link
// field may still say connected, so ask here instead of reading the field alone.
bool joined_now() {
    Radio& r = radio();
    return r.link != SimWifiLinkIdle && r.join_generation == sim_coprocessor_get_generation();
}

// The raised serial makes a pending rejoin or give-up for the old association do nothing.
void leave() {
    Radio& r = radio();
    r.joined.clear();
    r.link = SimWifiLinkIdle;
    r.join_serial++;
}

// Rewrites the whole file, one line for each network with five fields parted by tabs. Channel and
// address are not stored, because add derives them from the name again when the file is loaded.
void save_table() {
    Radio& r = radio();
    if(r.table_file.empty()) return;
    std::ofstream out(r.table_file, std::ios::trunc);
    for(const AccessPoint& ap : r.aps) {
        out << ap.ssid << '\t' << kSecurityWords[ap.security] << '\t' << ap.passphrase << '\t' << unsigned(ap.rssi)
            << '\t' << (ap.present ? 1 : 0) << '\n';
    }
}

// Refuses control characters, since a tab or a newline in a name or passphrase would break the
// table file's fields and lines. Bytes from 0x80 up pass, so UTF-8 names are accepted.
bool printable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Replaces the whole entry when the name is already known and appends one otherwise. Input that
// fails a check returns false and leaves the table as it was.
bool add(const std::string& ssid, uint8_t security, const std::string& passphrase, uint8_t rssi, bool present) {
    if(ssid.empty() || ssid.size() > SIM_COPROCESSOR_WIFI_SSID_MAX ||
       passphrase.size() > SIM_COPROCESSOR_WIFI_PASSPHRASE_MAX || security > SimWifiSecurityWpa3Transition ||
       rssi > 120 || !printable(ssid) || !printable(passphrase))
        return false;
    const uint32_t h = fnv(ssid);
    // A zero signal is replaced by one from the hash, 35 to 84, and the channel falls between 1
    // and 11. A hash of 1234 gives the signal 35 + 34 = 69 and the channel 1 + 4 = 5, the same in
    // each run.
    AccessPoint ap{ssid, security, passphrase, rssi ? rssi : uint8_t(35 + h % 50), uint16_t(1 + (h >> 8) % 11),
                   {},   present};
    // The first byte, 0x02, marks a locally administered address; the last four are the hash, so
    // the address follows the name.
    ap.bssid = {0x02, 0x42, uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    AccessPoint* existing = find(ssid);
    if(existing) *existing = ap;
    else radio().aps.push_back(ap);
    return true;
}

// The frame starts zeroed, so whatever an answer does not fill reads as zero.
Bytes response(uint8_t type, uint8_t status) {
    Bytes frame(SIM_COPROCESSOR_WIFI_RESPONSE_SIZE, 0);
    frame[0] = type;
    frame[1] = status;
    return frame;
}

// Spoils an answer as the fault says; the fault is spent.
void spoil(Bytes& frame, SimWifiFault fault, Outbox& out) {
    switch(fault) {
    case SimWifiFaultShortAnswer:
        frame.resize(SIM_COPROCESSOR_WIFI_RESPONSE_SIZE - 1);
        break;
    case SimWifiFaultWrongType:
        // A scan answer becomes an init answer and others become scan answers, so the type differs
        // from the one asked for.
        frame[0] = uint8_t(frame[0] == SimWifiRequestScan ? SimWifiRequestInit : SimWifiRequestScan);
        break;
    case SimWifiFaultStatus9:
        frame[1] = 9;
        break;
    case SimWifiFaultStatus200:
        frame[1] = 200;
        break;
    case SimWifiFaultSsidWithoutNul:
        // Fills the whole name field of the first entry, which leaves no room for a terminator. On
        // an answer other than a scan the fault is spent without effect.
        if(frame[0] == SimWifiRequestScan) std::fill(frame.begin() + 4, frame.begin() + 4 + 34, uint8_t('S'));
        break;
    case SimWifiFaultCount200:
        if(frame[0] == SimWifiRequestScan) frame[1012] = 200;
        break;
    case SimWifiFaultTwice:
        // One copy goes out here, and answer adds the other behind it.
        out.frames.push_back(frame);
        break;
    default:
        break;
    }
}

// What the radio reports about the network `ap` (null: one it no longer knows).
void report(Outbox& out, uint8_t state, const AccessPoint* ap) {
    // Silence withholds the report only; the caller still changes the link's state.
    if(radio().silent) return;
    Bytes frame = response(SimWifiRequestBackendInfo, SimWifiStatusOk);
    frame[4] = state;
    if(ap) {
        std::copy(ap->bssid.begin(), ap->bssid.end(), frame.begin() + 5);
        // The stored magnitude turns negative and is written as a little-endian two's complement
        // number: 60 becomes -60, in bytes C4 FF FF FF.
        const int32_t rssi = -int32_t(ap->rssi);
        for(int i = 0; i < 4; i++) frame[size_t(12 + i)] = uint8_t(uint32_t(rssi) >> (8 * i));
        frame[16] = uint8_t(ap->channel);
        frame[17] = uint8_t(ap->channel >> 8);
    }
    out.frames.push_back(std::move(frame));
}

// Work the radio does later, for the chip's life and the attach it was asked in.
struct Later {
    uint64_t epoch;
    uint64_t generation;
    uint64_t join_serial;
    // Called under the radio's lock; frames put in the outbox leave after its release.
    void (*action)(Later& later, Outbox& out);
    uint8_t type;
    uint8_t status;
    SimWifiFault fault;
    std::string ssid;
    std::string passphrase;
    uint8_t security;
};

void run_later(void* context) {
    auto* later = static_cast<Later*>(context);
    {
        Outbox out;
        Lock lock;
        Radio& r = radio();
        // Work asked for before a newer attach or a chip reset is dropped without an answer; the
        // request is still freed below.
        if(r.attached && later->epoch == r.epoch && later->generation == sim_coprocessor_get_generation())
            later->action(*later, out);
    }
    SimContextScope host(SimContextHost);
    delete later;
}

// Stamps the request with the current epoch, generation and join serial, over whatever the caller
// put there. Callers hold the Lock, whose host context also covers the allocation.
void after(uint64_t delay_ns, Later later) {
    Radio& r = radio();
    later.epoch = r.epoch;
    later.generation = sim_coprocessor_get_generation();
    later.join_serial = r.join_serial;
    sim_event_schedule_in(delay_ns, run_later, new Later(std::move(later)));
}

void answer(Later& later, Outbox& out, Bytes frame) {
    // Silence is asked again here, because it may have been switched on since the request came in.
    if(radio().silent || later.fault == SimWifiFaultNoAnswer) return;
    spoil(frame, later.fault, out);
    out.frames.push_back(std::move(frame));
}

void answer_plain(Later& later, Outbox& out) {
    Bytes frame = response(later.type, later.status);
    // Only an init answer carries the radio's own address, from byte 4 on.
    if(later.type == SimWifiRequestInit) std::copy(radio().mac.begin(), radio().mac.end(), frame.begin() + 4);
    answer(later, out, std::move(frame));
}

// Reads the table when the scan ends, not when it was asked for, so a network dropped in between
// is missing from the answer.
void answer_scan(Later& later, Outbox& out) {
    std::vector<const AccessPoint*> seen;
    for(const AccessPoint& ap : radio().aps) {
        if(ap.present) seen.push_back(&ap);
    }
    // Strongest first: the signal is a magnitude, so 40 (-40 dBm) comes before 70. Equal signals
    // keep the table's order, and the cut below loses the weakest.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const AccessPoint* a, const AccessPoint* b) { return a->rssi < b->rssi; });
    if(seen.size() > SIM_COPROCESSOR_WIFI_SCAN_MAX) seen.resize(SIM_COPROCESSOR_WIFI_SCAN_MAX);
    Bytes frame = response(SimWifiRequestScan, SimWifiStatusOk);
    for(size_t i = 0; i < seen.size(); i++) {
        // Entries take 36 bytes each: the one at index 2 starts at 4 + 72 = 76, with its security
        // at byte 110 and its signal at 111.
        uint8_t* entry = frame.data() + 4 + 36 * i;
        std::memcpy(entry, seen[i]->ssid.data(), seen[i]->ssid.size());
        entry[34] = seen[i]->security;
        entry[35] = seen[i]->rssi;
    }
    frame[1012] = uint8_t(seen.size());
    answer(later, out, std::move(frame));
}

// A mixed mode matches either of its two members, whichever side names it. Asking for WPA2 fits a
// WPA3 transition network, while asking for WPA does not, and the two mixed modes do not match
// each other.
bool compatible(uint8_t asked, uint8_t offered) {
    if(asked == offered) return true;
    auto wpa_or_wpa2 = [](uint8_t s) { return s == SimWifiSecurityWpa || s == SimWifiSecurityWpa2; };
    auto wpa2_or_wpa3 = [](uint8_t s) { return s == SimWifiSecurityWpa2 || s == SimWifiSecurityWpa3; };
    if(offered == SimWifiSecurityWpaWpa2Mixed && wpa_or_wpa2(asked)) return true;
    if(asked == SimWifiSecurityWpaWpa2Mixed && wpa_or_wpa2(offered)) return true;
    if(offered == SimWifiSecurityWpa3Transition && wpa2_or_wpa3(asked)) return true;
    if(asked == SimWifiSecurityWpa3Transition && wpa2_or_wpa3(offered)) return true;
    return false;
}

// The checks run in order, so an absent network is reported as not found before security or
// passphrase is looked at. An open network ignores the passphrase. A failed attempt leaves the
// present association as it is.
void answer_connect(Later& later, Outbox& out) {
    Radio& r = radio();
    const AccessPoint* ap = find(later.ssid);
    uint8_t status = SimWifiStatusOk;
    if(later.security > SimWifiSecurityWpa3Transition) status = SimWifiStatusError;
    else if(ap == nullptr || !ap->present) status = SimWifiStatusAccessPointNotFound;
    else if(!compatible(later.security, ap->security)) status = SimWifiStatusAuthenticationFailed;
    else if(ap->security != SimWifiSecurityOpen && later.passphrase != ap->passphrase)
        status = SimWifiStatusAuthenticationFailed;
    if(status == SimWifiStatusOk) {
        // Ends the old association first, so that a rejoin or give-up still pending for it cannot
        // touch the new one.
        leave();
        r.joined = later.ssid;
        r.link = SimWifiLinkConnected;
        r.join_generation = sim_coprocessor_get_generation();
    }
    answer(later, out, response(SimWifiRequestConnect, status));
    // Follows the answer in the outbox. A fault that suppresses the answer does not hold this
    // report back.
    if(status == SimWifiStatusOk) report(out, kBackendConnected, ap);
}

// Follows a restore by the connect time. It does nothing if the association was left or replaced
// meanwhile, or if the network was dropped again. With two of them pending, the first sets the
// link to connected and the second finds nothing to do, so one report goes out.
void rejoin(Later& later, Outbox& out) {
    Radio& r = radio();
    const AccessPoint* ap = find(r.joined);
    if(later.join_serial != r.join_serial || r.link != SimWifiLinkReconnecting || ap == nullptr || !ap->present) return;
    r.link = SimWifiLinkConnected;
    report(out, kBackendConnected, ap);
}

// Ends the association to a removed network, unless one of that name is back in the table by then.
void give_up(Later& later, Outbox& out) {
    Radio& r = radio();
    if(later.join_serial != r.join_serial || r.link != SimWifiLinkReconnecting || find(r.joined) != nullptr) return;
    // The entry is gone, so the report carries the state alone and its other fields stay zero.
    report(out, kBackendDisconnected, nullptr);
    leave();
}

void on_control(void*, uint8_t, const uint8_t* data, size_t size) {
    Outbox out;
    Lock lock;
    Radio& r = radio();
    if(size != SIM_COPROCESSOR_WIFI_REQUEST_SIZE) return;
    const uint8_t type = data[0];
    if(type < 8) r.requests[type]++;
    // A silent radio still counts the request, but returns before using up the waiting fault.
    if(r.silent) return;
    Later later{};
    later.type = type;
    later.status = SimWifiStatusOk;
    later.fault = r.fault;
    // The fault moves into this request, so it touches one answer and no later one.
    r.fault = SimWifiFaultNone;
    later.action = answer_plain;
    uint64_t delay = kQuickAnswerNs;
    switch(type) {
    case SimWifiRequestInit:
        // The association ends at once; only the answer waits for the delay.
        leave();
        break;
    case SimWifiRequestScan:
        later.action = answer_scan;
        delay = uint64_t(r.scan_ms) * kMs;
        break;
    case SimWifiRequestConnect: {
        // The name takes 34 bytes from byte 1, the passphrase 64 from byte 35, and the security
        // follows at byte 99.
        const uint8_t* ssid = data + 1;
        const uint8_t* passphrase = data + 35;
        const uint8_t* ssid_end = std::find(ssid, ssid + 34, 0);
        const uint8_t* pass_end = std::find(passphrase, passphrase + 64, 0);
        // Kept even when the request is malformed, so that what the firmware sent can be looked up
        // afterwards.
        r.last_passphrase.assign(reinterpret_cast<const char*>(passphrase), size_t(pass_end - passphrase));
        if(ssid_end == ssid + 34 || pass_end == passphrase + 64) {
            later.status = SimWifiStatusError; // no terminator: nothing it could join
            break;
        }
        later.ssid.assign(reinterpret_cast<const char*>(ssid), size_t(ssid_end - ssid));
        later.passphrase.assign(reinterpret_cast<const char*>(passphrase), size_t(pass_end - passphrase));
        later.security = data[99];
        later.action = answer_connect;
        delay = uint64_t(r.connect_ms) * kMs;
        break;
    }
    case SimWifiRequestDisconnect:
        leave();
        break;
    default:
        later.status = SimWifiStatusError;
        break;
    }
    after(delay, std::move(later));
}

// Frames that arrive without a live, connected association are discarded and not counted.
void on_data(void*, uint8_t, const uint8_t* data, size_t size) {
    Radio& r = radio();
    {
        Lock lock;
        if(!joined_now() || r.link != SimWifiLinkConnected) return;
        r.frames_from_device++;
    }
    // Called after the lock's release, so the network's own work does not run under it.
    r.lan.from_station(data, size);
}

// Moves queued frames onto the link until the queue is empty or the link has too much waiting. The
// connection is looked up once for each run; without one, the frames are taken off the queue and
// dropped.
void drain(void*) {
    SimContextScope host(SimContextHost);
    Radio& r = radio();
    bool connected;
    {
        std::lock_guard lock(r.mutex);
        connected = joined_now() && r.link == SimWifiLinkConnected;
    }
    for(;;) {
        // The link's backlog is asked without the queue's lock: the co-processor's lock comes first.
        const bool backlog = connected && sim_coprocessor_get_pending() > kLinePendingBytes;
        Bytes frame;
        {
            std::lock_guard queue(r.queue_mutex);
            if(r.queue.empty()) {
                // Cleared under the same lock as the test for empty, so a frame added right
                // afterwards sees false and schedules a new drain.
                r.drain_scheduled = false;
                return;
            }
            if(backlog) {
                // The frames stay queued and the flag stays set, so to_station does not schedule
                // another drain during the wait.
                sim_event_schedule_in(kDrainRetryNs, drain, nullptr);
                return;
            }
            frame = std::move(r.queue.front());
            r.queue.pop_front();
            r.queued_bytes -= frame.size();
        }
        // Sent without the queue's lock, so other threads can go on adding frames. A frame the
        // link does not take is lost, not queued again, and is left out of the count.
        if(connected && sim_coprocessor_send(SIM_COPROCESSOR_WIFI_DATA_CHANNEL, frame.data(), frame.size())) {
            std::lock_guard queue(r.queue_mutex);
            r.frames_to_device++;
        }
    }
}

// From the access point's network, on any thread: the radio buffers what the link has not taken yet.
void to_station(const uint8_t* frame, size_t length) {
    SimContextScope host(SimContextHost);
    Radio& r = radio();
    if(length > SIM_COPROCESSOR_PAYLOAD_MAX) return; // no frame of the link carries it
    std::lock_guard queue(r.queue_mutex);
    // A frame that would pass the limit is dropped whole: with 65000 bytes waiting, 536 more still
    // fit and 537 do not.
    if(r.queued_bytes + length > kStationQueueBytes) return;
    r.queue.emplace_back(frame, frame + length);
    r.queued_bytes += length;
    // Only a frame that finds no drain under way schedules one; later frames are picked up by its
    // loop.
    if(!r.drain_scheduled) {
        r.drain_scheduled = true;
        sim_event_schedule_in(0, drain, nullptr);
    }
}

// Returns the full length, not the copied one, so a caller can tell that the text was cut: abcdef
// into 4 bytes gives abc and 6. With size 0 nothing is written.
size_t copy_out(const std::string& text, char* out, size_t size) {
    if(size) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }
    return text.size();
}

// Null picks the joined network. With none joined the name is empty, and since add refuses empty
// names, nothing is found. After a chip reset the last joined name is still used, because
// joined_now is not asked here.
const AccessPoint* target(const char* ssid) {
    return ssid ? find(ssid) : find(radio().joined);
}

} // namespace

extern "C" {

// Clears the association, the counters, silence and a waiting fault. The table and its file, the
// radio's address and the timing stay as they were set.
void sim_coprocessor_wifi_attach(void) {
    Outbox out;
    Lock lock;
    Radio& r = radio();
    r.attached = true;
    r.epoch++;
    leave();
    r.silent = false;
    r.fault = SimWifiFaultNone;
    r.last_passphrase.clear();
    r.frames_from_device = 0;
    std::fill(std::begin(r.requests), std::end(r.requests), 0u);
    {
        // The queue's lock is taken inside the radio's here, so do not take them the other way
        // round elsewhere. The drain flag is left alone: a drain already scheduled still comes,
        // finds the queue empty and clears it.
        std::lock_guard queue(r.queue_mutex);
        r.queue.clear();
        r.queued_bytes = 0;
        r.frames_to_device = 0;
    }
    r.lan.set_station_output(to_station);
    sim_coprocessor_set_handler(SIM_COPROCESSOR_WIFI_CONTROL_CHANNEL, on_control, nullptr);
    sim_coprocessor_set_handler(SIM_COPROCESSOR_WIFI_DATA_CHANNEL, on_data, nullptr);
}

void sim_coprocessor_wifi_set_mac(const uint8_t mac[6]) {
    Lock lock;
    std::copy(mac, mac + 6, radio().mac.begin());
}

// Applies to work scheduled from now on; an answer already pending keeps its delay.
void sim_coprocessor_wifi_set_timing(uint32_t scan_ms, uint32_t connect_ms, uint32_t give_up_ms) {
    Lock lock;
    radio().scan_ms = scan_ms;
    radio().connect_ms = connect_ms;
    radio().give_up_ms = give_up_ms;
}

// Upper and lower case count the same. For a null or unknown word the output is left untouched.
bool sim_coprocessor_wifi_security_parse(const char* word, uint8_t* security) {
    if(word == nullptr) return false;
    std::string lower = word;
    for(char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for(uint8_t i = 0; i < sizeof(kSecurityWords) / sizeof(kSecurityWords[0]); i++) {
        if(lower == kSecurityWords[i]) {
            *security = i;
            return true;
        }
    }
    return false;
}

const char* sim_coprocessor_wifi_security_name(uint8_t security) {
    return security < SimWifiSecurityUnsupported ? kSecurityWords[security] : "unsupported";
}

// A null passphrase counts as empty. Adding a known name also marks it present again, but
// schedules no rejoin for a link that is reconnecting; a restore does that.
bool sim_coprocessor_wifi_ap_add(const char* ssid, uint8_t security, const char* passphrase, uint8_t rssi) {
    Lock lock;
    if(ssid == nullptr || !add(ssid, security, passphrase ? passphrase : "", rssi, true)) return false;
    save_table();
    return true;
}

// Takes the network off the air but keeps its entry. If it was joined, the link turns to
// reconnecting and stays so until a restore; unlike a removal, a drop starts no give-up.
bool sim_coprocessor_wifi_ap_drop(const char* ssid) {
    Outbox out;
    Lock lock;
    Radio& r = radio();
    AccessPoint* ap = const_cast<AccessPoint*>(target(ssid));
    if(ap == nullptr) return false;
    ap->present = false;
    if(joined_now() && ap->ssid == r.joined && r.link == SimWifiLinkConnected) {
        r.link = SimWifiLinkReconnecting;
        report(out, kBackendReconnecting, ap);
    }
    save_table();
    return true;
}

bool sim_coprocessor_wifi_ap_restore(const char* ssid) {
    Lock lock;
    Radio& r = radio();
    AccessPoint* ap = const_cast<AccessPoint*>(target(ssid));
    if(ap == nullptr) return false;
    ap->present = true;
    // Only a link that lost this network gets a rejoin, and it stays reconnecting until that event
    // runs.
    if(joined_now() && ap->ssid == r.joined && r.link == SimWifiLinkReconnecting) {
        Later later{};
        later.action = rejoin;
        after(uint64_t(r.connect_ms) * kMs, std::move(later));
    }
    save_table();
    return true;
}

bool sim_coprocessor_wifi_ap_remove(const char* ssid) {
    Outbox out;
    Lock lock;
    Radio& r = radio();
    const AccessPoint* ap = target(ssid);
    if(ap == nullptr) return false;
    // Worked out before the erase, because ap points into the table and must not be used after it.
    const bool was_joined = joined_now() && ap->ssid == r.joined;
    if(was_joined && r.link == SimWifiLinkConnected) {
        r.link = SimWifiLinkReconnecting;
        report(out, kBackendReconnecting, ap);
    }
    r.aps.erase(r.aps.begin() + (ap - r.aps.data()));
    // Covers a link that was already reconnecting after a drop as well; this removal is what
    // starts its give-up.
    if(was_joined) {
        Later later{};
        later.action = give_up;
        after(uint64_t(r.give_up_ms) * kMs, std::move(later));
    }
    save_table();
    return true;
}

size_t sim_coprocessor_wifi_ap_count(void) {
    Lock lock;
    return radio().aps.size();
}

// Loads the file over the present table: entries with the same name are replaced and the others
// stay. A file that cannot be read adds nothing, but its path is kept for later saves. A null or
// empty path stops the saving.
void sim_coprocessor_wifi_set_table_file(const char* path) {
    Lock lock;
    Radio& r = radio();
    r.table_file = path ? path : "";
    if(r.table_file.empty()) return;
    std::ifstream in(r.table_file);
    std::string line;
    while(std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while(std::getline(stream, field, '\t')) fields.push_back(field);
        uint8_t security;
        // Skips a line without exactly five fields or with an unknown security word. An empty
        // passphrase still counts as a field, since it stands between two tabs.
        if(fields.size() != 5 || !sim_coprocessor_wifi_security_parse(fields[1].c_str(), &security)) continue;
        add(fields[0], security, fields[2], uint8_t(std::strtoul(fields[3].c_str(), nullptr, 10)), fields[4] == "1");
    }
}

void sim_coprocessor_wifi_set_silent(bool silent) {
    Lock lock;
    radio().silent = silent;
}

bool sim_coprocessor_wifi_silent(void) {
    Lock lock;
    return radio().silent;
}

SimWifiLink sim_coprocessor_wifi_link(void) {
    Lock lock;
    return joined_now() ? radio().link : SimWifiLinkIdle;
}

size_t sim_coprocessor_wifi_joined(char* out, size_t size) {
    Lock lock;
    return copy_out(joined_now() ? radio().joined : "", out, size);
}

uint32_t sim_coprocessor_wifi_requests(uint8_t type) {
    Lock lock;
    return type < 8 ? radio().requests[type] : 0;
}

size_t sim_coprocessor_wifi_last_passphrase(char* out, size_t size) {
    Lock lock;
    return copy_out(radio().last_passphrase, out, size);
}

uint32_t sim_coprocessor_wifi_frames_to_device(void) {
    SimContextScope host(SimContextHost);
    // drain raises this counter under the queue's lock, so that lock is taken here and not the
    // radio's.
    std::lock_guard queue(radio().queue_mutex);
    return radio().frames_to_device;
}

uint32_t sim_coprocessor_wifi_frames_from_device(void) {
    Lock lock;
    return radio().frames_from_device;
}

// Two faults send a frame at once, even from a silent radio: a scan answer nobody asked for, with
// no networks in it, and a report cut to 10 bytes. Other values wait for the next request, and a
// newer one replaces one still waiting.
void sim_coprocessor_wifi_inject(SimWifiFault fault) {
    Outbox out;
    Lock lock;
    if(fault == SimWifiFaultUnsolicited) {
        Bytes frame = response(SimWifiRequestScan, SimWifiStatusOk);
        out.frames.push_back(std::move(frame));
    } else if(fault == SimWifiFaultShortReport) {
        Bytes frame = response(SimWifiRequestBackendInfo, SimWifiStatusOk);
        frame.resize(10);
        out.frames.push_back(std::move(frame));
    } else {
        radio().fault = fault;
    }
}

// Passes the bytes on as they are; neither silence nor a waiting fault affects them.
bool sim_coprocessor_wifi_send_raw(const uint8_t* bytes, size_t size) {
    return sim_coprocessor_send(SIM_COPROCESSOR_WIFI_CONTROL_CHANNEL, bytes, size);
}

} // extern "C"

// Handed out without a lock; the reference stays valid because the radio is never deleted.
SimWifiAccessPoint& sim_coprocessor_wifi_access_point() {
    return radio().lan;
}

// Returns copies made under the lock, so the list does not change with the table; passphrases are
// left out.
std::vector<SimWifiAccessPointInfo> sim_coprocessor_wifi_ap_list() {
    Lock lock;
    std::vector<SimWifiAccessPointInfo> list;
    for(const AccessPoint& ap : radio().aps) list.push_back({ap.ssid, ap.security, ap.rssi, ap.channel, ap.present});
    return list;
}
