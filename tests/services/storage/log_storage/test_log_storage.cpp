// Log storage: the ring's whole-line snapshot at its wrap boundaries, and the service on the card model with
// the co-processor's log arriving on USART2: the dump's layout, overwritten and overrun logs, nested suspends
// and the command.

#include <log_storage.h>
#include "log_storage_base.h"

#include <device_info.h>
#include <shell_test.h>
#include <sim_coprocessor.h>
#include <storage_board.h>
#include <teko_hal_serial_control.h>

#include <core/log.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Appends the chunks in the order the snapshot lists them. A ring that wrapped can hold its text
// in two pieces, at the buffer's end and at its start, and joining them gives the text as a reader
// sees it. A chunk of length 0 adds nothing, so a snapshot without whole lines gives "".
std::string snapshot_text(const LogStorageBase& base) {
    LogStorageBaseSnapshot snapshot;
    log_storage_base_internal_snapshot(&base, &snapshot);
    std::string out;
    for(const auto& chunk : snapshot.chunks) out.append(reinterpret_cast<const char*>(chunk.data), chunk.length);
    return out;
}

// Each row feeds pieces into a fresh 8-byte ring, then checks the write position, the wrap flag
// and the text a snapshot gives. After a wrap the oldest line has usually lost its start, so text
// up to the first line feed after the head is left out, as is a last line without a line feed.
TEST(LogStorageRing, SnapshotsHoldWholeLinesOldestFirstAtEveryBoundary) {
    struct Case {
        const char* name;
        std::vector<std::string> writes; // into an 8-byte ring
        std::string lines;
        // The next write position after the last piece. It may be 8, one past the last byte: the
        // wrap to 0 is put off until the next write.
        size_t head;
        bool wrapped;
    };
    // Traced for "two chunks": "abcde\n" fills 0 to 5, then 'f' and 'g' go to 6 and 7 and "\nh\n"
    // to 0 to 2, leaving the head at 3. Read from 3 the ring holds "de\nfg\nh\n". The cut line
    // "de" is dropped, and "fg\nh\n" comes from both ends of the buffer.
    const Case cases[] = {
        {"nothing yet", {}, "", 0, false},
        {"no line feed yet", {"abc"}, "", 3, false},
        {"a line and a partial one", {"ab\ncd"}, "ab\n", 5, false},
        {"filled to the end: the head at the buffer's size", {"abc\ndef\n"}, "abc\ndef\n", 8, false},
        {"the write after a head at the size starts at 0", {"abc\ndef\n", "gh\n"}, "def\ngh\n", 3, true},
        {"head at the size after a wrap: the oldest byte is at 0",
         {"abcdef\n", "gh\n", "ij\nkl\n"},
         "ij\nkl\n",
         8,
         true},
        {"head right after a line feed", {"abcdef", "g\nhij\n"}, "hij\n", 4, true},
        {"one chunk after the wrap", {"abcdefg", "h\ni\nj"}, "i\n", 4, true},
        {"two chunks", {"abcde\n", "fg\nh\n"}, "fg\nh\n", 3, true},
        {"a single line feed: no whole line", {"abcdefg\n", "xyz"}, "", 3, true},
        {"a piece longer than the ring is dropped", {"a\n", "123456789"}, "a\n", 2, false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogStorageBase base;
        log_storage_base_init(&base, 8);
        // One capture call per piece, because the outcome depends on where a piece starts and how
        // long it is: nine bytes in one call are dropped whole and leave the head where it was.
        for(const std::string& w : c.writes)
            log_storage_base_internal_capture(&base, reinterpret_cast<const uint8_t*>(w.data()), w.size());
        EXPECT_EQ(c.head, base.head_idx);
        EXPECT_EQ(c.wrapped, base.did_wrap);
        EXPECT_EQ(c.lines, snapshot_text(base));
        log_storage_base_deinit(&base);
    }
}

class LogStorageService : public board_test::StorageBoard {
  protected:
    // The base class sets up first, then the card is attached, so a test body can boot at once.
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        attach();
    }

    // Reads a file of "/ext" from the host's side, past the storage service. A missing file gives
    // "", which the check on a.txt relies on.
    std::string file(const std::string& relative) const {
        std::ifstream in(host_path(2, relative), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

std::string section(const std::string& dump, const std::string& from, const std::string& to) {
    const size_t begin = dump.find(from);
    if(begin == std::string::npos) return "<none>";
    const size_t start = begin + from.size();
    const size_t end = to.empty() ? dump.size() : dump.find(to, start);
    return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const char kInfo[] = "[------ Device Info ------]\r\n";
// The leading line break belongs to the header, so a section cut out before it still ends with the
// line break of its own last line.
const char kLocal[] = "\r\n[------ STM32U5 ------]\r\n";
const char kRemote[] = "\r\n[------ SiWG917 ------]\r\n";

// Probes by acquiring the port and giving it back at once, so the probe itself leaves nothing
// held. A null handle means someone else, here the log service, has it.
bool usart2_free() {
    TekoHalSerialHandle* handle = teko_hal_serial_control_acquire(TekoHalSerialIdUsart2);
    if(handle) teko_hal_serial_control_release(handle);
    return handle != nullptr;
}

TEST_F(LogStorageService, DumpsBothLogsAsWholeLinesAndSuspendsNested) {
    std::string first, second, third, replies, suspended;
    // Each flag starts at the opposite of what is expected below, so a body that never got that
    // far fails the test.
    bool free_after_two_suspends = false, free_after_one_resume = false, free_after_both = true;
    boot(
        [&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            teko_hal_serial_control_init();
            teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, 230400);
            device_info_on_system_start();
            sim_coprocessor_detach();
            sim_coprocessor_attach();
            TekoThread* service = teko_thread_alloc_ex("LogStorageSrv", 4096, log_storage_srv, nullptr);
            teko_thread_set_appid(service, "log_storage");
            teko_thread_start(service);
            auto* log_storage = static_cast<LogStorage*>(teko_record_open(RECORD_LOG_STORAGE));
            teko_delay_ms(100);
            TEKO_LOG_I("Test", "line one");
            sim_coprocessor_log_line("coprocessor: hello\r\n");
            // Has no line feed, so the dump must hold it back although it has been received.
            sim_coprocessor_log_line("coprocessor: partial");
            teko_delay_ms(100);
            shell_test::with_shell({{"log_dump", log_storage_cli_command_entry}}, [&](cli_test::Terminal& t) {
                replies += t.exchange("log_dump\r", 300);
                // Read before the later dump with a null path writes the same file again.
                first = file("log.txt");
                // Nothing creates the folder "/ext/no", so this dump can't open its file and takes
                // the failure reply.
                replies += t.exchange("log_dump /ext/no/x.txt\r", 300);
                replies += t.exchange("log_dump -h\r", 100);
                replies += t.exchange("log_dump a.txt b.txt\r", 100);
            });

            // More than the ring holds, a line at a time, then one chunk larger than the stream.
            for(int i = 0; i < 300; i++) {
                TEKO_LOG_I("Test", "filler %04d ..........................................", i);
                // The pause lets the service take each line before the next one comes, so the
                // fillers overwrite the ring instead of overrunning the stream.
                teko_delay_ms(1);
            }
            TEKO_LOG_I("Test", "%s", std::string(400, 'L').c_str());
            teko_delay_ms(50);
            EXPECT_TRUE(log_storage_dump(log_storage, nullptr));
            second = file("log.txt");

            log_storage_suspend_remote(log_storage);
            log_storage_suspend_remote(log_storage);
            free_after_two_suspends = usart2_free();
            log_storage_resume_remote(log_storage);
            free_after_one_resume = usart2_free();
            log_storage_resume_remote(log_storage);
            free_after_both = usart2_free();
            // An extra resume must not be counted ahead; the line sent after it still has to reach
            // the dump.
            log_storage_resume_remote(log_storage); // none pending: nothing
            sim_coprocessor_log_line("coprocessor: after resume\r\n");
            teko_delay_ms(50);
            EXPECT_TRUE(log_storage_dump(log_storage, "/ext/again.txt"));
            third = file("again.txt");
            teko_record_close(RECORD_LOG_STORAGE);
        },
        "test");

    EXPECT_EQ(0u, first.find(kInfo)) << first;
    const std::string info = section(first, kInfo, kLocal);
    EXPECT_NE(std::string::npos, info.find("\r\n")) << "the facts, one a line: " << info;
    const std::string local = section(first, kLocal, kRemote);
    EXPECT_NE(std::string::npos, local.find("[Test] \x1b[0mline one\r\n") + local.find("[Test] line one")) << local;
    const std::string remote = section(first, kRemote, "");
    EXPECT_EQ("coprocessor: firmware started\r\ncoprocessor: hello\r\n", remote) << "no partial line";

    EXPECT_NE(std::string::npos, replies.find("Log successfully saved to /ext/log.txt.\r\n")) << replies;
    EXPECT_NE(std::string::npos, replies.find("Failed to save log.\r\n")) << replies;
    EXPECT_NE(std::string::npos, replies.find("Usage: log_dump [-h] [path]\r\nDump captured logs to <path>, or "
                                              "/ext/log.txt if omitted.\r\n  -h, --help    Show this help message"
                                              "\r\n"))
        << replies;
    EXPECT_NE(std::string::npos, replies.find("Unexpected argument: b.txt\r\nUsage: log_dump")) << replies;
    EXPECT_EQ("", file("a.txt")) << "help, no dump";

    const std::string overwritten = section(second, kLocal, kRemote);
    // An assertion, because the checks below cut the last two characters off this text and need it
    // to be long enough.
    ASSERT_GT(overwritten.size(), 15000u);
    EXPECT_LE(overwritten.size(), size_t(LOG_STORAGE_BUFFER_SIZE));
    const std::string first_line = overwritten.substr(0, overwritten.find("\r\n"));
    EXPECT_NE(std::string::npos, first_line.find("[I]")) << "a whole line first: " << first_line;
    EXPECT_EQ(std::string::npos, overwritten.find("line one")) << "overwritten";
    EXPECT_EQ("\r\n", overwritten.substr(overwritten.size() - 2));
    EXPECT_NE(std::string::npos, overwritten.find("Local log overrun occurred"));
    // The line had 400 of them, so a run of 300 would mean that most of it got through.
    EXPECT_EQ(std::string::npos, overwritten.find(std::string(300, 'L'))) << "what did not fit is lost";

    EXPECT_TRUE(free_after_two_suspends);
    EXPECT_TRUE(free_after_one_resume) << "two suspends need two resumes";
    EXPECT_FALSE(free_after_both);
    EXPECT_NE(std::string::npos, section(third, kRemote, "").find("coprocessor: after resume\r\n")) << third;
}

} // namespace
