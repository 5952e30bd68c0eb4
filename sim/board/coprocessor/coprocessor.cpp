/*
 * Plays the radio chip at the far end of USART1 and USART2, with its state in one global guarded
 * by a recursive mutex. Attaching or a rising reset line boots it, a timer later asserts CTS, and
 * it echoes the firmware's bytes until they spell the expected version. After that the bytes are
 * gathered into fixed-size frames and handed to the handler of their channel. What it sends goes
 * through line_write into a queue per line and leaves at that line's baud. Delayed steps carry the
 * generation of their boot, so a reset voids the older ones.
 */
#include "sim_coprocessor.h"

#include "sim_cpu.h"
#include "sim_context.h"
#include "sim_gpio.h"
#include "sim_usart.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kResetPin = 4; // port A
constexpr uint8_t kCtsPin = 4; // port B: the firmware's CTS input
constexpr uint64_t kMs = 1000000ull;
constexpr uint64_t kBootNs = 30 * kMs;
constexpr uint64_t kAnnounceDelayNs = 5 * kMs;
constexpr uint64_t kHeartbeatNs = 5000 * kMs;
constexpr uint8_t kMetaChannelReady = 0;
constexpr uint8_t kMetaHeartbeat = 1;

// Model bookkeeping never reaches the firmware heap, whoever calls: a FIFO node a task allocated and an event
// inside a routine freed would be a firmware release in interrupt context, and a task's allocation may switch
// tasks while the model's lock is held.
class Lock {
  public:
    explicit Lock(std::recursive_mutex& mutex) : host_(SimContextHost), guard_(mutex) {}

  private:
    // Declared before guard_, so the host context is entered before the mutex is taken and left
    // only after it is released.
    SimContextScope host_;
    std::lock_guard<std::recursive_mutex> guard_;
};

// One direction of a serial line, paced at its baud and, on USART1, by the firmware's RTS. Bytes leave from
// `pending[head]`; a run lent to the port (`run` bytes) is paced by the port until it says it is done or cut.
struct Line {
    SimUsart* usart;
    uint32_t baud;
    std::vector<uint8_t> pending{};
    size_t head = 0;
    bool busy = false;
    // Names a scheduled event only while the line is busy and `run` is 0; line_clear relies on
    // this to know what to cancel.
    uint64_t event = 0;
    size_t run = 0;
};
struct Handler {
    SimCoprocessorHandler callback;
    void* context;
};
struct OpenHandler {
    SimCoprocessorOpenHandler callback;
    void* context;
};

struct Coprocessor {
    std::recursive_mutex mutex;
    bool attached = false;
    uint64_t generation = 0; // events of an earlier boot find a newer generation and do nothing
    SimCoprocessorState state = SimCoprocessorStateOff;
    // Set once a low level has been acted on, so one low period powers the chip down once and the
    // next high level boots it.
    bool reset_seen_low = false;
    bool reset_fell = false; // the line went low since the last check
    // 0 while no check is scheduled.
    uint64_t check_event = 0;
    std::string version = "00000000";
    size_t matched = 0;
    // Bit n stands for channel n. A reset of the chip leaves this mask alone, so the same channels
    // are announced after each boot.
    uint32_t served = SIM_COPROCESSOR_DEFAULT_SERVED;
    // Channels the firmware has declared ready since the last reset, one bit each; sends to the
    // others are refused.
    uint32_t opened = 0;
    Handler handlers[SIM_COPROCESSOR_META_CHANNEL] = {};
    OpenHandler open_handlers[SIM_COPROCESSOR_META_CHANNEL] = {};
    SimCoprocessorFault boot_fault = SimCoprocessorFaultNone;
    // Unlike a boot fault this lasts until the next attach and keeps later boots from asserting
    // CTS as well.
    bool cts_held = false;
    Line link{&sim_usart1, SIM_COPROCESSOR_BAUD};
    Line log{&sim_usart2, SIM_COPROCESSOR_LOG_BAUD};
    std::vector<uint8_t> rx;
    uint32_t heartbeats = 0;
    uint32_t bad_frames = 0;
    std::string log_text;
};

