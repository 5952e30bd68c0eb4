/*
 * Plays the co-processor's end of the input, status lights and command line channels. Attaching
 * resets the records and then registers the two handlers, which run when the firmware sends lights
 * commands or command line bytes. The input functions go the other way and send four-byte reports,
 * or raw bytes, to the firmware. What the handlers record sits in one structure under its mutex,
 * and the exported getters read it from there. The command line handler also answers while it
 * holds that mutex.
 */
#include "sim_coprocessor_channels.h"

#include "sim_coprocessor.h"
#include "sim_cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A million units to the millisecond: the event delay is counted in nanoseconds.
constexpr uint64_t kMs = 1000000ull;
constexpr uint8_t kDeviceButton = 0;
constexpr uint8_t kDeviceSwitch = 1;
constexpr uint8_t kDeviceEncoder = 2;

constexpr size_t kLightsKept = 4096;
constexpr size_t kCliLineMax = 128;

// The bytes sit inside the object, so storing a frame needs no heap of its own. assign() does not
// check the length, and its caller has to keep it to 16.
struct Frame {
    uint8_t bytes[16];
    size_t size = 0;
    void assign(const uint8_t* begin, const uint8_t* end) {
        size = size_t(end - begin);
        std::copy(begin, end, bytes);
    }
};

struct Channels {
    std::mutex mutex;
    // Attaching leaves this one setting as it was, unlike the rest of the structure.
    bool echo = false;
    std::vector<Frame> lights;
    SimStatusLightsShown shown{0, 0, 0, 0, 100};
    uint32_t cli_spawns = 0;
    uint32_t cli_disconnects = 0;
    bool cli_connected = false;
    std::string cli_line;
};

Channels g;

// The four bytes are the device, a zero and two values whose meaning depends on the device. The
// report is logged before it is sent, so the log also shows reports that the link refused.
bool report(uint8_t device, uint8_t b2, uint8_t b3) {
    const uint8_t bytes[4] = {device, 0, b2, b3};
    char line[64];
    std::snprintf(line, sizeof(line), "coprocessor: input report %u %u %u\r\n", device, b2, b3);
    sim_coprocessor_log_line(line);
    return sim_coprocessor_send(SIM_COPROCESSOR_INPUT_CHANNEL, bytes, sizeof(bytes));
}

void release_later(void* context) {
    // The context is the button number itself and not an address, so there is nothing to look up
    // or free.
    const auto button = uint8_t(reinterpret_cast<uintptr_t>(context));
    sim_coprocessor_input_button(button, false);
}

void on_lights(void*, uint8_t, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(g.mutex);
    // Commands: run preset {0, preset, b, g, r, a}, set brightness {1, value}.
    if(size >= 5 && data[0] == 0) g.shown = {data[1], data[4], data[3], data[2], g.shown.brightness};
    // Colours arrive blue first and are stored red first: 00 03 0A 14 1E shows preset 3 with red
    // 30, green 20 and blue 10. A preset keeps the brightness set before, and this command changes
    // only the brightness.
    if(size >= 2 && data[0] == 1) g.shown.brightness = data[1];
    // Once the store is full, later frames still change the shown state and the log but are not
    // kept. Stopping at the reserved capacity also means that the vector does not reallocate here.
    // Longer frames are cut to 16 bytes.
    if(g.lights.size() < kLightsKept) {
        g.lights.emplace_back();
        g.lights.back().assign(data, data + std::min(size, sizeof(g.lights.back().bytes)));
    }
    char line[80];
    int at = std::snprintf(line, sizeof(line), "coprocessor: status lights");
    // A byte takes three characters, and six are left over for one more byte, the line end and the
    // terminator. The heading is 26 characters, so 16 bytes bring the position to 74 and the loop
    // stops there.
    for(size_t i = 0; i < size && at < int(sizeof(line)) - 6; i++)
        at += std::snprintf(line + at, sizeof(line) - size_t(at), " %02X", data[i]);
    std::snprintf(line + at, sizeof(line) - size_t(at), "\r\n");
    sim_coprocessor_log_line(line);
    if(g.echo) {
        // In one write: the program's other threads write to standard error too, and never inside the line.
        std::string echo = "coprocessor: status lights";
        for(size_t i = 0; i < size; i++) {
            char byte[4];
            std::snprintf(byte, sizeof(byte), " %02X", data[i]);
            echo += byte;
        }
        echo += '\n';
        std::fwrite(echo.data(), 1, echo.size(), stderr);
    }
}

