/*
 * Checks the small formatter mainly by comparison: expect_like_libc prints the same arguments
 * through it and through the host's C library and demands equal text and an equal return value.
 * The integer, string and float tests feed it grids of formats and values, along with random bit
 * patterns. Where no comparison is made, the expected result is written out, as for truncation, an
 * unknown conversion, output through a callback and one rounding case of "%#g".
 */
#include <teko_printf.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Formats with both the C library and our formatter and compares text and result.
template <typename... Args> void expect_like_libc(const char* format, Args... args) {
    // Large enough for the longest output requested below, "%.1100f" with its 1102 characters, so
    // truncation never takes part in these comparisons.
    char expected[2048];
    char actual[2048];
    // Characters the formatter fails to write show up as X instead of as stale stack bytes that
    // might happen to match.
    std::memset(actual, 'X', sizeof(actual));
    int expected_result = std::snprintf(expected, sizeof(expected), format, args...);
    int actual_result = teko_printf_snprintf(actual, sizeof(actual), format, args...);
    EXPECT_STREQ(expected, actual) << "format \"" << format << "\"";
    EXPECT_EQ(expected_result, actual_result) << "format \"" << format << "\"";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

TEST(Printf, IntegersMatchTheCLibrary) {
    // Several formats pair flags that interact. A precision switches off zero padding, so "%08.3d"
    // pads with blanks; "%.0d" prints nothing for 0, while "%#.0o" still prints one 0.
    const char* formats[] = {"%d",     "%i",    "%5d",   "%-5d|", "%05d",   "%+d",  "% d",   "%.3d", "%8.3d", "%-8.3d|",
                             "%08.3d", "%.0d",  "%+.0d", "%5.0d", "%u",     "%x",   "%X",    "%#x",  "%#X",   "%o",
                             "%#o",    "%#.0o", "%#5o",  "%#08x", "%-#8x|", "%.0x", "%#.0x", "%hhd", "%hhu",  "%hd",
                             "%hu",    "%hx",   "%c",    "%3c",   "%-3c|",  "%%",   "[%d%%]"};
    // The values sit on the edges of the narrow types: 256 becomes 0 under %hhd and 65536 becomes
    // 0 under %hd.
    const int values[] = {0, 1, -1, 7, 42, -42, 255, 256, 65535, 65536, -65536, 123456789, INT32_MAX, INT32_MIN};
    // Character conversions run only with printable codes, which leaves 42 from the list. A zero
    // byte would end the string comparison early.
    for(const char* format : formats)
        for(int value : values)
            if(std::strchr(format, 'c') == nullptr || (value >= 32 && value < 127)) expect_like_libc(format, value);
}

TEST(Printf, LengthModifiersReadTheRightWidth) {
    // 0x100000000 has 32 zero low bits: a formatter that read only half of the argument would
    // print 0 instead of 4294967296.
    const long long values[] = {0, 1, -1, INT64_MAX, INT64_MIN, 0x100000000LL, -0x100000000LL, 1234567890123LL};
    for(long long value : values) {
        expect_like_libc("%ld|%lu|%lx", long(value), (unsigned long)value, (unsigned long)value);
        expect_like_libc("%lld|%llu|%llX|%llo", value, (unsigned long long)value, (unsigned long long)value,
                         (unsigned long long)value);
        expect_like_libc("%jd|%ju", intmax_t(value), uintmax_t(value));
        expect_like_libc("%zu|%zx|%zd", size_t(value), size_t(value), ptrdiff_t(value));
        expect_like_libc("%td|%tx", ptrdiff_t(value), ptrdiff_t(value));
        expect_like_libc("%+25lld|%-25lld|%025lld", value, value, value);
    }
    // A narrow conversion must consume exactly its argument so the next one is read correctly.
    expect_like_libc("%hhd %s %hd %s", 0x1ff, "a", 0x1ffff, "b");
}

TEST(Printf, StringsAndPointers) {
    const char* formats[] = {"%s", "%10s", "%-10s|", "%.3s", "%10.2s", "%-10.0s|", "%.*s"};
    const char* texts[] = {"", "a", "hello", "hello world, long text"};
    for(const char* format : formats)
        for(const char* text : texts) {
            // The star takes an int from the arguments ahead of the text, so this format needs its
            // own call; with 4, "hello" becomes "hell".
            if(std::strstr(format, "*")) {
                expect_like_libc(format, 4, text);
            } else {
                expect_like_libc(format, text);
            }
        }
    // Precision bounds the read: the text need not be terminated.
    const char unterminated[3] = {'a', 'b', 'c'};
    expect_like_libc("%.3s", unterminated);

    int object = 0;
    // C leaves the look of %p to the implementation and defines nothing for a null %s. The last
    // checks in this test therefore tie the formatter to the spelling of the library it is
    // compared with.
    expect_like_libc("%p", static_cast<void*>(&object));
    expect_like_libc("%20p|%-20p|", static_cast<void*>(&object), static_cast<void*>(&object));
    expect_like_libc("%p", static_cast<void*>(nullptr));
    expect_like_libc("%s", static_cast<const char*>(nullptr));
}

TEST(Printf, StarWidthAndPrecision) {
    expect_like_libc("%*d|", 6, 42);
    // A negative width from a star means left alignment in the absolute width: 42 followed by four
    // blanks, then the bar.
    expect_like_libc("%*d|", -6, 42);
    expect_like_libc("%.*d|", 4, 42);
    // A negative precision from a star counts as none given, so this prints 42, where the 4 above
    // gives 0042.
    expect_like_libc("%.*d|", -4, 42);
    // The arguments are taken in the order width, precision, value: 3.142 right-aligned in 12
    // columns.
    expect_like_libc("%*.*f|", 12, 3, 3.14159);
    expect_like_libc("%-*.*e|", 14, 2, -31415.9);
}

TEST(Printf, FloatsMatchTheCLibrary) {
    const char* formats[] = {"%f",      "%.0f",    "%.1f", "%.2f",   "%.10f", "%#.0f", "%12.3f", "%-12.3f|",
                             "%012.3f", "%+f",     "% f",  "%e",     "%.0e",  "%.3e",  "%#.0e",  "%E",
                             "%15.4e",  "%015.4e", "%g",   "%.0g",   "%.1g",  "%.3g",  "%.10g",  "%#g",
                             "%#.3g",   "%G",      "%12g", "%-12g|", "%F",    "%.17g", "%.20f",  "%.3F"};
    // Holds exact binary ties such as 0.125 and 2.5, which round to even (0.12 under "%.2f", 2
    // under "%.0f"), and near ties such as 0.15, whose stored value lies just below and gives 0.1
    // under "%.1f". Others carry into a new digit, like 9.9999999, or mark the limits of double:
    // the largest, the smallest normal and the smallest subnormal.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.5,
                             1.5,
                             2.5,
                             0.125,
                             0.375,
                             9.5,
                             0.05,
                             0.15,
                             0.25,
                             0.35,
                             3.14159265358979,
                             -2.718281828459045,
                             99.995,
                             9.9999999,
                             999999.5,
                             1e-5,
                             1.5e-5,
                             0.0001,
                             0.00012345,
                             123456.0,
                             1234567.0,
                             1e15,
                             1e16,
                             1e21,
                             1e22,
                             1e100,
                             -1e-100,
                             1.7976931348623157e308,
                             2.2250738585072014e-308,
                             4.9406564584124654e-324,
                             0.1,
                             0.2,
                             0.3,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             100.0,
                             1e-4,
                             9.9999e-5,
                             5e-7};
    for(const char* format : formats)
        for(double value : values) {
            // The C library drops the kept zeros when "%#g" rounds up into a new decade.
            if(std::strcmp(format, "%#g") == 0 && value == 999999.5) continue;
            expect_like_libc(format, value);
        }
    char buffer[32];
    // Six significant digits round 999999.5 up to 1000000. Its exponent 6 is no longer below the
    // precision, so %g switches to scientific form, and the # flag keeps the five zeros.
    teko_printf_snprintf(buffer, sizeof(buffer), "%#g", 999999.5);
    EXPECT_STREQ("1.00000e+06", buffer);
}

