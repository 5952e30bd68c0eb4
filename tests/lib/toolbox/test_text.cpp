/*
 * Exercises small text and data helpers: argument splitting, line editing, hex, colours, table
 * lookup, property output and slices. Helpers that report through callbacks are given collectors
 * that store what arrives, so contents and order can be compared in one step. Buffers are filled
 * with marker bytes to show writes that should not happen. Calls that break a precondition are run
 * as death tests, because they must abort instead of returning an error.
 */
#include <toolbox/argparse.h>
#include <toolbox/color.h>
#include <toolbox/get_line.h>
#include <toolbox/hex.h>
#include <toolbox/property.h>
#include <toolbox/slice.h>
#include <toolbox/value_index.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAreArray;

// Frees its TekoString at the end of the scope, also when a fatal ASSERT leaves the test early.
struct String {
    TekoString* s;
    explicit String(const char* text = "") : s(teko_string_alloc_set_str(text)) {}
    ~String() { teko_string_free(s); }
    std::string str() const { return teko_string_get_cstr(s); }
};

// ---- argument splitting

using Item = std::pair<char, std::string>; // letter, value ("<null>" for none)

// The context is the caller's vector. The value is copied at once, so the items do not depend on
// the splitter's buffer, and "<null>" keeps an option without a value apart from one with an empty
// value.
void collect(char opt, const char* optarg, void* context) {
    static_cast<std::vector<Item>*>(context)->emplace_back(opt, optarg ? optarg : "<null>");
}

// As with getopt, a colon after a letter means the option needs a value; plain items arrive with
// letter 0. A closing quote ends the item, so "'a'b" gives a and b, and the other kind of quote
// inside is ordinary text. Empty quotes are refused. For "-f -x" nothing is delivered, so "-x" is
// not handed over as the value of f. Null options accept no letter at all.
TEST(ParseArgs, SplitsOptionsValuesAndQuotedItems) {
    struct Case {
        const char* args;
        const char* opts;
        bool ok;
        std::vector<Item> items;
    } cases[] = {
        {"-v -f 'a b' file", "vf:", true, {{'v', "<null>"}, {'f', "a b"}, {0, "file"}}},
        {"file", "", true, {{0, "file"}}},
        {"", "v", true, {}},
        {" \t\r\n ", "v", true, {}},
        {"a\tb\nc\rd", "", true, {{0, "a"}, {0, "b"}, {0, "c"}, {0, "d"}}},
        {"\"x y\" 'p\"q'", "", true, {{0, "x y"}, {0, "p\"q"}}},
        {"'a'b", "", true, {{0, "a"}, {0, "b"}}},
        {"-f\tval", "f:", true, {{'f', "val"}}},
        {"-f   \"v w\" rest", "f:", true, {{'f', "v w"}, {0, "rest"}}},
        {"-f -x", "vf:", false, {}},
        {"-f", "f:", false, {}},
        {"-f   ", "f:", false, {}},
        {"-x", "v", false, {}},
        {"-v", nullptr, false, {}},
        {"-", "v", false, {}},
        {"-:", "v:", false, {}},
        {"-\"", "v", false, {}},
        {"a -x b", "v", false, {{0, "a"}}},
        {"'open", "", false, {}},
        {"''", "", false, {}},
        {"-f ''", "f:", false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.args + "' with '" + (c.opts ? c.opts : "<null>") + "'");
        String args(c.args);
        std::vector<Item> items;
        EXPECT_EQ(parse_args(args.s, c.opts, collect, &items), c.ok);
        // Compared on failure as well: items before the bad one have already reached the callback,
        // so "a -x b" still delivers a.
        EXPECT_THAT(items, ElementsAreArray(c.items));
    }
}