// The first byte of a message holds the type in its top two bits and the payload length in the low
// six, which is why a payload ends at 63 bytes.
constexpr uint8_t kCliSpawn = 0x00;
constexpr uint8_t kCliDisconnect = 0x40;
constexpr uint8_t kCliData = 0x80;
constexpr size_t kCliPayloadMax = 63;

// Longer text is split into several data messages: 100 characters go out as 63 and 37. Empty text
// sends nothing and counts as success.
bool cli_text(const char* text, size_t size) {
    bool ok = true;
    for(size_t at = 0; at < size; at += kCliPayloadMax) {
        const size_t n = std::min(kCliPayloadMax, size - at);
        uint8_t message[1 + kCliPayloadMax];
        message[0] = uint8_t(kCliData | n);
        std::copy(text + at, text + at + n, message + 1);
        // The send stands on the left of the && so that the remaining pieces still go out after
        // one has failed.
        ok = sim_coprocessor_send(SIM_COPROCESSOR_CLI_CHANNEL, message, 1 + n) && ok;
    }
    return ok;
}

bool cli_text(const char* text) {
    return cli_text(text, std::strlen(text));
}

// Called with g.mutex held.
void cli_line_done() {
    // The handler stops adding characters at kCliLineMax, so the line and its terminator fit.
    char line[kCliLineMax + 1];
    const size_t length = g.cli_line.size();
    std::copy(g.cli_line.begin(), g.cli_line.end(), line);
    line[length] = 0;
    // Cleared before the answers, so the next line starts empty whichever branch is taken.
    g.cli_line.clear();
    if(std::strcmp(line, SIM_COPROCESSOR_CLI_DISCONNECT_WORD) == 0) {
        // The farewell has to go out before the disconnect message that ends the session. Clearing
        // the flag then stops the loop in on_cli(), so bytes after the carriage return in the same
        // message are dropped.
        cli_text("\r\nbye\r\n");
        const uint8_t message = kCliDisconnect;
        sim_coprocessor_send(SIM_COPROCESSOR_CLI_CHANNEL, &message, 1);
        g.cli_connected = false;
        return;
    }
    char answer[kCliLineMax + 64];
    if(std::strcmp(line, "help") == 0) {
        std::snprintf(answer, sizeof(answer), "\r\nhelp, %s\r\n%s", SIM_COPROCESSOR_CLI_DISCONNECT_WORD,
                      SIM_COPROCESSOR_CLI_PROMPT);
    } else if(length) {
        std::snprintf(answer, sizeof(answer), "\r\nunknown command: %s\r\n%s", line, SIM_COPROCESSOR_CLI_PROMPT);
    } else {
        std::snprintf(answer, sizeof(answer), "\r\n%s", SIM_COPROCESSOR_CLI_PROMPT);
    }
    cli_text(answer);
}

void on_cli(void*, uint8_t, const uint8_t* data, size_t size) {
    // Held through the echoes and answers as well. The mutex is not recursive, so nothing reached
    // from those sends may call back into this handler or the getters on the same thread.
    std::lock_guard<std::mutex> lock(g.mutex);
    if(size == 0) return;
    const uint8_t type = data[0] & 0xC0;
    if(type == kCliSpawn && size == 1) {
        g.cli_spawns++;
        sim_coprocessor_log_line("coprocessor: command line connected\r\n");
        g.cli_connected = true;
        // A half-typed line from an earlier session must not run into the new one.
        g.cli_line.clear();
        cli_text(SIM_COPROCESSOR_CLI_PROMPT);
    } else if(type == kCliDisconnect && size == 1) {
        g.cli_disconnects++;
        sim_coprocessor_log_line("coprocessor: command line disconnected\r\n");
        g.cli_connected = false;
    } else if(type == kCliData && g.cli_connected) {
        // The smaller of the announced and the received length counts: a head of 85 followed by
        // three bytes gives three characters.
        const size_t n = std::min(size_t(data[0] & 0x3F), size - 1);
        for(size_t i = 0; i < n && g.cli_connected; i++) {
            const char c = char(data[1 + i]);
            if(c == '\r') {
                cli_line_done();
            } else if(c == '\x7F' || c == '\b') {
                // The echo steps back, blanks the character and steps back again. On an empty line
                // nothing is sent, so the prompt is not eaten away.
                if(!g.cli_line.empty()) {
                    g.cli_line.pop_back();
                    cli_text("\b \b");
                }
            } else if(c >= ' ' && g.cli_line.size() < kCliLineMax) {
                // Characters beyond the limit are neither kept nor echoed. Control characters such
                // as a line feed are skipped too, so CR LF ends one line and not two.
                g.cli_line.push_back(c);
                cli_text(&c, 1);
            }
        }
    }
}

} // namespace

