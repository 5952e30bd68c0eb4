// File and folder operations and their result codes, sharing rules, times and a full volume.
#include <fatfs_fixture.h>

#include <cstring>
#include <fcntl.h>
#include <random>

namespace {

// Tests here start on newly made volumes, so the tables below can count on names such as
// 1:/file.txt being free.
class FatfsFileTest : public FatfsTest {
  public:
    void SetUp() override {
        FatfsTest::SetUp();
        make_volumes();
    }
    // Undoes SetUp in reverse: the drives are unmounted while the base fixture still stands, and
    // only then does the base tear itself down.
    void TearDown() override {
        f_unmount("0:");
        f_unmount("1:");
        FatfsTest::TearDown();
    }
};

struct OpenCase {
    const char* path;
    BYTE mode;
    FRESULT result;
};

TEST_F(FatfsFileTest, OpenResultDependsOnModeAndWhatIsThere) {
    write_file("1:/file.txt", "hello");
    write_file("1:/ro.txt", "locked");
    // Host permission 0444 shows up on the volume as the read-only attribute, which the ro.txt
    // rows rely on.
    ASSERT_EQ(::chmod(host("ro.txt").c_str(), 0444), 0);
    write_file("1:/busy.txt", "w");
    write_file("1:/shared.txt", "r");
    ASSERT_EQ(f_mkdir("1:/dir"), FR_OK);
    // Both handles stay open through the whole table, so the busy.txt and shared.txt rows meet a
    // live lock.
    FIL writer, reader;
    ASSERT_EQ(f_open(&writer, "1:/busy.txt", FA_WRITE), FR_OK);
    ASSERT_EQ(f_open(&reader, "1:/shared.txt", FA_READ), FR_OK);

    // A missing last component gives FR_NO_FILE, a missing or non-folder parent FR_NO_PATH. For
    // sharing, any flag beyond FA_READ counts as a write request: shared.txt can be read twice,
    // but FA_READ | FA_OPEN_ALWAYS is locked out even though the file exists. Read-only comes
    // before existence: FA_CREATE_NEW gives FR_DENIED on ro.txt and FR_EXIST on file.txt.
    const OpenCase cases[] = {
        {"1:/file.txt", FA_READ, FR_OK},
        {"1:/missing.txt", FA_READ, FR_NO_FILE},
        {"1:/missing/x.txt", FA_READ | FA_OPEN_ALWAYS, FR_NO_PATH},
        {"1:/file.txt/x", FA_READ, FR_NO_PATH},
        {"1:/dir", FA_READ, FR_NO_FILE},
        {"1:/dir", FA_WRITE | FA_OPEN_ALWAYS, FR_DENIED},
        {"1:/", FA_READ, FR_INVALID_NAME},
        {"1:/file.txt", FA_WRITE | FA_CREATE_NEW, FR_EXIST},
        {"1:/new.txt", FA_WRITE | FA_CREATE_NEW, FR_OK},
        {"1:/new2.txt", FA_READ | FA_OPEN_ALWAYS, FR_OK},
        {"1:/ro.txt", FA_READ, FR_OK},
        {"1:/ro.txt", FA_WRITE, FR_DENIED},
        {"1:/ro.txt", FA_READ | FA_CREATE_ALWAYS, FR_DENIED},
        {"1:/ro.txt", FA_READ | FA_CREATE_NEW, FR_DENIED},
        {"1:/busy.txt", FA_READ, FR_LOCKED},
        {"1:/shared.txt", FA_READ, FR_OK},
        {"1:/shared.txt", FA_WRITE, FR_LOCKED},
        {"1:/shared.txt", FA_READ | FA_OPEN_ALWAYS, FR_LOCKED},
        {"1:/file.txt", FA_READ | FA_CREATE_ALWAYS, FR_OK},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
        FIL f;
        EXPECT_EQ(f_open(&f, c.path, c.mode), c.result);
        // Closing at once keeps one row from locking the next. A reader left open on file.txt
        // would turn its last row, which truncates, into FR_LOCKED.
        if(c.result == FR_OK) {
            EXPECT_EQ(f_close(&f), FR_OK);
        }
    }
    FILINFO info;
    ASSERT_EQ(f_stat("1:/file.txt", &info), FR_OK);
    EXPECT_EQ(info.fsize, 0u); // create-always truncated it
    EXPECT_EQ(f_stat("1:/new2.txt", nullptr), FR_OK);
    // The refused FA_CREATE_ALWAYS must fail before it truncates, so the host content is intact.
    EXPECT_EQ(get_host("ro.txt"), "locked");

    EXPECT_EQ(f_close(&writer), FR_OK);
    EXPECT_EQ(f_close(&reader), FR_OK);
    FIL f;
    // With the writer closed its lock is gone, and the same file opens for reading and writing.
    EXPECT_EQ(f_open(&f, "1:/busy.txt", FA_READ | FA_WRITE), FR_OK);
    EXPECT_EQ(f_close(&f), FR_OK);
    // The first close invalidates the FIL, so a second one is reported instead of releasing
    // something twice.
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
}

TEST_F(FatfsFileTest, BusyObjectsCannotBeRemovedOrRenamed) {
    struct Hold {
        const char* name;
        const char* path;
        BYTE mode; // 0: a folder listing
    };
    const Hold holds[] = {
        {"file read", "1:/held.txt", FA_READ},
        {"file written", "1:/held.txt", FA_WRITE},
        {"folder listed", "1:/held", 0},
    };
    for(const auto& h : holds) {
        SCOPED_TRACE(h.name);
        if(h.mode != 0) write_file(h.path, "data");
        else ASSERT_EQ(f_mkdir(h.path), FR_OK);
        FIL f;
        FF_DIR d;
        // Only one of f and d is opened, chosen by mode, and the matching close below must make
        // the same choice.
        ASSERT_EQ(h.mode != 0 ? f_open(&f, h.path, h.mode) : f_opendir(&d, h.path), FR_OK);
        EXPECT_EQ(f_unlink(h.path), FR_LOCKED);
        EXPECT_EQ(f_rename(h.path, "1:/moved"), FR_LOCKED);
        // Reading the entry's information needs no lock, so it works on a held object.
        EXPECT_EQ(f_stat(h.path, nullptr), FR_OK);
        ASSERT_EQ(h.mode != 0 ? f_close(&f) : f_closedir(&d), FR_OK);
        // The same rename succeeds once the handle is closed. Moving and then deleting the object
        // also frees both names, which the next row needs because two rows share 1:/held.txt.
        EXPECT_EQ(f_rename(h.path, "1:/moved"), FR_OK);
        EXPECT_EQ(f_unlink("1:/moved"), FR_OK);
    }
    // A folder holding an open file may move; the file stays readable through its handle.
    ASSERT_EQ(f_mkdir("1:/outer"), FR_OK);
    write_file("1:/outer/inner.txt", "inside");
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/outer/inner.txt", FA_READ), FR_OK);
    // The refusal here is FR_DENIED, for a folder that isn't empty, and not FR_LOCKED: the lock
    // belongs to inner.txt and not to its parent.
    EXPECT_EQ(f_unlink("1:/outer"), FR_DENIED);
    EXPECT_EQ(f_rename("1:/outer", "1:/elsewhere"), FR_OK);
    // Zero-filled because f_read adds no terminator: 6 bytes arrive in 8, and the zeros left over
    // end the string.
    char text[8] = {};
    UINT br = 0;
    EXPECT_EQ(f_read(&f, text, sizeof(text), &br), FR_OK);
    EXPECT_STREQ(text, "inside");
    EXPECT_EQ(f_close(&f), FR_OK);
}

TEST_F(FatfsFileTest, ReadWriteSeekAndTruncate) {
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/data.bin", FA_READ | FA_WRITE | FA_CREATE_NEW), FR_OK);
    UINT n = 0;
    ASSERT_EQ(f_write(&f, "hello world", 11, &n), FR_OK);
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(f_tell(&f), 11u);
    EXPECT_TRUE(f_eof(&f));
    // From offset 6 of 11 bytes only 5 remain, so a 16-byte request returns n = 5 with FR_OK.
    // Callers have to look at the count to notice the end.
    ASSERT_EQ(f_lseek(&f, 6), FR_OK);
    char text[16] = {};
    ASSERT_EQ(f_read(&f, text, sizeof(text), &n), FR_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(text, "world");
    // At the end of the file a read still succeeds, with a count of 0.
    ASSERT_EQ(f_read(&f, text, sizeof(text), &n), FR_OK);
    EXPECT_EQ(n, 0u);
    // Seeking past the end of a writable file extends it with zeros.
    ASSERT_EQ(f_lseek(&f, 100), FR_OK);
    EXPECT_EQ(f_size(&f), 100u);
    // f_truncate cuts at the current position, so the seek to 50 decides the new size: 11 bytes
    // written, 100 after the extension, 50 after the cut.
    ASSERT_EQ(f_lseek(&f, 50), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    EXPECT_EQ(f_size(&f), 50u);
    ASSERT_EQ(f_close(&f), FR_OK);
    // 11 bytes of text plus 39 zeros make the 50 that remain.
    EXPECT_EQ(get_host("data.bin"), std::string("hello world") + std::string(39, '\0'));

    ASSERT_EQ(f_open(&f, "1:/data.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, 1000), FR_OK);
    EXPECT_EQ(f_tell(&f), 50u); // a read-only handle stops at the end
    EXPECT_EQ(f_write(&f, "x", 1, &n), FR_DENIED);
    EXPECT_EQ(f_truncate(&f), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);

    // Append mode places the pointer at the end on opening, so the write lands at offset 50 with
    // no seek.
    ASSERT_EQ(f_open(&f, "1:/data.bin", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_tell(&f), 50u);
    ASSERT_EQ(f_write(&f, "!", 1, &n), FR_OK);
    EXPECT_EQ(f_read(&f, text, 1, &n), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    // Offsets 48 and 49 are the last zeros of the old content, and offset 50 is the appended mark.
    EXPECT_EQ(get_host("data.bin").substr(48), std::string(2, '\0') + "!");
}

TEST_F(FatfsFileTest, LargeTransfersCrossSectorsAndClusters) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string data(300000, '\0');
    for(char& c : data) c = static_cast<char>(random());
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/big.bin", FA_READ | FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // Odd pieces, so every write starts and ends inside a sector.
    UINT n = 0;
    for(size_t at = 0; at < data.size(); at += n) {
        // The piece grows with the position: 1 byte at 0, 2 at 1, 4 at 3, 8 at 7, up to 65536 at
        // 65535. After that the remainder makes it irregular, and the minimum trims the last piece
        // to what is left.
        UINT piece = static_cast<UINT>(std::min<size_t>(data.size() - at, 1 + at % 70001));
        ASSERT_EQ(f_write(&f, data.data() + at, piece, &n), FR_OK);
        // The loop advances by n, so a short write has to stop the test here. A count of 0 would
        // otherwise repeat for ever.
        ASSERT_EQ(n, piece);
    }
    ASSERT_EQ(f_sync(&f), FR_OK);
    EXPECT_EQ(get_host("big.bin"), data);
    std::string back(data.size(), '\0');
    ASSERT_EQ(f_lseek(&f, 0), FR_OK);
    for(size_t at = 0; at < back.size(); at += n) {
        // Another divisor than in the write loop, so from offset 65535 on the reads are cut at
        // other places: the write there ended at 131071, the read ends at 91062.
        UINT piece = static_cast<UINT>(std::min<size_t>(back.size() - at, 1 + at % 40009));
        ASSERT_EQ(f_read(&f, back.data() + at, piece, &n), FR_OK);
        ASSERT_EQ(n, piece);
    }
    EXPECT_EQ(back, data);
    // A change in the middle of a sector lands in the host file at once.
    ASSERT_EQ(f_lseek(&f, 1000), FR_OK);
    ASSERT_EQ(f_write(&f, "XYZ", 3, &n), FR_OK);
    // Five bytes from 999: the old byte before the change, XYZ at 1000 to 1002, and the old byte
    // at 1003. This shows that the neighbours in the sector survive.
    EXPECT_EQ(get_host("big.bin").substr(999, 5), data.substr(999, 1) + "XYZ" + data.substr(1003, 1));
    ASSERT_EQ(f_close(&f), FR_OK);
}

TEST_F(FatfsFileTest, StatMkdirAndUnlinkResults) {
    write_file("1:/file.txt", "12345");
    write_file("1:/ro.txt", "r");
    ASSERT_EQ(::chmod(host("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(f_mkdir("1:/dir"), FR_OK);
    ASSERT_EQ(f_mkdir("1:/full"), FR_OK);
    write_file("1:/full/x", "x");

    struct StatCase {
        const char* path;
        FRESULT result;
        FSIZE_t size;
        BYTE attr;
    };
    const StatCase stats[] = {
        {"1:/file.txt", FR_OK, 5, AM_ARC}, {"1:/dir", FR_OK, 0, AM_DIR},       {"1:/ro.txt", FR_OK, 1, AM_ARC | AM_RDO},
        {"1:/missing", FR_NO_FILE, 0, 0},  {"1:/missing/x", FR_NO_PATH, 0, 0}, {"1:/", FR_INVALID_NAME, 0, 0},
    };
    for(const auto& c : stats) {
        SCOPED_TRACE(c.path);
        FILINFO info = {};
        ASSERT_EQ(f_stat(c.path, &info), c.result);
        // After a failure there is no entry to describe, so size and attributes are compared only
        // for the FR_OK rows.
        if(c.result != FR_OK) continue;
        EXPECT_EQ(info.fsize, c.size);
        EXPECT_EQ(info.fattrib, c.attr);
    }

    // f_mkdir and f_unlink share one signature, which lets a single table drive both through a
    // function pointer.
    struct NameCase {
        FRESULT (*call)(const TCHAR*);
        const char* path;
        FRESULT result;
    };
    // The rows run in order on one volume. The f_mkdir rows need file.txt and dir in place, so the
    // rows that delete those two come last. The root differs by call: creating it gives FR_EXIST,
    // removing it FR_INVALID_NAME.
    const NameCase calls[] = {
        {f_mkdir, "1:/new", FR_OK},
        {f_mkdir, "1:/DIR", FR_EXIST},
        {f_mkdir, "1:/file.txt", FR_EXIST},
        {f_mkdir, "1:/", FR_EXIST},
        {f_mkdir, "1:/missing/x", FR_NO_PATH},
        {f_mkdir, "1:/file.txt/x", FR_NO_PATH},
        {f_unlink, "1:/full", FR_DENIED},
        {f_unlink, "1:/ro.txt", FR_DENIED},
        {f_unlink, "1:/missing", FR_NO_FILE},
        {f_unlink, "1:/", FR_INVALID_NAME},
        {f_unlink, "1:/File.TXT", FR_OK},
        {f_unlink, "1:/dir", FR_OK},
    };
    for(const auto& c : calls) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.call(c.path), c.result);
    }
    EXPECT_TRUE(host_exists("new"));
    EXPECT_FALSE(host_exists("file.txt"));
    EXPECT_FALSE(host_exists("dir"));
    EXPECT_TRUE(host_exists("full/x"));
}

struct RenameCase {
    const char* name;
    const char* from;
    const char* to;
    FRESULT result;
    const char* host_after; // relative host path that holds the source's content afterwards
    // The root starts with a.txt, other.txt and d, and a refused rename or one within the root
    // leaves three entries. Only moving a.txt into d makes it two.
    size_t root_entries = 3;
};

TEST_F(FatfsFileTest, RenameMovesWithinTheVolumeAndRefusesCycles) {
    // A target that matches an entry apart from case is refused when that entry is another file,
    // but accepted when it is the source itself, as for A.TXT. The check for cycles ignores case
    // too: 1:/D/e/x lies below 1:/d.
    const RenameCase cases[] = {
        {"new name", "1:/a.txt", "1:/b.txt", FR_OK, "b.txt"},
        {"into a folder", "1:/a.txt", "1:/d/a.txt", FR_OK, "d/a.txt", 2},
        {"onto an existing file", "1:/a.txt", "1:/other.txt", FR_EXIST, "a.txt"},
        {"onto a case variant of another", "1:/a.txt", "1:/OTHER.txt", FR_EXIST, "a.txt"},
        {"case change", "1:/a.txt", "1:/A.TXT", FR_OK, "A.TXT"},
        {"missing source", "1:/nothing", "1:/b.txt", FR_NO_FILE, "a.txt"},
        {"missing target folder", "1:/a.txt", "1:/none/b.txt", FR_NO_PATH, "a.txt"},
        {"bad target name", "1:/a.txt", "1:/a?b", FR_INVALID_NAME, "a.txt"},
        {"other drive", "1:/a.txt", "0:/a.txt", FR_INVALID_DRIVE, "a.txt"},
        {"folder into itself", "1:/d", "1:/d/sub", FR_INVALID_NAME, "d/inside.txt"},
        {"folder below itself", "1:/d", "1:/D/e/x", FR_INVALID_NAME, "d/inside.txt"},
        {"folder case change", "1:/d", "1:/D", FR_OK, "D/inside.txt"},
        {"folder moved", "1:/d", "1:/moved", FR_OK, "moved/inside.txt"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the row new volumes. The first TearDown pairs with the SetUp the framework already
        // ran, and the last SetUp is left for the framework's own TearDown, so the calls stay
        // balanced.
        TearDown();
        SetUp();
        write_file("1:/a.txt", "A");
        write_file("1:/other.txt", "O");
        ASSERT_EQ(f_mkdir("1:/d"), FR_OK);
        ASSERT_EQ(f_mkdir("1:/d/e"), FR_OK);
        write_file("1:/d/inside.txt", "I");
        EXPECT_EQ(f_rename(c.from, c.to), c.result);
        EXPECT_TRUE(host_exists(c.host_after));
        EXPECT_EQ(list("1:/").size(), c.root_entries);
        EXPECT_EQ(get_host("other.txt"), "O");
    }
}

DWORD fixed_clock() {
    // A packed FAT time: the year counts from 1980, so 46 is 2026, and the seconds are stored
    // halved, so 15 is 30.
    return (46u << 25) | (12u << 21) | (26u << 16) | (10u << 11) | (20u << 5) | 15u;
}

TEST_F(FatfsFileTest, ChangeTimesComeFromTheClock) {
    // The clock has to be set before the entries are created, since their times are taken from it
    // then.
    fatfs_set_clock(fixed_clock);
    write_file("1:/stamped.txt", "t");
    ASSERT_EQ(f_mkdir("1:/folder"), FR_OK);
    for(const char* path : {"1:/stamped.txt", "1:/folder"}) {
        SCOPED_TRACE(path);
        FILINFO info;
        ASSERT_EQ(f_stat(path, &info), FR_OK);
        EXPECT_EQ(info.fdate, (46 << 9) | (12 << 5) | 26); // 2026-12-26
        EXPECT_EQ(info.ftime, (10 << 11) | (20 << 5) | 15); // 10:20:30
    }
    struct stat st;
    ASSERT_EQ(::stat(host("stamped.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1798280430); // the same moment on the host, read as UTC
    // A file dropped in keeps its host time.
    put_host("dropped.txt", "d");
    // The first element is the access time, the second the modification time, which is the one the
    // volume reports.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}}; // 2023-11-14 22:13:20
    ASSERT_EQ(::utimensat(AT_FDCWD, host("dropped.txt").c_str(), times, 0), 0);
    FILINFO info;
    ASSERT_EQ(f_stat("1:/dropped.txt", &info), FR_OK);
    EXPECT_EQ(info.fdate, (43 << 9) | (11 << 5) | 14);
    EXPECT_EQ(info.ftime, (22 << 11) | (13 << 5) | 10);
}

class FatfsFullVolumeTest : public FatfsTest {
  public:
    // The small sizes let the test fill the volume from one buffer in memory.
    FatfsFullVolumeTest() : FatfsTest(0x4000) {}
    void SetUp() override {
        FatfsTest::SetUp();
        make_volumes(FM_EXFAT, 0x2000); // the second volume: about 4 MiB in 4 KiB clusters
    }
    void TearDown() override {
        f_unmount("0:");
        f_unmount("1:");
        FatfsTest::TearDown();
    }
};

TEST_F(FatfsFullVolumeTest, FullVolumeGivesShortWrites) {
    const UINT cb = fs1.csize * 512u;
    // The figures below depend on this cluster size, so the test stops here if formatting chose
    // another.
    ASSERT_EQ(cb, 4096u);
    write_file("1:/small.txt", std::string(100, 's'));
    // Counted after small.txt took its cluster, so this is exactly what big.bin can still get.
    const DWORD free = free_clusters();
    ASSERT_GT(free, 100u);
    std::string big(static_cast<size_t>(free + 10) * cb, 'b');
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/big.bin", FA_WRITE | FA_CREATE_NEW), FR_OK);
    UINT bw = 0;
    // A full volume is not an error code: the call returns FR_OK and only bw shows that the last
    // ten clusters' worth was not stored.
    EXPECT_EQ(f_write(&f, big.data(), static_cast<UINT>(big.size()), &bw), FR_OK);
    EXPECT_EQ(bw, free * cb);
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_OK);
    EXPECT_EQ(bw, 0u);
    EXPECT_EQ(f_lseek(&f, f_size(&f) + 10000), FR_OK);
    EXPECT_EQ(f_tell(&f), static_cast<FSIZE_t>(free) * cb); // no cluster to extend into
    EXPECT_EQ(free_clusters(), 0u);
    // A new folder needs a cluster of its own, and none is free.
    EXPECT_EQ(f_mkdir("1:/folder"), FR_DENIED);

    // The last cluster of a file still takes bytes up to its end.
    FIL small;
    ASSERT_EQ(f_open(&small, "1:/small.txt", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_write(&small, big.data(), 5000, &bw), FR_OK);
    // small.txt uses 100 of its 4096 bytes, so 3996 of the 5000 fit although no cluster is free.
    EXPECT_EQ(bw, cb - 100);
    EXPECT_EQ(f_close(&small), FR_OK);

    // Cutting the big file gives the clusters back.
    ASSERT_EQ(f_lseek(&f, cb * 2u), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    EXPECT_EQ(f_close(&f), FR_OK);
    // big.bin held all the free clusters and keeps two. The count is taken before f_mkdir, which
    // uses one up again.
    EXPECT_EQ(free_clusters(), free - 2);
    EXPECT_EQ(f_mkdir("1:/folder"), FR_OK);
    EXPECT_EQ(get_host("big.bin").size(), cb * 2u);
}

} // namespace
