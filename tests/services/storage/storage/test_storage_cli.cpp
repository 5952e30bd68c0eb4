// The command `storage` over the storage service on the card model, as the shell runs it: listings, chunked
// transfers and their limits, the interactive write, errors and the usage.

#include <storage_board.h>

#include <command_test.h>
#include <storage_cli.h>

#include <teko_hal_nvm.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Shared by all tests in the process and never set back to zero, so a check for 0 holds only while
// no earlier test has caused a reboot.
int g_reboots = 0;

} // namespace

// The power service's reboot, counted instead of resetting the board.
extern "C" void power_reboot(Power*, PowerRebootMode) {
    g_reboots++;
}

namespace {

using sim_test::run_command;

// Runs one command line through `storage_command` and returns what it printed. `input` holds the
// bytes typed at the shell, and `hang_up` makes the connection drop.
std::string storage(const std::string& args, const std::string& input = "", bool hang_up = false) {
    return run_command(storage_command, args.c_str(), input, hang_up);
}

// Asks the host's own md5sum, so the expected digest doesn't come from the code under test. Only
// the 32 hex digits are read and the 33rd byte stays zero as terminator; a failed start or a short
// read gives an empty string. The path goes between single quotes, so it must not contain one.
std::string md5sum(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    char out[33] = {};
    if(p == nullptr || fread(out, 1, 32, p) != 32) out[0] = 0;
    if(p != nullptr) pclose(p);
    return out;
}

std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A row is a line that starts with a tab, found by the line break before it. The heading lines
// have no tab and don't count, while the first command counts through the break that ends "Cmd
// list:".
size_t usage_rows(const std::string& text) {
    size_t rows = 0;
    for(size_t at = text.find("\r\n\t"); at != std::string::npos; at = text.find("\r\n\t", at + 1)) rows++;
    return rows;
}

class StorageCli : public board_test::StorageBoard {
  protected:
    // The storage record exists only while `body` runs, so commands belong inside it and checks on
    // host files can follow after `run` returns. A failed ASSERT in `body` leaves just that
    // lambda, and the record is still destroyed.
    void run(const std::function<void()>& body) {
        attach();
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            body();
            teko_record_destroy(RECORD_STORAGE);
        });
    }
};

TEST_F(StorageCli, ListsThePartitionsAndWhatTheHostDropsIn) {
    // The file has to be dropped between attaching and booting, which is why this test spells out
    // the steps of `run`.
    attach();
    { std::ofstream(host_path(2, "dropped.txt")) << "hello"; }
    boot([](Storage* s) {
        teko_record_create(RECORD_STORAGE, s);
        EXPECT_EQ(storage("list /"), "\t[D] bkp\r\n\t[D] ext\r\n");
        std::string ext = storage("list /ext");
        EXPECT_NE(ext.find("\t[F] dropped.txt 5b\r\n"), std::string::npos) << ext;
        EXPECT_EQ(storage("mkdir /ext/empty"), "");
        EXPECT_EQ(storage("list /ext/empty"), "\tEmpty\r\n");
        EXPECT_EQ(storage("stat /ext/dropped.txt"), "File, size: 5b\r\n");
        EXPECT_EQ(storage("stat /ext/empty"), "Directory\r\n");
        EXPECT_EQ(storage("stat /"), "Storage\r\n");
        EXPECT_EQ(storage("read /ext/dropped.txt"), "Size: 5\r\nhello\r\n");
        EXPECT_EQ(storage("timestamp /nowhere"), "Invalid arguments\r\n");
        std::string missing = storage("remove /ext/nothing.bin");
        // `rfind` at position 0 tests for a prefix, so the wording of the error itself is left
        // open.
        EXPECT_EQ(missing.rfind("Storage error: ", 0), 0u) << missing;
        // The quotes keep the name with a space as one argument.
        EXPECT_EQ(storage("rename /ext/dropped.txt \"/ext/empty/moved file.txt\""), "");
        EXPECT_NE(storage("tree /ext").find("\t[F] /ext/empty/moved file.txt 5b\r\n"), std::string::npos);
        teko_record_destroy(RECORD_STORAGE);
    });
}