extern "C" {

void sim_coprocessor_channels_attach(void) {
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        // Sized here: the handlers may run inside the firmware's interrupts, where the heap is not touched.
        g.lights.clear();
        g.shown = {0, 0, 0, 0, 100};
        // clear() keeps the capacity, so a second attach finds the room already there.
        g.lights.reserve(kLightsKept);
        g.cli_line.reserve(kCliLineMax);
        g.cli_spawns = 0;
        g.cli_disconnects = 0;
        g.cli_connected = false;
        g.cli_line.clear();
    }
    // Registered after the block above has released the mutex, and only once the records are ready
    // for a first message.
    sim_coprocessor_set_handler(SIM_COPROCESSOR_LIGHTS_CHANNEL, on_lights, nullptr);
    sim_coprocessor_set_handler(SIM_COPROCESSOR_CLI_CHANNEL, on_cli, nullptr);
}

uint32_t sim_coprocessor_cli_spawns(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.cli_spawns;
}

uint32_t sim_coprocessor_cli_disconnects(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.cli_disconnects;
}

bool sim_coprocessor_cli_connected(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.cli_connected;
}

// The bytes go out as they are, so the caller supplies the type and length byte. Malformed
// messages can be sent this way.
bool sim_coprocessor_cli_send_raw(const uint8_t* bytes, size_t size) {
    return sim_coprocessor_send(SIM_COPROCESSOR_CLI_CHANNEL, bytes, size);
}

bool sim_coprocessor_cli_send_text(const char* text) {
    return cli_text(text);
}

bool sim_coprocessor_input_button(uint8_t button, bool pressed) {
    // The wire value is inverted: 0 stands for pressed and 1 for released.
    return report(kDeviceButton, button, pressed ? 0 : 1);
}

// The release is scheduled only if the press was accepted. A true result speaks for the press
// alone, since the release is sent later and its result is not reported.
bool sim_coprocessor_input_hold(uint8_t button, uint32_t ms) {
    if(!sim_coprocessor_input_button(button, true)) return false;
    sim_event_schedule_in(uint64_t(ms) * kMs, release_later, reinterpret_cast<void*>(uintptr_t(button)));
    return true;
}

bool sim_coprocessor_input_switch(uint8_t position) {
    return report(kDeviceSwitch, position, 0);
}

bool sim_coprocessor_input_encoder(int16_t delta) {
    // The delta travels as two's complement, low byte first: -2 becomes FFFE and is sent as FE FF.
    const auto raw = uint16_t(delta);
    return report(kDeviceEncoder, uint8_t(raw & 0xFF), uint8_t(raw >> 8));
}

bool sim_coprocessor_input_raw(const uint8_t* bytes, size_t size) {
    return sim_coprocessor_send(SIM_COPROCESSOR_INPUT_CHANNEL, bytes, size);
}

void sim_coprocessor_lights_set_echo(bool echo) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.echo = echo;
}

SimStatusLightsShown sim_coprocessor_lights_shown(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.shown;
}

size_t sim_coprocessor_lights_count(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.lights.size();
}

// Returns the stored length even when fewer bytes were copied: a 10-byte frame read with room for
// 4 copies 4 and returns 10. Zero also stands for an index past the end.
size_t sim_coprocessor_lights_get(size_t index, uint8_t* out, size_t size) {
    std::lock_guard<std::mutex> lock(g.mutex);
    if(index >= g.lights.size()) return 0;
    const Frame& frame = g.lights[index];
    for(size_t i = 0; i < frame.size && i < size; i++) out[i] = frame.bytes[i];
    return frame.size;
}

} // extern "C"
