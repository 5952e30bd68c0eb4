/*
 * Gives each test a fresh in-memory disk and a fresh temporary host folder, and ties the two to
 * the FatFs layer for the length of that test. SetUp creates the folder, makes the disk current
 * and links one driver to both drives; TearDown undoes this and deletes the folder. Drives hold no
 * volume until make_volumes has partitioned, formatted and mounted them, so a test calls it before
 * using files. Content can then be reached through the layer or directly in the host folder, which
 * lets a test write on one side and check on the other.
 */
#pragma once

// A medium with two partitions behind drives "0:" and "1:", host folders in a fresh temporary root.

#include "memory_disk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Lets gtest print a failed comparison readably: FR_NO_FILE shows as "FRESULT 4".
inline std::ostream& operator<<(std::ostream& out, FRESULT res) {
    return out << "FRESULT " << static_cast<int>(res);
}

class FatfsTest : public ::testing::Test {
  public:
    static constexpr LBA_t kDiskSectors = 0x200000; // 1 GiB
    static constexpr LBA_t kBackupSectors = 0x80000; // 256 MiB

    explicit FatfsTest(LBA_t sectors = kDiskSectors) : disk(sectors) {}

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "fatfs_XXXXXX";
        // mkdtemp replaces the XXXXXX inside the buffer itself, so root is taken from pattern only
        // after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fatfs_host_set_root(root.c_str());
        MemoryDisk::current = &disk;
        char path[4];
        ASSERT_EQ(fatfs_link_driver(&MemoryDisk::driver, 0, path), FR_OK);
        ASSERT_STREQ(path, "0:/");
        ASSERT_EQ(fatfs_link_driver(&MemoryDisk::driver, 1, path), FR_OK);
        ASSERT_STREQ(path, "1:/");
    }

    void TearDown() override {
        fatfs_unlink_driver("0:");
        fatfs_unlink_driver("1:");
        fatfs_set_clock(nullptr);
        MemoryDisk::current = nullptr;
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    /** The device's layout: partition 1 of part1 sectors, partition 2 the rest, both formatted and mounted. */
    void make_volumes(BYTE fmt = FM_EXFAT, LBA_t part1 = kBackupSectors) {
        // FatFs reads entries above 100 as sector counts and smaller ones as percentages. With the
        // defaults this is 0x80000 and 0x180000 sectors, 256 MiB and 768 MiB.
        const LBA_t table[4] = {part1, disk.sectors - part1, 0, 0};
        ASSERT_EQ(f_fdisk(0, table, nullptr), FR_OK);
        const MKFS_PARM opt = {fmt, 0, 0, 0, 0};
        ASSERT_EQ(f_mkfs("0:", &opt, nullptr, 0), FR_OK);
        ASSERT_EQ(f_mkfs("1:", &opt, nullptr, 0), FR_OK);
        // Option 1 mounts at once, so a bad volume fails here and not at the first file access.
        ASSERT_EQ(f_mount(&fs0, "0:", 1), FR_OK);
        ASSERT_EQ(f_mount(&fs1, "1:", 1), FR_OK);
    }

    std::string host(const std::string& rel, int part = 2) const {
        return root + "/part" + std::to_string(part) + (rel.empty() ? "" : "/" + rel);
    }
    void put_host(const std::string& rel, const std::string& content, int part = 2) const {
        std::ofstream(host(rel, part), std::ios::binary) << content;
    }
    bool host_exists(const std::string& rel, int part = 2) const {
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link still counts as existing.
        return ::lstat(host(rel, part).c_str(), &st) == 0;
    }
    std::string get_host(const std::string& rel, int part = 2) const {
        std::ifstream in(host(rel, part), std::ios::binary);
        std::stringstream s;
        // A missing file and an empty one both give ""; host_exists tells them apart.
        s << in.rdbuf();
        return s.str();
    }

    /** Creates path with content through the layer. */
    void write_file(const char* path, const std::string& content) {
        FIL f;
        ASSERT_EQ(f_open(&f, path, FA_WRITE | FA_CREATE_ALWAYS), FR_OK) << path;
        UINT bw = 0;
        ASSERT_EQ(f_write(&f, content.data(), static_cast<UINT>(content.size()), &bw), FR_OK);
        ASSERT_EQ(bw, content.size());
        ASSERT_EQ(f_close(&f), FR_OK);
    }
    std::string read_file(const char* path) {
        FIL f;
        // ASSERT macros need a function returning void, so the helpers that return a value use
        // EXPECT and carry on.
        EXPECT_EQ(f_open(&f, path, FA_READ), FR_OK) << path;
        std::string out(static_cast<size_t>(f_size(&f)), '\0');
        UINT br = 0;
        EXPECT_EQ(f_read(&f, out.data(), static_cast<UINT>(out.size()), &br), FR_OK);
        out.resize(br);
        EXPECT_EQ(f_close(&f), FR_OK);
        return out;
    }
    /** Names of a folder in listing order (folders end with "/"). */
    std::vector<std::string> list(const char* path) {
        std::vector<std::string> names;
        FF_DIR dir;
        EXPECT_EQ(f_opendir(&dir, path), FR_OK) << path;
        FILINFO info;
        // FatFs marks the end of a folder by success with an empty name.
        while(f_readdir(&dir, &info) == FR_OK && info.fname[0] != 0)
            names.push_back(std::string(info.fname) + ((info.fattrib & AM_DIR) ? "/" : ""));
        EXPECT_EQ(f_closedir(&dir), FR_OK);
        return names;
    }
    DWORD free_clusters(const char* drive = "1:") {
        DWORD n = 0;
        FATFS* fs = nullptr;
        EXPECT_EQ(f_getfree(drive, &n, &fs), FR_OK);
        return n;
    }

    MemoryDisk disk;
    // FatFs keeps the pointers given to f_mount, so these must live as long as the mounts.
    FATFS fs0 = {};
    FATFS fs1 = {};
    std::string root;
};