Coprocessor g;

// CTS is active low, so asserted means level 0. The pin and the port model are both told, to keep
// the two views of the line in step.
void set_cts(bool asserted) {
    sim_gpio_drive(&sim_gpio_port_b, kCtsPin, asserted ? 0 : 1);
    sim_usart_set_cts(&sim_usart1, asserted);
}

void line_pump(Line& line);

// Sent bytes go once they are half the buffer, so a line held by RTS while frames keep coming does not keep
// every byte it ever sent (a lent run is the port's own copy).
void line_forget(Line& line, size_t count) {
    // With 10 bytes queued and head at 4, one more byte moves head to 5; twice that reaches 10, so
    // the 5 sent bytes are erased and head returns to 0. A fully sent queue therefore ends up
    // empty.
    line.head += count;
    if(line.head * 2 >= line.pending.size()) {
        line.pending.erase(line.pending.begin(), line.pending.begin() + std::ptrdiff_t(line.head));
        line.head = 0;
    }
}

// Ends one character time. The line is marked free and the byte leaves the queue before it is
// sent, so a write to this line from within the send finds consistent state; the closing line_pump
// then returns at once if the line is already busy again.
void line_byte_done(void* context) {
    Lock lock(g.mutex);
    auto& line = *static_cast<Line*>(context);
    line.busy = false;
    if(line.head == line.pending.size()) return;
    uint8_t byte = line.pending[line.head];
    line_forget(line, 1);
    sim_usart_peer_send(line.usart, byte, line.baud);
    line_pump(line);
}

// Starts the next byte when the line is free and the firmware takes bytes; it arrives one character later. A
// stretch the port can take without anything else changing goes as one run.
void line_pump(Line& line) {
    if(line.busy || line.head == line.pending.size()) return;
    if(!sim_usart_rts_ready(line.usart)) return; // resumed by the RTS notice
    line.busy = true;
    // A result of 0 means the port took no run, and the bytes go one at a time by event. Otherwise
    // the queue keeps the lent bytes until the port reports the run as done or cut.
    line.run = sim_usart_peer_send_run(line.usart, line.pending.data() + line.head, line.pending.size() - line.head,
                                       line.baud);
    if(line.run == 0) line.event = sim_event_schedule_in(sim_usart_char_ns(line.baud), line_byte_done, &line);
}

void line_run_done(Line& line) {
    Lock lock(g.mutex);
    // A notice for a run that line_clear has already taken back must not remove bytes queued
    // since.
    if(line.run == 0) return;
    line_forget(line, line.run);
    line.run = 0;
    line.busy = false;
    line_pump(line);
}

// The byte on the wire when the run was cut arrives as a byte of the line's own, at its time.
void line_run_cut(Line& line, size_t delivered, uint64_t next_end_ns) {
    // The line stays busy here. With 40 bytes delivered of a run of 100, head moves on by 40,
    // line_byte_done sends the 41st at next_end_ns and its line_pump offers the rest again.
    Lock lock(g.mutex);
    if(line.run == 0) return;
    line_forget(line, delivered);
    line.run = 0;
    line.event = sim_event_schedule_at(next_end_ns, line_byte_done, &line);
}

void line_clear(Line& line) {
    // What is under way is either a lent run or a single-byte event, and each is cancelled in its
    // own way. This has to come before `run` and `busy` are reset, as they tell which one it is.
    if(line.run) sim_usart_peer_cancel_run(line.usart);
    if(line.busy && !line.run) sim_event_cancel(line.event);
    line.run = 0;
    line.busy = false;
    line.pending.clear();
    line.head = 0;
}

