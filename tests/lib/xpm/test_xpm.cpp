// XPM2 texts through the three decoding steps: the pixels they give in both formats, and the exact log line
// of each error.

#include <xpm/xpm.h>

#include <core/memmgr.h>
#include <core/memmgr_heap.h>

#include <core_test.h>
#include <crash_test.h>
#include <log_capture.h>
#include <sim_test.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct CoreEnvironment : ::testing::Environment {
    void SetUp() override { sim_test::init_core_once(); }
};
const auto* core_environment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

struct Result {
    bool ok = false;
    std::vector<uint8_t> bgra, la;
    std::vector<std::string> errors;
};

Result decode(const std::string& text) {
    Result r;
    sim_test::LogCapture log;
    Xpm* xpm = xpm_alloc(text.c_str());
    if(xpm_decode_header(xpm) && xpm_decode_colors(xpm)) {
        size_t size = 0;
        auto* bgra = static_cast<uint8_t*>(xpm_decode_pixels(xpm, XpmPixelFormatBGRA8888, &size));
        if(bgra) {
            r.bgra.assign(bgra, bgra + size);
            free(bgra);
            auto* la = static_cast<uint8_t*>(xpm_decode_pixels(xpm, XpmPixelFormatLA88, &size));
            if(la) {
                r.la.assign(la, la + size);
                free(la);
                r.ok = true;
            }
        }
    }
    xpm_free(xpm);
    r.errors = log.lines('E');
    return r;
}

const std::string kOneWhite = "! XPM2\n1 1 1 1\na c #FFF\na";

struct GoodCase {
    const char* name;
    std::string text;
    std::vector<uint8_t> bgra, la;
};

class XpmGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(XpmGood, Decodes) {
    const GoodCase& c = GetParam();
    Result r = decode(c.text);
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(c.bgra, r.bgra);
    EXPECT_EQ(c.la, r.la);
    EXPECT_TRUE(r.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, XpmGood,
    ::testing::Values(
        GoodCase{"OneWhitePixel", kOneWhite, {255, 255, 255, 255}, {255, 255}},
        GoodCase{"CaseInsensitiveSignatureAndCrLf",
                 "! xpm2\r\n1 1 1 1\r\na c #FFF\r\na\r\n",
                 {255, 255, 255, 255},
                 {255, 255}},
        // Three digits: each scaled from 0-15; #F0F is red 255, green 0, blue 255.
        GoodCase{"ShortHex", "! XPM2\n1 1 1 1\na c #F0F\na", {255, 0, 255, 255}, {105, 255}},
        GoodCase{"TwelveDigitHex", "! XPM2\n1 1 1 1\na c #ffff00008000\na", {127, 0, 255, 255}, {91, 255}},
        // The colour output prefers "c", the grey output "g".
        GoodCase{"ColourAndGreyPairs", "! XPM2\n1 1 1 1\na c #000000 g #FFFFFF\na", {0, 0, 0, 255}, {255, 255}},
        GoodCase{"SymbolicPairIgnored", "! XPM2\n1 1 1 1\na s name c red\na", {0, 0, 255, 255}, {76, 255}},
        GoodCase{"NoneIsTransparent", "! XPM2\n1 1 1 1\na c None\na", {0, 0, 0, 0}, {0, 0}},
        // Keys of two characters, a space among them; the first of two equal keys wins.
        GoodCase{"KeysWithSpacesFirstWins",
                 "! XPM2\n3 1 3 2\n. c black\n  c white\n. c blue\n. .   ",
                 {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255},
                 {0, 255, 0, 255, 255, 255}},
        GoodCase{"MonochromeOnly",
                 "! XPM2\n2 1 1 1\nx m gray\nxx",
                 {128, 128, 128, 255, 128, 128, 128, 255},
                 {128, 255, 128, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    std::string error; // empty: fails without a message
};

class XpmBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(XpmBad, FailsWithItsMessage) {
    const BadCase& c = GetParam();
    Result r = decode(c.text);
    EXPECT_FALSE(r.ok);
    if(c.error.empty()) {
        EXPECT_TRUE(r.errors.empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{"Xpm: " + c.error}, r.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, XpmBad,
    ::testing::Values(
        BadCase{"SpaceAfterSignature", "! XPM2 \n1 1 1 1\na c #FFF\na", "Missing or malformed XPM2 signature line"},
        BadCase{"SignatureInOneToken", "!XPM2\n1 1 1 1\na c #FFF\na", "Missing or malformed XPM2 signature line"},
        BadCase{"ThreeValues", "! XPM2\n1 1 1\na c #FFF\na", "Expected 4 header values, got 3"},
        // The numbers belong on their line: the fourth is not taken from the next one.
        BadCase{"FourthValueOnTheNextLine", "! XPM2\n1 1 1\n1\na c #FFF\na", "Expected 4 header values, got 3"},
        BadCase{"NoNumber", "! XPM2\nx 1 1 1\n", "Expected 4 header values, got 0"},
        BadCase{"WidthAboveLimit", "! XPM2\n1025 1 1 1\n", "Header contains invalid value(s)"},
        BadCase{"KeyTooLong", "! XPM2\n1 1 1 11\n", "Header contains invalid value(s)"},
        BadCase{"ZeroColours", "! XPM2\n1 1 0 1\n", "Header contains invalid value(s)"},
        BadCase{"HugeNumber", "! XPM2\n4294967297 1 1 1\n", "Header contains invalid value(s)"},
        BadCase{"TokenAfterHeader", "! XPM2\n1 1 1 1 extra\n", "Unexpected token after header: 'extra'"},
        BadCase{"NoColourLine", "! XPM2\n1 1 1 1", "Expected newline before color entry 0"},
        BadCase{"ShortKey", "! XPM2\n1 1 1 3\nab\n", "Color entry 0: expected key of 3 chars, got 'ab'"},
        BadCase{"MissingValue", "! XPM2\n1 1 1 1\na c\na", "Missing value for color type 'c'"},
        BadCase{"UnknownType", "! XPM2\n1 1 1 1\na q #FFF\na", "Unknown color type 'q'"},
        BadCase{"FiveHexDigits", "! XPM2\n1 1 1 1\na c #FFFFF\na", "Failed to parse color value '#FFFFF' for type 'c'"},
        BadCase{"UnknownName", "! XPM2\n1 1 1 1\na c mauve\na", "Failed to parse color value 'mauve' for type 'c'"},
        BadCase{"OnlySymbolic", "! XPM2\n1 1 1 1\na s name\na", ""},
        BadCase{"NoPixelRow", "! XPM2\n1 1 1 1\na c red", "Expected newline before pixel row 0"},
        BadCase{"RowEndsEarly", "! XPM2\n3 1 1 1\na c red\naa\n",
                "Pixel row 0 ended early at column 2 (expected 3 pixel keys)"},
        BadCase{"UnknownKey", "! XPM2\n2 1 1 1\na c red\nab", "Unknown pixel key 'b' at row 0, column 1"},
        BadCase{"SecondLineEnd", "! XPM2\n1 1 1 1\na c red\na\n\n", "Unexpected data after pixel rows"},
        BadCase{"RowTooLong", "! XPM2\n1 1 1 1\na c red\naa", "Unexpected data after pixel rows"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Xpm, StepsDoneAreNotRepeated) {
    Xpm* xpm = xpm_alloc(kOneWhite.c_str());
    ASSERT_TRUE(xpm_decode_header(xpm));
    ASSERT_TRUE(xpm_decode_header(xpm));
    EXPECT_EQ(1u, xpm_get_header_data(xpm).chars_per_pixel);
    ASSERT_TRUE(xpm_decode_colors(xpm));
    ASSERT_TRUE(xpm_decode_colors(xpm));
    void* pixels = xpm_decode_pixels(xpm, XpmPixelFormatLA88, nullptr);
    ASSERT_NE(nullptr, pixels);
    free(pixels);
    xpm_free(xpm);
}

TEST(XpmDeathTest, StepsOutOfOrderAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Xpm* xpm = xpm_alloc(kOneWhite.c_str());
    EXPECT_CRASH(xpm_get_header_data(xpm), "");
    EXPECT_CRASH(xpm_decode_colors(xpm), "");
    ASSERT_TRUE(xpm_decode_header(xpm));
    EXPECT_CRASH(xpm_decode_pixels(xpm, XpmPixelFormatBGRA8888, nullptr), "");
    ASSERT_TRUE(xpm_decode_colors(xpm));
    EXPECT_CRASH(xpm_decode_pixels(xpm, XpmPixelFormatsCount, nullptr), "");
    xpm_free(xpm);
}

// 1024 x 1024 pixels of 4 bytes are within the limits but more than the device's heap: refused, not fatal.
TEST(Xpm, PixelsTheHeapCannotHoldAreRefused) {
    std::string text = "! XPM2\n1024 1024 1 1\na c red";
    std::string row(1024, 'a');
    for(int i = 0; i < 1024; i++) text += "\n" + row;
    sim_test::run([&] {
        ASSERT_LT(memmgr_get_total_heap(), 4u * 1024 * 1024);
        Xpm* xpm = xpm_alloc(text.c_str());
        ASSERT_TRUE(xpm_decode_header(xpm));
        ASSERT_TRUE(xpm_decode_colors(xpm));
        sim_test::LogCapture log;
        EXPECT_EQ(nullptr, xpm_decode_pixels(xpm, XpmPixelFormatBGRA8888, nullptr));
        EXPECT_EQ(std::vector<std::string>{"Xpm: Not enough memory for 4194304 bytes of pixels"}, log.lines('E'));
        void* grey = xpm_decode_pixels(xpm, XpmPixelFormatLA88, nullptr);
        EXPECT_NE(nullptr, grey) << "half the size still fits";
        free(grey);
        xpm_free(xpm);
    });
}

} // namespace