TEST(ParseArgs, StopsAtTheEndOfTheTextEvenWithBytesBehindIt) {
    // Shortening leaves the old bytes behind the terminator; they are not part of the arguments.
    String args("one two");
    teko_string_left(args.s, 3);
    std::vector<Item> items;
    EXPECT_TRUE(parse_args(args.s, "", collect, &items));
    EXPECT_THAT(items, ElementsAreArray(std::vector<Item>{{0, "one"}}));

    String quoted("'a' b");
    // Three characters keep just "'a'", so the text now ends right behind the closing quote. A
    // splitter that steps over one more character there would run into the old b.
    teko_string_left(quoted.s, 3);
    // The collector only appends, so the items of the first half must go before the second run.
    items.clear();
    EXPECT_TRUE(parse_args(quoted.s, "", collect, &items));
    EXPECT_THAT(items, ElementsAreArray(std::vector<Item>{{0, "a"}}));
}

// ---- line reading

struct FakeTerminal {
    std::string input;
    // Moves on with each byte read, so after a call it shows how much input was consumed.
    size_t pos = 0;
    std::string echo;

    // The lambdas capture nothing, as they must to become plain function pointers, and reach the
    // object through the context. The returned struct holds this pointer, so the terminal has to
    // stay alive and in place while it is used.
    GetLineIo io() {
        return GetLineIo{[](void* context) -> int {
                             auto* self = static_cast<FakeTerminal*>(context);
                             // Through the cast a byte arrives as 0 to 255 and cannot be confused
                             // with the -1 for the end of input. Without it, 0xFF would turn into
                             // -1 where char is signed.
                             return self->pos < self->input.size() ? (unsigned char)self->input[self->pos++] : -1;
                         },
                         [](const char* text, void* context) { static_cast<FakeTerminal*>(context)->echo += text; },
                         this};
    }
};

// The limit includes the terminator, so 5 allows four characters. Excess is judged when the line
// ends, not while typing: "abcdef" with two deletions is accepted as "abcd", but Ctrl-C (0x03) on
// an overlong line reports TooLong. Deleting echoes backspace, space, backspace, and nothing on an
// empty line. Line feeds are echoed but not stored, 0x80 and 0xC3 are dropped silently, and 0x04
// or 0xFF ends the input.
TEST(GetLine, EditsEchoesAndEnds) {
    struct Case {
        // Some literals are split after an escape like \x7f, because a hex escape would also
        // swallow a following a, b or c as digits.
        std::string typed;
        size_t max_length;
        GetLineError error;
        const char* line;
        std::string echo;
    } cases[] = {
        {"abcd\r", 5, GetLineErrorNone, "abcd", "abcd\r"},
        {"abcde\r", 5, GetLineErrorTooLong, nullptr, "abcde\r"},
        {"abcdef\x03", 5, GetLineErrorTooLong, nullptr, "abcdef"},
        {"abcdef\b\b\r", 5, GetLineErrorNone, "abcd", "abcdef\b \b\b \b\r"},
        {"\b\x7f"
         "ab\r",
         5, GetLineErrorNone, "ab", "ab\r"},
        {"abc\x7f\r", 5, GetLineErrorNone, "ab", "abc\b \b\r"},
        {"ab\x03", 5, GetLineErrorInterrupt, nullptr, "ab"},
        {"ab", 5, GetLineErrorEOF, nullptr, "ab"},
        {"ab\x04"
         "cd\r",
         5, GetLineErrorEOF, nullptr, "ab"},
        {"a\xff\r", 5, GetLineErrorEOF, nullptr, "a"},
        {"a\x80\xc3"
         "b\r",
         5, GetLineErrorNone, "ab", "ab\r"},
        {"\nab\n\r", 8, GetLineErrorNone, "ab", "\nab\n\r"},
        {"\r", 1, GetLineErrorNone, "", "\r"},
        {"a\r", 1, GetLineErrorTooLong, nullptr, "a\r"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed) + " max " + std::to_string(c.max_length));
        FakeTerminal terminal{c.typed, 0, {}};
        const GetLineIo io = terminal.io();
        GetLineResult result = get_line_io(c.max_length, &io);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(terminal.echo, c.echo);
        // Only a successful call hands over a line, which the caller must free; with any error in
        // the table the pointer has to be null.
        if(c.line) {
            ASSERT_NE(result.line, nullptr);
            EXPECT_STREQ(teko_string_get_cstr(result.line), c.line);
            teko_string_free(result.line);
        } else {
            EXPECT_EQ(result.line, nullptr);
        }
    }
}

