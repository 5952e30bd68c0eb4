/*
 * Plays audio by a chain of timed events: each pump takes a batch of samples from the DMA
 * controller, pads it with silence, appends it to a WAV file and schedules the next pump. The
 * chain runs only while the block is enabled, its DMA requests are on and it is a master
 * transmitter, so enable and DMA may be switched on in either order. Disabling the block ends the
 * playback and completes the file.
 */
#include "sim_sai.h"

#include <sim_context.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_rcc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Frames handled per event; a smaller batch follows the frame timing more closely at the cost of
// more events.
constexpr uint32_t kBatchFrames = 32;

struct Sai {
    SimSaiConfig config{};
    bool enabled = false;
    bool hold = false;
    bool dma = false;
    uint32_t refused = 0;
    uint64_t event = 0;
    uint64_t next_ns = 0; // time of the next frame, in ns scaled by 1000 to keep the fraction
    uint64_t frames = 0;
    uint64_t underruns = 0;
    std::string dir;
    std::string last;
    FILE* file = nullptr;
    uint32_t file_frames = 0;
    unsigned playback = 0;
};

Sai sai;

uint32_t kernel_hz() {
    switch(sim_rcc_kernel_get(SimRccKernelSai1)) {
    case SimRccKernelSourcePll1P:
        return sim_rcc_pll1_output_hz('p');
    case SimRccKernelSourcePll1Q:
        return sim_rcc_pll1_output_hz('q');
    case SimRccKernelSourceHsi16:
        return 16000000;
    case SimRccKernelSourceHsi48:
        return 48000000;
    // Any other selection is taken as the system clock.
    default:
        return sim_rcc_sysclk_hz();
    }
}

void put32(uint8_t* p, uint32_t v) {
    for(int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Called with 0 when the file opens, to reserve the 44 bytes before the samples, and again at the
// end with the real count. For 32 frames the data size is 64 and the RIFF size 100. The last seek
// returns to the end so that samples append.
void write_header(uint32_t frames) {
    const uint32_t rate = uint32_t(std::llround(double(sim_sai_frame_rate_mhz()) / 1000.0));
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + frames * 2);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, frames * 2);
    std::fseek(sai.file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, sai.file);
    std::fseek(sai.file, 0, SEEK_END);
}

// Called from pump, so a playback stopped before its first batch leaves no file.
void open_file() {
    if(sai.dir.empty() || sai.file) return;
    // Numbers continue after the files of earlier runs in the same folder.
    for(;;) {
        char name[32];
        std::snprintf(name, sizeof name, "/audio_%04u.wav", ++sai.playback);
        sai.last = sai.dir + name;
        FILE* existing = std::fopen(sai.last.c_str(), "rb");
        if(!existing) break;
        std::fclose(existing);
    }
    sai.file = std::fopen(sai.last.c_str(), "w+b");
    sai.file_frames = 0;
    if(sai.file) write_header(0);
}

void close_file() {
    if(!sai.file) return;
    write_header(sai.file_frames);
    std::fclose(sai.file);
    sai.file = nullptr;
}

bool running() {
    return sai.enabled && sai.dma && sai.config.master_transmitter;
}

uint64_t frame_ns_x1000() {
    const uint64_t rate = sim_sai_frame_rate_mhz();
    // At 48000 Hz the rate is 48000000 mHz and a frame lasts 20833333, that is 20833.333 ns. A
    // rate of 0 gives 0, and schedule then plans nothing.
    return rate ? 1000000000000000ull / rate : 0; // ns * 1000 per frame
}

void pump(void*);

void schedule() {
    const uint64_t step = frame_ns_x1000();
    if(!step) return;
    // Counts on from the previous deadline and not from the current time, so a late event does not
    // shift the ones after it.
    sai.next_ns += step * kBatchFrames;
    sai.event = sim_event_schedule_at(sai.next_ns / 1000, pump, nullptr);
}

void pump(void*) {
    // The event has fired; a stale handle would make start believe that a pump is still pending.
    sai.event = 0;
    if(!running()) return;
    int16_t samples[kBatchFrames];
    const uint32_t got = sim_gpdma_peripheral_take(SimGpdmaRequestSai1A, samples, sizeof samples) / 2;
    // If the DMA delivers 20 samples, the other 12 are sent as zeros and counted as underruns.
    for(uint32_t i = got; i < kBatchFrames; i++) samples[i] = 0;
    sai.underruns += kBatchFrames - got;
    sai.frames += kBatchFrames;
    open_file();
    if(sai.file) {
        std::fwrite(samples, 2, kBatchFrames, sai.file); // the host is little-endian, as WAV data
        sai.file_frames += kBatchFrames;
    }
    schedule();
}

void start() {
    // The pending event is checked so that a second call cannot start a parallel chain.
    if(sai.event || !running()) return;
    sai.next_ns = sim_clock_now_ns() * 1000;
    schedule();
}

void stop() {
    if(sai.event) sim_event_cancel(sai.event);
    sai.event = 0;
    SimContextScope host(SimContextHost);
    close_file();
}

} // namespace

extern "C" {

void sim_sai_set_config(const SimSaiConfig* config) {
    if(sai.enabled) {
        sai.refused++;
        return;
    }
    sai.config = *config;
}

void sim_sai_get_config(SimSaiConfig* config) {
    *config = sai.config;
}

uint32_t sim_sai_refused_config_writes(void) {
    return sai.refused;
}

void sim_sai_set_enabled(bool on) {
    if(sai.hold || on == sai.enabled) return;
    // Must be set before start, which looks at it through running().
    sai.enabled = on;
    if(on) {
        start();
    } else {
        stop();
    }
}

bool sim_sai_get_enabled(void) {
    return sai.enabled;
}

void sim_sai_hold_enable(bool hold) {
    sai.hold = hold;
}

void sim_sai_set_dma_enabled(bool on) {
    sai.dma = on;
    if(on) {
        start();
    } else if(sai.event) {
        // Only the pumping pauses. The file stays open, and switching DMA on again continues in
        // it.
        sim_event_cancel(sai.event);
        sai.event = 0;
    }
}

bool sim_sai_get_dma_enabled(void) {
    return sai.dma;
}

uint64_t sim_sai_frame_rate_mhz(void) {
    // The product is formed in 64 bits: 12288000 Hz times 1000 exceeds 32. With a divider of 2
    // that clock gives 24000000 mHz.
    const uint32_t div = sai.config.mckdiv ? sai.config.mckdiv : 1;
    return uint64_t(kernel_hz()) * 1000 / (uint64_t(div) * 256);
}

uint64_t sim_sai_underruns(void) {
    return sai.underruns;
}

uint64_t sim_sai_frames(void) {
    return sai.frames;
}

void sim_sai_set_output_dir(const char* dir) {
    SimContextScope host(SimContextHost);
    // A file already open is finished in its old folder.
    sai.dir = dir ? dir : "";
    sai.playback = 0; // numbering starts over in each folder, after the files already there
}

const char* sim_sai_last_file(void) {
    // The pointer holds only until the path changes, at the next opened file or power-on.
    return sai.last.c_str();
}

void sim_sai_power_on(void) {
    // Has to come before the state is replaced, which would otherwise lose the open file and the
    // pending event.
    stop();
    SimContextScope host(SimContextHost);
    const std::string dir = sai.dir;
    const unsigned playback = sai.playback;
    const std::string last = sai.last;
    sai = Sai{};
    sai.dir = dir;
    sai.playback = playback;
    sai.last = last;
}

} // extern "C"
