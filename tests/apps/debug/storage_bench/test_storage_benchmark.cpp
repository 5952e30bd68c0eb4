// The storage speed test on the card model: its report, line by line, and a dead card.

#include <storage_benchmark.h>

#include <storage_board.h>

#include <cli_test.h>

#include <core/record.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

class StorageBenchmark : public board_test::StorageBoard {
  protected:
    // Runs the command with its standard output on a pipe and returns what it printed.
    std::string run_command() {
        // Declared outside the boot body so that the text outlives the pipe it is read from.
        std::string out;
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            // Nothing reads the pipe until the command has returned, so its 65536 bytes have to
            // hold the whole report.
            PipeSideBundle bundle = pipe_alloc(1 << 16, 1);
            pipe_install_as_stdio(bundle.bobs_side);
            TekoString* args = teko_string_alloc();
            storage_benchmark(bundle.bobs_side, args, nullptr);
            teko_string_free(args);
            // Text still buffered in stdout reaches the pipe only while the callbacks are
            // installed; they are removed before the pipe is freed, so that later output cannot go
            // to a freed side.
            fflush(stdout);
            teko_thread_set_stdout_callback(nullptr, nullptr);
            teko_thread_set_stdin_callback(nullptr, nullptr);
            out = cli_test::Terminal(bundle.alices_side).take();
            pipe_free(bundle.alices_side);
            pipe_free(bundle.bobs_side);
            teko_record_destroy(RECORD_STORAGE);
        });
        return out;
    }
};

TEST_F(StorageBenchmark, ReportsTheTreeAndEverySize) {
    attach();
    std::filesystem::create_directories(host_path(2, "a/b"));
    std::ofstream(host_path(2, "a/one.txt")) << "1";
    std::ofstream(host_path(2, "a/b/two.txt")) << "2";
    const std::string out = run_command();
    EXPECT_EQ(out.rfind("SD card is alive\r\nListing /ext directory\r\n", 0), 0u) << out;
    // The files are one.txt and two.txt, the directories a and a/b: nested entries count as well.
    EXPECT_NE(out.find("Total files: 2\r\nTotal directories: 2\r\n"), std::string::npos) << out;
    const char* sizes[] = {"512", "1024", "2560", "5120", "25600", "32768", "65536", "131072"};
    // End of the previous match. Each search starts there, so the sizes must be reported in this
    // order, each Read line directly after its Write line.
    size_t at = 0;
    for(const char* size : sizes) {
        const std::regex line(std::string("Write ") + size +
                              " bytes took [0-9]+\\.[0-9]{3} ms, speed [0-9]+\\.[0-9]{2} KiB/s \\([0-9]+\\.[0-9]{2} "
                              "MiB/s\\)\r\nRead " +
                              size + " bytes took [0-9.]+ ms, speed [0-9.]+ KiB/s \\([0-9.]+ MiB/s\\)\r\n");
        std::smatch match;
        // A named string, because the match keeps iterators into it and its position is relative
        // to it, hence the += below.
        const std::string rest = out.substr(at);
        ASSERT_TRUE(std::regex_search(rest, match, line)) << size << "\n" << rest;
        at += match.position(0) + match.length(0);
    }
    EXPECT_EQ(out.find("\e[31m"), std::string::npos) << out;
    // The file stays on the card after the run, at ten blocks of the largest size: 1310720 bytes.
    EXPECT_EQ(std::filesystem::file_size(host_path(2, "benchmark.bin")), 131072u * 10);
}

} // namespace

namespace {

TEST_F(StorageBenchmark, DeadCardStopsAtOnce) {
    attach(false);
    // Comparing the whole output shows that neither the listing nor a measurement follows the
    // error.
    EXPECT_EQ(run_command(), "\e[31mSD card is dead\r\n\e[0m");
}

} // namespace
