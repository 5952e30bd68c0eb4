// Partition tables, formatting, mounting, remounting, labels and free space.
#include <fatfs_fixture.h>

#include <random>

namespace {

// The top byte is widened to DWORD before the shift: as a promoted int, a byte of 0x80 or more
// moved up 24 places would reach the sign bit.
DWORD le32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

struct PartitionEntry {
    LBA_t start;
    LBA_t size;
    bool operator==(const PartitionEntry&) const = default;
};

// Returns the used slots of sector 0 in slot order. A slot whose type byte (offset 4) is 0 is left
// out, so an index into the result matches the slot only while no earlier slot is empty.
std::vector<PartitionEntry> read_table(const MemoryDisk& disk) {
    BYTE mbr[512];
    disk.read_sector(0, mbr);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    std::vector<PartitionEntry> out;
    for(int i = 0; i < 4; i++) {
        const BYTE* pe = mbr + 446 + 16 * i;
        if(pe[4] != 0) out.push_back({le32(pe + 8), le32(pe + 12)});
    }
    return out;
}

// Partitions count from 1: part 1 reads byte 450, part 4 byte 498. Any other number would read
// outside the four slots.
BYTE partition_type(const MemoryDisk& disk, int part) {
    BYTE mbr[512];
    disk.read_sector(0, mbr);
    return mbr[446 + 16 * (part - 1) + 4];
}

class FatfsVolumeTest : public FatfsTest {};

struct FdiskCase {
    const char* name;
    LBA_t disk;
    // f_fdisk takes values up to 100 as percentages of the medium and larger ones as sector
    // counts; the first 0 ends the list.
    std::array<LBA_t, 4> table;
    std::vector<PartitionEntry> expected;
};

TEST_F(FatfsVolumeTest, PartitionTableFollowsTheListAndFitsTheMedium) {
    // In the percentage case 2097152 / 100 is 20971 in whole numbers, and times 50 gives 1048550
    // sectors. The first partition then ends at 1050598, the next start is rounded up to a
    // multiple of 2048, 1050624, and the second partition gets only the 1046528 sectors that
    // remain.
    const FdiskCase cases[] = {
        // The device's layout on 4 GiB: the second partition is cut to the end of the medium.
        {"device layout", 8388608, {0x80000, 8388608 - 0x80000, 0, 0}, {{2048, 524288}, {526336, 7862272}}},
        {"percentages", 2097152, {50, 50, 0, 0}, {{2048, 1048550}, {1050624, 1046528}}},
        {"small medium aligns to 64", 65536, {200, 300, 400, 500}, {{64, 200}, {320, 300}, {640, 400}, {1088, 500}}},
        {"zero ends the list", 65536, {1000, 0, 400, 0}, {{64, 1000}}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disk.sectors = c.disk;
        ASSERT_EQ(f_fdisk(0, c.table.data(), nullptr), FR_OK);
        EXPECT_EQ(read_table(disk), c.expected);
        EXPECT_EQ(partition_type(disk, 1), 0x07);
    }
}

// size and align count sectors, au counts bytes and csize sectors again: a cluster of 4096 bytes
// is expected as 8. The expected type and cluster size are not looked at when result is an error.
struct MkfsCase {
    const char* name;
    LBA_t size;
    BYTE fmt;
    DWORD au;
    FRESULT result;
    BYTE fs_type;
    WORD csize;
    BYTE part_type;
    UINT align = 0;
};

TEST_F(FatfsVolumeTest, FormatChoosesTypeAndClusterSizeBySize) {
    const MkfsCase cases[] = {
        {"exFAT 256 MiB", 0x80000, FM_EXFAT, 0, FR_OK, FS_EXFAT, 64, 0x07},
        {"exFAT below 256 MiB", 0x7FFFF, FM_EXFAT, 0, FR_OK, FS_EXFAT, 8, 0x07},
        {"exFAT given cluster", 0x80000, FM_EXFAT, 4096, FR_OK, FS_EXFAT, 8, 0x07},
        {"any type 3.75 GiB", 7862272, FM_ANY, 0, FR_OK, FS_FAT32, 8, 0x0C},
        {"any type 32 GiB", 0x4000000, FM_ANY, 0, FR_OK, FS_EXFAT, 256, 0x07},
        {"any type 32 MiB", 65536, FM_ANY, 0, FR_OK, FS_FAT16, 1, 0x06},
        {"any type 2 MiB", 4000, FM_ANY, 0, FR_OK, FS_FAT12, 1, 0x01},
        {"FAT32 too small", 65536, FM_FAT32, 0, FR_MKFS_ABORTED, 0, 0, 0},
        {"FAT16 cluster too small", 0x80000, FM_FAT, 512, FR_MKFS_ABORTED, 0, 0, 0},
        {"exFAT too small", 2048, FM_EXFAT, 0, FR_MKFS_ABORTED, 0, 0, 0},
        {"cluster not a power of two", 0x80000, FM_EXFAT, 3000, FR_INVALID_PARAMETER, 0, 0, 0},
        {"no type", 0x80000, 0, 0, FR_INVALID_PARAMETER, 0, 0, 0},
        // The card glue reports 512-sector erase blocks: the data area starts on one.
        {"exFAT on erase blocks", 0x80000, FM_EXFAT, 0, FR_OK, FS_EXFAT, 64, 0x07, 512},
        {"FAT32 on erase blocks", 7862272, FM_FAT32, 0, FR_OK, FS_FAT32, 8, 0x0C, 512},
        {"FAT16 on erase blocks", 65536, FM_FAT, 0, FR_OK, FS_FAT16, 1, 0x06, 512},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slack of 4096 sectors makes room for the aligned start of the partition. Without it
        // f_fdisk would cut the partition at the end of the medium, and the volume would be
        // smaller than the case says.
        disk.sectors = c.size + 4096;
        const LBA_t table[4] = {c.size, 0, 0, 0};
        ASSERT_EQ(f_fdisk(0, table, nullptr), FR_OK);
        const MKFS_PARM opt = {c.fmt, 0, c.align, 0, c.au};
        BYTE work[512];
        ASSERT_EQ(f_mkfs("0:", &opt, work, sizeof(work)), c.result);
        if(c.result != FR_OK) continue;
        ASSERT_EQ(f_mount(&fs0, "0:", 1), FR_OK);
        EXPECT_EQ(fs0.fs_type, c.fs_type);
        EXPECT_EQ(fs0.csize, c.csize);
        EXPECT_EQ(partition_type(disk, 1), c.part_type);
        // n_fatent counts the two reserved FAT entries, so there are n_fatent - 2 clusters. The
        // product is taken in 64 bits so that a wrapped value cannot pass as small.
        EXPECT_LE(static_cast<uint64_t>(fs0.n_fatent - 2) * fs0.csize, c.size);
        if(c.align != 0) {
            EXPECT_EQ((fs0.database - fs0.volbase) % c.align, 0u);
        }
        // The whole data area is usable: a file can fill what is free.
        const DWORD free = free_clusters("0:");
        // One tenth is allowed for clusters that the format itself takes, such as the exFAT
        // bitmap, up-case table and root folder; the exact count for one geometry is tested below.
        EXPECT_GT(free, (fs0.n_fatent - 2) * 9 / 10);
        f_unmount("0:");
    }
}

TEST_F(FatfsVolumeTest, FreshExfatVolumeCountsItsSystemClusters) {
    make_volumes();
    // 256 MiB in 32 KiB clusters behind a 24-sector boot region and a 65-sector FAT: 8190 clusters, of which the
    // bitmap, the up-case table and the root folder take one each.
    EXPECT_EQ(fs0.n_fatent - 2, 8190u);
    EXPECT_EQ(free_clusters("0:"), 8187u);
    EXPECT_LE(static_cast<uint64_t>(fs0.n_fatent - 2) * fs0.csize * 512, 537919487u);
}

TEST_F(FatfsVolumeTest, MountReportsTheStateOfTheMedium) {
    struct Case {
        const char* name;
        // A captureless lambda fits this plain function pointer, so the fixture comes in as an
        // argument. An ASSERT that fails inside leaves the lambda only, and the case goes on to
        // the mount.
        void (*prepare)(FatfsVolumeTest&);
        FRESULT result;
        FRESULT after_fault; // a later call mounts again once the medium is back
    };
    const Case cases[] = {
        {"blank medium", [](FatfsVolumeTest&) {}, FR_NO_FILESYSTEM, FR_NO_FILESYSTEM},
        {"partitioned, not formatted",
         [](FatfsVolumeTest&) {
             const LBA_t table[4] = {0x80000, 0x80000, 0, 0};
             ASSERT_EQ(f_fdisk(0, table, nullptr), FR_OK);
         },
         FR_NO_FILESYSTEM, FR_NO_FILESYSTEM},
        {"no second partition",
         [](FatfsVolumeTest&) {
             const LBA_t table[4] = {0x80000, 0, 0, 0};
             ASSERT_EQ(f_fdisk(0, table, nullptr), FR_OK);
             ASSERT_EQ(f_mkfs("0:", nullptr, nullptr, 0), FR_OK);
             ASSERT_EQ(f_mkfs("1:", nullptr, nullptr, 0), FR_MKFS_ABORTED);
         },
         FR_NO_FILESYSTEM, FR_NO_FILESYSTEM},
        {"no card", [](FatfsVolumeTest& t) { t.disk.status = STA_NOINIT | STA_NODISK; }, FR_NOT_READY,
         FR_NO_FILESYSTEM},
        {"read fails",
         [](FatfsVolumeTest& t) {
             t.make_volumes();
             f_unmount("1:");
             t.disk.fail_from_next();
         },
         FR_DISK_ERR, FR_NO_FILE},
        {"formatted",
         [](FatfsVolumeTest& t) {
             t.make_volumes();
             f_unmount("1:");
         },
         FR_OK, FR_NO_FILE},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fixture and a blank medium inside the one test body, so that no
        // partition or fault is left from the case before.
        TearDown();
        disk = MemoryDisk(kDiskSectors);
        SetUp();
        c.prepare(*this);
        FATFS fs = {};
        EXPECT_EQ(f_mount(&fs, "1:", 1), c.result);
        disk.status = 0;
        disk.fail_at = 0;
        // f_mount registers the volume even when the forced mount fails, so f_stat tries the mount
        // again now that the faults are cleared. FR_NO_FILE is the good outcome: the volume was
        // mounted and only the file is absent.
        EXPECT_EQ(f_stat("1:/x", nullptr), c.after_fault);
        // fs is local to this iteration and FatFs keeps a pointer to it, so it has to be
        // unregistered before it goes out of scope.
        f_unmount("1:");
    }
}

TEST_F(FatfsVolumeTest, DamagedVolumeHeadersAreRefused) {
    make_volumes(FM_EXFAT);
    const LBA_t base = fs1.volbase;
    f_unmount("1:");
    BYTE good[512];
    disk.read_sector(base, good);
    struct Case {
        const char* name;
        // Offset into the exFAT boot sector. Bytes 108 and 109 hold powers of two: 12 at offset
        // 108 means sectors of 2^12 = 4096 bytes.
        size_t offset;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"no signature", 510, {0, 0}},
        {"4096-byte sectors", 108, {12}},
        {"clusters beyond the volume", 92, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"heap beyond the volume", 88, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"volume longer than the partition", 72, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"clusters of 2^20 sectors", 109, {20}},
        {"no clusters", 92, {0, 0, 0, 0}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE bad[512];
        std::memcpy(bad, good, sizeof(bad));
        std::memcpy(bad + c.offset, c.bytes.data(), c.bytes.size());
        disk.write_sector(base, bad);
        FATFS fs = {};
        EXPECT_EQ(f_mount(&fs, "1:", 1), FR_NO_FILESYSTEM);
        f_unmount("1:");
    }
    // Whatever a damaged card holds, a mount either refuses it or finds a geometry inside the partition.
    std::mt19937 random(11);
    const BYTE* templates[] = {good, nullptr};
    BYTE fat32[512];
    {
        // The last case left a damaged header in place. After this format the partition is FAT32,
        // so the exFAT rounds below put their header over FAT32 contents.
        disk.write_sector(base, good);
        const MKFS_PARM opt = {FM_FAT32, 0, 0, 0, 0};
        ASSERT_EQ(f_mkfs("1:", &opt, nullptr, 0), FR_OK);
        disk.read_sector(base, fat32);
        templates[1] = fat32;
    }
    for(int round = 0; round < 4000; round++) {
        BYTE bad[512];
        std::memcpy(bad, templates[round % 2], sizeof(bad));
        // One to four bytes are changed: even rounds take the exFAT header with one or three, odd
        // rounds the FAT32 header with two or four. Offsets stay below 128, so the signature at
        // 510 survives and the geometry fields are put to the test.
        for(int k = 0; k < 1 + round % 4; k++) bad[random() % 128] = static_cast<BYTE>(random());
        disk.write_sector(base, bad);
        FATFS fs = {};
        FRESULT res = f_mount(&fs, "1:", 1);
        ASSERT_TRUE(res == FR_OK || res == FR_NO_FILESYSTEM) << res;
        if(res == FR_OK) {
            ASSERT_GE(fs.n_fatent, 3u);
            ASSERT_GE(fs.csize, 1u);
            // Both terms are widened first, as a damaged cluster count times the cluster size can
            // exceed 32 bits and wrap to a sum that seems to fit.
            ASSERT_LE(static_cast<uint64_t>(fs.database - fs.volbase) +
                          static_cast<uint64_t>(fs.n_fatent - 2) * fs.csize,
                      fs.volsize);
        }
        f_unmount("1:");
    }
}

TEST_F(FatfsVolumeTest, CallsNeedARegisteredVolumeAndAValidDrive) {
    make_volumes();
    EXPECT_EQ(f_stat("2:/a", nullptr), FR_INVALID_DRIVE);
    EXPECT_EQ(f_stat("x:/a", nullptr), FR_INVALID_DRIVE);
    EXPECT_EQ(f_unmount("1:"), FR_OK);
    EXPECT_EQ(f_stat("1:/a", nullptr), FR_NOT_ENABLED);
    // Without a host folder there is nowhere to keep contents.
    fatfs_host_set_root("");
    // With option 0 f_mount only registers the volume, so it succeeds and the refusal comes at the
    // first call that needs the volume.
    ASSERT_EQ(f_mount(&fs1, "1:", 0), FR_OK);
    EXPECT_EQ(f_stat("1:/a", nullptr), FR_NOT_ENABLED);
    EXPECT_EQ(f_mkfs("1:", nullptr, nullptr, 0), FR_NOT_ENABLED);
}

TEST_F(FatfsVolumeTest, RemountFindsTheSameVolume) {
    make_volumes();
    ASSERT_EQ(f_setlabel("0:Backup"), FR_OK);
    ASSERT_EQ(f_setlabel("1:Velmora SD"), FR_OK);
    write_file("1:/notes.txt", "kept");
    DWORD vsn0 = 0, vsn1 = 0;
    ASSERT_EQ(f_getlabel("0:", nullptr, &vsn0), FR_OK);
    ASSERT_EQ(f_getlabel("1:", nullptr, &vsn1), FR_OK);
    EXPECT_NE(vsn0, vsn1);
    const FATFS before = fs1;
    const DWORD free_before = free_clusters();

    f_unmount("0:");
    f_unmount("1:");
    // New zeroed objects carry nothing over from fs0 and fs1, so label, serial number and geometry
    // have to be found again by the mount.
    FATFS again0 = {}, again1 = {};
    ASSERT_EQ(f_mount(&again0, "0:", 1), FR_OK);
    ASSERT_EQ(f_mount(&again1, "1:", 1), FR_OK);
    char label[FF_LABEL_BUF];
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel("1:", label, &vsn), FR_OK);
    EXPECT_STREQ(label, "Velmora SD");
    EXPECT_EQ(vsn, vsn1);
    EXPECT_EQ(again1.fs_type, before.fs_type);
    EXPECT_EQ(again1.csize, before.csize);
    EXPECT_EQ(again1.n_fatent, before.n_fatent);
    EXPECT_EQ(free_clusters(), free_before);
    EXPECT_EQ(read_file("1:/notes.txt"), "kept");

    // Formatting one partition leaves the other's label and contents alone.
    const MKFS_PARM any = {FM_ANY, 0, 0, 0, 0};
    ASSERT_EQ(f_mkfs("1:", &any, nullptr, 0), FR_OK);
    ASSERT_EQ(f_setlabel("1:Velmora SD"), FR_OK);
    ASSERT_EQ(f_getlabel("0:", label, &vsn), FR_OK);
    EXPECT_STREQ(label, "Backup");
    EXPECT_EQ(vsn, vsn0);
    ASSERT_EQ(f_getlabel("1:", label, &vsn), FR_OK);
    EXPECT_NE(vsn, vsn1);
    EXPECT_EQ(f_stat("1:/notes.txt", nullptr), FR_NO_FILE);
    // again0 and again1 are locals that FatFs still points to, so both drives are released before
    // the test returns.
    f_unmount("0:");
    f_unmount("1:");
}

struct LabelCase {
    BYTE fmt;
    const char* set;
    FRESULT result;
    const char* read;
};

TEST_F(FatfsVolumeTest, LabelsFollowTheRulesOfTheType) {
    // The limit is 11 characters, not bytes: the accented exFAT label takes 22 bytes of UTF-8 for
    // its 11 characters and is accepted, while the 12 characters of "Velmora SD12" are refused.
    const LabelCase cases[] = {
        {FM_EXFAT, "1:Velmora SD", FR_OK, "Velmora SD"},
        {FM_EXFAT, "1:\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", FR_OK,
         "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB"},
        {FM_EXFAT, "1:Velmora SD12", FR_INVALID_NAME, "before"},
        {FM_EXFAT, "1:a*b", FR_INVALID_NAME, "before"},
        {FM_EXFAT, "1:a+b.c", FR_OK, "a+b.c"},
        {FM_EXFAT, "1:trail   ", FR_OK, "trail"},
        {FM_EXFAT, "1:", FR_OK, ""},
        {FM_FAT32, "1:Velmora SD", FR_OK, "VELMORA SD"},
        {FM_FAT32, "1:a.b", FR_INVALID_NAME, "BEFORE"},
        {FM_FAT32, "1:\xC3\x84", FR_INVALID_NAME, "BEFORE"},
        {FM_FAT32, "1:TWELVE CHARS", FR_INVALID_NAME, "BEFORE"},
        {FM_FAT32, "1:", FR_OK, ""},
    };
    BYTE fmt = 0;
    for(const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The cases are grouped by type, so the volumes are formatted only when it changes. fmt
        // starts at 0, which matches no case, so the first one formats too.
        if(c.fmt != fmt) {
            f_unmount("0:");
            f_unmount("1:");
            make_volumes(c.fmt);
            fmt = c.fmt;
        }
        ASSERT_EQ(f_setlabel("1:before"), FR_OK);
        EXPECT_EQ(f_setlabel(c.set), c.result);
        char label[FF_LABEL_BUF];
        ASSERT_EQ(f_getlabel("1:", label, nullptr), FR_OK);
        EXPECT_STREQ(label, c.read);
    }
    // The FAT boot sector carries the label too.
    BYTE boot[512];
    // The offset below holds because the last cases were FAT32, whose boot sector keeps the label
    // at byte 71 in 11 bytes. The 10 characters of the name are filled up with one space.
    ASSERT_EQ(f_setlabel("1:Velmora SD"), FR_OK);
    disk.read_sector(fs1.volbase, boot);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(boot + 71), 11), "VELMORA SD ");
}

