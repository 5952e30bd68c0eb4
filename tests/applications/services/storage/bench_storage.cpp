// Writing and reading 1 MiB through the storage service in requests of the largest size one request carries,
// on the card model; the simulated throughput is printed next to the bus rate the card model runs at.

#include <storage_board.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t kFileSize = 1024 * 1024;
// 1 MiB is 16 requests of 65535 bytes plus a last one of 16 bytes, hence the std::min in both
// loops.
constexpr size_t kRequest = 0xFFFF;

// TestBody is pure virtual in the test base class and needs a body before a Bench can be created.
// The using lines make the fixture's steps callable from the benchmark function.
class Bench : public board_test::StorageBoard {
  public:
    void TestBody() override {}
    using StorageBoard::attach;
    using StorageBoard::boot;
    using StorageBoard::SetUp;
    using StorageBoard::TearDown;
};

void BM_StorageWriteRead1MiB(benchmark::State& state) {
    board_test::StorageBoard::init_once();
    teko_log_set_level(TekoLogLevelError);
    std::vector<uint8_t> data(kFileSize);
    // The pattern repeats every 256 bytes, and a full request is not a multiple of that, so a
    // chunk read back from the wrong request offset would not match.
    for(size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> back(kFileSize);
    double write_s = 0;
    double read_s = 0;
    uint64_t bus = 0;
    for(auto _ : state) {
        Bench bench;
        bench.SetUp();
        bench.attach();
        bench.boot([&](Storage* storage) {
            bus = sim_sdmmc_bus_rate();
            File* file = storage_file_alloc(storage);
            // Simulated time, not host time. Opening and closing the file are part of both
            // measured spans.
            const uint64_t t0 = sim_clock_now_ns();
            storage_file_open(file, "/ext/bench.bin", FSAM_WRITE, FSOM_CREATE_ALWAYS);
            for(size_t at = 0; at < kFileSize; at += kRequest) {
                storage_file_write(file, data.data() + at, std::min(kRequest, kFileSize - at));
            }
            storage_file_close(file);
            const uint64_t t1 = sim_clock_now_ns();
            storage_file_open(file, "/ext/bench.bin", FSAM_READ, FSOM_OPEN_EXISTING);
            for(size_t at = 0; at < kFileSize; at += kRequest) {
                storage_file_read(file, back.data() + at, std::min(kRequest, kFileSize - at));
            }
            storage_file_close(file);
            const uint64_t t2 = sim_clock_now_ns();
            storage_file_free(file);
            write_s = static_cast<double>(t1 - t0) / 1e9;
            read_s = static_cast<double>(t2 - t1) / 1e9;
        });
        bench.TearDown();
    }
    // Checked once after the loop, so it covers the data of the last iteration; the counters also
    // come from that one.
    if(back != data) state.SkipWithError("read back differs");
    // Bytes per simulated second in units of 10^6: 1048576 bytes in 0.05 s give about 21.
    state.counters["sim_write_MBps"] = static_cast<double>(kFileSize) / write_s / 1e6;
    state.counters["sim_read_MBps"] = static_cast<double>(kFileSize) / read_s / 1e6;
    state.counters["bus_MBps"] = static_cast<double>(bus) / 1e6;
}
BENCHMARK(BM_StorageWriteRead1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
