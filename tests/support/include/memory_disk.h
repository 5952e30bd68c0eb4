#pragma once

// A sparse in-memory medium behind the layer's disk driver, with the faults a card shows: a failing transfer
// (the Nth, or every one from the Nth on), a status word (not initialised, no disk, write protected) and a
// failing ioctl. Every transfer is logged.

#include "fatfs.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

struct MemoryDisk {
    struct Transfer {
        bool write;
        LBA_t sector;
        UINT count;
    };

    explicit MemoryDisk(LBA_t sector_count) : sectors(sector_count) {}

    LBA_t sectors;
    DSTATUS status = 0;
    /** Transfer number (1-based, reads and writes together) that fails; 0 never. */
    unsigned fail_at = 0;
    /** Whether every transfer after fail_at fails too. */
    bool fail_after = false;
    bool fail_ioctl = false;
    std::vector<Transfer> log;

    void fail_from_next(bool every = true) {
        fail_at = static_cast<unsigned>(log.size()) + 1;
        fail_after = every;
    }
    std::vector<Transfer> transfers_since(size_t mark) const {
        return std::vector<Transfer>(log.begin() + static_cast<long>(mark), log.end());
    }
    void read_sector(LBA_t sector, BYTE* out) const {
        auto it = data.find(sector);
        if(it == data.end()) std::memset(out, 0, 512);
        else std::memcpy(out, it->second.data(), 512);
    }
    void write_sector(LBA_t sector, const BYTE* in) { std::memcpy(data[sector].data(), in, 512); }

    /** The disk the driver table serves. */
    static MemoryDisk* current;
    static const FatfsDiskDriver driver;

  private:
    bool transfer(bool write, LBA_t sector, UINT count) {
        log.push_back({write, sector, count});
        const unsigned number = static_cast<unsigned>(log.size());
        if(fail_at != 0 && (number == fail_at || (fail_after && number > fail_at))) return false;
        return sector + static_cast<uint64_t>(count) <= sectors;
    }
    std::unordered_map<LBA_t, std::array<BYTE, 512>> data;

    static DSTATUS drv_initialize(BYTE);
    static DSTATUS drv_status(BYTE);
    static DRESULT drv_read(BYTE, BYTE* buff, LBA_t sector, UINT count);
    static DRESULT drv_write(BYTE, const BYTE* buff, LBA_t sector, UINT count);
    static DRESULT drv_ioctl(BYTE, BYTE cmd, void* buff);
};
