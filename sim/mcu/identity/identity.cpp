/*
 * Keeps the UID, flash size and option word in one process-wide state and mirrors them to a small
 * text file. Loading a file sets the path, and from then on setters rewrite the whole file; with
 * no path the values live in memory only. Resetting drops the path along with the values.
 */
#include "sim_identity.h"

#include "sim_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Linker symbols: only their addresses mean anything, not the bytes behind them.
extern "C" char __executable_start;
extern "C" char edata;

namespace {

// A plausible factory UID: lot, wafer and coordinates as on the chip, fixed so every run is the same run.
constexpr uint8_t kFactoryUid[SIM_IDENTITY_UID_SIZE] = {0x31, 0x00, 0x42, 0x00, 0x12, 0x51,
                                                        0x33, 0x30, 0x38, 0x36, 0x34, 0x37};

// Size from the start of the image to the end of its initialised data, rounded up: 1025 bytes give
// 2 KiB. Large images are capped at 0xFFFE.
uint16_t image_kib() {
    uintptr_t bytes = reinterpret_cast<uintptr_t>(&edata) - reinterpret_cast<uintptr_t>(&__executable_start);
    uintptr_t kib = (bytes + 1023) / 1024;
    return kib >= 0xFFFF ? 0xFFFE : uint16_t(kib);
}

struct State {
    uint8_t uid[SIM_IDENTITY_UID_SIZE];
    int flash_kib = -1; // -1: follows the program image
    uint32_t options = 0;
    std::string path;
};

std::recursive_mutex g_lock;
State g_state = [] {
    State state;
    std::memcpy(state.uid, kFactoryUid, sizeof(state.uid));
    return state;
}();

// The caller holds the lock. The text goes to a temporary file that replaces the real one only
// when complete, so a failed write leaves the old contents in place.
void save_locked() {
    SimContextScope host(SimContextHost);
    if(g_state.path.empty()) return;
    std::string temporary = g_state.path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if(!file) return;
    std::fputs("uid=", file);
    for(uint8_t byte : g_state.uid) std::fprintf(file, "%02x", byte);
    // "auto" follows the program image, which changes with every build.
    if(g_state.flash_kib < 0) {
        std::fputs("\nflash_kib=auto", file);
    } else {
        std::fprintf(file, "\nflash_kib=%d", g_state.flash_kib);
    }
    std::fprintf(file, "\noptions=%08x\n", unsigned(g_state.options));
    // Buffered data may fail only at the flush or the close, so both count. The close stands first
    // in its condition so that it runs even after a failed flush.
    bool ok = std::fflush(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if(ok) std::rename(temporary.c_str(), g_state.path.c_str());
}

// All or nothing: the bytes are collected locally, so a bad digit halfway leaves `out` untouched.
bool parse_uid(const std::string& text, uint8_t* out) {
    if(text.size() != SIM_IDENTITY_UID_SIZE * 2) return false;
    uint8_t parsed[SIM_IDENTITY_UID_SIZE];
    for(size_t i = 0; i < SIM_IDENTITY_UID_SIZE; i++) {
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end = nullptr;
        unsigned long value = std::strtoul(pair, &end, 16);
        // Parsing has to use both characters; "4g" stops after the first and is refused.
        if(end != pair + 2) return false;
        parsed[i] = uint8_t(value);
    }
    std::memcpy(out, parsed, sizeof(parsed));
    return true;
}

bool parse_number(const std::string& text, int base, unsigned long limit, unsigned long* out) {
    if(text.empty()) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, base);
    // Refuses trailing characters such as "12x" as well as values above the limit.
    if(*end != 0 || value > limit) return false;
    *out = value;
    return true;
}

} // namespace

extern "C" const uint8_t* sim_identity_uid(void) {
    // Points at the live state, so a later change shows through a pointer obtained earlier.
    return g_state.uid;
}

extern "C" void sim_identity_set_uid(const uint8_t uid[SIM_IDENTITY_UID_SIZE]) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    std::memcpy(g_state.uid, uid, SIM_IDENTITY_UID_SIZE);
    save_locked();
}

extern "C" uint16_t sim_identity_get_flash_size_kib(void) {
    int value = g_state.flash_kib;
    return value < 0 ? image_kib() : uint16_t(value);
}

extern "C" void sim_identity_set_flash_size_kib(uint16_t kib) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // An explicit size ends the automatic mode until a reset or a loaded "auto" line.
    g_state.flash_kib = kib;
    save_locked();
}

extern "C" uint32_t sim_identity_get_options(void) {
    return g_state.options;
}

extern "C" void sim_identity_set_options(uint32_t options) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_state.options = options;
    save_locked();
}

extern "C" bool sim_identity_load_file(const char* path) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    FILE* file = std::fopen(path, "r");
    if(file) {
        char line[128];
        while(std::fgets(line, sizeof(line), file)) {
            std::string text(line);
            while(!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            size_t equals = text.find('=');
            if(equals == std::string::npos) continue;
            std::string key = text.substr(0, equals), value = text.substr(equals + 1);
            unsigned long number = 0;
            if(key == "uid") {
                parse_uid(value, g_state.uid);
            } else if(key == "flash_kib" && value == "auto") {
                g_state.flash_kib = -1;
            } else if(key == "flash_kib" && parse_number(value, 10, 0xFFFF, &number)) {
                g_state.flash_kib = int(number);
            } else if(key == "options" && parse_number(value, 16, 0xFFFFFFFFul, &number)) {
                g_state.options = uint32_t(number);
            }
        }
        std::fclose(file);
        // Set only after parsing and without saving, so an existing file is not rewritten until a
        // setter runs.
        g_state.path = path;
        return true;
    }
    // Has to come before the save, which does nothing without a path.
    g_state.path = path;
    save_locked();
    // The save reports no result, so opening the file again shows whether it was created.
    FILE* check = std::fopen(path, "r");
    if(!check) {
        g_state.path.clear();
        return false;
    }
    std::fclose(check);
    return true;
}

extern "C" void sim_identity_reset(void) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    std::memcpy(g_state.uid, kFactoryUid, sizeof(g_state.uid));
    g_state.flash_kib = -1;
    g_state.options = 0;
    // Nothing is saved here, so the file keeps its last contents.
    g_state.path.clear();
}