TEST_F(FatfsVolumeTest, FormatEmptiesTheVolumeAndInvalidatesOpenFiles) {
    make_volumes();
    ASSERT_EQ(f_mkdir("1:/apps_data"), FR_OK);
    write_file("1:/apps_data/a.txt", "a");
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/apps_data/a.txt", FA_READ), FR_OK);
    put_host("dropped.bin", "x");
    const DWORD fresh = fs1.n_fatent - 2;

    ASSERT_EQ(f_mkfs("1:", nullptr, nullptr, 0), FR_OK);
    EXPECT_FALSE(host_exists("apps_data"));
    EXPECT_FALSE(host_exists("dropped.bin"));
    EXPECT_TRUE(host_exists(""));
    // This is the first FatFs access after the format. It mounts the volume again and refills fs1,
    // which the type check below depends on.
    EXPECT_TRUE(list("1:/").empty());
    char byte;
    UINT br;
    // f belongs to the mount from before the format, and FatFs refuses a handle whose mount is
    // gone, even for closing.
    EXPECT_EQ(f_read(&f, &byte, 1, &br), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
    EXPECT_EQ(fs1.fs_type, FS_FAT32); // any type by default: FAT32 below 32 GiB
    EXPECT_GT(free_clusters(), fresh); // 4 KiB clusters now
}

TEST_F(FatfsVolumeTest, FreeSpaceCountsClusters) {
    make_volumes();
    const DWORD cb = fs1.csize * 512u;
    const DWORD base = free_clusters();
    write_file("1:/one.bin", "x");
    EXPECT_EQ(free_clusters(), base - 1);
    write_file("1:/exact.bin", std::string(cb, 'e'));
    EXPECT_EQ(free_clusters(), base - 2);
    write_file("1:/over.bin", std::string(cb + 1, 'o'));
    EXPECT_EQ(free_clusters(), base - 4);
    ASSERT_EQ(f_mkdir("1:/folder"), FR_OK);
    EXPECT_EQ(free_clusters(), base - 5);
    put_host("folder/dropped.bin", std::string(100000, 'd')); // four clusters, seen at the next count
    EXPECT_EQ(free_clusters(), base - 9);
    ASSERT_EQ(f_unlink("1:/over.bin"), FR_OK);
    EXPECT_EQ(free_clusters(), base - 7);
    EXPECT_EQ(fs1.used_clst + free_clusters(), fs1.n_fatent - 2);
}

TEST_F(FatfsVolumeTest, FolderGrowsByClustersAndTheFat16RootIsFixed) {
    make_volumes();
    // 32 KiB clusters hold 341 exFAT entry sets of short names: the 342nd name takes a second cluster.
    ASSERT_EQ(f_mkdir("1:/many"), FR_OK);
    // Taken after f_mkdir, so the folder's first cluster is already counted. Empty files take no
    // data cluster, so from here only growth of the folder can change the number.
    const DWORD base = free_clusters();
    // A short name takes three 32-byte entries, 96 bytes: 341 sets fill 32736 of 32768 bytes, and
    // the 342nd runs over.
    for(int i = 0; i < 341; i++) write_file(("1:/many/" + std::to_string(1000 + i)).c_str(), "");
    EXPECT_EQ(free_clusters(), base);
    write_file("1:/many/extra", "");
    EXPECT_EQ(free_clusters(), base - 1);

    // A FAT16 root of 16 entries holds 8 names that need one long-name entry each.
    f_unmount("1:");
    // The fourth field sets the number of root entries. FAT16 reserves its root at format time, so
    // unlike a folder it cannot take another cluster.
    const MKFS_PARM fat16 = {FM_FAT, 0, 0, 16, 0};
    ASSERT_EQ(f_mkfs("1:", &fat16, nullptr, 0), FR_OK);
    ASSERT_EQ(f_mount(&fs1, "1:", 1), FR_OK);
    ASSERT_EQ(fs1.fs_type, FS_FAT16);
    for(int i = 0; i < 8; i++) write_file(("1:/f" + std::to_string(i)).c_str(), "");
    FIL f;
    EXPECT_EQ(f_open(&f, "1:/f8", FA_WRITE | FA_CREATE_NEW), FR_DENIED);
    EXPECT_EQ(f_mkdir("1:/d"), FR_DENIED);
    ASSERT_EQ(f_unlink("1:/f0"), FR_OK);
    EXPECT_EQ(f_mkdir("1:/d"), FR_OK);
}

} // namespace