TEST(Printf, FloatsSpecialValues) {
    // Upper-case conversions print these values in capitals, and the zero flag has no effect on
    // them: "%08f" pads infinity with blanks.
    const char* formats[] = {"%f", "%e", "%g", "%F", "%E", "%G", "%8f|", "%-8f|", "%08f", "%+f", "% e"};
    const double values[] = {INFINITY, -INFINITY, NAN, -NAN};
    for(const char* format : formats)
        for(double value : values) expect_like_libc(format, value);
}

TEST(Printf, FloatsExactOverRandomValues) {
    // The expansion is exact, so even long outputs and ties must agree with the C library digit for digit.
    std::mt19937_64 random(12345);
    const char* formats[] = {"%.17e", "%.25f", "%.3f", "%g", "%.15g", "%.0f", "%.40e"};
    for(int i = 0; i < 3000; i++) {
        // Any 64-bit pattern is taken as a double, which spreads the values over the whole
        // exponent range instead of gathering them near 1. Patterns for infinity and NaN are
        // skipped, as the test above covers them.
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        if(!std::isfinite(value)) continue;
        for(const char* format : formats) expect_like_libc(format, value);
        // Values with few binary digits produce ties at short precisions.
        double tie = double(int64_t(random() % 200000) - 100000) / 8.0;
        // An odd number of eighths ends in 125, 375, 625 or 875 thousandths, exactly halfway for
        // "%.2f".
        expect_like_libc("%.2f|%.1e|%.3g", tie, tie, tie);
    }
    expect_like_libc("%.330f", 1e-320);
    // The smallest subnormal is 2^-1074 and has exactly 1074 decimals, so 1100 show the full
    // expansion and the zeros after it.
    expect_like_libc("%.1100f", 4.9406564584124654e-324);
    expect_like_libc("%f", 1.7976931348623157e308);
    expect_like_libc("%Lf|%Le", 1.25L, 1.25L);
}

