/*
 * Times the toolbox CRC-32 and run-length coder beside two yardsticks, zlib's CRC and a plain
 * memcpy. Input bytes are built from fixed seeds or a constant before each timed loop, so repeated
 * runs work on the same data. The results pass through RatioReporter, which prints the usual
 * table, remembers the CRC times and ends with their quotients.
 */
#include <toolbox/crc32_calc.h>
#include <toolbox/rle_encode.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdio.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> random_bytes(size_t size) {
    // The fixed seed gives both CRC benchmarks identical bytes for the same size.
    std::mt19937 random(1);
    std::vector<uint8_t> data(size);
    for(auto& b : data) b = (uint8_t)random();
    return data;
}

void BM_Crc32Toolbox(benchmark::State& state) {
    const auto data = random_bytes((size_t)state.range(0));
    uint32_t crc = 0;
    for(auto _ : state) {
        // Each result seeds the next call, so no iteration can be computed ahead or dropped as a
        // repeat.
        crc = crc32_calc_buffer(crc, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto data = random_bytes((size_t)state.range(0));
    uLong crc = 0;
    for(auto _ : state) {
        crc = crc32(crc, data.data(), (uInt)data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

// Keep the sizes of these two registrations alike: the ratio is made by pairing equal arguments,
// and a size present in only one of them gets no line.
BENCHMARK(BM_Crc32Toolbox)->Arg(64)->Arg(512)->Arg(32768);
BENCHMARK(BM_Crc32Zlib)->Arg(64)->Arg(512)->Arg(32768);

// Screen-like pictures: flat areas with a few edges and a band of noise, the content frames are made of.
std::vector<uint8_t> picture(size_t size, size_t blk_size) {
    std::mt19937 random(2);
    std::vector<uint8_t> data(size, 0);
    for(size_t i = 0; i < size; i += blk_size) {
        const size_t block = i / blk_size;
        // Flat areas change every 37 blocks, and the first 30 of every 200 blocks are noise. So
        // blocks 0 to 29 are random, 30 to 36 are 0x00, and 37 to 73 are 0xFF.
        uint8_t value = (block / 37) % 2 ? 0xFF : 0x00;
        if(block % 200 < 30) value = (uint8_t)random();
        // All bytes of a block share one value, so repeats line up with the block size given to
        // the coder. The second bound cuts the last block short when size is no multiple of
        // blk_size.
        for(size_t j = 0; j < blk_size && i + j < size; j++) data[i + j] = value;
    }
    return data;
}

void BM_RleCompress(benchmark::State& state) {
    const size_t size = (size_t)state.range(0);
    const size_t blk_size = (size_t)state.range(1);
    const auto data = picture(size, blk_size);
    // Twice the input leaves room for noisy parts that grow when coded.
    std::vector<uint8_t> out(size * 2);
    size_t result_len = 0;
    for(auto _ : state) {
        benchmark::DoNotOptimize(rle_compress(data.data(), size, out.data(), out.size(), blk_size, &result_len));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
    // Coded size over plain size, from the last iteration: 864 bytes for a 3456-byte picture would
    // show as 0.25, and lower is better.
    state.counters["ratio"] = (double)result_len / (double)size;
}

void BM_RleDecompress(benchmark::State& state) {
    const size_t size = (size_t)state.range(0);
    const size_t blk_size = (size_t)state.range(1);
    const auto data = picture(size, blk_size);
    std::vector<uint8_t> coded(size * 2);
    size_t coded_len = 0;
    // Coding happens once, outside the timed loop, so only the decoder is measured.
    rle_compress(data.data(), size, coded.data(), coded.size(), blk_size, &coded_len);
    std::vector<uint8_t> out(size);
    size_t result_len = 0;
    for(auto _ : state) {
        benchmark::DoNotOptimize(
            rle_decompress(coded.data(), coded_len, out.data(), out.size(), blk_size, &result_len));
    }
    // Counts the plain bytes, not the coded ones, which keeps the rate comparable with
    // BM_RleCompress and BM_MemcpyFrame.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

// The front display frame (RGB888 blocks) and the back display frame (4-bit grey, two-byte blocks).
BENCHMARK(BM_RleCompress)->Args({3456, 3})->Args({6400, 2})->Args({65536, 1});
BENCHMARK(BM_RleDecompress)->Args({3456, 3})->Args({6400, 2})->Args({65536, 1});

// The floor of both: one plain copy of the frame.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(state.range(0)), 1), dst(size_t(state.range(0)));
    for(auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler assume the copied bytes are read, so it can't remove the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcpyFrame)->Arg(3456)->Arg(6400)->Arg(65536);

// Prints, after the usual table, how much slower the small-table CRC is than zlib's on the same buffers.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Stores one time per argument, such as "64", and a later run with the same argument
    // overwrites it. Single runs pass the filter as well, so a median reported after them replaces
    // their value.
    void ReportRuns(const std::vector<Run>& runs) override {
        for(const Run& run : runs) {
            // With repetitions only the medians count.
            if(run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string& family = run.run_name.function_name;
            const std::string& arg = run.run_name.args;
            if(family == "BM_Crc32Toolbox") ours_[arg] = run.GetAdjustedRealTime();
            if(family == "BM_Crc32Zlib") zlib_[arg] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for(const auto& [arg, ours] : ours_) {
            const auto zlib = zlib_.find(arg);
            // A filter on the command line may have left out the zlib half, and a zero time can't
            // be divided by.
            if(zlib == zlib_.end() || zlib->second <= 0) continue;
            // 300 ns against 100 ns for the same size prints 3.00, meaning the toolbox takes three
            // times as long.
            printf("crc32 %s bytes: toolbox / zlib time ratio %.2f\n", arg.c_str(), ours / zlib->second);
        }
    }

  private:
    std::map<std::string, double> ours_;
    std::map<std::string, double> zlib_;
};

} // namespace

// Written out because the custom reporter has to be passed to the run. An unknown argument ends
// the program with 1 before anything is timed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if(benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
