/*
 * Measures how fast the heatshrink decoder turns compressed text back into bytes, next to a plain
 * memcpy of the same amount. The input is built from a fixed seed and compressed once before
 * timing, so the timed loop holds little but decoder calls. Both benchmarks count decoded bytes,
 * which makes their rates comparable.
 */
#include "heatshrink_decoder.h"
#include "lzss_encoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Throughput of decoding a 1 MiB text-like stream, fed and drained in the 16 KiB buffers the archive reader uses.
void BM_HeatshrinkDecode(benchmark::State& state) {
    const auto window = static_cast<uint8_t>(state.range(0));
    const auto lookahead = static_cast<uint8_t>(state.range(1));
    std::vector<uint8_t> original(1 << 20);
    std::mt19937 rng(7);
    static const char* words[] = {"status ", "desk ", "light ", "timer ", "a ", "update\n", "0123456789 "};
    for(size_t i = 0; i < original.size();) {
        for(const char* c = words[rng() % 7]; *c && i < original.size(); c++) original[i++] = uint8_t(*c);
    }
    const std::vector<uint8_t> compressed = lzss_test::encode(original, window, lookahead);
    std::vector<uint8_t> out(16384);
    HeatshrinkDecoder* d = heatshrink_decoder_alloc(16384, window, lookahead);
    for(auto _ : state) {
        // One decoder serves the whole run; the reset takes the place of a new allocation, which
        // stays outside the timing.
        heatshrink_decoder_reset(d);
        size_t fed = 0;
        // The decoder may take only part of the input, so fed moves on by what was consumed.
        // Polling until it no longer reports More makes room for the next sink; finish is asked
        // only once the input is used up.
        do {
            size_t consumed = 0;
            if(fed < compressed.size()) {
                heatshrink_decoder_sink(d, compressed.data() + fed, compressed.size() - fed, &consumed);
                fed += consumed;
            }
            HeatshrinkPollResult r;
            do {
                size_t produced = 0;
                r = heatshrink_decoder_poll(d, out.data(), out.size(), &produced);
                benchmark::DoNotOptimize(out.data());
            } while(r == HeatshrinkPollResultMore);
        } while(fed < compressed.size() || heatshrink_decoder_finish(d) == HeatshrinkFinishResultMore);
    }
    heatshrink_decoder_free(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_HeatshrinkDecode)->Args({8, 4})->Args({11, 4})->Args({13, 6})->Unit(benchmark::kMillisecond);

// The floor: the decoded 1 MiB only copied out through the same 16 KiB buffer.
void BM_CopyDecoded(benchmark::State& state) {
    std::vector<uint8_t> original(1 << 20, 'a'), out(16384);
    for(auto _ : state) {
        // 1 MiB is exactly 64 buffers of 16384 bytes, so the last copy ends at the end of
        // original.
        for(size_t at = 0; at < original.size(); at += out.size()) {
            std::memcpy(out.data(), original.data() + at, out.size());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_CopyDecoded)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
