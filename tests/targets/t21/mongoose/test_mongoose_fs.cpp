// The networking layer's file-system table over the storage service, on a thread of the web server's
// application, whose "/assets" and "/data" are its folders under "/ext/apps_assets" and "/ext/apps_data".

#include <storage_board.h>

#include <log_capture.h>
#include <mongoose_glue.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Calls the mg_fs function table as the web server would and compares the results with the files
// on the card. A test attaches the card and, where needed, places files on it through host paths;
// boot then runs the body under the application id "web_server", which decides where "/assets" and
// "/data" lead. Inside the body, everything goes through the table from http_fs_get, apart from
// the partition's change stamp. What was written can be checked from the host side after boot
// returns.
class MongooseFs : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        publish_storage_ = true;
    }

    // Reads the file straight from the host's folder, past the code under test. A file that cannot
    // be opened yields an empty string.
    std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(MongooseFs, StatListAndReadThroughTheThreadsAssetsFolder) {
    attach();
    std::filesystem::create_directories(host_path(2, "apps_assets/web_server/www/img"));
    std::ofstream(host_path(2, "apps_assets/web_server/www/index.html")) << "0123456789";
    boot(
        [](Storage*) {
            mg_fs* fs = http_fs_get();
            size_t size = 0;
            time_t mtime = 0;
            EXPECT_EQ(fs->stat("/assets/www/index.html", &size, &mtime), MG_FS_READ | MG_FS_WRITE);
            EXPECT_EQ(size, 10u);
            EXPECT_GT(mtime, 0);
            // Size and time may be null when the caller wants only the flags. A folder adds
            // MG_FS_DIR, and a missing path gives 0.
            EXPECT_EQ(fs->stat("/assets/www/img", nullptr, nullptr), MG_FS_READ | MG_FS_WRITE | MG_FS_DIR);
            EXPECT_EQ(fs->stat("/assets/www/none.html", &size, nullptr), 0);
            // A set, so the order in which the names are listed does not matter.
            std::set<std::string> names;
            fs->list(
                "/assets/www",
                [](const char* name, void* seen) { static_cast<std::set<std::string>*>(seen)->insert(name); }, &names);
            EXPECT_EQ(names, (std::set<std::string>{"img", "index.html"}));
            // A missing folder lists nothing: the callback fails the test if it is called even
            // once.
            fs->list(
                "/assets/nothing", [](const char*, void*) { ADD_FAILURE(); }, nullptr);

            void* fd = fs->open("/assets/www/index.html", MG_FS_READ);
            ASSERT_NE(fd, nullptr);
            char buf[8] = {};
            EXPECT_EQ(fs->read(fd, buf, 4), 4u);
            EXPECT_EQ(std::string(buf, 4), "0123");
            EXPECT_TRUE(fs->seek(fd, 7));
            // From offset 7 of a 10-byte file only three bytes remain, so asking for 8 returns 3.
            EXPECT_EQ(fs->read(fd, buf, 8), 3u);
            EXPECT_EQ(std::string(buf, 3), "789");
            EXPECT_EQ(fs->write(fd, "x", 1), 0u) << "opened for reading";
            fs->close(fd);
            EXPECT_EQ(fs->open("/assets/www/none.html", MG_FS_READ), nullptr);
            // Begins after the missing-file open above, so the captured warnings come from the
            // folder open alone.
            sim_test::LogCapture log;
            EXPECT_EQ(fs->open("/assets/www/img", MG_FS_READ | MG_FS_DIR), nullptr);
            EXPECT_EQ(log.lines('W'), (std::vector<std::string>{
                                          "MongooseGlue: fs_open: folders are not opened as files: /assets/www/img"}));
        },
        "web_server");
}