TEST_F(StorageCli, ChunkedWriteMatchesMd5sumAndShortInputIsReported) {
    std::string data(20000, '\0');
    // The fixed seed gives the same bytes on every run. They are arbitrary binary, so control
    // characters such as Ctrl+C have to pass through as data.
    std::mt19937 random(17);
    for(char& c : data) c = char(random());
    run([&] {
        EXPECT_EQ(storage("write_chunk /ext/p.bin 20000", data), "Ready\r\n");
        std::string md5 = storage("md5 /ext/p.bin");
        EXPECT_EQ(md5, md5sum(host_path(2, "p.bin")) + "\r\n");

        sim_test::LogCapture log;
        // The input ends after 1000 of the 3000 announced bytes. The shell output is the same as
        // for a full transfer; the shortfall shows only in the log, and the part received is kept.
        EXPECT_EQ(storage("write_chunk /ext/short.bin 3000", data.substr(0, 1000), true), "Ready\r\n");
        EXPECT_NE(log.text().find("write_chunk /ext/short.bin: 1000 of 3000 bytes received"), std::string::npos)
            << log.text();
        EXPECT_EQ(storage("stat /ext/short.bin"), "File, size: 1000b\r\n");
        std::string usage = storage("write_chunk /ext/x.bin many");
        EXPECT_EQ(usage.rfind("Usage:\r\n", 0), 0u);
        // The count is decimal digits only, up to 2^32 - 1.
        EXPECT_EQ(storage("write_chunk /ext/d.bin 010", "0123456789"), "Ready\r\n");
        EXPECT_EQ(storage("stat /ext/d.bin"), "File, size: 10b\r\n") << "decimal, not octal";
        // The last count is 2^32, one more than the largest accepted.
        for(const char* count : {"0x10", "-1", "+5", "12abc", "4294967296"}) {
            EXPECT_EQ(storage(std::string("write_chunk /ext/d.bin ") + count).rfind("Usage:\r\n", 0), 0u) << count;
        }
    });
    // Compares the bytes in the host directory directly, without going through the command's own
    // reading.
    EXPECT_EQ(read_host(host_path(2, "p.bin")), data);
}

TEST_F(StorageCli, ChunkedReadWaitsForEachBlockAndRefusesHugeBlocks) {
    run([] {
        EXPECT_EQ(storage("write_chunk /ext/r.bin 10", "0123456789"), "Ready\r\n");
        // Each block waits for one typed byte, whatever it is: 10 bytes in blocks of 4 make 4, 4
        // and 2, so the three characters of "go!" are just enough.
        EXPECT_EQ(storage("read_chunks /ext/r.bin 4", "go!"),
                  "Size: 10\r\n\r\nReady?\r\n0123\r\nReady?\r\n4567\r\nReady?\r\n89\r\n");
        // A block size of zero prints the size and ends without asking for a key.
        EXPECT_EQ(storage("read_chunks /ext/r.bin 0"), "Size: 10\r\n\r\n");
        EXPECT_EQ(storage("read_chunks /ext/r.bin 65537"), "Block size must be at most 65536 bytes\r\n");
        EXPECT_EQ(storage("read_chunks /ext/r.bin 4294967295"), "Block size must be at most 65536 bytes\r\n");
    });
}

TEST_F(StorageCli, InteractiveWriteEchoesAndEndsOnCtrlC) {
    run([] {
        const std::string prompt = "Just write your text data. New line by Ctrl+Enter, exit by Ctrl+C.\r\n";
        EXPECT_EQ(storage("write /ext/a.txt", "\x03"), prompt + "\r\n");
        EXPECT_EQ(storage("stat /ext/a.txt"), "File, size: 0b\r\n");
        EXPECT_EQ(storage("write /ext/a.txt", "abc\x03"), prompt + "abc\r\n");
        // A second write appends: "abc" and "def" leave 6 bytes, not 3.
        EXPECT_EQ(storage("write /ext/a.txt", "def\x03"), prompt + "def\r\n");
        EXPECT_EQ(storage("read /ext/a.txt"), "Size: 6\r\nabcdef\r\n");
        // A dropped connection writes nothing of what was only buffered.
        storage("write /ext/a.txt", "ghi", true);
        EXPECT_EQ(storage("stat /ext/a.txt"), "File, size: 6b\r\n");
    });
}

