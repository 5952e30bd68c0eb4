/*
 * Plays the Bluetooth side of the radio chip together with a phone connected to it, on one channel
 * of the co-processor. Frames from the firmware enter at on_frame and either change the radio's
 * status or update a mirror of the characteristics, which the phone reads and writes. An HTTP
 * exchange runs on top of these writes: each acknowledged piece of the request releases the next,
 * and the values the firmware publishes build the answer. Replies leave through send after a short
 * delay, tagged with an epoch that a new attach raises. One recursive mutex guards the shared
 * model.
 */
#include "sim_coprocessor_ble.h"

#include "coprocessor_later.h"
#include "sim_coprocessor.h"
#include "sim_cpu.h"
#include "sim_context.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kAnswerNs = 2000000ull; // 2 ms
// Result 1, command 1, service 2, number 4, source 1, type 1 and data size 4 bytes: 14.
constexpr size_t kHeader = 14;
// Index 2, value size 2, type 1 and sequence 4 bytes: 9. The value follows directly.
constexpr size_t kEntryHeader = 9;
// Longest value the phone writes. A part of the state stream has exactly this length: 6 bytes of
// header and room for 231 of data.
constexpr size_t kValueMax = 237;
// Number of characteristics by service index; the lists in Model::services take their length from
// here.
constexpr uint8_t kCharCounts[SIM_COPROCESSOR_BLE_SERVICES] = {2, 1, 3, 2, 3, 2};
constexpr uint16_t kNordic = 4, kHm10 = 5;
constexpr uint16_t kUartRx = 0, kUartTx = 1, kUartCnt = 2, kHm10Tx = 1;

enum : uint8_t { kSystem = 1, kService = 2 };
enum : uint8_t { kRequest = 1, kResponse = 2 };
enum : uint8_t { kInit = 1, kEnable = 3, kDisable = 4, kGetStatus = 5, kSetStatus = 6, kForget = 7 };
enum : uint8_t { kServiceInit = 1, kServiceUpdate = 4 };

struct Characteristic {
    bool known = false; // the firmware has given a value
    Bytes value;
    // Number the phone's next write will carry, one past the last one seen in an entry from the
    // firmware.
    uint32_t seq = 0;
    // Allows one outstanding write per characteristic; phone_write refuses a second until this is
    // cleared.
    bool writing = false; // the phone's write waits for the firmware
};

struct Model {
    std::recursive_mutex mutex;
    bool attached = false;
    // Raised by each attach, so that delayed frames from before it are recognised as stale.
    uint64_t epoch = 0;
    uint8_t status = SimBleStatusReady;
    std::string address;
    bool paired = false;
    bool silent = false;
    bool echo = false;
    uint32_t requests[8] = {};
    uint32_t frames = 0;
    uint32_t refused = 0, acknowledged = 0;
    // A service's list is empty until the firmware initialises it or first sends a frame for it.
    std::array<std::vector<Characteristic>, SIM_COPROCESSOR_BLE_SERVICES> services;
    // Frame counter per service, shared by the phone's writes and its acknowledgements.
    std::array<uint32_t, SIM_COPROCESSOR_BLE_SERVICES> num = {};
    // The HTTP exchange.
    bool http_running = false, http_done = false;
    Bytes http_out;
    // Bytes of http_out already given to phone_write, so also the offset of the next piece.
    size_t http_sent = 0;
    std::string http_response;
    std::vector<size_t> http_chunks;
    uint32_t session = 0;
    // The state stream's message being put together.
    Bytes stream;
    uint16_t stream_next = 0;
    uint32_t stream_messages = 0;
};