void line_write(Line& line, const uint8_t* bytes, size_t size) {
    line.pending.insert(line.pending.end(), bytes, bytes + size);
    line_pump(line);
}

void log_line(const char* text) {
    g.log_text += text;
    line_write(g.log, reinterpret_cast<const uint8_t*>(text), strlen(text));
}

// Data longer than SIM_COPROCESSOR_PAYLOAD_MAX is cut by the encoder, and a whole frame goes out
// however short the data is.
void send_frame(uint8_t channel, const void* data, size_t size) {
    uint8_t frame[SIM_COPROCESSOR_FRAME_SIZE];
    sim_coprocessor_frame_encode(frame, channel, data, size);
    line_write(g.link, frame, sizeof(frame));
}

void send_meta(uint8_t type, uint8_t value) {
    const uint8_t meta[2] = {type, value};
    send_frame(SIM_COPROCESSOR_META_CHANNEL, meta, sizeof(meta));
}

// Allocated for each delayed action and freed by run_timed, whether the action runs or has gone
// stale.
struct Timed {
    uint64_t generation;
    void (*action)();
};

void run_timed(void* context) {
    auto* timed = static_cast<Timed*>(context);
    {
        Lock lock(g.mutex);
        if(g.attached && timed->generation == g.generation) timed->action();
    }
    delete timed;
}

void after(uint64_t delay_ns, void (*action)()) {
    sim_event_schedule_in(delay_ns, run_timed, new Timed{g.generation, action});
}

// Schedules its own successor, so the chain runs until a power-down changes the generation.
void heartbeat() {
    send_meta(kMetaHeartbeat, 0);
    after(kHeartbeatNs, heartbeat);
}

// Sends one ready message per served channel, lowest first; the heartbeats start one full period
// after these.
void announce() {
    for(uint8_t channel = 0; channel < SIM_COPROCESSOR_META_CHANNEL; channel++) {
        if(g.served & (1u << channel)) send_meta(kMetaChannelReady, channel);
    }
    after(kHeartbeatNs, heartbeat);
}

// The state changes before CTS is asserted, because link_byte drops what arrives before the
// handshake state. With CTS kept off the chip still waits in the handshake.
void booted() {
    log_line("coprocessor: firmware started\r\n");
    g.state = SimCoprocessorStateHandshake;
    g.matched = 0;
    if(g.boot_fault != SimCoprocessorFaultNoCts && !g.cts_held) set_cts(true);
}

// Voids the pending timers through the generation and drops the half-received frame and the unsent
// link bytes. Log text still queued goes on being sent, and handlers, version and served mask
// survive.
void power_down() {
    // What the firmware sent before the reset reaches the chip as it was.
    sim_usart_peer_set_framing(&sim_usart1, 0);
    g.generation++;
    g.state = SimCoprocessorStateOff;
    g.opened = 0;
    g.rx.clear();
    line_clear(g.link);
    set_cts(false);
}

void boot() {
    power_down();
    g.state = SimCoprocessorStateBooting;
    after(kBootNs, booted);
}

// The reset line is followed, not sampled: an idle board then has no event of its own to wake for. The chip
// acts as a device event at the instant of the change, so a pulse however short still resets it.
void check_reset(void*) {
    Lock lock(g.mutex);
    g.check_event = 0;
    if(!g.attached) return;
    bool high = sim_gpio_get_level(&sim_gpio_port_a, kResetPin);
    if((g.reset_fell || !high) && !g.reset_seen_low) {
        g.reset_seen_low = true;
        power_down();
    }
    g.reset_fell = false;
    if(high && g.reset_seen_low) {
        g.reset_seen_low = false;
        boot();
    }
}

void on_reset_line(void*, bool level) {
    Lock lock(g.mutex);
    if(!g.attached) return;
    if(!level) g.reset_fell = true;
    // One check covers several changes made before it runs, since the falling edge is remembered
    // in reset_fell.
    if(g.check_event == 0) g.check_event = sim_event_schedule_in(0, check_reset, nullptr);
}

