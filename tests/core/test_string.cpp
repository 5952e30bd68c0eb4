/*
 * Checks the string type over its two storage forms, inline in the object and on the heap, mostly
 * through tables of inputs and expected results. Strings are held by an owning pointer and
 * compared by size, so embedded zero bytes count. Aliasing, where a string is its own argument,
 * and growth from inline to heap are tested together because growth can move the bytes being read.
 * One test measures block sizes through the free heap figure, and the death tests match the text
 * of the failed condition.
 */
#include <core/memmgr.h>
#include <core/teko_string.h>

#include <gtest/gtest.h>
#include <sim_test.h>

#include <cstdio>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The crash report goes to the console on standard output; a death test reads standard error.
void console_to_stderr() {
    // Flushing first sends already buffered text to the old destination; after the dup2, whatever
    // is printed to standard output arrives on standard error.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Frees the string when its owner goes out of scope, including the temporaries that the death
// cases build within a call.
struct StringDeleter {
    void operator()(TekoString* s) const { teko_string_free(s); }
};
using String = std::unique_ptr<TekoString, StringDeleter>;

String make(const char* text) {
    return String(teko_string_alloc_set_str(text));
}

// Takes the length from the string's size, not from the terminator, so bytes after an embedded
// zero are compared too.
std::string text(const String& s) {
    return std::string(teko_string_get_cstr(s.get()), teko_string_size(s.get()));
}

constexpr size_t kNone = TEKO_STRING_NOT_FOUND;
// At 67 characters it forces heap storage; the short literals in the tests stay inline.
const std::string kLong = "a text that is far too long to live inside the string object itself";

// The expected position counts from the beginning of the string, not from start: "bc" in "abcabc"
// from 2 gives 4. An empty needle matches at start itself, even when start equals the size, as
// with "abc" from 3.
struct SearchCase {
    const char* text;
    const char* needle;
    size_t start;
    size_t expected;
};

TEST(TekoString, SearchText) {
    const SearchCase cases[] = {
        {"", "x", 0, kNone},         {"", "", 0, 0},
        {"abcabc", "bc", 0, 1},      {"abcabc", "bc", 1, 1},
        {"abcabc", "bc", 2, 4},      {"abcabc", "bc", 5, kNone},
        {"abcabc", "abc", 6, kNone}, {"abcabc", "abcd", 0, kNone},
        {"aaa", "aa", 1, 1},         {"path/to/file", "/", 5, 7},
        {"abc", "", 3, 3},
    };
    for(const auto& c : cases) {
        auto s = make(c.text);
        EXPECT_EQ(c.expected, teko_string_search_str(s.get(), c.needle, c.start))
            << '"' << c.text << "\" / \"" << c.needle << "\" from " << c.start;
    }
}

// For the backward search start is still the lower end of the range: the last match at or after it
// wins. In "x.tar.gz" from 1 the dots are at 1 and 5, giving first 1 and last 5; in "a/b/c" from 4
// both slashes lie before the range, so neither search finds one.
struct CharSearchCase {
    const char* text;
    char c;
    size_t start;
    size_t first;
    size_t last;
};

TEST(TekoString, SearchCharacterForwardAndOverTheTail) {
    const CharSearchCase cases[] = {
        {"", 'a', 0, kNone, kNone}, {"abc", 'x', 0, kNone, kNone},   {"a/b/c", '/', 0, 1, 3},
        {"a/b/c", '/', 2, 3, 3},    {"a/b/c", '/', 4, kNone, kNone}, {"a/b/c", 'c', 5, kNone, kNone},
        {"/", '/', 0, 0, 0},        {"x.tar.gz", '.', 1, 1, 5},
    };
    for(const auto& c : cases) {
        auto s = make(c.text);
        EXPECT_EQ(c.first, teko_string_search_char(s.get(), c.c, c.start)) << c.text << " from " << c.start;
        EXPECT_EQ(c.last, teko_string_search_rchar(s.get(), c.c, c.start)) << c.text << " from " << c.start;
    }
}

TEST(TekoString, SearchSeesBytesAfterAnEmbeddedZero) {
    auto s = make("ab");
    teko_string_push_back(s.get(), '\0');
    // The append has to begin at the stored size, 3, and not at the first zero byte, which would
    // overwrite it. The bytes are then a, b, zero, c, d, which puts c at 3.
    teko_string_cat_str(s.get(), "cd");
    EXPECT_EQ(5u, teko_string_size(s.get()));
    EXPECT_EQ(3u, teko_string_search_char(s.get(), 'c', 0));
    EXPECT_EQ(3u, teko_string_search_str(s.get(), "cd", 0));
}

struct SliceCase {
    const char* name;
    std::function<void(TekoString*)> operation;
    const char* text;
    const char* expected;
};

// The argument of right is the number of leading bytes to drop, not the number to keep: 2 turns
// "abcdef" into "cdef". Counts and offsets past the end are clamped, so mid from 9 gives an empty
// string instead of failing. Trim stops at the first byte outside the set on either side, which
// keeps the inner quote of a"b.
TEST(TekoString, Slicing) {
    const SliceCase cases[] = {
        {"left below size", [](TekoString* s) { teko_string_left(s, 2); }, "abcdef", "ab"},
        {"left at size", [](TekoString* s) { teko_string_left(s, 6); }, "abcdef", "abcdef"},
        {"left beyond", [](TekoString* s) { teko_string_left(s, 100); }, "abcdef", "abcdef"},
        {"left zero", [](TekoString* s) { teko_string_left(s, 0); }, "abcdef", ""},
        {"right below size", [](TekoString* s) { teko_string_right(s, 2); }, "abcdef", "cdef"},
        {"right at size", [](TekoString* s) { teko_string_right(s, 6); }, "abcdef", ""},
        {"right beyond", [](TekoString* s) { teko_string_right(s, 7); }, "abcdef", ""},
        {"right zero", [](TekoString* s) { teko_string_right(s, 0); }, "abcdef", "abcdef"},
        {"mid long size", [](TekoString* s) { teko_string_mid(s, 2, 100); }, "abcdef", "cdef"},
        {"mid inside", [](TekoString* s) { teko_string_mid(s, 1, 3); }, "abcdef", "bcd"},
        {"mid beyond", [](TekoString* s) { teko_string_mid(s, 9, 3); }, "abcdef", ""},
        {"trim both ends", [](TekoString* s) { teko_string_trim(s, " \r\n"); }, "\r\n  x y \n", "x y"},
        {"trim all", [](TekoString* s) { teko_string_trim(s, " \r\n"); }, " \r\n \n", ""},
        {"trim nothing", [](TekoString* s) { teko_string_trim(s, " "); }, "x", "x"},
        {"trim empty set", [](TekoString* s) { teko_string_trim(s, ""); }, " x ", " x "},
        {"trim quotes", [](TekoString* s) { teko_string_trim(s, "\""); }, "\"\"a\"b\"", "a\"b"},
    };
    for(const auto& c : cases) {
        auto s = make(c.text);
        c.operation(s.get());
        EXPECT_EQ(c.expected, text(s)) << c.name;
        // Shortening has to move the terminator as well, or C functions would read the removed
        // tail.
        EXPECT_EQ('\0', teko_string_get_cstr(s.get())[teko_string_size(s.get())]) << c.name;
    }
}

TEST(TekoString, TrimKeepsTrailingZeroBytesNotInTheSet) {
    auto s = make(" a");
    teko_string_push_back(s.get(), '\0');
    // The zero byte has to survive although it also ends the set " ". A membership test with
    // strchr would match that terminator and strip the byte.
    teko_string_trim(s.get(), " ");
    EXPECT_EQ(std::string("a\0", 2), text(s));
}

// Reduces a comparison result to -1, 0 or 1, since only its sign is compared in the table: 5 gives
// 1 - 0 = 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// The booleans say whether b is a prefix or a suffix of a. An empty b is both, even for an empty
// a.
struct CompareCase {
    const char* a;
    const char* b;
    int cmp;
    int cmpi;
    bool starts;
    bool ends;
};

// "Z" sorts before "a" by byte value but after it once folded to "z". "[" and "{" differ by 32
// just like a letter pair, yet folding must leave them apart. Byte 0xe9 has to rank above "a", so
// bytes compare as unsigned; as a signed char it would be negative.
TEST(TekoString, CompareAndAffixes) {
    const CompareCase cases[] = {
        {"", "", 0, 0, true, true},
        {"abc", "", 1, 1, true, true},
        {"", "abc", -1, -1, false, false},
        {"abc", "abc", 0, 0, true, true},
        {"abc", "abd", -1, -1, false, false},
        {"abc", "ab", 1, 1, true, false},
        {"Hello", "hELLO", -1, 0, false, false},
        {"file.TXT", ".txt", 1, 1, false, false},
        {"file.txt", ".txt", 1, 1, false, true},
        {"Z", "a", -1, 1, false, false},
        {"[", "{", -1, -1, false, false},
        {"\xe9", "a", 1, 1, false, false},
    };
    for(const auto& c : cases) {
        auto a = make(c.a);
        auto b = make(c.b);
        EXPECT_EQ(c.cmp, sign(teko_string_cmp_str(a.get(), c.b))) << c.a << " vs " << c.b;
        EXPECT_EQ(c.cmp, sign(teko_string_cmp(a.get(), b.get()))) << c.a << " vs " << c.b;
        EXPECT_EQ(c.cmpi, sign(teko_string_cmpi_str(a.get(), c.b))) << c.a << " vs " << c.b;
        EXPECT_EQ(c.cmp == 0, teko_string_equal_str(a.get(), c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.cmp == 0, teko_string_equal(a.get(), b.get())) << c.a << " vs " << c.b;
        EXPECT_EQ(c.starts, teko_string_start_with_str(a.get(), c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.starts, teko_string_start_with(a.get(), b.get())) << c.a << " vs " << c.b;
        EXPECT_EQ(c.ends, teko_string_end_with_str(a.get(), c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.ends, teko_string_end_with(a.get(), b.get())) << c.a << " vs " << c.b;
    }
    // The case-insensitive result is the difference of the folded bytes, not just a sign.
    auto s = make("abc");
    // "ABE" folds to "abe", so the third bytes decide: 99 - 101 = -2.
    EXPECT_EQ('c' - 'e', teko_string_cmpi_str(s.get(), "ABE"));
    EXPECT_EQ('c' - 'e', teko_string_cmpi_str(s.get(), "ABe"));
    // The shorter string ends first, so its terminator counts as 0 and the result is 0 - 100.
    EXPECT_EQ(-'d', teko_string_cmpi_str(s.get(), "abcd"));
}

TEST(TekoString, HashFollowsTheContents) {
    auto a = make(kLong.c_str());
    auto b = make(kLong.c_str());
    auto c = make("another text");
    // Two separate objects with equal text must agree, so the hash cannot depend on the address or
    // the storage.
    EXPECT_EQ(teko_string_hash(a.get()), teko_string_hash(b.get()));
    EXPECT_NE(teko_string_hash(a.get()), teko_string_hash(c.get()));
    // The hash has to fit in 32 bits even where its return type is wider.
    EXPECT_LE(teko_string_hash(a.get()), 0xFFFFFFFFu);
}

// The position is where the match stood, or kNone when nothing was replaced and the text is
// unchanged. Starting at 1 in "one two one" skips the first word and reports 8; starting at 9 is
// already past the beginning of the last one. An empty str1 matches at start and so inserts there.
struct ReplaceCase {
    const char* text;
    const char* str1;
    const char* str2;
    size_t start;
    size_t position;
    const char* expected;
};

TEST(TekoString, ReplaceFirstOccurrence) {
    const ReplaceCase cases[] = {
        {"one two one", "one", "1", 0, 0, "1 two one"},
        {"one two one", "one", "1", 1, 8, "one two 1"},
        {"one two one", "one", "three", 9, kNone, "one two one"},
        {"abc", "x", "y", 0, kNone, "abc"},
        {"abc", "c", "", 0, 2, "ab"},
        {"abc", "", "-", 1, 1, "a-bc"},
        {"", "a", "b", 0, kNone, ""},
        {"short", "short", kLong.c_str(), 0, 0, kLong.c_str()},
    };
    for(const auto& c : cases) {
        auto s = make(c.text);
        EXPECT_EQ(c.position, teko_string_replace_str(s.get(), c.str1, c.str2, c.start)) << c.text;
        EXPECT_EQ(c.expected, text(s)) << c.text;
    }
}

TEST(TekoString, ReplaceReturnsThePositionToContinueFrom) {
    auto s = make("a.b.c");
    std::vector<size_t> positions;
    size_t at = 0;
    while((at = teko_string_replace_str(s.get(), ".", "::", at)) != kNone) {
        positions.push_back(at);
        // Steps over the two bytes just inserted. The first pass replaces at 1 and resumes at 3,
        // the second replaces at 4 and resumes at 6, and the third finds no more dots.
        at += 2;
    }
    EXPECT_EQ((std::vector<size_t>{1, 4}), positions);
    EXPECT_EQ("a::b::c", text(s));
}

struct ReplaceAllCase {
    const char* text;
    const char* str1;
    const char* str2;
    const char* expected;
};

// Inserted text is not searched again: replacing "," by ", " ends although the result contains the
// needle. With "aaa" and "aa" the candidates at 0 and 1 overlap and only one can be used, so the
// scan direction shows in the result; in "aaaa" the chosen matches fall on 0 and 2 from either
// end. The "%s" needle is plain text here, not a format.
TEST(TekoString, ReplaceAll) {
    const ReplaceAllCase cases[] = {
        {"aaa", "aa", "bbb", "abbb"}, // longer: the rightmost overlapping candidate wins
        {"aaa", "aa", "b", "ba"}, // not longer: from the left
        {"aaaa", "aa", "b", "bb"},
        {"aaaa", "aa", "xyz", "xyzxyz"},
        {"a,b,,c", ",", ";", "a;b;;c"},
        {"a,b,,c", ",", "", "abc"},
        {"a,b,,c", ",", ", ", "a, b, , c"},
        {"none here", "x", "yy", "none here"},
        {"", "x", "y", ""},
        {"xxx", "x", "", ""},
        {"/a/b/", "/", "\\\\", "\\\\a\\\\b\\\\"},
        {"%s and %s", "%s", "a value much longer than the inline room",
         "a value much longer than the inline room "
         "and a value much longer than the inline room"},
    };
    for(const auto& c : cases) {
        auto s = make(c.text);
        teko_string_replace_all_str(s.get(), c.str1, c.str2);
        EXPECT_EQ(c.expected, text(s)) << '"' << c.text << "\" " << c.str1 << " -> " << c.str2;
    }
}

TEST(TekoString, ReplaceAt) {
    auto s = make("hello world");
    // Replaces the five bytes of "world" with longer text, so the string has to grow.
    teko_string_replace_at(s.get(), 6, 5, "there, and everywhere else too");
    EXPECT_EQ("hello there, and everywhere else too", text(s));
    // A length of 0 removes nothing and makes this an insertion; a position equal to the size, as
    // in the next call, appends.
    teko_string_replace_at(s.get(), 0, 0, ">");
    teko_string_replace_at(s.get(), teko_string_size(s.get()), 0, "<");
    EXPECT_EQ(">hello there, and everywhere else too<", text(s));
    // The 36 bytes are the whole text between the two markers.
    teko_string_replace_at(s.get(), 1, 36, "");
    EXPECT_EQ("><", text(s));
}

TEST(TekoString, FormattingGrowsAndReportsTheFormatterResult) {
    auto s = make("old contents");
    // The result is 67 characters, a space and three digits, 71 in total.
    EXPECT_EQ(int(kLong.size()) + 4, teko_string_printf(s.get(), "%s %03d", kLong.c_str(), 7));
    EXPECT_EQ(kLong + " 007", text(s));
    EXPECT_EQ(2, teko_string_printf(s.get(), "%d", 42));
    EXPECT_EQ("42", text(s));

    // The result of an append is the appended length, not the new total.
    EXPECT_EQ(int(kLong.size()), teko_string_cat_printf(s.get(), "%s", kLong.c_str()));
    EXPECT_EQ("42" + kLong, text(s));
    EXPECT_EQ(0, teko_string_cat_printf(s.get(), "%s", ""));

    String formatted(teko_string_alloc_printf("%s=%x", "key", 255u));
    EXPECT_EQ("key=ff", text(formatted));
}

TEST(TekoString, FormattingMayReadTheStringItself) {
    // Short and long results, from inline and from heap contents.
    const std::string starts[] = {"dir", kLong};
    for(const auto& start : starts) {
        auto s = make(start.c_str());
        // The argument points into the string being rewritten, so its bytes must be read before
        // the buffer is overwritten or moved.
        teko_string_printf(s.get(), "%s/%s", teko_string_get_cstr(s.get()), "file");
        EXPECT_EQ(start + "/file", text(s));
        // Uses the old contents on both sides of the long text: starting from "dir" the result has
        // 8 + 67 + 8 = 83 characters, so the string outgrows its room while still being a source.
        teko_string_printf(s.get(), "%s%s%s", teko_string_get_cstr(s.get()), kLong.c_str(),
                           teko_string_get_cstr(s.get()));
        EXPECT_EQ(start + "/file" + kLong + start + "/file", text(s));
        teko_string_cat_printf(s.get(), "<%s>", teko_string_get_cstr(s.get()));
        EXPECT_EQ(start + "/file" + kLong + start + "/file<" + start + "/file" + kLong + start + "/file>", text(s));
    }
}

// Hides the format from the compiler's check.
int format_unchecked(TekoString* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = teko_string_vprintf(s, format, args);
    va_end(args);
    return result;
}

// The appending counterpart of the wrapper above; both forward their arguments as a va_list.
int cat_unchecked(TekoString* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = teko_string_cat_vprintf(s, format, args);
    va_end(args);
    return result;
}

TEST(TekoString, FormatErrorEmptiesTheString) {
    auto s = make(kLong.c_str());
    // The formatter answers this format with a negative result. Formatting over the string then
    // leaves it empty, while a failed append keeps the previous contents, as the second half
    // shows.
    EXPECT_LT(format_unchecked(s.get(), "%y"), 0);
    EXPECT_EQ("", text(s));
    auto t = make("keep");
    EXPECT_LT(cat_unchecked(t.get(), "%y"), 0);
    EXPECT_EQ("keep", text(t));
}

TEST(TekoString, SettersAndAliasing) {
    auto s = make("abc");
    teko_string_set(s.get(), s.get());
    EXPECT_EQ("abc", text(s));
    teko_string_cat(s.get(), s.get());
    EXPECT_EQ("abcabc", text(s));
    // Four doublings take 6 bytes to 96. The source is the buffer being grown, so its bytes must
    // still be read correctly after a move.
    for(int i = 0; i < 4; i++) teko_string_cat(s.get(), s.get()); // grows out of the inline room from itself
    EXPECT_EQ(96u, teko_string_size(s.get()));
    EXPECT_EQ(0u, teko_string_search_str(s.get(), "abcabcabc", 0));

    auto ref = make("0123456789");
    // Takes an offset and a maximum length: 3 and 4 give "3456", and 8 and 100 are cut to the two
    // bytes left. An offset equal to the size, 10, is still allowed and yields an empty string.
    teko_string_set_n(s.get(), ref.get(), 3, 4);
    EXPECT_EQ("3456", text(s));
    teko_string_set_n(s.get(), ref.get(), 8, 100);
    EXPECT_EQ("89", text(s));
    teko_string_set_n(s.get(), ref.get(), 10, 1);
    EXPECT_EQ("", text(s));
    // Source and target are the same, so the wanted bytes have to be moved to the front before the
    // rest is dropped.
    teko_string_set_n(ref.get(), ref.get(), 2, 3);
    EXPECT_EQ("234", text(ref));

    teko_string_set_strn(s.get(), "abcdef", 3);
    EXPECT_EQ("abc", text(s));
    // The limit of 30 exceeds the text, so copying ends at the terminator.
    teko_string_set_strn(s.get(), "ab", 30);
    EXPECT_EQ("ab", text(s));
    teko_string_set_char(s.get(), 1, 'X');
    EXPECT_EQ('X', teko_string_get_char(s.get(), 1));
    EXPECT_EQ("aX", text(s));

    String copy(teko_string_alloc_set(s.get()));
    teko_string_set_str(s.get(), "changed");
    EXPECT_EQ("aX", text(copy));
}

TEST(TekoString, PushBackAcrossTheInlineRoom) {
    auto s = String(teko_string_alloc());
    EXPECT_TRUE(teko_string_empty(s.get()));
    std::string expected;
    // Checking after each single byte covers the step from inline to heap storage wherever it
    // lies, and the cycling letters reveal a misplaced byte.
    for(int i = 0; i < 200; i++) {
        char c = char('a' + i % 26);
        teko_string_push_back(s.get(), c);
        expected += c;
        ASSERT_EQ(expected, teko_string_get_cstr(s.get())) << "after " << i + 1 << " bytes";
    }
}

TEST(TekoString, LifetimeSwapMoveReserveReset) {
    // Every pairing of inline and heap contents must survive a swap.
    const std::string texts[] = {"short", kLong};
    for(const auto& first : texts)
        for(const auto& second : texts) {
            auto a = make(first.c_str());
            auto b = make(second.c_str());
            teko_string_swap(a.get(), b.get());
            EXPECT_EQ(second, text(a));
            EXPECT_EQ(first, text(b));
            // Appending to one string must leave the other unchanged, which would fail if both
            // still referred to the same storage.
            teko_string_cat_str(a.get(), "!");
            EXPECT_EQ(first, text(b));
        }

    for(const auto& source_text : texts) {
        auto dst = make("previous");
        // Kept as a raw pointer because the move takes it over; an owning pointer would free it a
        // second time.
        TekoString* src = teko_string_alloc_set_str(source_text.c_str());
        teko_string_move(dst.get(), src);
        EXPECT_EQ(source_text, text(dst));
        teko_string_cat_str(dst.get(), "+");
        EXPECT_EQ(source_text + "+", text(dst));
    }

    auto s = make(kLong.c_str());
    teko_string_reserve(s.get(), 1); // shrinks only down to the contents
    EXPECT_EQ(kLong, text(s));
    teko_string_reserve(s.get(), 4096);
    teko_string_cat_str(s.get(), "x");
    EXPECT_EQ(kLong + "x", text(s));
    teko_string_reset(s.get());
    EXPECT_TRUE(teko_string_empty(s.get()));
    EXPECT_STREQ("", teko_string_get_cstr(s.get()));
    // A reset string is empty but still usable, so appending has to work without another
    // allocation call by the user.
    teko_string_cat_str(s.get(), "again");
    EXPECT_EQ("again", text(s));
}

#if !defined(TEKO_LIBC_HEAP)
TEST(TekoString, GrowsByHalfBeyondTheNeedOnTheFirmwareHeap) {
    // Contents in the heap, seen through its free figure: capacity c takes a block of c rounded up to 8, plus 8.
    sim_test::run([] {
        TekoString* s = teko_string_alloc();
        // Read after the string object is allocated, so held() counts only the block for its
        // contents.
        size_t base = memmgr_get_free_heap();
        auto held = [&] { return base - memmgr_get_free_heap(); };
        teko_string_cat_str(s, std::string(10, 'a').c_str());
        EXPECT_EQ(0u, held());
        // The need is 10 + 30 bytes plus a terminator. Half of 41, rounded down, is 20, giving 61;
        // that rounds up to 64, and 8 more make 72.
        teko_string_cat_str(s, std::string(30, 'b').c_str()); // needs 41: capacity 61, block 72
        EXPECT_EQ(72u, held());
        teko_string_cat_str(s, std::string(20, 'c').c_str()); // needs 61: fits
        EXPECT_EQ(72u, held());
        // The 61 bytes were exactly full, so one more byte triggers growth: 62 + 31 = 93, rounded
        // to 96, plus 8.
        teko_string_push_back(s, 'd'); // needs 62: capacity 93, block 104
        EXPECT_EQ(104u, held());
        // Reserve adds no extra half: 62 rounds to 64 and takes a block of 72 again.
        teko_string_reserve(s, 1); // shrinks to size + 1 = 62: block 72
        EXPECT_EQ(72u, held());
        teko_string_reset(s);
        EXPECT_EQ(0u, held());
        teko_string_free(s);
    });
}
#endif

// The message is matched as a regular expression against the crash output, so a condition with
// special characters would need escaping.
struct FatalCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

TEST(TekoStringDeathTest, MisuseIsFatalWithTheCondition) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A search may start exactly at the size, so these cases go one past it. For replace_at,
    // position 2 with length 2 fails because only 3 - 2 = 1 byte is left. Position 4 has to be
    // rejected by its own check first, since 3 - 4 in unsigned arithmetic would wrap to a huge
    // remainder.
    const FatalCase cases[] = {
        {"get_char at size", [] { teko_string_get_char(make("ab").get(), 2); }, "index < string->size"},
        {"set_char at size", [] { teko_string_set_char(make("ab").get(), 2, 'x'); }, "index < string->size"},
        {"search beyond", [] { teko_string_search_str(make("ab").get(), "a", 3); }, "start <= string->size"},
        {"char search beyond", [] { teko_string_search_char(make("").get(), 'a', 1); }, "start <= string->size"},
        {"rchar search beyond", [] { teko_string_search_rchar(make("a").get(), 'a', 2); }, "start <= string->size"},
        {"replace beyond", [] { teko_string_replace_str(make("a").get(), "a", "b", 2); }, "start <= string->size"},
        {"set_n beyond", [] { teko_string_set_n(make("").get(), make("ab").get(), 3, 1); }, "offset <= ref->size"},
        {"replace_at beyond", [] { teko_string_replace_at(make("abc").get(), 2, 2, ""); }, "len <= string->size - pos"},
        {"replace_at past end", [] { teko_string_replace_at(make("abc").get(), 4, 0, ""); }, "pos <= string->size"},
        {"replace_all empty", [] { teko_string_replace_all_str(make("abc").get(), "", "x"); }, "length1 > 0"},
        {"null text", [] { teko_string_alloc_set_str(nullptr); }, "cstr"},
        {"null string", [] { teko_string_size(nullptr); }, "string"},
        {"null needle", [] { teko_string_search_str(make("a").get(), nullptr, 0); }, "needle"},
    };
    for(const auto& c : cases) {
        // The statement runs in the death test's child process, so redirecting standard output
        // does not affect the parent or the later cases.
        EXPECT_DEATH((console_to_stderr(), c.call()), c.message) << c.name;
    }
}

} // namespace