TEST_F(MongooseFs, WritesAppendAndFoldersRenamesAndRemovesGoToTheDataFolder) {
    attach();
    boot(
        [](Storage*) {
            mg_fs* fs = http_fs_get();
            // Creates the missing parents too: neither up nor a exists yet.
            EXPECT_TRUE(fs->mkdir("/data/up/a/b"));
            for(const char* part : {"hello ", "world"}) {
                // The file is opened anew for each part. The second open must append, otherwise
                // "world" would replace "hello ".
                void* fd = fs->open("/data/up/a/b/f.txt", MG_FS_WRITE);
                ASSERT_NE(fd, nullptr);
                EXPECT_EQ(fs->write(fd, part, std::strlen(part)), std::strlen(part));
                fs->close(fd);
            }
            // Moves the file to another folder, which also leaves b empty for the remove below.
            EXPECT_TRUE(fs->rename("/data/up/a/b/f.txt", "/data/up/g.txt"));
            EXPECT_FALSE(fs->rename("/data/up/missing", "/data/up/h.txt"));
            EXPECT_EQ(fs->stat("/data/up/a/b/f.txt", nullptr, nullptr), 0);
            EXPECT_TRUE(fs->remove("/data/up/a/b"));
            EXPECT_EQ(fs->stat("/data/up/a/b", nullptr, nullptr), 0);
        },
        "web_server");
    EXPECT_EQ(read(host_path(2, "apps_data/web_server/up/g.txt")), "hello world");
    // Removing b must leave its parent in place.
    EXPECT_TRUE(std::filesystem::is_directory(host_path(2, "apps_data/web_server/up/a")));
}

// The time is the web server's ETag: writes elsewhere on the card move the partition's change stamp but must
// leave an unchanged file's time alone, and each rewrite of a file must move its own.
TEST_F(MongooseFs, AFilesTimeMovesWithItsOwnChangesOnly) {
    attach();
    std::filesystem::create_directories(host_path(2, "apps_assets/web_server/www"));
    std::ofstream(host_path(2, "apps_assets/web_server/www/page.html")) << "<p>plain</p>";
    boot(
        [](Storage* storage) {
            mg_fs* fs = http_fs_get();
            auto time_of = [fs](const char* path) {
                time_t mtime = 0;
                EXPECT_NE(fs->stat(path, nullptr, &mtime), 0) << path;
                return mtime;
            };
            auto rewrite = [fs](const char* path, const char* text) {
                // On the first call there is no such file yet, so the result is ignored.
                fs->remove(path); // opens append
                void* fd = fs->open(path, MG_FS_WRITE);
                ASSERT_NE(fd, nullptr);
                EXPECT_EQ(fs->write(fd, text, std::strlen(text)), std::strlen(text));
                fs->close(fd);
            };
            uint32_t stamp_before = 0;
            ASSERT_EQ(storage_common_timestamp(storage, "/ext", &stamp_before), FSE_OK);
            const time_t page = time_of("/assets/www/page.html");
            // Lets the clock move on, so a time wrongly taken from the partition's change stamp
            // would differ from the first reading.
            teko_delay_ms(3000);
            rewrite("/data/other.txt", "one");
            EXPECT_TRUE(fs->mkdir("/data/more"));
            uint32_t stamp_after = 0;
            ASSERT_EQ(storage_common_timestamp(storage, "/ext", &stamp_after), FSE_OK);
            EXPECT_GT(stamp_after, stamp_before) << "the writes changed the partition";
            EXPECT_EQ(time_of("/assets/www/page.html"), page);

            const time_t first = time_of("/data/other.txt");
            teko_delay_ms(3000);
            rewrite("/data/other.txt", "two");
            // FAT stores modification times in steps of two seconds, so 3 s of waiting may show as
            // only 2: a write at second 0 keeps 0, one at second 3 keeps 2. Both texts are three
            // bytes long, so the size could not reveal the change.
            EXPECT_GE(time_of("/data/other.txt"), first + 2) << "a rewrite of the same size";
        },
        "web_server");
}

TEST_F(MongooseFs, AFileInUseIsNotWaitedFor) {
    attach();
    boot(
        [](Storage*) {
            mg_fs* fs = http_fs_get();
            void* first = fs->open("/data/busy.bin", MG_FS_WRITE);
            ASSERT_NE(first, nullptr);
            // The same thread still holds the file, so waiting for it here would never end; the
            // second open has to fail with null instead.
            EXPECT_EQ(fs->open("/data/busy.bin", MG_FS_WRITE), nullptr);
            fs->close(first);
        },
        "web_server");
}

} // namespace
