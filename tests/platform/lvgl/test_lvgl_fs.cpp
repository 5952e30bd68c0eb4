// Files: drive letters, the read cache in front of a driver, and what a driver's failure becomes.

#include "lv_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A driver over one file in memory that counts its calls.
struct MemFile {
    std::string data;
    // The driver's own position, which runs ahead of the caller's whenever a cache has been
    // filled.
    uint32_t pos = 0;
    std::vector<uint32_t> reads; // sizes asked of the driver
    uint32_t seeks = 0;
    bool fail_reads = false;
    std::string opened;
};

// Every handle mem_open gives out is the address of this one object, so two open files would share
// a position. Tests that depend on the contents or the counts assign a new MemFile before opening.
MemFile g_file;

// Only the path and the position are set here. Data, counts and fail_reads survive, so a test can
// prepare them before the open. The path is recorded even when the open is refused.
void* mem_open(lv_fs_drv_t*, const char* path, lv_fs_mode_t) {
    g_file.opened = path;
    g_file.pos = 0;
    return std::string(path) == "/missing" ? nullptr : &g_file;
}
lv_fs_res_t mem_close(lv_fs_drv_t*, void*) {
    return LV_FS_RES_OK;
}
lv_fs_res_t mem_read(lv_fs_drv_t*, void* f, void* buf, uint32_t btr, uint32_t* br) {
    MemFile* m = static_cast<MemFile*>(f);
    // Recorded before the failure check, so a refused read counts as a request too.
    m->reads.push_back(btr);
    if(m->fail_reads) {
        *br = 0;
        return LV_FS_RES_HW_ERR;
    }
    // The position is capped at the size before subtracting, so a seek beyond the end gives 0
    // bytes instead of a huge unsigned count. At 11500 of 12000, a request for 5120 returns 500,
    // and a short read still reports success.
    const uint32_t n = std::min<uint32_t>(btr, uint32_t(m->data.size()) - std::min<uint32_t>(m->pos, m->data.size()));
    memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    *br = n;
    return LV_FS_RES_OK;
}
lv_fs_res_t mem_write(lv_fs_drv_t*, void* f, const void* buf, uint32_t btw, uint32_t* bw) {
    MemFile* m = static_cast<MemFile*>(f);
    // A write past the end grows the file, and resize() fills any gap with zero bytes. A write
    // inside it leaves the size alone.
    if(m->pos + btw > m->data.size()) m->data.resize(m->pos + btw);
    memcpy(&m->data[m->pos], buf, btw);
    m->pos += btw;
    *bw = btw;
    return LV_FS_RES_OK;
}
lv_fs_res_t mem_seek(lv_fs_drv_t*, void* f, uint32_t pos, lv_fs_whence_t whence) {
    MemFile* m = static_cast<MemFile*>(f);
    m->seeks++;
    const uint32_t size = uint32_t(m->data.size());
    // From the end, pos counts backwards: 10 in a file of 12000 gives 11990, and a distance larger
    // than the file stops at 0. The other two modes have no upper limit, which mem_read allows
    // for.
    m->pos = whence == LV_FS_SEEK_SET ? pos : whence == LV_FS_SEEK_CUR ? m->pos + pos : (pos <= size ? size - pos : 0);
    return LV_FS_RES_OK;
}
lv_fs_res_t mem_tell(lv_fs_drv_t*, void* f, uint32_t* pos) {
    *pos = static_cast<MemFile*>(f)->pos;
    return LV_FS_RES_OK;
}

// The init call comes first because it resets the struct. A cache_size of 0 sends reads straight
// to the driver.
void make_driver(lv_fs_drv_t& drv, char letter, uint32_t cache_size) {
    lv_fs_drv_init(&drv);
    drv.letter = letter;
    drv.cache_size = cache_size;
    drv.open_cb = mem_open;
    drv.close_cb = mem_close;
    drv.read_cb = mem_read;
    drv.write_cb = mem_write;
    drv.seek_cb = mem_seek;
    drv.tell_cb = mem_tell;
    lv_fs_drv_register(&drv);
}