// Reading must stop at the carriage return, so that what was typed ahead remains for the next
// reader.
TEST(GetLine, StopsReadingAtTheEndOfTheLine) {
    FakeTerminal terminal{"ok\rnext", 0, {}};
    const GetLineIo io = terminal.io();
    GetLineResult result = get_line_io(10, &io);
    ASSERT_EQ(result.error, GetLineErrorNone);
    teko_string_free(result.line);
    EXPECT_EQ(terminal.input.substr(terminal.pos), "next");
}

// ---- hexadecimal

TEST(Hex, CharsToBytes) {
    // A single digit left over after at least one pair is ignored, so "0a1" gives one byte, but
    // "a" alone fails. Too little room is a failure, not a truncation: "0a1B" does not fit into 1.
    struct Case {
        const char* text;
        size_t capacity;
        bool ok;
        std::vector<uint8_t> bytes; // expected prefix of the output
    } cases[] = {
        {"0a1B", 8, true, {0x0A, 0x1B}}, {"0a1", 8, true, {0x0A}}, {"fF", 1, true, {0xFF}},
        {"0a1B", 2, true, {0x0A, 0x1B}}, {"0g", 8, false, {}},     {"g0", 8, false, {}},
        {"0a1x", 8, false, {0x0A}},      {"", 8, false, {}},       {"a", 8, false, {}},
        {"0a1B", 1, false, {}},          {"00", 0, false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' into " + std::to_string(c.capacity));
        // One byte more than the largest capacity in the table, so the guard at out[c.capacity]
        // exists for each row.
        uint8_t out[9];
        memset(out, 0xEE, sizeof(out));
        EXPECT_EQ(hex_chars_to_uint8(c.text, out, c.capacity), c.ok);
        // Failing rows are compared too: "0a1x" has stored 0x0A by the time the bad pair is found,
        // so output may be partly written on failure.
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes);
        EXPECT_EQ(out[c.capacity], 0xEE) << "wrote past the output";
    }
}