// Created on first use inside the host context, so that its memory does not come from the firmware
// heap.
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

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Writes low byte first into bytes that must exist already; the frame is not grown.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for(int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The data part starts as zeros, so callers fill in only the fields that differ. A 19-byte state
// gives a frame of 33 bytes.
Bytes header(bool result, uint8_t command, uint16_t service, uint32_t num, uint8_t source, uint8_t type,
             size_t data_size) {
    Bytes frame(kHeader + data_size, 0);
    frame[0] = result ? 1 : 0;
    frame[1] = command;
    put16(frame, 2, service);
    put32(frame, 4, num);
    frame[8] = source;
    frame[9] = type;
    put32(frame, 10, uint32_t(data_size));
    return frame;
}

void say(const std::string& text) {
    if(model().echo) std::fprintf(stderr, "phone: %s\n", text.c_str());
}

// The test handed along with a delayed frame: it fails once a new attach has raised the epoch or
// the model has gone silent. It takes the lock itself because it is called back later.
bool still_wanted(uint64_t epoch) {
    Lock lock;
    return model().attached && epoch == model().epoch && !model().silent;
}

void send(Bytes frame) {
    if(model().silent) return;
    sim_coprocessor_later::send(SIM_COPROCESSOR_BLE_CHANNEL, std::move(frame), kAnswerNs, model().epoch, still_wanted);
}

// One status byte, then up to 17 characters of address, as long as "aa:bb:cc:dd:ee:ff". The 19th
// byte stays 0 and ends the text.
Bytes state_data() {
    Bytes data(19, 0);
    data[0] = model().status;
    std::memcpy(data.data() + 1, model().address.data(), std::min<size_t>(model().address.size(), 17));
    return data;
}

// Sent unasked, so it goes out as a request. The firmware's response to it ends at the type check
// in on_system.
void report_status() {
    Bytes data = state_data();
    Bytes frame = header(true, kSetStatus, 0, 0, kSystem, kRequest, data.size());
    std::copy(data.begin(), data.end(), frame.begin() + kHeader);
    send(std::move(frame));
}

void answer(uint8_t command, bool result, const Bytes& data = {}) {
    Bytes frame = header(result, command, 0, 0, kSystem, kResponse, data.size());
    std::copy(data.begin(), data.end(), frame.begin() + kHeader);
    send(std::move(frame));
}

void on_system(const uint8_t* data, size_t size) {
    Model& m = model();
    const uint8_t command = data[1];
    // Counted before the type is looked at, so responses from the firmware count too. The bound
    // keeps the command inside the array.
    if(command < 8) m.requests[command]++;
    if(data[9] != kRequest) return;
    switch(command) {
    case kInit:
        // Makes each characteristic unknown again, so reads fail until the firmware publishes new
        // values.
        for(size_t s = 0; s < SIM_COPROCESSOR_BLE_SERVICES; s++) m.services[s].assign(kCharCounts[s], {});
        m.num = {};
        answer(kInit, true);
        break;
    case kEnable:
        // Enabling while a phone is connected or the radio advertises changes nothing; the answer
        // carries whatever status holds.
        if(m.status == SimBleStatusReady) m.status = SimBleStatusConnectable;
        answer(kEnable, true, Bytes{m.status});
        break;
    case kDisable:
        m.status = SimBleStatusReady;
        m.address.clear();
        answer(kDisable, true);
        break;
    case kGetStatus:
        // The result is true only if the request itself has room for the 19 state bytes; the state
        // is sent back in either case.
        answer(kGetStatus, size >= kHeader + 19, state_data());
        break;
    case kForget:
        // The pairing goes even when the answer is false. On success the answer is queued ahead of
        // the status report.
        m.paired = false;
        if(m.status == SimBleStatusConnected || m.status == SimBleStatusConnectable) {
            // The phone is dropped; the radio advertises for a new one.
            m.status = SimBleStatusAdvertising;
            m.address.clear();
            answer(kForget, true);
            report_status();
            say("disconnected, pairing forgotten");
        } else {
            answer(kForget, false);
        }
        break;
    default:
        answer(command, false);
        break;
    }
}

// Follows what the phone does with a newly published value. Transmit values collect as the HTTP
// answer, and the four-byte count value closes it, but only once part of the request has gone out.
// Values seen outside an exchange do not touch the last answer.
void phone_sees(uint16_t service, uint16_t ch, const Bytes& value) {
    Model& m = model();
    if(service == kNordic && ch == kUartTx && m.http_running) {
        m.http_response.append(value.begin(), value.end());
        m.http_chunks.push_back(value.size());
    } else if(service == kNordic && ch == kUartCnt && value.size() == 4) {
        m.session = get32(value.data());
        if(m.http_running && m.http_sent > 0) {
            m.http_running = false;
            m.http_done = true;
            say("HTTP answer of " + std::to_string(m.http_response.size()) + " bytes in " +
                std::to_string(m.http_chunks.size()) + " values, session " + std::to_string(m.session) + ":\n" +
                m.http_response);
        }
    } else if(service == kHm10 && ch == kHm10Tx && value.size() == kValueMax) {
        // Part number, part count and bytes used. A message of 500 bytes comes as parts 0, 1 and 2
        // with 231, 231 and 38 bytes and a count of 3; after part 2 stream_next reaches 3 and the
        // message counts.
        const uint16_t num = get16(value.data()), count = get16(value.data() + 2), n = get16(value.data() + 4);
        if(num == 0) {
            m.stream.clear();
            m.stream_next = 0;
        }
        // A repeated or early part is skipped without moving stream_next, so the expected part can
        // still follow. Part 0 starts afresh at any time.
        if(num != m.stream_next || n == 0 || n > 231) return;
        m.stream.insert(m.stream.end(), value.begin() + 6, value.begin() + 6 + n);
        m.stream_next++;
        if(m.stream_next == count) m.stream_messages++;
    }
}

void write_next_http_chunk();

void on_service(const uint8_t* data, size_t size) {
    Model& m = model();
    const uint16_t service = get16(data + 2);
    const uint8_t command = data[1], type = data[9];
    const bool result = data[0] != 0;
    // The claimed size is limited to the bytes that came. on_frame has checked that the header is
    // there, so the subtraction cannot wrap.
    const size_t data_size = std::min<size_t>(get32(data + 10), size - kHeader);
    if(service >= SIM_COPROCESSOR_BLE_SERVICES || data_size < 4) return;
    std::vector<Characteristic>& chars = m.services[service];
    if(chars.empty()) chars.assign(kCharCounts[service], {});
    const uint8_t* block = data + kHeader;
    const uint32_t count = get32(block);
    size_t offset = 4;
    std::vector<std::pair<uint16_t, uint32_t>> acks;
    bool rx_acked = false;
    // The count comes from the frame, so the bytes left bound the loop as well. An entry is
    // accepted only if its value fits, which keeps offset at or below data_size and the
    // subtraction from wrapping.
    for(uint32_t i = 0; i < count && data_size - offset >= kEntryHeader; i++) {
        const uint8_t* e = block + offset;
        const uint16_t index = get16(e), n = get16(e + 2);
        const uint32_t seq = get32(e + 5);
        if(index >= chars.size() || data_size - offset - kEntryHeader < n) break;
        Characteristic& c = chars[index];
        // An entry is either a value from the firmware, stored and acknowledged below, or the
        // answer to a write of the phone. An answer nobody waits for is ignored.
        if(e[4] == kRequest) {
            c.known = true;
            c.value.assign(e + kEntryHeader, e + kEntryHeader + n);
            c.seq = seq + 1;
            acks.emplace_back(index, seq);
            phone_sees(service, index, c.value);
        } else if(c.writing) {
            c.writing = false;
            c.seq = seq + 1;
            if(result) {
                m.acknowledged++;
            } else {
                m.refused++;
                say("write of " + std::to_string(service) + "." + std::to_string(index) + " refused");
            }
            // Only noted here and acted on after the loop, so the acknowledgements of this frame
            // are queued ahead of the next piece of the request.
            if(service == kNordic && index == kUartRx) rx_acked = true;
        }
        offset += kEntryHeader + n;
    }
    // A refusal covers every write of the phone in that frame's service still waiting.
    if(type == kResponse && !result) {
        // Entries named in the frame were counted in the loop and have `writing` cleared, so none
        // is counted twice.
        for(Characteristic& c : chars) {
            if(c.writing) {
                c.writing = false;
                m.refused++;
            }
        }
    }
    if(type == kRequest && !acks.empty()) {
        // One response acknowledges all values of the frame. Two of them need 4 + 2 * 9 = 22 data
        // bytes, a frame of 36. Each entry returns its index and sequence number, and its size
        // stays 0.
        Bytes frame = header(true, command == kServiceInit ? kServiceInit : kServiceUpdate, service, m.num[service]++,
                             kService, kResponse, 4 + kEntryHeader * acks.size());
        put32(frame, kHeader, uint32_t(acks.size()));
        for(size_t i = 0; i < acks.size(); i++) {
            const size_t at = kHeader + 4 + kEntryHeader * i;
            put16(frame, at, acks[i].first);
            frame[at + 4] = kResponse;
            put32(frame, at + 5, acks[i].second);
        }
        send(std::move(frame));
    }
    if(rx_acked) write_next_http_chunk();
}

void on_frame(void*, uint8_t, const uint8_t* data, size_t size) {
    Lock lock;
    Model& m = model();
    m.frames++;
    // The handlers below read the header without checking, so shorter frames must stop here. They
    // have been counted by then, as have those that reach a silent model.
    if(size < kHeader || m.silent) return;
    if(data[8] == kSystem) on_system(data, size);
    else if(data[8] == kService) on_service(data, size);
}

// Sends one value as a single-entry update: 10 bytes make 4 + 9 + 10 = 23 data bytes. It fails
// without a connection, for an unknown characteristic, for a value over kValueMax, or while an
// earlier write of the same one is unanswered.
bool phone_write(uint16_t service, uint16_t index, const uint8_t* data, size_t size) {
    Model& m = model();
    if(m.status != SimBleStatusConnected || service >= SIM_COPROCESSOR_BLE_SERVICES || size > kValueMax) return false;
    std::vector<Characteristic>& chars = m.services[service];
    if(index >= chars.size() || chars[index].writing) return false;
    Characteristic& c = chars[index];
    c.writing = true;
    Bytes frame = header(true, kServiceUpdate, service, m.num[service]++, kService, kRequest, 4 + kEntryHeader + size);
    put32(frame, kHeader, 1);
    put16(frame, kHeader + 4, index);
    put16(frame, kHeader + 6, uint16_t(size));
    frame[kHeader + 8] = kRequest;
    put32(frame, kHeader + 9, c.seq);
    if(size) std::memcpy(frame.data() + kHeader + 4 + kEntryHeader, data, size);
    // Kept at once, so a read returns the phone's value before the firmware has answered.
    c.value.assign(data, data + size);
    c.known = true;
    send(std::move(frame));
    return true;
}

// A request of 500 bytes goes out as 237, 237 and 26. If phone_write refuses, http_sent stays put
// and the same piece is tried at the next call.
void write_next_http_chunk() {
    Model& m = model();
    if(!m.http_running || m.http_sent >= m.http_out.size()) return;
    const size_t n = std::min(kValueMax, m.http_out.size() - m.http_sent);
    if(phone_write(kNordic, kUartRx, m.http_out.data() + m.http_sent, n)) m.http_sent += n;
}

} // namespace