std::string pattern(size_t size) {
    std::string s(size, '\0');
    // i * 7 alone repeats every 256 bytes, so i / 251 shifts each block. Byte 256 is 1 where byte
    // 0 is 0, and data taken from the wrong offset, even a whole cache size away, shows up as a
    // difference.
    for(size_t i = 0; i < size; i++) s[i] = char(i * 7 + i / 251);
    return s;
}

TEST(LvFs, PathsGoToTheirDriveAndOthersToTheDefault) {
    struct Case {
        const char* path;
        char drive;
        const char* driver_sees;
    };
    const Case cases[] = {
        {"/ext/a.font", 'C', "/ext/a.font"},
        {"C:/ext/a.font", 'C', "/ext/a.font"},
        {"D:/x.bin", 'D', "/x.bin"},
        {"d:/x.bin", 'C', "d:/x.bin"}, // a drive is one capital letter
    };
    lv_test::run([&] {
        lv_fs_drv_t c, d;
        make_driver(c, 'C', 0);
        make_driver(d, 'D', 0);
        for(const Case& k : cases) {
            SCOPED_TRACE(k.path);
            lv_fs_file_t f;
            ASSERT_EQ(lv_fs_open(&f, k.path, LV_FS_MODE_RD), LV_FS_RES_OK);
            EXPECT_EQ(f.drv->letter, k.drive);
            EXPECT_EQ(g_file.opened, k.driver_sees);
            EXPECT_EQ(lv_fs_close(&f), LV_FS_RES_OK);
        }
        lv_fs_file_t f;
        // No driver has the letter E, and the path does not fall back to the default drive.
        EXPECT_EQ(lv_fs_open(&f, "E:/x", LV_FS_MODE_RD), LV_FS_RES_NOT_EX);
        // mem_open returns null for this path, which must come back as an error. The drive pointer
        // is null afterwards, although f is uninitialised before these calls.
        EXPECT_NE(lv_fs_open(&f, "/missing", LV_FS_MODE_RD), LV_FS_RES_OK);
        EXPECT_EQ(f.drv, nullptr);
    });
}

TEST(LvFs, CacheServesSmallReadsAndPassesLargeOnes) {
    lv_test::run([] {
        lv_fs_drv_t drv;
        make_driver(drv, 'C', 5120);
        g_file = MemFile{};
        g_file.data = pattern(12000);
        lv_fs_file_t f;
        ASSERT_EQ(lv_fs_open(&f, "/f", LV_FS_MODE_RD), LV_FS_RES_OK);

        std::string got;
        char buf[6000];
        uint32_t br = 0;
        // 100-byte pieces over two cache fills, then a read larger than the cache straight through.
        for(int i = 0; i < 60; i++) {
            ASSERT_EQ(lv_fs_read(&f, buf, 100, &br), LV_FS_RES_OK);
            ASSERT_EQ(br, 100u);
            got.append(buf, br);
        }
        // Sixty small reads cost two driver reads. The piece from 5100 to 5199 straddles the
        // fills: 20 bytes come from the first and 80 from the second.
        EXPECT_EQ(g_file.reads, (std::vector<uint32_t>{5120, 5120}));
        ASSERT_EQ(lv_fs_read(&f, buf, 5500, &br), LV_FS_RES_OK);
        got.append(buf, br);
        // The end: a short read, then nothing.
        ASSERT_EQ(lv_fs_read(&f, buf, 1000, &br), LV_FS_RES_OK);
        EXPECT_EQ(br, 500u);
        got.append(buf, br);
        ASSERT_EQ(lv_fs_read(&f, buf, 10, &br), LV_FS_RES_OK);
        EXPECT_EQ(br, 0u);
        EXPECT_EQ(got, g_file.data);

        // Seeks move only the cache's position; from the end asks the driver.
        uint32_t pos = 0;
        // The caller stands at the end, 12000, and the cache holds whatever the last reads left,
        // so the 300 bytes read next prove that no stale block is served for an earlier position.
        ASSERT_EQ(lv_fs_seek(&f, 10, LV_FS_SEEK_END), LV_FS_RES_OK);
        ASSERT_EQ(lv_fs_tell(&f, &pos), LV_FS_RES_OK);
        EXPECT_EQ(pos, 11990u);
        ASSERT_EQ(lv_fs_seek(&f, 5000, LV_FS_SEEK_SET), LV_FS_RES_OK);
        ASSERT_EQ(lv_fs_read(&f, buf, 300, &br), LV_FS_RES_OK);
        EXPECT_EQ(std::string(buf, br), g_file.data.substr(5000, 300));
        EXPECT_EQ(lv_fs_close(&f), LV_FS_RES_OK);
    });
}

