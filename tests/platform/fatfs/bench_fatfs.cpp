// Host cost of the FAT layer: data through the sector emulation, lookups and listings in large folders.
#include <memory_disk.h>
#include <scratch_folder.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Volume {
    MemoryDisk disk{0x200000};
    FATFS fs = {};
    sim_test::ScratchFolder scratch{"bench_fatfs"};
    const std::string& root = scratch.path();

    Volume() {
        fatfs_host_set_root(root.c_str());
        MemoryDisk::current = &disk;
        char path[4];
        fatfs_link_driver(&MemoryDisk::driver, 0, path);
        const LBA_t table[4] = {0x80000, 0x180000, 0, 0};
        f_fdisk(0, table, nullptr);
        const MKFS_PARM opt = {FM_EXFAT, 0, 0, 0, 0};
        f_mkfs("1:", &opt, nullptr, 0);
        f_mount(&fs, "1:", 1);
    }
    ~Volume() { fatfs_unlink_driver("0:"); }
    void fill(const char* folder, int64_t count) {
        f_mkdir(folder);
        for(int64_t i = 0; i < count; i++) {
            FIL f;
            std::string path = std::string(folder) + "/file" + std::to_string(i) + ".txt";
            f_open(&f, path.c_str(), FA_WRITE | FA_CREATE_NEW);
            f_close(&f);
        }
    }
};

void BM_WriteThenRead1MiB(benchmark::State& state) {
    Volume v;
    std::string data(65535, 'd');
    for(auto _ : state) {
        FIL f;
        UINT n;
        f_open(&f, "1:/big.bin", FA_READ | FA_WRITE | FA_CREATE_ALWAYS);
        for(int i = 0; i < 16; i++) f_write(&f, data.data(), static_cast<UINT>(data.size()), &n);
        f_lseek(&f, 0);
        for(int i = 0; i < 16; i++) f_read(&f, data.data(), static_cast<UINT>(data.size()), &n);
        f_close(&f);
    }
    state.SetBytesProcessed(state.iterations() * 2 * 16 * 65535);
}
BENCHMARK(BM_WriteThenRead1MiB);

void BM_StatInFolder(benchmark::State& state) {
    Volume v;
    v.fill("1:/many", state.range(0));
    // Exact case finds the host entry directly; another case scans the folder.
    const char* path = state.range(1) != 0 ? "1:/many/FILE0.TXT" : "1:/many/file0.txt";
    for(auto _ : state) benchmark::DoNotOptimize(f_stat(path, nullptr));
}
BENCHMARK(BM_StatInFolder)->ArgsProduct({{10, 100, 1000}, {0, 1}});

void BM_ListFolder(benchmark::State& state) {
    Volume v;
    v.fill("1:/many", state.range(0));
    for(auto _ : state) {
        FF_DIR dir;
        FILINFO info;
        f_opendir(&dir, "1:/many");
        while(f_readdir(&dir, &info) == FR_OK && info.fname[0] != 0) {
        }
        f_closedir(&dir);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFolder)->Arg(10)->Arg(100)->Arg(1000);

// The floor under each: the host doing the same with its own calls, on files in the same kind of folder (the
// layer keeps a volume's files as host files).
struct HostFolder {
    sim_test::ScratchFolder scratch{"bench_fatfs_host"};
    const std::string& root = scratch.path();
    std::string fill(int64_t count) {
        const std::string folder = root + "/many";
        ::mkdir(folder.c_str(), 0755);
        for(int64_t i = 0; i < count; i++) {
            const int fd = ::open((folder + "/file" + std::to_string(i) + ".txt").c_str(), O_WRONLY | O_CREAT, 0644);
            if(fd >= 0) ::close(fd);
        }
        return folder;
    }
};

void BM_HostWriteThenRead1MiB(benchmark::State& state) {
    HostFolder host;
    std::string data(65535, 'd');
    const std::string path = host.root + "/big.bin";
    for(auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        for(int i = 0; i < 16; i++) benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
        ::lseek(fd, 0, SEEK_SET);
        for(int i = 0; i < 16; i++) benchmark::DoNotOptimize(::read(fd, data.data(), data.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * 2 * 16 * 65535);
}
BENCHMARK(BM_HostWriteThenRead1MiB);

void BM_HostStatInFolder(benchmark::State& state) {
    HostFolder host;
    const std::string path = host.fill(state.range(0)) + "/file0.txt";
    struct stat info;
    for(auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &info));
}
BENCHMARK(BM_HostStatInFolder)->Arg(10)->Arg(100)->Arg(1000);

void BM_HostListFolder(benchmark::State& state) {
    HostFolder host;
    const std::string folder = host.fill(state.range(0));
    for(auto _ : state) {
        for(const auto& entry : std::filesystem::directory_iterator(folder)) benchmark::DoNotOptimize(&entry);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HostListFolder)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
