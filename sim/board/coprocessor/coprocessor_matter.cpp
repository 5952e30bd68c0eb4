/*
 * Answers fixed-size frames on the Matter channel from one shared model, and lets the extern
 * functions act as the controller on that same model. Incoming frames enter through on_frame,
 * which changes the model under its lock and queues replies; each reply leaves from a later event,
 * once still_wanted agrees. Attach must come first, since it registers the handler and starts a
 * new epoch. Commissioning needs a window, which a kCommission frame opens while the model is
 * provisioned.
 */
#include "sim_coprocessor_matter.h"

#include "coprocessor_later.h"
#include "sim_coprocessor.h"
#include "sim_cpu.h"
#include "sim_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kAnswerNs = 3000000ull; // 3 ms
constexpr size_t kSize = SIM_COPROCESSOR_MATTER_FRAME_SIZE;

enum : uint8_t {
    kInitialization = 0,
    kBackendReady = 1,
    kSwitchState = 2,
    kStartupMode = 3,
    kReset = 4,
    kCommission = 5,
    kPairingCodes = 6,
    kCommissionStatus = 7,
    kFabricCount = 8,
};
enum : uint8_t { kStarted = 1, kComplete = 2, kFailed = 3 };

struct Model {
    std::recursive_mutex mutex;
    bool attached = false;
    // Raised by each attach; a queued frame carries the value it was made under and is dropped
    // when the two differ.
    uint64_t epoch = 0;
    bool ready = false;
    size_t declaration = 0;
    uint8_t hw_version = 0;
    std::string hw_text;
    // 1 is off and 2 is on, the same values the switch frames carry.
    uint8_t state = 1;
    // Stays 0xFF until a start-up mode frame arrives.
    uint8_t startup = 0xFF;
    uint32_t fabrics = 0;
    bool window = false;
    bool silent = false;
    bool echo = false;
    bool provisioned = true;
    uint32_t frames[10] = {};
};

// Built on first use under the host context and never deleted, so callers may keep the reference.
Model& model() {
    static Model* m = [] {
        SimContextScope host(SimContextHost);
        return new Model;
    }();
    return *m;
}

class Lock : public sim_coprocessor_later::Lock {
  public:
    Lock() : sim_coprocessor_later::Lock(model().mutex) {}
};

void say(const std::string& text) {
    if(model().echo) std::fprintf(stderr, "controller: %s\n", text.c_str());
}

// Asked when a delayed frame is due, so a new attach, or silence switched on while it waited,
// still stops it.
bool still_wanted(uint64_t epoch) {
    Lock lock;
    return model().attached && epoch == model().epoch && !model().silent;
}

// Callers hold the model's lock, because the epoch and the silence are read here.
void send(Bytes frame, uint64_t delay = kAnswerNs) {
    if(model().silent) return;
    sim_coprocessor_later::send(SIM_COPROCESSOR_MATTER_CHANNEL, std::move(frame), delay, model().epoch, still_wanted);
}

void send_byte(uint8_t type, uint8_t value, uint64_t delay = kAnswerNs) {
    Bytes frame(kSize, 0);
    frame[0] = type;
    frame[2] = value;
    send(std::move(frame), delay);
}