void handshake_byte(uint8_t byte) {
    // The stray byte goes ahead of the true echo, so the firmware gets two bytes for each one it
    // sent.
    if(g.boot_fault == SimCoprocessorFaultNoisyEcho) {
        const uint8_t stray = uint8_t(byte ^ 0x40);
        line_write(g.link, &stray, 1);
    }
    const uint8_t echo = g.boot_fault == SimCoprocessorFaultWrongEcho ? uint8_t(byte ^ 0x5A) : byte;
    line_write(g.link, &echo, 1);
    // For a version "1a2b" the bytes 1, a, 1, a, 2, b count 1, 2, 1, 2, 3, 4: a mismatch may
    // itself be a new first character. The size test is needed with the wrong echo, where a full
    // match stays in the handshake and more bytes still come here.
    if(g.matched < g.version.size() && byte == uint8_t(g.version[g.matched])) {
        g.matched++;
    } else {
        g.matched = byte == uint8_t(g.version[0]) ? 1 : 0;
    }
    if(g.matched == g.version.size() && g.boot_fault != SimCoprocessorFaultWrongEcho) {
        g.state = SimCoprocessorStateRunning;
        // Running, the chip looks at the firmware's bytes only as whole frames.
        sim_usart_peer_set_framing(&sim_usart1, SIM_COPROCESSOR_FRAME_SIZE);
        after(kAnnounceDelayNs, announce);
    }
}

// `data` points into g.rx, which link_byte clears afterwards, so a handler must copy whatever it
// wants to keep. The mutex is recursive, so a handler may send from within its call.
void frame_received() {
    uint8_t channel;
    const uint8_t* data;
    size_t size;
    if(!sim_coprocessor_frame_decode(g.rx.data(), &channel, &data, &size)) {
        g.bad_frames++;
        return;
    }
    if(channel == SIM_COPROCESSOR_META_CHANNEL) {
        if(size != 2) {
            g.bad_frames++;
        } else if(data[0] == kMetaChannelReady && data[1] < SIM_COPROCESSOR_META_CHANNEL) {
            // The bit is set before the callback, so the callback can already send on the channel
            // it is told about.
            g.opened |= 1u << data[1];
            const OpenHandler& open = g.open_handlers[data[1]];
            if(open.callback) open.callback(open.context, data[1]);
        } else if(data[0] == kMetaHeartbeat) {
            g.heartbeats++;
        } else {
            g.bad_frames++;
        }
        return;
    }
    if(channel >= SIM_COPROCESSOR_META_CHANNEL) {
        g.bad_frames++;
        return;
    }
    // A channel without a handler drops its frame, and that does not count as a bad frame.
    Handler handler = g.handlers[channel];
    if(handler.callback) handler.callback(handler.context, channel, data, size);
}

// Bytes that arrive while the chip is off or booting are lost. Framing goes by count alone from
// the first byte after the handshake, so one missing byte shifts the frames after it.
void link_byte(uint8_t byte) {
    if(g.state == SimCoprocessorStateHandshake) {
        handshake_byte(byte);
    } else if(g.state == SimCoprocessorStateRunning) {
        g.rx.push_back(byte);
        if(g.rx.size() == SIM_COPROCESSOR_FRAME_SIZE) {
            frame_received();
            g.rx.clear();
        }
    }
}

void on_link_byte(void*, uint8_t byte, uint32_t) {
    Lock lock(g.mutex);
    link_byte(byte);
}

void on_link_bytes(void*, const uint8_t* bytes, size_t size, uint32_t) {
    Lock lock(g.mutex);
    // Taken one at a time, because a byte in the middle may complete the handshake and those
    // behind it already belong to a frame.
    for(size_t i = 0; i < size; i++) link_byte(bytes[i]);
}

