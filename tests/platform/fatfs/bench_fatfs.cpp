// Host cost of the FAT layer: data through the sector emulation, lookups and listings in large folders.
#include <memory_disk.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Volume {
    MemoryDisk disk{0x200000};
    FATFS fs = {};
    std::string root;

    Volume() {
        char pattern[] = "/tmp/bench_fatfs_XXXXXX";
        root = ::mkdtemp(pattern);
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
    ~Volume() {
        fatfs_unlink_driver("0:");
        std::string command = "rm -rf '" + root + "'";
        if(std::system(command.c_str()) != 0) std::abort();
    }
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

} // namespace

BENCHMARK_MAIN();
