// Disk transfers behind file calls, and card faults reaching them.
#include <fatfs_fixture.h>

#include <functional>

namespace {

class FatfsFaultTest : public FatfsTest {
  public:
    void SetUp() override {
        FatfsTest::SetUp();
        make_volumes();
        write_file("1:/data.bin", std::string(100000, 'd'));
        ASSERT_EQ(f_mkdir("1:/d"), FR_OK);
        write_file("1:/d/x.txt", "x");
    }
    void TearDown() override {
        disk.fail_at = 0;
        disk.status = 0;
        f_close(&file);
        f_closedir(&dir);
        f_unmount("0:");
        f_unmount("1:");
        FatfsTest::TearDown();
    }
    /** Moves the volume's sector window away from every folder. */
    void evict() {
        char label[FF_LABEL_BUF];
        ASSERT_EQ(f_getlabel("1:", label, nullptr), FR_OK);
    }
    FIL file = {};
    FF_DIR dir = {};
    UINT n = 0;
    char buffer[4096] = {};
};

TEST_F(FatfsFaultTest, FileDataMovesInOneTransferPerClusterTouched) {
    const DWORD csize = fs1.csize;
    ASSERT_EQ(csize, 64u);
    const auto in_cluster = [&](LBA_t sector) { return (sector - fs1.database) / csize; };
    const std::string mib(1 << 20, 'm');
    ASSERT_EQ(f_open(&file, "1:/big.bin", FA_READ | FA_WRITE | FA_CREATE_NEW), FR_OK);

    size_t mark = disk.log.size();
    ASSERT_EQ(f_write(&file, mib.data(), static_cast<UINT>(mib.size()), &n), FR_OK);
    auto t = disk.transfers_since(mark);
    ASSERT_EQ(t.size(), 32u);
    for(const auto& x : t) {
        EXPECT_TRUE(x.write);
        EXPECT_EQ(x.count, csize);
        EXPECT_EQ((x.sector - fs1.database) % csize, 0u);
    }

    std::string back(mib.size(), '\0');
    ASSERT_EQ(f_lseek(&file, 0), FR_OK);
    mark = disk.log.size();
    ASSERT_EQ(f_read(&file, back.data(), static_cast<UINT>(back.size()), &n), FR_OK);
    EXPECT_EQ(back, mib);
    t = disk.transfers_since(mark);
    ASSERT_EQ(t.size(), 32u);
    for(const auto& x : t) EXPECT_TRUE(!x.write && x.count == csize);

    // Bytes inside a sector go through the file's sector buffer: one read, then nothing while it stays there.
    mark = disk.log.size();
    ASSERT_EQ(f_lseek(&file, 100), FR_OK);
    ASSERT_EQ(f_read(&file, buffer, 10, &n), FR_OK);
    ASSERT_EQ(f_lseek(&file, 110), FR_OK);
    ASSERT_EQ(f_write(&file, "0123456789", 10, &n), FR_OK);
    t = disk.transfers_since(mark);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FALSE(t[0].write);
    EXPECT_EQ(t[0].count, 1u);
    const LBA_t first = t[0].sector;
    // The change reaches the medium when the file is synced.
    mark = disk.log.size();
    ASSERT_EQ(f_sync(&file), FR_OK);
    t = disk.transfers_since(mark);
    ASSERT_GE(t.size(), 1u);
    EXPECT_TRUE(t[0].write && t[0].sector == first && t[0].count == 1);
    for(const auto& x : t) EXPECT_TRUE(x.write);

    // A small write across a cluster boundary touches one sector of each cluster. The file's place comes from its
    // host inode, so it may start at the volume's last cluster and go on at the first.
    ASSERT_EQ(f_lseek(&file, 32768 - 100), FR_OK);
    mark = disk.log.size();
    ASSERT_EQ(f_write(&file, mib.data(), 200, &n), FR_OK);
    t = disk.transfers_since(mark);
    ASSERT_EQ(t.size(), 2u); // the first sector was read by the seek
    EXPECT_TRUE(t[0].write && !t[1].write);
    EXPECT_EQ(in_cluster(t[1].sector), (in_cluster(t[0].sector) + 1) % (fs1.n_fatent - 2));
}

struct FaultCase {
    const char* name;
    std::function<void(FatfsFaultTest&)> setup;
    std::function<FRESULT(FatfsFaultTest&)> call;
    FRESULT result;
};

TEST_F(FatfsFaultTest, FailingTransfersMakeTheCallsFail) {
    const auto open_read = [](FatfsFaultTest& t) { ASSERT_EQ(f_open(&t.file, "1:/data.bin", FA_READ), FR_OK); };
    const auto open_rw = [](FatfsFaultTest& t) {
        ASSERT_EQ(f_open(&t.file, "1:/data.bin", FA_READ | FA_WRITE), FR_OK);
    };
    const auto dirty = [](FatfsFaultTest& t) {
        ASSERT_EQ(f_open(&t.file, "1:/new.txt", FA_WRITE | FA_CREATE_NEW), FR_OK);
        ASSERT_EQ(f_write(&t.file, "abc", 3, &t.n), FR_OK);
    };
    const auto none = [](FatfsFaultTest&) {};
    const FaultCase cases[] = {
        {"open", none, [](FatfsFaultTest& t) { return f_open(&t.file, "1:/d/x.txt", FA_READ); }, FR_DISK_ERR},
        {"create", none, [](FatfsFaultTest& t) { return f_open(&t.file, "1:/n", FA_WRITE | FA_CREATE_NEW); },
         FR_DISK_ERR},
        {"stat", none, [](FatfsFaultTest&) { return f_stat("1:/d/x.txt", nullptr); }, FR_DISK_ERR},
        {"read sectors", open_read, [](FatfsFaultTest& t) { return f_read(&t.file, t.buffer, 4096, &t.n); },
         FR_DISK_ERR},
        {"read bytes", open_read, [](FatfsFaultTest& t) { return f_read(&t.file, t.buffer, 10, &t.n); }, FR_DISK_ERR},
        {"write sectors", open_rw, [](FatfsFaultTest& t) { return f_write(&t.file, t.buffer, 4096, &t.n); },
         FR_DISK_ERR},
        {"write bytes", open_rw, [](FatfsFaultTest& t) { return f_write(&t.file, t.buffer, 10, &t.n); }, FR_DISK_ERR},
        {"seek", open_read, [](FatfsFaultTest& t) { return f_lseek(&t.file, 1000); }, FR_DISK_ERR},
        {"sync", dirty, [](FatfsFaultTest& t) { return f_sync(&t.file); }, FR_DISK_ERR},
        {"close", dirty, [](FatfsFaultTest& t) { return f_close(&t.file); }, FR_DISK_ERR},
        {"list", [](FatfsFaultTest& t) { ASSERT_EQ(f_opendir(&t.dir, "1:/d"), FR_OK); },
         [](FatfsFaultTest& t) {
             FILINFO info;
             return f_readdir(&t.dir, &info);
         },
         FR_DISK_ERR},
        {"open folder", none, [](FatfsFaultTest& t) { return f_opendir(&t.dir, "1:/d"); }, FR_DISK_ERR},
        {"mkdir", none, [](FatfsFaultTest&) { return f_mkdir("1:/m"); }, FR_DISK_ERR},
        {"unlink", none, [](FatfsFaultTest&) { return f_unlink("1:/d/x.txt"); }, FR_DISK_ERR},
        {"rename", none, [](FatfsFaultTest&) { return f_rename("1:/d/x.txt", "1:/y.txt"); }, FR_DISK_ERR},
        {"free space", none,
         [](FatfsFaultTest&) {
             DWORD free;
             FATFS* fs;
             return f_getfree("1:", &free, &fs);
         },
         FR_DISK_ERR},
        {"set label", none, [](FatfsFaultTest&) { return f_setlabel("1:Name"); }, FR_DISK_ERR},
        {"format", none, [](FatfsFaultTest&) { return f_mkfs("1:", nullptr, nullptr, 0); }, FR_DISK_ERR},
        {"partition", none,
         [](FatfsFaultTest&) {
             const LBA_t table[4] = {0x80000, 0x100000, 0, 0};
             return f_fdisk(0, table, nullptr);
         },
         FR_DISK_ERR},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(*this);
        evict();
        disk.fail_from_next();
        EXPECT_EQ(c.call(*this), c.result);
        EXPECT_LT(disk.fail_at, disk.log.size() + 1) << "no transfer was tried";
    }
}

TEST_F(FatfsFaultTest, AFailedTransferSticksToTheFileButNotItsLock) {
    // Only the fifth cluster fails: the read stops after four.
    const std::string mib(1 << 20, 'm');
    write_file("1:/big.bin", mib);
    std::string back(mib.size(), '\0');
    ASSERT_EQ(f_open(&file, "1:/big.bin", FA_READ | FA_WRITE), FR_OK);
    disk.fail_at = static_cast<unsigned>(disk.log.size()) + 5;
    EXPECT_EQ(f_read(&file, back.data(), static_cast<UINT>(back.size()), &n), FR_DISK_ERR);
    EXPECT_EQ(n, 4u * 32768);
    // The handle keeps the error; the medium works again but the handle does not.
    EXPECT_EQ(f_error(&file), FR_DISK_ERR);
    EXPECT_EQ(f_read(&file, buffer, 1, &n), FR_DISK_ERR);
    EXPECT_EQ(f_write(&file, buffer, 1, &n), FR_DISK_ERR);
    EXPECT_EQ(f_close(&file), FR_OK);
    ASSERT_EQ(f_open(&file, "1:/big.bin", FA_WRITE), FR_OK);
    ASSERT_EQ(f_close(&file), FR_OK);

    // A close whose last flush fails reports it, and still lets the file go.
    ASSERT_EQ(f_open(&file, "1:/log.txt", FA_WRITE | FA_CREATE_NEW), FR_OK);
    ASSERT_EQ(f_write(&file, "line", 4, &n), FR_OK);
    disk.fail_from_next();
    EXPECT_EQ(f_close(&file), FR_DISK_ERR);
    disk.fail_at = 0;
    ASSERT_EQ(f_open(&file, "1:/log.txt", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_tell(&file), 4u);
    EXPECT_EQ(f_close(&file), FR_OK);

    // A write that fails leaves the host file without the failed cluster.
    ASSERT_EQ(f_open(&file, "1:/part.bin", FA_WRITE | FA_CREATE_NEW), FR_OK);
    disk.fail_at = static_cast<unsigned>(disk.log.size()) + 2;
    disk.fail_after = false;
    EXPECT_EQ(f_write(&file, mib.data(), 3 * 32768, &n), FR_DISK_ERR);
    EXPECT_EQ(n, 32768u);
    EXPECT_EQ(f_close(&file), FR_OK);
    EXPECT_EQ(get_host("part.bin").size(), 32768u);
}

TEST_F(FatfsFaultTest, MediumStatusGuardsObjectsAndWrites) {
    ASSERT_EQ(f_open(&file, "1:/data.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_opendir(&dir, "1:/d"), FR_OK);
    FILINFO info;
    disk.status = STA_NOINIT;
    EXPECT_EQ(f_read(&file, buffer, 1, &n), FR_INVALID_OBJECT);
    EXPECT_EQ(f_readdir(&dir, &info), FR_INVALID_OBJECT);
    EXPECT_EQ(f_stat("1:/data.bin", nullptr), FR_NOT_READY);
    // Back again: the volume mounts anew, and objects of the old mount stay invalid.
    disk.status = 0;
    EXPECT_EQ(f_stat("1:/data.bin", nullptr), FR_OK);
    EXPECT_EQ(f_read(&file, buffer, 1, &n), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&file), FR_INVALID_OBJECT);
    EXPECT_EQ(f_closedir(&dir), FR_INVALID_OBJECT);
    ASSERT_EQ(f_open(&file, "1:/data.bin", FA_WRITE), FR_OK);
    ASSERT_EQ(f_close(&file), FR_OK);
    EXPECT_EQ(f_unlink("1:/d/x.txt"), FR_OK);

    disk.status = STA_PROTECT;
    EXPECT_EQ(f_open(&file, "1:/data.bin", FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(&file, "1:/other", FA_READ | FA_OPEN_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir("1:/m"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink("1:/data.bin"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename("1:/data.bin", "1:/e"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkfs("1:", nullptr, nullptr, 0), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(&file, "1:/data.bin", FA_READ), FR_OK);
}

} // namespace