// The peer calls of both lines; their context is the line.
void on_rts(void* line, bool ready) {
    Lock lock(g.mutex);
    // Only the change to ready needs work; line_pump itself checks RTS before it starts anything
    // new.
    if(ready) line_pump(*static_cast<Line*>(line));
}

void on_run_done(void* line) {
    line_run_done(*static_cast<Line*>(line));
}

void on_run_cut(void* line, size_t delivered, uint64_t next_end_ns) {
    line_run_cut(*static_cast<Line*>(line), delivered, next_end_ns);
}

// Leaves out the byte at index 100 and sends a whole heartbeat right behind. A receiver that only
// counts bytes takes the first byte of the second frame as the last of the first.
void send_heartbeat_dropping_a_byte() {
    uint8_t frame[SIM_COPROCESSOR_FRAME_SIZE];
    const uint8_t meta[2] = {kMetaHeartbeat, 0};
    sim_coprocessor_frame_encode(frame, SIM_COPROCESSOR_META_CHANNEL, meta, sizeof(meta));
    line_write(g.link, frame, 100);
    line_write(g.link, frame + 101, sizeof(frame) - 101);
    send_meta(kMetaHeartbeat, 0);
}

} // namespace

// CRC-16 with polynomial 0x0007, initial value 0, highest bit first. The single byte 0x01 gives
// 0x0100, seven shifts make it 0x8000, and the eighth pushes the bit out and leaves 0x0007.
uint16_t sim_coprocessor_crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for(size_t i = 0; i < size; i++) {
        crc ^= uint16_t(data[i] << 8);
        for(int bit = 0; bit < 8; bit++) crc = (crc & 0x8000u) ? uint16_t((crc << 1) ^ 0x0007u) : uint16_t(crc << 1);
    }
    return crc;
}

// Lays out channel, size, data, zero padding and the CRC, with size and CRC low byte first: size
// 300 is stored as 44, 1. The CRC covers the three header bytes and the data but not the padding.
// Data may be null when size is 0.
void sim_coprocessor_frame_encode(uint8_t* frame, uint8_t channel, const void* data, size_t size) {
    if(size > SIM_COPROCESSOR_PAYLOAD_MAX) size = SIM_COPROCESSOR_PAYLOAD_MAX;
    memset(frame, 0, SIM_COPROCESSOR_FRAME_SIZE);
    frame[0] = channel;
    frame[1] = uint8_t(size & 0xFF);
    frame[2] = uint8_t(size >> 8);
    if(size) memcpy(frame + 3, data, size);
    uint16_t crc = sim_coprocessor_crc16(frame, 3 + size);
    frame[1022] = uint8_t(crc & 0xFF);
    frame[1023] = uint8_t(crc >> 8);
}

bool sim_coprocessor_frame_decode(const uint8_t* frame, uint8_t* channel, const uint8_t** data, size_t* size) {
    size_t claimed = size_t(frame[1]) | (size_t(frame[2]) << 8);
    // Checked before the CRC, since the claimed size decides how many bytes the CRC reads. The
    // outputs are written only on success, and `data` then points into the caller's frame.
    if(claimed > SIM_COPROCESSOR_PAYLOAD_MAX) return false;
    uint16_t check = uint16_t(frame[1022] | (frame[1023] << 8));
    if(check != sim_coprocessor_crc16(frame, 3 + claimed)) return false;
    *channel = frame[0];
    *data = frame + 3;
    *size = claimed;
    return true;
}

