/*
 * Keeps one current memory pointer that starts at a zeroed static array and moves to a shared file
 * mapping and back. Mapping and unmapping run under one lock, while readers load the pointer
 * without it. An address fetched before either call is no longer the current memory, so fetch it
 * again. The retention and write-access bits are plain state and do not gate the memory here.
 */
#include "sim_bkpsram.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

alignas(8) uint8_t g_process_memory[SIM_BKPSRAM_SIZE];
std::atomic<uint8_t*> g_memory{g_process_memory};
uint8_t* g_mapping = nullptr;
std::mutex g_map_lock;

std::atomic<bool> g_retention{false};
std::atomic<bool> g_write_access{false};
std::atomic<uint32_t> g_retention_delay{0};
std::atomic<uint32_t> g_retention_reads_left{0};

// Call with g_map_lock held. The pointer leaves the mapping before munmap, so later loads cannot
// return an unmapped address.
void drop_mapping() {
    if(g_mapping) {
        g_memory.store(g_process_memory);
        munmap(g_mapping, SIM_BKPSRAM_SIZE);
        g_mapping = nullptr;
    }
}

} // namespace

extern "C" uint8_t* sim_bkpsram_memory(void) {
    return g_memory.load();
}

extern "C" bool sim_bkpsram_map_file(const char* path) {
    std::lock_guard<std::mutex> guard(g_map_lock);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if(fd < 0) return false;
    struct stat info;
    // Only a short file is resized; a longer one keeps its tail, unmapped.
    if(fstat(fd, &info) != 0 || (info.st_size < off_t(SIM_BKPSRAM_SIZE) && ftruncate(fd, SIM_BKPSRAM_SIZE) != 0)) {
        close(fd);
        return false;
    }
    void* mapping = mmap(nullptr, SIM_BKPSRAM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if(mapping == MAP_FAILED) return false;
    // Dropped only now, so a failure above leaves the current memory in place.
    drop_mapping();
    g_mapping = static_cast<uint8_t*>(mapping);
    g_memory.store(g_mapping);
    return true;
}

extern "C" void sim_bkpsram_unmap(void) {
    std::lock_guard<std::mutex> guard(g_map_lock);
    drop_mapping();
    std::memset(g_process_memory, 0, sizeof(g_process_memory));
}

extern "C" void sim_bkpsram_power_loss(void) {
    std::memset(g_memory.load(), 0, SIM_BKPSRAM_SIZE);
}

extern "C" void sim_bkpsram_set_retention(bool on) {
    // With a delay of 2, the reads after switching on give false, false, true.
    g_retention_reads_left.store(on ? g_retention_delay.load() : 0);
    g_retention.store(on);
}

extern "C" bool sim_bkpsram_get_retention(void) {
    if(!g_retention.load()) return false;
    uint32_t left = g_retention_reads_left.load();
    if(left > 0) {
        g_retention_reads_left.store(left - 1);
        return false;
    }
    return true;
}

extern "C" void sim_bkpsram_set_write_access(bool on) {
    g_write_access.store(on);
}

extern "C" bool sim_bkpsram_get_write_access(void) {
    return g_write_access.load();
}

extern "C" void sim_bkpsram_set_retention_delay(uint32_t reads) {
    g_retention_delay.store(reads);
}

extern "C" void sim_bkpsram_reset(void) {
    g_retention.store(false);
    g_write_access.store(false);
    g_retention_delay.store(0);
    g_retention_reads_left.store(0);
}