#pragma GCC diagnostic pop

// The size includes the terminator: 5 leaves room for "hell" and 6 for "hello".
struct TruncationCase {
    size_t size;
    const char* expected;
};

TEST(Printf, TruncatesAndStillCountsEverything) {
    const TruncationCase cases[] = {{1, ""}, {2, "h"}, {5, "hell"}, {6, "hello"}, {7, "hello "}, {100, "hello 42"}};
    for(const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof(buffer));
        // The result is the length of the full text, 8 for "hello 42", however little of it fits.
        // Callers can detect truncation by comparing it with the size.
        EXPECT_EQ(8, teko_printf_snprintf(buffer, c.size, "hello %d", 42));
        EXPECT_STREQ(c.expected, buffer) << "size " << c.size;
        // The last case announces 100 bytes for a 16-byte buffer. Its text fits, but there is no
        // byte at index 100 to look at.
        if(c.size < sizeof(buffer)) {
            EXPECT_EQ('X', buffer[c.size]) << "wrote past the limit, size " << c.size;
        }
    }
    char untouched = 'X';
    // With size 0 not even the terminator may be written. The null buffer below is then allowed
    // too, which lets a caller measure a text before allocating room for it.
    EXPECT_EQ(8, teko_printf_snprintf(&untouched, 0, "hello %d", 42));
    EXPECT_EQ('X', untouched);
    EXPECT_EQ(3, teko_printf_snprintf(nullptr, 0, "%s", "abc"));
}

// Goes around the compiler's format check.
int format_unchecked(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = teko_printf_vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

TEST(Printf, UnknownConversionIsAnError) {
    char buffer[16];
    // The exact code is left open; callers may rely only on its being negative.
    EXPECT_LT(format_unchecked(buffer, sizeof(buffer), "%y", 1), 0);
}

struct Collected {
    std::string text;
};

TEST(Printf, FunctionOutputReceivesEveryByte) {
    Collected collected;
    // The lambda captures nothing so that it converts to a plain function pointer; the string to
    // append to travels through the context pointer.
    int result = teko_printf_fctprintf([](char c, void* context) { static_cast<Collected*>(context)->text += c; },
                                       &collected, "%s=%04x%c", "key", 0xbeef, '\0');
    EXPECT_EQ(9, result);
    // The explicit length keeps the zero byte that %c printed: 4 for "key=", 4 for "beef" and 1
    // for the zero make 9. A terminator passed to the callback would show up as a tenth byte.
    EXPECT_EQ(std::string("key=beef\0", 9), collected.text);
}

} // namespace
