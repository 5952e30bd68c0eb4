// File streams on the storage service: seeking inside the file only, copies, and editing in place.

#include <storage_board.h>

#include <toolbox/stream/file_stream.h>

#include <fstream>

namespace {

// Exercises file streams against files that the host places on the card beforehand and inspects
// afterwards. put() and get() work on the host copy, while the stream calls run inside the booted
// body in between, so put() comes before boot() and get() after it. Seeking and editing are driven
// by tables of cases, each row giving an operation and the position it has to end at. Streams are
// freed before the body returns, and the host then checks what reached the card.
class FileStreamTest : public board_test::StorageBoard {
  protected:
    void put(const std::string& relative, const std::string& text) {
        std::ofstream(host_path(2, relative), std::ios::binary) << text;
    }
    std::string get(const std::string& relative) {
        std::ifstream in(host_path(2, relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Offsets apply from position 4 of a ten byte file. `moved` is the result of the seek and
// `position` is where the stream stands afterwards, also when the seek was refused.
struct SeekCase {
    const char* name;
    int32_t offset;
    StreamOffset from;
    bool moved;
    size_t position;
};

class FileStreamSeek : public FileStreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(FileStreamSeek, StaysInsideTheFile) {
    const SeekCase& c = GetParam();
    attach();
    put("ten", "0123456789");
    boot([&](Storage* storage) {
        Stream* stream = file_stream_alloc(storage);
        ASSERT_TRUE(file_stream_open(stream, "/ext/ten", FSAM_READ, FSOM_OPEN_EXISTING));
        ASSERT_TRUE(stream_seek(stream, 4, StreamOffsetFromStart));
        EXPECT_EQ(stream_seek(stream, c.offset, c.from), c.moved);
        // A refused seek still moves, to the nearer end of the file: asking for 11 ends at 10 and
        // asking for -1 ends at 0.
        EXPECT_EQ(stream_tell(stream), c.position);
        stream_free(stream);
    });
}

// Back is 4 - 3 = 1, Forward 4 + 3 = 7 and FromEnd 10 - 2 = 8. The names become part of the test
// names, so they hold letters alone.
INSTANTIATE_TEST_SUITE_P(Table, FileStreamSeek,
                         ::testing::Values(SeekCase{"ToSize", 10, StreamOffsetFromStart, true, 10},
                                           SeekCase{"PastSize", 11, StreamOffsetFromStart, false, 10},
                                           SeekCase{"BeforeStart", -1, StreamOffsetFromStart, false, 0},
                                           SeekCase{"Back", -3, StreamOffsetFromCurrent, true, 1},
                                           SeekCase{"Forward", 3, StreamOffsetFromCurrent, true, 7},
                                           SeekCase{"FromEnd", -2, StreamOffsetFromEnd, true, 8},
                                           SeekCase{"PastEnd", 1, StreamOffsetFromEnd, false, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreamTest, CopyMovesWholeChunksAndCopyFullRewinds) {
    attach();
    std::string big(1500, 'x');
    // The alphabet repeats every 26 bytes, which does not divide 512, so a lost or swapped chunk
    // changes the content.
    for(size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
    put("big", big);
    put("empty", "");
    boot([&](Storage* storage) {
        Stream* from = file_stream_alloc(storage);
        Stream* to = file_stream_alloc(storage);
        ASSERT_TRUE(file_stream_open(from, "/ext/big", FSAM_READ, FSOM_OPEN_EXISTING));
        ASSERT_TRUE(file_stream_open(to, "/ext/copy", FSAM_READ_WRITE, FSOM_CREATE_ALWAYS));
        // A request for nothing succeeds with 0 and leaves the source at its start.
        EXPECT_EQ(stream_copy(from, to, 0), 0u);
        EXPECT_EQ(stream_tell(from), 0u);
        ASSERT_TRUE(stream_seek(from, 100, StreamOffsetFromStart));
        // 1400 bytes remain: two whole chunks, then a chunk of 376 that reads only 376 of the asked 488.
        EXPECT_EQ(stream_copy(from, to, 1500), 1024u);
        // The source stands past 100 and the target past 1024 here. Copying 1500 bytes to a target
        // that ends at 1500, not 2524, shows that both were rewound.
        EXPECT_EQ(stream_copy_full(from, to), 1500u);
        EXPECT_EQ(stream_size(to), 1500u);
        stream_free(from);
        from = file_stream_alloc(storage);
        ASSERT_TRUE(file_stream_open(from, "/ext/empty", FSAM_READ, FSOM_OPEN_EXISTING));
        // The target is rewound but not emptied: nothing is written over it, and it still holds
        // the 1500 bytes compared at the end.
        EXPECT_EQ(stream_copy_full(from, to), 0u);
        EXPECT_EQ(stream_tell(to), 0u);
        stream_free(from);
        stream_free(to);
    });
    EXPECT_EQ(get("copy"), big);
}

// `position` is `at` plus the length of the inserted text, so the stream ends just behind the
// insertion.
struct EditCase {
    const char* name;
    const char* before;
    int32_t at; // from the start; -1: the end
    size_t delete_size;
    const char* insert; // null: no callback
    const char* after;
    size_t position;
};

class FileStreamEdit : public FileStreamTest, public ::testing::WithParamInterface<EditCase> {};

// Receives the text through the context pointer and counts as failed when fewer bytes were written
// than asked.
bool insert_text(Stream* scratch, const void* context) {
    const char* text = static_cast<const char*>(context);
    return stream_write(scratch, reinterpret_cast<const uint8_t*>(text), strlen(text)) == strlen(text);
}

TEST_P(FileStreamEdit, ReplacesInPlaceAndLeavesNoScratchFile) {
    const EditCase& c = GetParam();
    attach();
    put("f", c.before);
    boot([&](Storage* storage) {
        Stream* stream = file_stream_alloc(storage);
        ASSERT_TRUE(file_stream_open(stream, "/ext/f", FSAM_READ_WRITE, FSOM_OPEN_EXISTING));
        if(c.at < 0) {
            ASSERT_TRUE(stream_seek(stream, 0, StreamOffsetFromEnd));
        } else {
            ASSERT_TRUE(stream_seek(stream, c.at, StreamOffsetFromStart));
        }
        // Without a callback the call is a plain deletion, and the null text is then not used.
        EXPECT_TRUE(stream_delete_and_insert(stream, c.delete_size, c.insert ? insert_text : nullptr, c.insert));
        EXPECT_EQ(stream_tell(stream), c.position);
        stream_free(stream);
    });
    EXPECT_EQ(get("f"), c.after);
    // Anything besides "f" on the card would be a scratch file left behind by the edit.
    for(const auto& entry : std::filesystem::directory_iterator(host_path(2, ""))) {
        EXPECT_EQ(entry.path().filename(), "f");
    }
}

// In Replace, 5 bytes from 6 on give way to 5 others, so the stream ends at 11. Grow turns one
// byte into three and ends at 1 + 3 = 4. At the end there is nothing to delete, so the request for
// 10 is no error and "!" is appended.
INSTANTIATE_TEST_SUITE_P(Table, FileStreamEdit,
                         ::testing::Values(EditCase{"Replace", "hello world", 6, 5, "there", "hello there", 11},
                                           EditCase{"Grow", "abc", 1, 1, "XYZ", "aXYZc", 4},
                                           EditCase{"DeleteOnly", "abcdef", 2, 2, nullptr, "abef", 2},
                                           EditCase{"InsertAtStart", "abc", 0, 0, ">>", ">>abc", 2},
                                           EditCase{"AtEndDeletesNothing", "abc", -1, 10, "!", "abc!", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreamTest, CleanEmptiesTheFile) {
    attach();
    put("f", "content");
    boot([&](Storage* storage) {
        Stream* stream = file_stream_alloc(storage);
        ASSERT_TRUE(file_stream_open(stream, "/ext/f", FSAM_READ_WRITE, FSOM_OPEN_EXISTING));
        // Truncates through the open stream, which then has size 0 and stands at its end without
        // an error.
        stream_clean(stream);
        EXPECT_EQ(stream_size(stream), 0u);
        EXPECT_TRUE(stream_eof(stream));
        EXPECT_EQ(file_stream_get_error(stream), FSE_OK);
        stream_free(stream);
        // A new stream makes sure the error read below belongs to the failed open.
        stream = file_stream_alloc(storage);
        EXPECT_FALSE(file_stream_open(stream, "/ext/none", FSAM_READ, FSOM_OPEN_EXISTING));
        EXPECT_EQ(file_stream_get_error(stream), FSE_NOT_EXIST);
        stream_free(stream);
    });
    EXPECT_EQ(get("f"), "");
}

} // namespace