TEST(Hex, NibblesAndPairs) {
    // The rejected characters include the ASCII neighbours of the valid ranges, such as '/' before
    // '0', ':' after '9', '@' before 'A' and '`' before 'a', where an off-by-one comparison would
    // show.
    const std::pair<char, int> nibbles[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                            {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                            {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}};
    for(auto [c, value] : nibbles) {
        uint8_t nibble = 0xEE;
        EXPECT_EQ(hex_char_to_hex_nibble(c, &nibble), value >= 0) << c;
        if(value >= 0) {
            EXPECT_EQ(nibble, value) << c;
        }
    }
    uint8_t byte = 0;
    // The first character is the high half: 'c' and '3' give 0xC3.
    EXPECT_TRUE(hex_char_to_uint8('c', '3', &byte));
    EXPECT_EQ(byte, 0xC3);
    EXPECT_FALSE(hex_char_to_uint8('c', 'x', &byte));
}

// Digits come out in lower case with two per byte, so 0x00 is "00". A length of zero must still
// clear the old text.
TEST(Hex, BytesToStringReplacesTheContents) {
    String out("stale");
    const uint8_t bytes[] = {0x00, 0xff, 0x10, 0xA5};
    hex_bytes_to_string(bytes, sizeof(bytes), out.s);
    EXPECT_EQ(out.str(), "00ff10a5");
    hex_bytes_to_string(bytes, 0, out.s);
    EXPECT_EQ(out.str(), "");
}

// ---- colours

TEST(Color, ParsesOnlyTheExactForms) {
    // Color lists blue, green, red, alpha, the reverse of the text: "#12abCD" is {0xCD, 0xAB,
    // 0x12, 255}. The six-digit form gets alpha 255, and each parser refuses the other's length.
    struct Case {
        const char* text;
        bool hex_ok;
        bool hexa_ok;
        Color color;
    } cases[] = {
        {"#FF000080", false, true, {0, 0, 255, 128}},
        {"#12abCD", true, false, {0xCD, 0xAB, 0x12, 255}},
        {"#000000ff", false, true, {0, 0, 0, 255}},
        {"#ff0000", true, false, {0, 0, 255, 255}},
        {"#FF00008", false, false, {}},
        {"#FF0000800", false, false, {}},
        {"FF000080", false, false, {}},
        {"#GG0000", false, false, {}},
        {"#FF00G080", false, false, {}},
        {"#ff00 0", false, false, {}},
        {"", false, false, {}},
        {"#", false, false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A failed parse must leave the caller's colour as it was, so the expected value falls
        // back to this one.
        const Color untouched{1, 2, 3, 4};
        Color hex = untouched;
        Color hexa = untouched;
        EXPECT_EQ(color_parse_hex_string(c.text, &hex), c.hex_ok);
        EXPECT_EQ(color_parse_hexa_string(c.text, &hexa), c.hexa_ok);
        const Color expected_hex = c.hex_ok ? c.color : untouched;
        const Color expected_hexa = c.hexa_ok ? c.color : untouched;
        EXPECT_EQ(memcmp(&hex, &expected_hex, sizeof(Color)), 0);
        EXPECT_EQ(memcmp(&hexa, &expected_hexa, sizeof(Color)), 0);
    }
}

// Alpha takes the top byte of the word and blue the lowest, so 0x123456 reads back as 0xFF123456.
// An input above 24 bits is a caller error and aborts.
TEST(Color, WordLayoutAndGrey) {
    const Color color = color_hex_to_rgb(0x123456);
    uint32_t word;
    memcpy(&word, &color, sizeof(word));
    EXPECT_EQ(word, 0xFF123456u); // on this little-endian host, as on the device
    EXPECT_DEATH(color_hex_to_rgb(0x1000000), "");

    // Red, green and blue alone give 76, 149 and 28, which add up to 253, yet white must be 255.
    // Rounding down therefore has to follow the sum of the channels, not precede it.
    const std::pair<uint32_t, uint8_t> greys[] = {{0xFFFFFF, 255}, {0x000000, 0},  {0xFF0000, 76},
                                                  {0x00FF00, 149}, {0x0000FF, 28}, {0x808080, 128}};
    for(auto [rgb, grey] : greys) EXPECT_EQ(color_rgb_to_l8(color_hex_to_rgb(rgb)), grey) << std::hex << rgb;
}

// The high half of each grey value is kept, and the first pixel goes into the low half of the
// byte: 0x12 and 0xAB pack to 0xA1. The fifth pixel has no partner, so the third output byte keeps
// its marker.
TEST(Color, PacksGreyTwoPixelsPerByteAndIgnoresAnOddLastPixel) {
    const uint8_t l8[] = {0x12, 0xAB, 0xFF, 0x0F, 0x77};
    uint8_t l4[3] = {0xEE, 0xEE, 0xEE};
    color_buf_l8_to_l4(l4, l8, sizeof(l8));
    EXPECT_EQ(l4[0], 0xA1);
    EXPECT_EQ(l4[1], 0x0F);
    EXPECT_EQ(l4[2], 0xEE);
}

// ---- table lookup

TEST(ValueIndex, FindsTheFirstEqualEntry) {
    // The null entry must be skipped, not compared, and the second "on" shows that the lowest
    // index wins.
    const char* const names[] = {"off", nullptr, "on", "auto", "on"};
    const char* const values[] = {"0", "x", "1", "2", "3"};
    EXPECT_EQ(value_index_string("on", names, 5), 2u);
    EXPECT_EQ(value_index_string("off", names, 5), 0u);
    // A miss returns the count that was passed in, so callers test for index equal to count.
    // Matching is exact in case and length, and entries beyond the count are not seen: "auto" at
    // index 3 is missing when the count is 3.
    EXPECT_EQ(value_index_string("ON", names, 5), 5u);
    EXPECT_EQ(value_index_string("o", names, 5), 5u);
    EXPECT_EQ(value_index_string("auto", names, 3), 3u);
    EXPECT_STREQ(value_index_map_string(names, values, 5, "auto"), "2");
    EXPECT_EQ(value_index_map_string(names, values, 5, "none"), nullptr);
    // With an empty table the mapping aborts, while a mere miss returns null.
    EXPECT_DEATH(value_index_map_string(names, values, 0, "on"), "");
}

// ---- property output

TEST(Property, JoinsKeyPartsAndFormatsTheValue) {
    std::vector<std::tuple<std::string, std::string, bool>> lines;
    PropertyValueContext ctx{teko_string_alloc(),
                             teko_string_alloc(),
                             [](const char* key, const char* value, bool last, void* context) {
                                 static_cast<decltype(lines)*>(context)->emplace_back(key, value, last);
                             },
                             '.',
                             false,
                             &lines};
    // The number says how many of the following arguments are key parts; the rest belong to the
    // format. Here 2 takes "BAT" and "level", and 42 fills "%u%%".
    property_value_out(&ctx, "%u%%", 2, "BAT", "level", 42u);
    // Without a format, the argument after the key parts is the value itself.
    property_value_out(&ctx, nullptr, 3, "a", "b", "c", "text");
    ctx.sep = '_';
    ctx.last = true;
    property_value_out(&ctx, "%s-%d", 1, "one", "x", -3);
    property_value_out(&ctx, nullptr, 0, "no key");
    // Both strings are reused from call to call and belong to the caller, which frees them after
    // the last output.
    teko_string_free(ctx.key);
    teko_string_free(ctx.value);

    const std::vector<std::tuple<std::string, std::string, bool>> expected = {
        {"BAT.level", "42%", false}, {"a.b.c", "text", false}, {"one", "x--3", true}, {"", "no key", true}};
    EXPECT_EQ(lines, expected);
}

// ---- slices

TEST(Slice, OffsetsCopiesAndReset) {
    const char* source = "hello world";
    StringSlice slice;
    // The end offset is exclusive: 6 to 11 gives length 5. The slice only points into the source,
    // whereas the owned copy is a separate terminated string to be released with free.
    const StringSliceOffset offset{6, 11};
    string_slice_from_offset(&slice, &offset, source);
    EXPECT_EQ(slice.first_char, source + 6);
    EXPECT_EQ(slice.length, 5u);
    char* copy = string_slice_to_owned_cstr(&slice);
    EXPECT_STREQ(copy, "world");
    free(copy);

    // Equal offsets are valid and give an empty copy, which still has to be freed.
    const StringSliceOffset empty{3, 3};
    string_slice_from_offset(&slice, &empty, source);
    copy = string_slice_to_owned_cstr(&slice);
    EXPECT_STREQ(copy, "");
    free(copy);

    string_slice_reset(&slice);
    // After a reset the pointer is not null although the length is 0, so a reset slice is empty
    // and not missing.
    ASSERT_NE(slice.first_char, nullptr);
    EXPECT_EQ(slice.length, 0u);

    // A start behind the end would make the length wrap around, so it must abort.
    const StringSliceOffset reversed{4, 3};
    EXPECT_DEATH(string_slice_from_offset(&slice, &reversed, source), "");
}

} // namespace
