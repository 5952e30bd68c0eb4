/*
 * Keeps an ordered list of key and value texts and sends it to the firmware as fixed-size frames.
 * Attaching fills in the defaults and registers the open handler, so the list goes out when the
 * channel opens, and again on request. Loading, clearing and adding change only the list, not what
 * was already sent. A chosen fault changes the frames as they are built and leaves the list itself
 * alone.
 */
#include "sim_coprocessor_facts.h"

#include "sim_context.h"
#include "sim_coprocessor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kShortFrame = 100;

// What a chip of this kind reports; the MAC addresses are locally administered ones.
const std::pair<const char*, const char*> kDefaults[] = {
    {"sl_nwp_firmware", "1711.2.12.3.0.7"},
    {"sl_wifi_mac", "02:4b:53:00:10:01"},
    {"sl_ble_mac", "02:4b:53:00:10:02"},
    {"sl_nwp_signature", "true"},
    {"sl_m4_signature", "true"},
    {"sl_nwp_encrypt", "none"},
    {"sl_m4_encrypt", "false"},
};

struct Facts {
    std::recursive_mutex mutex;
    std::vector<std::pair<std::string, std::string>> list;
    SimCoprocessorFactsFault fault = SimCoprocessorFactsFaultNone;
    // Counts the frames the link accepted since the last attach, across repeated sendings.
    uint32_t frames = 0;
};

Facts g;

// Model bookkeeping stays on the host's heap, whichever thread calls.
class Lock {
  public:
    Lock() : host_(SimContextHost), guard_(g.mutex) {}

  private:
    // Members are built in this order and destroyed in reverse, so the host context is entered
    // before the mutex is taken and left only after it is released.
    SimContextScope host_;
    std::lock_guard<std::recursive_mutex> guard_;
};

// Writes no terminator of its own. The field has to be zeroed beforehand, and the cut at one less
// than its size then leaves a zero at the end.
void put_text(uint8_t* field, const std::string& text) {
    const size_t n = std::min(text.size(), size_t(SIM_COPROCESSOR_FACTS_TEXT_SIZE - 1));
    std::memcpy(field, text.data(), n);
}

// The frames of the list as the next sending makes them, fault included.
std::vector<std::vector<uint8_t>> frames() {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> frame(SIM_COPROCESSOR_FACTS_FRAME_SIZE, 0);
    // The faulty frames go ahead of the list, which still follows in full.
    if(g.fault == SimCoprocessorFactsFaultShortFrame) out.emplace_back(kShortFrame, 0);
    if(g.fault == SimCoprocessorFactsFaultKeyWithoutNul) {
        // The whole key field is filled, so it holds no terminator, while the value field after it
        // is well formed.
        std::fill(frame.begin(), frame.begin() + SIM_COPROCESSOR_FACTS_TEXT_SIZE, 'k');
        put_text(frame.data() + SIM_COPROCESSOR_FACTS_TEXT_SIZE, "unterminated");
        out.push_back(frame);
    }
    for(size_t i = 0; i < g.list.size(); i++) {
        // One buffer serves the whole list, so a long text would leave its tail behind a shorter
        // one without this.
        std::fill(frame.begin(), frame.end(), 0);
        put_text(frame.data(), g.list[i].first);
        put_text(frame.data() + SIM_COPROCESSOR_FACTS_TEXT_SIZE, g.list[i].second);
        // The last byte marks the end of the list: of the seven defaults only the seventh carries
        // 1. An empty list yields no frame and so no mark.
        frame.back() = i + 1 == g.list.size() && g.fault != SimCoprocessorFactsFaultNoLast ? 1 : 0;
        out.push_back(frame);
    }
    return out;
}

// The frames are made under the facts' lock and sent without it: the link takes the model's own lock, which
// calls the open handler with it held.
bool send_list() {
    std::vector<std::vector<uint8_t>> list;
    {
        Lock lock;
        list = frames();
    }
    SimContextScope host(SimContextHost);
    for(const std::vector<uint8_t>& frame : list) {
        // Stops at the first refused frame. Those sent before it stay counted, and the next
        // sending starts again from the top.
        if(!sim_coprocessor_send(SIM_COPROCESSOR_FACTS_CHANNEL, frame.data(), frame.size())) return false;
        Lock lock;
        g.frames++;
    }
    return true;
}