TEST(LvFs, WriteDropsTheCacheAndReadsSeeTheNewBytes) {
    lv_test::run([] {
        lv_fs_drv_t drv;
        make_driver(drv, 'C', 64);
        g_file = MemFile{};
        g_file.data = pattern(200);
        lv_fs_file_t f;
        ASSERT_EQ(lv_fs_open(&f, "/f", lv_fs_mode_t(LV_FS_MODE_RD | LV_FS_MODE_WR)), LV_FS_RES_OK);
        char buf[16];
        uint32_t n = 0;
        ASSERT_EQ(lv_fs_read(&f, buf, 10, &n), LV_FS_RES_OK);
        // The write lands where the caller stands (10), not where the driver's handle is after the fill (64).
        ASSERT_EQ(lv_fs_write(&f, "HELLO", 5, &n), LV_FS_RES_OK);
        // Looks at the driver's data directly and before the close, so the write must already have
        // gone through.
        EXPECT_EQ(g_file.data.substr(10, 5), "HELLO");
        ASSERT_EQ(lv_fs_seek(&f, 8, LV_FS_SEEK_SET), LV_FS_RES_OK);
        ASSERT_EQ(lv_fs_read(&f, buf, 9, &n), LV_FS_RES_OK);
        // Bytes 8 and 9 are old, 10 to 14 new, 15 and 16 old. The first read had filled the cache
        // with 0 to 63, so a cache kept over the write would return the old bytes in the middle.
        EXPECT_EQ(std::string(buf, 9), g_file.data.substr(8, 2) + "HELLO" + g_file.data.substr(15, 2));
        lv_fs_close(&f);
    });
}

TEST(LvFs, DriverReadFailureReachesTheCaller) {
    lv_test::run([] {
        // Size 0 fails in the direct read and 64 in the cache fill, two routes that must report
        // the same error.
        for(const uint32_t cache : {0u, 64u}) {
            SCOPED_TRACE(cache);
            lv_fs_drv_t drv;
            make_driver(drv, 'C', cache);
            g_file = MemFile{};
            g_file.data = pattern(100);
            g_file.fail_reads = true;
            lv_fs_file_t f;
            ASSERT_EQ(lv_fs_open(&f, "/f", LV_FS_MODE_RD), LV_FS_RES_OK);
            char buf[16];
            // Starts at a value no read here returns, so the check for 0 proves that the count is
            // written on failure.
            uint32_t n = 99;
            EXPECT_EQ(lv_fs_read(&f, buf, 16, &n), LV_FS_RES_HW_ERR);
            EXPECT_EQ(n, 0u);
            // Nothing stale was cached: once the driver works, the bytes come from the file.
            g_file.fail_reads = false;
            // The failed read must not have moved the position either, as the bytes expected are 0
            // to 15.
            ASSERT_EQ(lv_fs_read(&f, buf, 16, &n), LV_FS_RES_OK);
            EXPECT_EQ(std::string(buf, n), g_file.data.substr(0, 16));
            lv_fs_close(&f);
        }
    });
}

TEST(LvFs, ExtensionOfTheLastComponent) {
    EXPECT_STREQ(lv_fs_get_ext("C:/ext/a.b/pic.image"), "image");
    // A dot in a directory name does not count. The result is an empty string, not null, as it is
    // for a name that ends in a dot.
    EXPECT_STREQ(lv_fs_get_ext("/ext/a.b/pic"), "");
    EXPECT_STREQ(lv_fs_get_ext("x."), "");
}

} // namespace