// Version, handlers, served mask and boot fault are left as they were, so they can be set
// beforehand and apply to this first boot. `attached` has to be true before boot(), or its timers
// would do nothing.
void sim_coprocessor_attach(void) {
    Lock lock(g.mutex);
    g.attached = true;
    g.reset_seen_low = false;
    g.cts_held = false;
    g.heartbeats = 0;
    g.bad_frames = 0;
    g.log_text.clear();
    SimUsartPeer link{on_link_byte, on_rts, &g.link, on_run_done, on_run_cut, on_link_bytes};
    sim_usart_attach_peer(&sim_usart1, &link);
    SimUsartPeer log{nullptr, on_rts, &g.log, on_run_done, on_run_cut, nullptr};
    sim_usart_attach_peer(&sim_usart2, &log);
    g.reset_fell = false;
    sim_gpio_drive(&sim_gpio_port_a, kResetPin, 1); // its pull-up
    // Watched only after the pin has been driven high, so that the pull-up itself is not taken for
    // a change.
    sim_gpio_watch(&sim_gpio_port_a, kResetPin, on_reset_line, nullptr);
    boot();
}

// Puts faults, served mask and handlers back to their defaults but keeps the version; handlers
// have to be registered again before the next use. Timers still pending only free themselves.
void sim_coprocessor_detach(void) {
    Lock lock(g.mutex);
    if(!g.attached) return;
    power_down();
    line_clear(g.log);
    sim_gpio_watch(&sim_gpio_port_a, kResetPin, nullptr, nullptr);
    if(g.check_event != 0) sim_event_cancel(g.check_event);
    g.check_event = 0;
    g.attached = false;
    sim_usart_attach_peer(&sim_usart1, nullptr);
    sim_usart_attach_peer(&sim_usart2, nullptr);
    g.boot_fault = SimCoprocessorFaultNone;
    g.served = SIM_COPROCESSOR_DEFAULT_SERVED;
    for(auto& handler : g.handlers) handler = {};
    for(auto& handler : g.open_handlers) handler = {};
}

void sim_coprocessor_set_version(const char* version) {
    Lock lock(g.mutex);
    // The fallback keeps the version from being empty, so the handshake has at least one character
    // to match.
    g.version = version && *version ? version : "00000000";
}

void sim_coprocessor_set_served(uint32_t mask) {
    Lock lock(g.mutex);
    // Nothing is sent now; the mask is read when the next boot announces its channels.
    g.served = mask;
}

void sim_coprocessor_set_handler(uint8_t channel, SimCoprocessorHandler handler, void* context) {
    Lock lock(g.mutex);
    if(channel < SIM_COPROCESSOR_META_CHANNEL) g.handlers[channel] = {handler, context};
}

void sim_coprocessor_set_open_handler(uint8_t channel, SimCoprocessorOpenHandler handler, void* context) {
    Lock lock(g.mutex);
    if(channel < SIM_COPROCESSOR_META_CHANNEL) g.open_handlers[channel] = {handler, context};
}

// Needs a finished handshake and a channel the firmware has opened: with `opened` at 0b101,
// channels 0 and 2 pass and channel 1 is refused. True means queued, not yet received.
bool sim_coprocessor_send(uint8_t channel, const void* data, size_t size) {
    Lock lock(g.mutex);
    if(g.state != SimCoprocessorStateRunning || channel >= SIM_COPROCESSOR_META_CHANNEL) return false;
    if(!(g.opened & (1u << channel))) return false;
    send_frame(channel, data, size);
    return true;
}

// Goes out without framing and without a check of state or channel, behind what is already queued.
void sim_coprocessor_send_raw(const uint8_t* bytes, size_t size) {
    Lock lock(g.mutex);
    line_write(g.link, bytes, size);
}

bool sim_coprocessor_channel_opened(uint8_t channel) {
    Lock lock(g.mutex);
    return channel < SIM_COPROCESSOR_META_CHANNEL && (g.opened & (1u << channel));
}

void sim_coprocessor_announce(uint8_t channel) {
    Lock lock(g.mutex);
    if(g.state != SimCoprocessorStateRunning || channel >= SIM_COPROCESSOR_META_CHANNEL) return;
    // Kept in the mask too, so later boots announce the channel as well.
    g.served |= 1u << channel;
    send_meta(kMetaChannelReady, channel);
}

