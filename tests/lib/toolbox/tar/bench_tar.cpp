// Unpacking a 10 MiB gzip archive through the storage service on the card model (the service already up, the
// unpack alone timed), next to GNU tar extracting the same archive on the host, started directly (no shell).
// Medians of five runs.

#include <program_run.h>
#include <storage_board.h>

#include <toolbox/tar/tar_archive.h>

#include <benchmark/benchmark.h>
#include <sim_cpu.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 40;
constexpr size_t kFileSize = 256 * 1024; // 10 MiB in all

class Bench : public board_test::StorageBoard {
  public:
    void TestBody() override {}
    using StorageBoard::attach;
    using StorageBoard::boot;
    using StorageBoard::folder_;
    using StorageBoard::host_path;
    using StorageBoard::SetUp;
    using StorageBoard::TearDown;
};

// Text-like content, so gzip has work to do in both directions.
void make_tree(const fs::path& root) {
    const char* words[] = {"status ", "desk ", "light ", "update ", "archive\n", "0x1F8B "};
    uint32_t seed = 1;
    for(size_t f = 0; f < kFiles; f++) {
        char dir[16];
        char name[32];
        std::snprintf(dir, sizeof(dir), "d%zu", f % 4);
        std::snprintf(name, sizeof(name), "file%zu.txt", f);
        fs::path path = root / dir / name;
        fs::create_directories(path.parent_path());
        std::string content;
        while(content.size() < kFileSize) {
            seed = seed * 1103515245u + 12345u;
            content += words[(seed >> 16) % 6];
            if((seed >> 28) == 0) content += std::to_string(seed);
        }
        content.resize(kFileSize);
        std::ofstream(path, std::ios::binary) << content;
    }
}

void BM_TarUnpackGzip10MiB(benchmark::State& state) {
    board_test::StorageBoard::init_once();
    teko_log_set_level(TekoLogLevelError);
    double sim_s = 0;
    double host_s = 0;
    bool ok = true;
    for(auto _ : state) {
        Bench bench;
        bench.SetUp();
        bench.attach();
        const std::string scratch = bench.folder_ + "/host";
        make_tree(scratch + "/in");
        const std::string archive = bench.host_path(2, "bench.tgz");
        ok &= sim_test::program_run({"tar", "-czf", archive, "-C", scratch + "/in", "."}).ok;
        fs::create_directories(scratch + "/out");
        const auto h0 = std::chrono::steady_clock::now();
        ok &= sim_test::program_run({"tar", "-xzf", archive, "-C", scratch + "/out"}).ok;
        host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count();

        double device_s = 0;
        bench.boot([&](Storage* storage) {
            const auto d0 = std::chrono::steady_clock::now();
            const uint64_t t0 = sim_clock_now_ns();
            TarArchive* tar = tar_archive_alloc(storage);
            ok &= tar_archive_open(tar, "/ext/bench.tgz", TarOpenModeReadAuto) &&
                  tar_archive_unpack_to(tar, "/ext/out", nullptr);
            tar_archive_free(tar);
            sim_s = double(sim_clock_now_ns() - t0) / 1e9;
            device_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count();
        });
        state.SetIterationTime(device_s);

        ok &= fs::file_size(bench.host_path(2, "out/d3/file39.txt")) == kFileSize;
        bench.TearDown();
    }
    if(!ok) state.SkipWithError("unpack failed");
    state.counters["device_sim_ms"] = sim_s * 1e3;
    state.counters["host_tar_xzf_ms"] = host_s * 1e3;
}
// The benchmark's time is the device's unpack in host time; the medians stand in the table.
BENCHMARK(BM_TarUnpackGzip10MiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->DisplayAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