TEST_F(StorageCli, UsageListsSixteenRowsAndMkfsOnlyWithDebug) {
    run([] {
        std::string usage = storage("frobnicate /ext");
        EXPECT_EQ(usage.rfind("Usage:\r\nstorage <cmd> <path> <args>\r\nThe path must start with /bkp or /ext\r\n"
                              "Cmd list:\r\n\twrite_chunk\t - read data",
                              0),
                  0u)
            << usage;
        EXPECT_NE(usage.find("\r\n\tlist\t\t - list files and dirs\r\n"), std::string::npos);
        EXPECT_EQ(usage_rows(usage), 16u);
        EXPECT_EQ(storage("list"), usage);
        // Without the debug flag, mkfs is answered just like an unknown command.
        EXPECT_EQ(storage("mkfs /"), usage);
        teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        std::string debug = storage("");
        EXPECT_EQ(usage_rows(debug), 17u);
        EXPECT_NE(debug.find("\tmkfs\t\t - create filesystem, path must be \"/\"\r\n"), std::string::npos);
        // The stray x before the n must neither confirm nor show up in the output.
        EXPECT_EQ(storage("mkfs /", "xn"),
                  "Creating filesystem on \"/\". All data will be lost and device will be rebooted! Are you sure "
                  "(y/n)?\r\nCancelled.\r\n");
        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
        EXPECT_EQ(storage("format /ext", "N"),
                  "Formatting \"/ext\", All data will be lost! Are you sure (y/n)?\r\nCancelled.\r\n");
        // Neither of the cancelled prompts may have reached a reboot.
        EXPECT_EQ(g_reboots, 0);
    });
}

// An extraction lists each entry once it is written, and stops on Ctrl+C and when the connection drops.
TEST_F(StorageCli, ExtractListsWhatItWroteAndStopsOnCtrlCOrAHangUp) {
    run([&] {
        // Dropped in on the host, as a person would.
        const std::string in = host_path(2, "") + "/../tar-in";
        // The sources lie beside the partition's directory, not in it, so only the archive appears
        // under /ext.
        std::filesystem::create_directories(in);
        // The names run from f1000 to f1199, all of equal length, so sorting by name is also
        // numeric order and f1000 is the first file in the archive.
        for(int i = 0; i < 200; i++) std::ofstream(in + "/f" + std::to_string(1000 + i)) << std::string(4096, 'x');
        ASSERT_EQ(
            std::system(
                ("tar -c --sort=name --format=ustar -C '" + in + "' -f '" + host_path(2, "many.tar") + "' .").c_str()),
            0);
        const std::string all = storage("extract /ext/many.tar /ext/out");
        EXPECT_NE(all.find("\tF ./f1000\r\n"), std::string::npos) << all;
        EXPECT_NE(all.find("Decompression success"), std::string::npos);
        const std::string cancelled = storage("extract /ext/many.tar /ext/again", "\x03");
        // Ctrl+C is already waiting when the extraction starts, so not even the first file may be
        // listed.
        EXPECT_EQ(cancelled.find("\tF "), std::string::npos) << cancelled;
        EXPECT_NE(cancelled.find("Cancelled\r\n"), std::string::npos) << cancelled;
        storage("extract /ext/many.tar /ext/dropped", "", true);
        // Gives an extraction that is still running a second to write more files, which the count
        // below would then reveal.
        teko_delay_ms(1000);
    });
    size_t dropped = 0;
    // The iterator throws if the directory doesn't exist, so the extraction must at least have
    // created it before stopping.
    for(const auto& entry : std::filesystem::directory_iterator(host_path(2, "dropped")))
        dropped += !entry.is_directory();
    // Where the extraction stops depends on timing, so the check only asks for fewer than all 200
    // files.
    EXPECT_LT(dropped, 200u) << "the extraction stopped with the connection";
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "again/f1000")));
}

} // namespace
