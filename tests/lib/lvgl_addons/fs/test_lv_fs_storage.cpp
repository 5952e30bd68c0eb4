// Drive "C" over the storage service: paths with and without the letter, seeks, directories, and failures of
// the card reported as such.

#include <lv_fs_storage.h>
#include <storage_board.h>

#include <core/memmgr.h>

#include <fstream>
#include <set>

namespace {

// Each row of 26 bytes holds every letter once, since 7 and 26 share no factor, and each row
// starts one letter later: byte 0 is 'a', byte 1 'h', byte 26 'b'. The whole repeats only after
// 676 bytes, so data read from a wrong offset rarely passes for the right one.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for(size_t i = 0; i < size; i++) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

class LvStorageFs : public board_test::StorageBoard {
  protected:
    /** A 12000-byte file "/ext/f.bin" and a 100-byte "/ext/h.bin" on the card; `body` runs with the layer up. */
    void run(const std::function<void(Storage*)>& body) {
        // Set before attach(), and the files are written before boot(), so the card is already
        // filled when the system starts.
        publish_storage_ = true;
        attach();
        std::ofstream(host_path(2, "f.bin"), std::ios::binary) << pattern(12000);
        std::ofstream(host_path(2, "h.bin"), std::ios::binary) << pattern(100);
        boot([&](Storage* storage) {
            // The layer comes first because the driver registers itself in it; the teardown goes
            // in the opposite order.
            lv_init();
            lv_storage_driver_init();
            body(storage);
            lv_storage_driver_deinit();
            lv_deinit();
        });
    }
};

// A failed open returns a text that no pattern contains, so a comparison fails with a readable
// reason. A read error only ends the loop and shows up as a string that is too short.
std::string read_all(const char* path) {
    lv_fs_file_t f;
    if(lv_fs_open(&f, path, LV_FS_MODE_RD) != LV_FS_RES_OK) return "<open failed>";
    std::string out;
    // 12000 bytes take 17 full pieces and one of 100. With a 5120-byte cache the eighth piece,
    // 4900 to 5600, is the first to cross an edge.
    char buf[700];
    uint32_t n = 0;
    // Odd pieces so reads straddle the cache's edges.
    while(lv_fs_read(&f, buf, sizeof(buf), &n) == LV_FS_RES_OK && n > 0) out.append(buf, n);
    EXPECT_EQ(lv_fs_close(&f), LV_FS_RES_OK);
    return out;
}

TEST_F(LvStorageFs, ReadsTheSameFileWithOrWithoutTheDrive) {
    run([](Storage*) {
        EXPECT_EQ(lv_fs_get_drv('C'), &lv_storage_fs_driver);
        EXPECT_EQ(lv_storage_fs_driver.cache_size, 5120u);
        EXPECT_EQ(read_all("C:/ext/f.bin"), pattern(12000));
        EXPECT_EQ(read_all("/ext/f.bin"), pattern(12000));
    });
}

TEST_F(LvStorageFs, SeekFromTheEndStopsAtTheStart) {
    struct Case {
        uint32_t back;
        uint32_t at;
    };
    // The distance counts back from the end of the 100 bytes: 10 gives 90, and 200 would pass the
    // start, so it stops at 0.
    const Case cases[] = {{0, 100}, {10, 90}, {100, 0}, {200, 0}};
    run([&](Storage*) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.back);
            lv_fs_file_t f;
            ASSERT_EQ(lv_fs_open(&f, "/ext/h.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
            ASSERT_EQ(lv_fs_seek(&f, c.back, LV_FS_SEEK_END), LV_FS_RES_OK);
            // No case expects 1, so the value must come from lv_fs_tell.
            uint32_t pos = 1;
            ASSERT_EQ(lv_fs_tell(&f, &pos), LV_FS_RES_OK);
            EXPECT_EQ(pos, c.at);
            char b = 0;
            uint32_t n = 0;
            ASSERT_EQ(lv_fs_read(&f, &b, 1, &n), LV_FS_RES_OK);
            // At position 100 the read succeeds but there is no byte left to compare.
            if(c.at < 100) {
                EXPECT_EQ(b, pattern(100)[c.at]);
            }
            lv_fs_close(&f);
        }
        // From the current position, without the layer's cache in the way.
        lv_fs_file_t f;
        // The layer decides on a cache when it opens a file, so the size has to change before the
        // open.
        lv_storage_fs_driver.cache_size = 0;
        ASSERT_EQ(lv_fs_open(&f, "/ext/h.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
        lv_fs_seek(&f, 30, LV_FS_SEEK_SET);
        lv_fs_seek(&f, 5, LV_FS_SEEK_CUR);
        uint32_t pos = 0;
        lv_fs_tell(&f, &pos);
        // 30 from the start, then 5 further on.
        EXPECT_EQ(pos, 35u);
        lv_fs_close(&f);
        // The driver object is shared by all tests, so its size is put back once the file is
        // closed.
        lv_storage_fs_driver.cache_size = LV_STORAGE_FS_CACHE_SIZE;
    });
}

TEST_F(LvStorageFs, MissingFileFailsAndLeavesNoHandle) {
    run([](Storage*) {
        lv_fs_file_t f;
        // Warm up once, so the storage thread's own first allocations are not counted.
        EXPECT_NE(lv_fs_open(&f, "/ext/none.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
        const size_t free_before = memmgr_get_free_heap();
        // Repeating the failure makes even a small block lost per attempt add up in the free heap.
        for(int i = 0; i < 5; i++) {
            EXPECT_NE(lv_fs_open(&f, "/ext/none.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
            EXPECT_EQ(f.file_d, nullptr);
        }
        EXPECT_EQ(memmgr_get_free_heap(), free_before);
    });
}

TEST_F(LvStorageFs, WriteToAFileOpenedForReadingFails) {
    run([](Storage*) {
        lv_fs_file_t f;
        ASSERT_EQ(lv_fs_open(&f, "/ext/h.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
        // Starts at 9 to show that a failed write sets the count to 0.
        uint32_t n = 9;
        EXPECT_EQ(lv_fs_write(&f, "abc", 3, &n), LV_FS_RES_HW_ERR);
        EXPECT_EQ(n, 0u);
        lv_fs_close(&f);
        // Opened for writing, the same write lands.
        ASSERT_EQ(lv_fs_open(&f, "/ext/h.bin", LV_FS_MODE_WR), LV_FS_RES_OK);
        EXPECT_EQ(lv_fs_write(&f, "abc", 3, &n), LV_FS_RES_OK);
        EXPECT_EQ(n, 3u);
        lv_fs_close(&f);
        // Opening for writing does not cut the file: the first 3 bytes change and the other 97
        // stay.
        EXPECT_EQ(read_all("/ext/h.bin"), "abc" + pattern(100).substr(3));
    });
}

TEST_F(LvStorageFs, CardFaultDuringAReadIsAnError) {
    run([](Storage*) {
        lv_fs_file_t f;
        ASSERT_EQ(lv_fs_open(&f, "/ext/f.bin", LV_FS_MODE_RD), LV_FS_RES_OK);
        // Makes the very next card transfer fail. It is armed after the open, which needs the card
        // itself.
        sim_emmc_fail_transfer(sim_emmc_transfer_count() + 1, SimEmmcCrc);
        char buf[100];
        uint32_t n = 0;
        EXPECT_EQ(lv_fs_read(&f, buf, sizeof(buf), &n), LV_FS_RES_HW_ERR);
        // Disarmed before the close, so the fault stays confined to the read.
        sim_emmc_fail_transfer(0, SimEmmcOk);
        lv_fs_close(&f);
    });
}

TEST_F(LvStorageFs, DirectoryListsItsNamesThenAnEmptyOne) {
    run([](Storage*) {
        lv_fs_dir_t dir;
        ASSERT_EQ(lv_fs_dir_open(&dir, "C:/ext"), LV_FS_RES_OK);
        std::set<std::string> names;
        char name[64];
        // The end is an empty name with an OK result, not an error; the bound keeps a listing that
        // never ends from hanging the test.
        for(int i = 0; i < 50; i++) {
            ASSERT_EQ(lv_fs_dir_read(&dir, name, sizeof(name)), LV_FS_RES_OK);
            if(!name[0]) break;
            names.insert(name);
        }
        // Only membership is checked, so the order and any other entries on the card do not
        // matter.
        EXPECT_TRUE(names.count("f.bin") && names.count("h.bin"));
        EXPECT_EQ(lv_fs_dir_close(&dir), LV_FS_RES_OK);
        EXPECT_NE(lv_fs_dir_open(&dir, "/ext/nothing"), LV_FS_RES_OK);
    });
}

} // namespace