void on_frame(void*, uint8_t, const uint8_t* data, size_t size) {
    Lock lock;
    Model& m = model();
    // The size test comes first because the fixed offsets read below rely on it; a frame refused
    // here is not counted either.
    if(size != kSize || m.silent) return;
    const uint8_t type = data[0];
    if(type < 10) m.frames[type]++;
    switch(type) {
    case kInitialization: {
        // Little-endian length: bytes 0x2C and 0x01 give 300.
        const size_t length = size_t(data[536] | data[537] << 8);
        const uint8_t* text = data + 3;
        // The text needs a zero within its 20 bytes; without one, end lands on text + 20 and the
        // request is refused with no answer.
        const uint8_t* end = std::find(text, text + 20, 0);
        if(length == 0 || length > 512 || end == text + 20) {
            say("Initialization refused: declaration of " + std::to_string(length) + " bytes");
            return;
        }
        m.ready = true;
        m.declaration = length;
        m.hw_version = data[2];
        m.hw_text.assign(reinterpret_cast<const char*>(text), size_t(end - text));
        // A repeated initialization keeps the switch state and reports it again.
        send_byte(kBackendReady, 0);
        send_byte(kSwitchState, m.state);
        break;
    }
    case kSwitchState:
        // Before initialization, or for a value other than 1 and 2, the request gets no reply,
        // though it has been counted.
        if(!m.ready || (data[2] != 1 && data[2] != 2)) return;
        m.state = data[2];
        say(std::string("switch ") + (m.state == 2 ? "on" : "off"));
        send_byte(kSwitchState, m.state);
        break;
    case kStartupMode:
        m.startup = data[2];
        say("start-up mode " + std::to_string(m.startup));
        break;
    case kReset:
        // The window closes too, so commissioning needs a new kCommission frame; ready stays set
        // and nothing is answered.
        m.fabrics = 0;
        m.window = false;
        say("factory reset: every fabric forgotten");
        break;
    case kCommission: {
        Bytes frame(kSize, 0);
        frame[0] = kPairingCodes;
        // Byte 2 tells whether codes follow; when it is 0, the code fields stay zero and no window
        // opens.
        frame[2] = m.provisioned ? 1 : 0;
        if(m.provisioned) {
            std::memcpy(frame.data() + 3, SIM_COPROCESSOR_MATTER_QR_CODE, std::strlen(SIM_COPROCESSOR_MATTER_QR_CODE));
            std::memcpy(frame.data() + 259, SIM_COPROCESSOR_MATTER_MANUAL_CODE,
                        std::strlen(SIM_COPROCESSOR_MATTER_MANUAL_CODE));
            m.window = true;
            say("commissioning window open, manual code " SIM_COPROCESSOR_MATTER_MANUAL_CODE);
        }
        send(std::move(frame));
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" {

// Returns the model to its initial values except for echo, which keeps its setting.
void sim_coprocessor_matter_attach(void) {
    Lock lock;
    Model& m = model();
    m.attached = true;
    m.epoch++;
    m.ready = false;
    m.declaration = 0;
    m.hw_version = 0;
    m.hw_text.clear();
    m.state = 1;
    m.startup = 0xFF;
    m.fabrics = 0;
    m.window = false;
    m.silent = false;
    m.provisioned = true;
    std::fill(std::begin(m.frames), std::end(m.frames), 0u);
    sim_coprocessor_set_handler(SIM_COPROCESSOR_MATTER_CHANNEL, on_frame, nullptr);
}

bool sim_coprocessor_matter_ready(void) {
    Lock lock;
    return model().ready;
}

size_t sim_coprocessor_matter_declaration_length(void) {
    Lock lock;
    return model().declaration;
}

// Copies at most size - 1 characters and terminates them; a null text or a zero size skips the
// copy, and the version is returned all the same.
uint8_t sim_coprocessor_matter_hw_version(char* text, size_t size) {
    Lock lock;
    if(text && size) {
        const size_t n = std::min(size - 1, model().hw_text.size());
        std::memcpy(text, model().hw_text.data(), n);
        text[n] = 0;
    }
    return model().hw_version;
}

uint8_t sim_coprocessor_matter_switch(void) {
    Lock lock;
    return model().state;
}

uint8_t sim_coprocessor_matter_startup_mode(void) {
    Lock lock;
    return model().startup;
}

uint32_t sim_coprocessor_matter_fabrics(void) {
    Lock lock;
    return model().fabrics;
}

uint32_t sim_coprocessor_matter_frames(uint8_t type) {
    Lock lock;
    return type < 10 ? model().frames[type] : 0;
}

void sim_coprocessor_matter_set_echo(bool echo) {
    Lock lock;
    model().echo = echo;
}

void sim_coprocessor_matter_set_silent(bool silent) {
    Lock lock;
    model().silent = silent;
}

void sim_coprocessor_matter_set_provisioned(bool provisioned) {
    Lock lock;
    model().provisioned = provisioned;
}

// False means no window is open or the code is null. A wrong code returns true, because an attempt
// was made, and leaves the window open for another. The growing delays keep the frames in order:
// started after 3 ms, the result after 6 ms and the fabric count after 9 ms.
bool sim_coprocessor_matter_commission(const char* code) {
    Lock lock;
    Model& m = model();
    if(!m.window || code == nullptr) return false;
    send_byte(kCommissionStatus, kStarted);
    if(std::strcmp(code, SIM_COPROCESSOR_MATTER_MANUAL_CODE) != 0 &&
       std::strcmp(code, SIM_COPROCESSOR_MATTER_QR_CODE) != 0) {
        send_byte(kCommissionStatus, kFailed, 2 * kAnswerNs);
        say("commissioning failed: wrong code");
        return true;
    }
    m.window = false;
    m.fabrics++;
    send_byte(kCommissionStatus, kComplete, 2 * kAnswerNs);
    send_byte(kFabricCount, uint8_t(m.fabrics), 3 * kAnswerNs);
    say("commissioned, " + std::to_string(m.fabrics) + " fabric(s)");
    return true;
}

// Needs a fabric and an earlier initialization. A silent model still changes its state and
// withholds only the report.
bool sim_coprocessor_matter_set_switch(bool on) {
    Lock lock;
    Model& m = model();
    if(m.fabrics == 0 || !m.ready) return false;
    m.state = on ? 2 : 1;
    send_byte(kSwitchState, m.state);
    return true;
}

bool sim_coprocessor_matter_remove(void) {
    Lock lock;
    Model& m = model();
    if(m.fabrics == 0) return false;
    m.fabrics--;
    send_byte(kFabricCount, uint8_t(m.fabrics));
    return true;
}

// Sends frames that do not follow the usual form and leaves the model's state alone; while the
// model is silent nothing goes out, yet the result is still true.
bool sim_coprocessor_matter_inject(SimMatterFault fault) {
    Lock lock;
    switch(fault) {
    case SimMatterFaultSwitch3:
        send_byte(kSwitchState, 3);
        return true;
    case SimMatterFaultStatus7:
        send_byte(kCommissionStatus, 7);
        return true;
    case SimMatterFaultType9:
        send_byte(9, 0);
        return true;
    case SimMatterFaultShort: {
        Bytes frame(100, 0);
        frame[0] = kSwitchState;
        frame[2] = 2;
        send(std::move(frame));
        return true;
    }
    default:
        return false;
    }
}

} // extern "C"
