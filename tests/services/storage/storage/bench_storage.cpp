// Writing and reading 1 MiB through the storage service in requests of the largest size one request carries,
// on the card model; the simulated throughput is printed next to the bus rate the card model runs at. Simulated
// time charges almost nothing for the firmware's own work, so the host time per MiB is reported too, next to
// the host writing and reading the same file in the same requests directly.

#include <storage_board.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileSize = 1024 * 1024;
constexpr size_t kRequest = 0xFFFF;

class Bench : public board_test::StorageBoard {
  public:
    void TestBody() override {}
    using StorageBoard::attach;
    using StorageBoard::boot;
    using StorageBoard::folder_;
    using StorageBoard::SetUp;
    using StorageBoard::TearDown;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The host's own floor: the same writes and reads on a file of the host's file system.
double host_write_read_s(const std::string& path, const std::vector<uint8_t>& data, std::vector<uint8_t>& back) {
    const auto start = std::chrono::steady_clock::now();
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    for(size_t at = 0; fd >= 0 && at < kFileSize; at += kRequest) {
        if(write(fd, data.data() + at, std::min(kRequest, kFileSize - at)) < 0) break;
    }
    if(fd >= 0) close(fd);
    fd = open(path.c_str(), O_RDONLY);
    for(size_t at = 0; fd >= 0 && at < kFileSize; at += kRequest) {
        if(read(fd, back.data() + at, std::min(kRequest, kFileSize - at)) < 0) break;
    }
    if(fd >= 0) close(fd);
    return seconds_since(start);
}

void BM_StorageWriteRead1MiB(benchmark::State& state) {
    board_test::StorageBoard::init_once();
    teko_log_set_level(TekoLogLevelError);
    std::vector<uint8_t> data(kFileSize);
    for(size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> back(kFileSize);
    double write_s = 0;
    double read_s = 0;
    double host_s = 0;
    double host_files_s = 0;
    bool host_files_ok = true;
    uint64_t bus = 0;
    for(auto _ : state) {
        Bench bench;
        bench.SetUp();
        bench.attach();
        bench.boot([&](Storage* storage) {
            bus = sim_sdmmc_bus_rate();
            File* file = storage_file_alloc(storage);
            const auto h0 = std::chrono::steady_clock::now();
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
            host_s = seconds_since(h0);
            storage_file_free(file);
            write_s = static_cast<double>(t1 - t0) / 1e9;
            read_s = static_cast<double>(t2 - t1) / 1e9;
        });
        std::vector<uint8_t> host_back(kFileSize);
        host_files_s = host_write_read_s(bench.folder_ + "/host.bin", data, host_back);
        host_files_ok &= host_back == data;
        bench.TearDown();
    }
    if(back != data) state.SkipWithError("read back differs");
    if(!host_files_ok) state.SkipWithError("host file read back differs");
    state.counters["sim_write_MBps"] = static_cast<double>(kFileSize) / write_s / 1e6;
    state.counters["sim_read_MBps"] = static_cast<double>(kFileSize) / read_s / 1e6;
    state.counters["bus_MBps"] = static_cast<double>(bus) / 1e6;
    // A MiB written and read back.
    state.counters["host_ms_per_MiB"] = host_s * 1e3;
    state.counters["host_files_ms_per_MiB"] = host_files_s * 1e3;
}
BENCHMARK(BM_StorageWriteRead1MiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