// The chip reports its facts once the firmware is listening.
void on_open(void*, uint8_t) {
    send_list();
}

} // namespace

extern "C" {

void sim_coprocessor_facts_attach(void) {
    {
        Lock lock;
        // Replaces whatever was in the list, so facts are loaded or added after attaching.
        g.list.assign(std::begin(kDefaults), std::end(kDefaults));
        g.fault = SimCoprocessorFactsFaultNone;
        g.frames = 0;
    }
    sim_coprocessor_set_open_handler(SIM_COPROCESSOR_FACTS_CHANNEL, on_open, nullptr);
}

// The file is read into a list of its own, and the current facts are replaced only when the whole
// file was good. They are replaced and not merged, so defaults absent from the file are gone.
bool sim_coprocessor_facts_load(const char* path, char* error, size_t size) {
    Lock lock;
    auto fail = [&](const std::string& why) {
        if(error && size) std::snprintf(error, size, "%s: %s", path, why.c_str());
        return false;
    };
    FILE* file = std::fopen(path, "r");
    // A file that does not exist counts as success and leaves the current facts in place.
    if(!file) return errno == ENOENT ? true : fail(std::strerror(errno));
    std::vector<std::pair<std::string, std::string>> list;
    char* text = nullptr;
    size_t capacity = 0;
    bool ok = true;
    std::string why;
    // Blank and comment lines are counted too, so the number in a message is the line in the file.
    for(size_t number = 1; ok && getline(&text, &capacity, file) >= 0; number++) {
        std::string line(text);
        while(!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if(line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        // Only the first equals sign separates: a=b=c gives the key a and the value b=c. An empty
        // value is accepted, an empty key is not, and blanks around either are kept.
        if(equals == std::string::npos || equals == 0) {
            why = "line " + std::to_string(number) + " is not key=value";
            ok = false;
        } else {
            list.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    // getline() returns -1 at the end of the file and on a read error alike, so the stream is
    // asked which it was.
    if(ok && std::ferror(file)) {
        why = "cannot be read";
        ok = false;
    }
    // getline() allocates and grows this buffer, and it has to be freed even when no line was
    // read.
    std::free(text);
    std::fclose(file);
    if(!ok) return fail(why);
    g.list = std::move(list);
    return true;
}

void sim_coprocessor_facts_clear(void) {
    Lock lock;
    g.list.clear();
}

void sim_coprocessor_facts_add(const char* key, const char* value) {
    Lock lock;
    // Duplicate keys are kept, and the order of adding is the order of sending.
    g.list.emplace_back(key, value);
}

size_t sim_coprocessor_facts_count(void) {
    Lock lock;
    return g.list.size();
}

// Both buffers need SIM_COPROCESSOR_FACTS_TEXT_SIZE bytes. Longer texts are cut to fit, as they
// are in a frame.
bool sim_coprocessor_facts_get(size_t index, char* key, char* value) {
    Lock lock;
    if(index >= g.list.size()) return false;
    std::snprintf(key, SIM_COPROCESSOR_FACTS_TEXT_SIZE, "%s", g.list[index].first.c_str());
    std::snprintf(value, SIM_COPROCESSOR_FACTS_TEXT_SIZE, "%s", g.list[index].second.c_str());
    return true;
}

void sim_coprocessor_facts_set_fault(SimCoprocessorFactsFault fault) {
    Lock lock;
    // A value out of range turns the fault off. A fault stays in force for later sendings until it
    // is set again or the model is attached.
    g.fault = fault < SimCoprocessorFactsFaultsCount ? fault : SimCoprocessorFactsFaultNone;
}

bool sim_coprocessor_facts_send(void) {
    return send_list();
}

uint32_t sim_coprocessor_facts_frames_sent(void) {
    Lock lock;
    return g.frames;
}

} // extern "C"