void sim_coprocessor_inject(SimCoprocessorFault fault) {
    Lock lock(g.mutex);
    uint8_t frame[SIM_COPROCESSOR_FRAME_SIZE];
    const uint8_t heartbeat[2] = {kMetaHeartbeat, 0};
    switch(fault) {
    // These four only set a mode that lasts until another of them replaces it or the chip is
    // detached. The CTS one is looked at when a boot finishes, the echo ones at each handshake
    // byte. The other faults act at once.
    case SimCoprocessorFaultNone:
    case SimCoprocessorFaultNoCts:
    case SimCoprocessorFaultWrongEcho:
    case SimCoprocessorFaultNoisyEcho:
        g.boot_fault = fault;
        break;
    case SimCoprocessorFaultBadCrc:
        sim_coprocessor_frame_encode(frame, SIM_COPROCESSOR_META_CHANNEL, heartbeat, 2);
        // Flipped after encoding, so the size stays valid and only the check fails.
        frame[1022] ^= 0x01;
        line_write(g.link, frame, sizeof(frame));
        break;
    case SimCoprocessorFaultSize1020: {
        sim_coprocessor_frame_encode(frame, 0, nullptr, 0);
        // Patched in by hand because the size is above what the encoder is meant to write: 1020 is
        // stored as 252, 3. Three header bytes plus 1020 would reach into the CRC at 1022.
        frame[1] = uint8_t(1020 & 0xFF);
        frame[2] = uint8_t(1020 >> 8);
        uint16_t crc = sim_coprocessor_crc16(frame, 1022); // as good a check as the field allows
        frame[1022] = uint8_t(crc & 0xFF);
        frame[1023] = uint8_t(crc >> 8);
        line_write(g.link, frame, sizeof(frame));
        break;
    }
    case SimCoprocessorFaultChannel12:
        send_frame(12, "x", 1);
        break;
    case SimCoprocessorFaultBadMeta: {
        const uint8_t meta[2] = {7, 0};
        send_frame(SIM_COPROCESSOR_META_CHANNEL, meta, sizeof(meta));
        break;
    }
    case SimCoprocessorFaultDroppedByte:
        send_heartbeat_dropping_a_byte();
        break;
    case SimCoprocessorFaultCtsHeld:
        g.cts_held = true;
        set_cts(false);
        break;
    }
}

SimCoprocessorState sim_coprocessor_get_state(void) {
    Lock lock(g.mutex);
    return g.state;
}

uint64_t sim_coprocessor_get_generation(void) {
    Lock lock(g.mutex);
    return g.generation;
}

size_t sim_coprocessor_get_pending(void) {
    Lock lock(g.mutex);
    // Counts the link only. Bytes of a lent run are included until the port reports them done, so
    // the number can drop in large steps.
    return g.link.pending.size() - g.link.head;
}

uint32_t sim_coprocessor_get_heartbeats_received(void) {
    Lock lock(g.mutex);
    return g.heartbeats;
}

// Counted since the attach; a reset of the chip does not clear it.
uint32_t sim_coprocessor_get_bad_frames(void) {
    Lock lock(g.mutex);
    return g.bad_frames;
}

// Lost while the chip is off. The text is sent as it is, so the caller supplies the line ending.
void sim_coprocessor_log_line(const char* text) {
    Lock lock(g.mutex);
    if(g.attached && g.state != SimCoprocessorStateOff) log_line(text);
}

// Copies from the start of the log and leaves the log as it is. A log of 40 characters read with
// size 16 yields 15 and a terminator; size 0 touches no buffer and returns the full length, 40.
size_t sim_coprocessor_get_log(char* buffer, size_t size) {
    Lock lock(g.mutex);
    if(size == 0) return g.log_text.size();
    size_t n = g.log_text.size() < size - 1 ? g.log_text.size() : size - 1;
    memcpy(buffer, g.log_text.data(), n);
    buffer[n] = 0;
    return n;
}
