/*
 * Measures the speed of the card by timing ten transfers of one buffer for each size in
 * kBlockCounts. write_test goes first, because read_test reads back the file it leaves and
 * compares the bytes with the same pattern. Both tests share the buffer and one File, which each
 * of them opens and closes. A failed transfer is printed in red and ends that test, but the next
 * size still runs.
 */
#include "storage_benchmark.h"

#include <core/record.h>
#include <storage.h>
#include <storage_utils/dir_walk.h>
#include <teko_hal_cpu.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPath = "/ext/benchmark.bin";
constexpr size_t kBlockSize = 512;
constexpr size_t kRepeats = 10;
// In blocks of 512 bytes, so the buffers run from 512 bytes to 256 * 512 = 131072, or 128 KiB.
const size_t kBlockCounts[] = {1, 2, 5, 10, 50, 64, 128, 256};

struct Speed {
    double ms;
    double kib_per_s;
    double mib_per_s;
};

// cycles covers all ten transfers, size just one. At 100 cycles per microsecond, 10000000 cycles
// are 0.1 s, or 10 ms a transfer; 5120 bytes then give 500 KiB/s.
Speed speed_of(uint32_t cycles, size_t size) {
    const double seconds = double(cycles) / double(teko_hal_cpu_get_cycles_per_us()) / 1000000.0 / double(kRepeats);
    const double kib = seconds > 0 ? double(size) / seconds / 1024.0 : 0.0;
    return {seconds * 1000.0, kib, kib / 1024.0};
}

void count_tree(Storage* storage) {
    printf("Listing /ext directory\r\n");
    DirWalk* walk = dir_walk_alloc(storage);
    dir_walk_set_recursive(walk, true);
    unsigned long files = 0;
    unsigned long dirs = 0;
    if(dir_walk_open(walk, "/ext")) {
        TekoString* path = teko_string_alloc();
        FileInfo info;
        // path is filled by the walk but not used; the flags alone decide what is counted.
        while(dir_walk_read(walk, path, &info) == DirWalkOK) {
            if(info.flags & FSF_DIRECTORY) {
                dirs++;
            } else {
                files++;
            }
        }
        teko_string_free(path);
    } else {
        printf("\e[31mStorage error: %s\r\n\e[0m", storage_error_get_desc(dir_walk_get_error(walk)));
    }
    dir_walk_close(walk);
    dir_walk_free(walk);
    printf("Total files: %lu\r\n", files);
    printf("Total directories: %lu\r\n", dirs);
}

void write_test(File* file, uint8_t* buffer, size_t size, size_t blocks) {
    // Starts from an empty file, so nothing written for the size before remains.
    if(!storage_file_open(file, kPath, FSAM_WRITE, FSOM_CREATE_ALWAYS)) {
        printf("\e[31mFailed to open file\r\n\e[0m");
        storage_file_close(file);
        return;
    }
    // Filled before the clock starts; the bytes count 0 to 255 and start over.
    for(size_t i = 0; i < size; i++) buffer[i] = uint8_t(i % 256);
    const uint32_t start = teko_hal_cpu_get_cycle_count();
    for(size_t r = 0; r < kRepeats; r++) {
        const size_t wrote = storage_file_write(file, buffer, size);
        if(wrote != size) {
            printf("\e[31mTried to write %zu bytes, wrote %zu\r\n\e[0m", size, wrote);
            printf("\e[31mFailed to write %zu blocks\r\n\e[0m", blocks);
            storage_file_close(file);
            return;
        }
    }
    // Unsigned subtraction survives one wrap of the counter: from 0xFFFFFF00 to 0x00000100 is 512
    // cycles. The close below is not timed.
    const Speed s = speed_of(teko_hal_cpu_get_cycle_count() - start, size);
    storage_file_close(file);
    printf("Write %zu bytes took %0.3f ms, speed %0.2f KiB/s (%0.2f MiB/s)\r\n", size, s.ms, s.kib_per_s, s.mib_per_s);
}

void read_test(File* file, uint8_t* buffer, size_t size, size_t blocks) {
    if(!storage_file_open(file, kPath, FSAM_READ, FSOM_OPEN_EXISTING)) {
        printf("\e[31mFailed to open file\r\n\e[0m");
        storage_file_close(file);
        return;
    }
    const uint32_t start = teko_hal_cpu_get_cycle_count();
    for(size_t r = 0; r < kRepeats; r++) {
        const size_t got = storage_file_read(file, buffer, size);
        if(got != size) {
            printf("\e[31mTried to read %zu bytes, read %zu\r\n\e[0m", size, got);
            printf("\e[31mFailed to read %zu blocks\r\n\e[0m", blocks);
            storage_file_close(file);
            return;
        }
    }
    const Speed s = speed_of(teko_hal_cpu_get_cycle_count() - start, size);
    storage_file_close(file);
    printf("Read %zu bytes took %0.3f ms, speed %0.2f KiB/s (%0.2f MiB/s)\r\n", size, s.ms, s.kib_per_s, s.mib_per_s);
    // Checked after the timing; the buffer holds the last of the ten reads, and the first wrong
    // byte ends the check.
    for(size_t i = 0; i < size; i++) {
        if(buffer[i] != uint8_t(i % 256)) {
            printf("\e[31mData mismatch at address %zu: %u != %u\r\n\e[0m", i, unsigned(buffer[i]), unsigned(i % 256));
            break;
        }
    }
}

} // namespace

extern "C" void storage_benchmark(PipeSide*, TekoString*, void*) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    if(storage_sd_status(storage, "/ext") != FSE_OK) {
        printf("\e[31mSD card is dead\r\n\e[0m");
        teko_record_close(RECORD_STORAGE);
        return;
    }
    printf("SD card is alive\r\n");
    count_tree(storage);
    File* file = storage_file_alloc(storage);
    for(size_t blocks : kBlockCounts) {
        const size_t size = blocks * kBlockSize;
        auto* buffer = static_cast<uint8_t*>(malloc(size));
        write_test(file, buffer, size, blocks);
        read_test(file, buffer, size, blocks);
        // Pushes the results out after each size rather than at the end of the run.
        fflush(stdout);
        free(buffer);
    }
    // The File came from storage, so it goes before the record is closed.
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
}
