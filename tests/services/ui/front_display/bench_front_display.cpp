// Encoding a whole front frame into the LED chain's stream, next to copying the stream's 13824 bytes.

#include <front_display.h>
#include "front_display_i.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The constructor's order matters: the wire table is made from the gamma table at full brightness,
// so gamma comes first. The index table depends on neither.
struct Tables {
    uint16_t gamma[256];
    uint32_t wire[256];
    uint16_t index[FRONT_DISPLAY_PIXELS];
    Tables() {
        front_display_gamma_lut_generate(gamma, 100);
        front_display_wire_lut_generate(wire, gamma);
        front_display_index_lut_generate(index);
    }
};

// A busy picture: no pixel takes the black shortcut.
std::vector<uint8_t> busy_frame() {
    std::vector<uint8_t> frame(FRONT_DISPLAY_FRAME_SIZE);
    // The remainder lies in 0..254, so the added 1 keeps each byte in 1..255; i = 7 gives 1 + 259
    // % 255 = 5.
    for(size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(1 + (i * 37) % 255);
    return frame;
}

void BM_FrontEncodeFrame(benchmark::State& state) {
    // Static and outside the loop, so the timed part is the encoder alone.
    static const Tables tables;
    const std::vector<uint8_t> frame = busy_frame();
    std::vector<uint8_t> out(FRONT_DISPLAY_SPI_BUF_SIZE);
    for(auto _ : state) {
        front_display_encode_frame(out.data(), frame.data(), tables.wire, tables.index);
        // Together these two lines keep the compiler from dropping writes to a buffer nobody
        // reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrontEncodeFrame);

void BM_FrontMemcpyStream(benchmark::State& state) {
    // Equally large buffers make the copy a yardstick for the encoder.
    std::vector<uint8_t> in(FRONT_DISPLAY_SPI_BUF_SIZE, 0x5A), out(FRONT_DISPLAY_SPI_BUF_SIZE);
    for(auto _ : state) {
        std::memcpy(out.data(), in.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrontMemcpyStream);

} // namespace

BENCHMARK_MAIN();