extern "C" {

// Starts from a clean radio with no phone; only the echo setting carries over. Detaching the
// co-processor drops its handlers, so this has to be called again after that.
void sim_coprocessor_ble_attach(void) {
    Lock lock;
    Model& m = model();
    m.attached = true;
    m.epoch++;
    m.status = SimBleStatusReady;
    m.address.clear();
    m.paired = false;
    m.silent = false;
    std::fill(std::begin(m.requests), std::end(m.requests), 0u);
    m.frames = m.refused = m.acknowledged = 0;
    for(auto& s : m.services) s.clear();
    m.num = {};
    m.http_running = m.http_done = false;
    m.http_out.clear();
    m.http_response.clear();
    m.http_chunks.clear();
    m.http_sent = 0;
    m.session = 0;
    m.stream.clear();
    m.stream_next = 0;
    m.stream_messages = 0;
    sim_coprocessor_set_handler(SIM_COPROCESSOR_BLE_CHANNEL, on_frame, nullptr);
}

uint8_t sim_coprocessor_ble_status(void) {
    Lock lock;
    return model().status;
}

uint32_t sim_coprocessor_ble_requests(uint8_t command) {
    Lock lock;
    return command < 8 ? model().requests[command] : 0;
}

uint32_t sim_coprocessor_ble_frames_from_device(void) {
    Lock lock;
    return model().frames;
}

// A silent model still counts incoming frames but neither handles nor answers them. Frames already
// waiting for their delay fail still_wanted.
void sim_coprocessor_ble_set_silent(bool silent) {
    Lock lock;
    model().silent = silent;
}

void sim_coprocessor_ble_set_echo(bool echo) {
    Lock lock;
    model().echo = echo;
}

// Works only after the firmware has enabled the radio, or while it advertises following a forget.
// The address is cut to the 17 characters the state has room for.
bool sim_coprocessor_ble_phone_connect(const char* address) {
    Lock lock;
    Model& m = model();
    if(m.status != SimBleStatusConnectable && m.status != SimBleStatusAdvertising) return false;
    m.status = SimBleStatusConnected;
    m.address = address ? std::string(address).substr(0, 17) : SIM_COPROCESSOR_BLE_DEFAULT_PHONE;
    m.paired = true;
    report_status();
    return true;
}

// The pairing stays, and the radio can be connected to again. A running HTTP exchange stops
// without being marked done.
bool sim_coprocessor_ble_phone_disconnect(void) {
    Lock lock;
    Model& m = model();
    if(m.status != SimBleStatusConnected) return false;
    m.status = SimBleStatusConnectable;
    m.address.clear();
    m.http_running = false;
    for(auto& s : m.services) {
        // No answer is awaited any more; left set, the flag would block writes to that
        // characteristic after a reconnect.
        for(Characteristic& c : s) c.writing = false;
    }
    report_status();
    return true;
}

bool sim_coprocessor_ble_phone_connected(void) {
    Lock lock;
    return model().status == SimBleStatusConnected;
}

// Returns the full length even if the buffer takes less: a 20-byte value read with size 8 copies 8
// and returns 20. A null buffer asks for the length only, and -1 means no value is known yet.
int sim_coprocessor_ble_read(uint16_t service, uint16_t ch, uint8_t* out, size_t size) {
    Lock lock;
    Model& m = model();
    if(service >= SIM_COPROCESSOR_BLE_SERVICES || ch >= m.services[service].size() || !m.services[service][ch].known)
        return -1;
    const Bytes& v = m.services[service][ch].value;
    if(out && size) std::memcpy(out, v.data(), std::min(size, v.size()));
    return int(v.size());
}

bool sim_coprocessor_ble_write(uint16_t service, uint16_t ch, const uint8_t* data, size_t size) {
    Lock lock;
    return phone_write(service, ch, data, size);
}

uint32_t sim_coprocessor_ble_refused(void) {
    Lock lock;
    return model().refused;
}

uint32_t sim_coprocessor_ble_acknowledged(void) {
    Lock lock;
    return model().acknowledged;
}

// Sends the first piece; the others follow from the acknowledgements in on_service. If another
// write to the same characteristic is still open, the first piece waits for its answer too, and
// the result is true all the same.
bool sim_coprocessor_ble_http(const char* request) {
    Lock lock;
    Model& m = model();
    if(m.status != SimBleStatusConnected || m.http_running || request == nullptr || request[0] == '\0') return false;
    m.http_out.assign(request, request + std::strlen(request));
    m.http_sent = 0;
    m.http_running = true;
    m.http_done = false;
    m.http_response.clear();
    m.http_chunks.clear();
    write_next_http_chunk();
    return true;
}

bool sim_coprocessor_ble_http_done(void) {
    Lock lock;
    return model().http_done;
}

// Returns the whole length, so a result of `size` or more tells the caller that the text was cut.
// It can be read while the answer is still coming in.
size_t sim_coprocessor_ble_http_response(char* out, size_t size) {
    Lock lock;
    const std::string& r = model().http_response;
    if(size) {
        const size_t n = std::min(r.size(), size - 1);
        std::memcpy(out, r.data(), n);
        out[n] = 0;
    }
    return r.size();
}

// Fills at most `max` sizes but returns the number of values received.
size_t sim_coprocessor_ble_http_chunks(size_t* sizes, size_t max) {
    Lock lock;
    const std::vector<size_t>& c = model().http_chunks;
    for(size_t i = 0; i < c.size() && i < max; i++) sizes[i] = c[i];
    return c.size();
}

uint32_t sim_coprocessor_ble_session(void) {
    Lock lock;
    return model().session;
}

uint32_t sim_coprocessor_ble_stream_messages(void) {
    Lock lock;
    return model().stream_messages;
}

// Builds one odd frame for the firmware and sends it by the usual path, delay included. True means
// the fault is known; a silent model still drops the frame.
bool sim_coprocessor_ble_inject(SimBleFault fault) {
    Lock lock;
    Model& m = model();
    Bytes frame;
    switch(fault) {
    case SimBleFaultPeerInitRequest:
        frame = header(true, kServiceInit, 0, m.num[0]++, kService, kRequest, 4 + kEntryHeader + 3);
        put32(frame, kHeader, 1);
        frame[kHeader + 6] = 3;
        frame[kHeader + 8] = kRequest;
        break;
    case SimBleFaultServiceIndex9:
        frame = header(true, kServiceUpdate, 9, 0, kService, kRequest, 4);
        break;
    case SimBleFaultPastEnd:
        frame = header(true, kServiceUpdate, kNordic, m.num[kNordic]++, kService, kRequest, 4 + kEntryHeader + 10);
        put32(frame, kHeader, 1);
        // The entry claims 200 bytes where only 10 follow.
        put16(frame, kHeader + 6, 200);
        frame[kHeader + 8] = kRequest;
        break;
    case SimBleFaultStatus7: {
        Bytes data = state_data();
        data[0] = 7;
        frame = header(true, kSetStatus, 0, 0, kSystem, kRequest, data.size());
        std::copy(data.begin(), data.end(), frame.begin() + kHeader);
        break;
    }
    case SimBleFaultShortStatus:
        // Five data bytes where a full state has 19, with a status that reads as connected.
        frame = header(true, kSetStatus, 0, 0, kSystem, kRequest, 5);
        frame[kHeader] = SimBleStatusConnected;
        break;
    case SimBleFaultCommand9:
        frame = header(true, 9, 0, 0, kSystem, kRequest, 0);
        break;
    default:
        return false;
    }
    send(std::move(frame));
    return true;
}

} // extern "C"
