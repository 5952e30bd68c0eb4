// Frames of a 72 x 16 animation decoded per second from memory on one core, next to a copy of the frame buffer.

#include <anim_file/anim_file.h>

#include <core_test.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Times anim_file_frame on an animation that is read into memory before the timed loop, so disk
// access stays out of the result. The second benchmark copies 72 * 16 * 4 = 4608 bytes as a
// yardstick. Both report iterations per second under the same counter name, "fps", so the two rows
// compare directly.
std::vector<uint8_t> wave() {
    std::ifstream f(TEKO_FACTORY_CARD_DIR "/ext/apps_assets/shared/animations/wave_invitation_72x16.anim",
                    std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void BM_AnimFrame72x16(benchmark::State& state) {
    sim_test::init_core_once();
    const std::vector<uint8_t> file = wave();
    AnimFile* anim = anim_file_alloc_from_memory(file.data(), file.size(), AnimFileOptionNone);
    // wave() does not check its stream, so a file that cannot be opened arrives here as zero
    // bytes.
    if(!anim) {
        state.SkipWithError("no animation");
        return;
    }
    std::vector<uint32_t> out(72 * 16);
    anim_file_set_out_buf(anim, 72, 16, out.data());
    // Without the loop flag the section would reach its end, and later iterations would time calls
    // that draw nothing new.
    anim_file_set_section(anim, AnimFilePlayFlagLoop, "default");
    for(auto _ : state) {
        benchmark::DoNotOptimize(anim_file_frame(anim));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    anim_file_free(anim);
}
BENCHMARK(BM_AnimFrame72x16);

void BM_MemcpyFrontFrame32(benchmark::State& state) {
    std::vector<uint8_t> from(72 * 16 * 4, 1), to(72 * 16 * 4);
    for(auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyFrontFrame32);

} // namespace

BENCHMARK_MAIN();
