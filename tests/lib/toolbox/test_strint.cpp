/*
 * Feeds number texts to the strint parsers for three integer types and checks the error code, the
 * stored value and where parsing stopped. One template runs the tables, so the types are held to
 * the same contract: leading whitespace is skipped, trailing text is left to the caller, and a
 * failure leaves the output alone. The limits of each type are tried on both sides.
 */
#include <toolbox/strint.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One row for any of the integer types. The value and rest fields are read only when the expected
// error is StrintParseNoError, so failing rows fill them with 0 and nullptr.
struct IntCase {
    const char* text;
    uint8_t base;
    StrintParseError error;
    int64_t value;
    const char* rest; // what `end` points at on success
};

template <typename T, typename Parse>
void check_cases(const char* type, Parse parse, std::initializer_list<IntCase> cases) {
    for(const IntCase& c : cases) {
        SCOPED_TRACE(std::string(type) + " '" + c.text + "' base " + std::to_string(c.base));
        // No row expects 77, so the same marker reveals a success that stored nothing and a
        // failure that stored something.
        T out = T(77);
        char* end = nullptr;
        EXPECT_EQ(parse(c.text, &end, &out, c.base), c.error);
        if(c.error == StrintParseNoError) {
            EXPECT_EQ(out, static_cast<T>(c.value));
            EXPECT_STREQ(end, c.rest);
        } else {
            EXPECT_EQ(out, T(77)) << "output written on failure";
        }
    }
}

// Base 0 takes the base from the prefix: 0x is 16, 0b is 2, a leading 0 is 8, anything else is 10.
// So "017" is 15, and "09" stops after the 0 with "9" left over. A prefix without digits counts as
// absent. The magnitude 2147483648 fits only with a minus sign. The prefix is skipped without
// changing a given base: "0x10" in base 10 is 10.
TEST(Strint, Int32PrefixesBasesAndLimits) {
    check_cases<int32_t>(
        "int32", strint_to_int32,
        {
            {"  -2147483648", 0, StrintParseNoError, INT32_MIN, ""},
            {"2147483647", 0, StrintParseNoError, INT32_MAX, ""},
            {"2147483648", 0, StrintParseOverflowError, 0, nullptr},
            {"-2147483649", 0, StrintParseOverflowError, 0, nullptr},
            {"0x7fffffff", 0, StrintParseNoError, INT32_MAX, ""},
            {"0X80000000", 0, StrintParseOverflowError, 0, nullptr},
            {"-0x80000000", 0, StrintParseNoError, INT32_MIN, ""},
            {"0x", 0, StrintParseAbsentError, 0, nullptr},
            {"0b", 0, StrintParseAbsentError, 0, nullptr},
            {"", 0, StrintParseAbsentError, 0, nullptr},
            {"   ", 0, StrintParseAbsentError, 0, nullptr},
            {"-", 0, StrintParseAbsentError, 0, nullptr},
            {"abc", 10, StrintParseAbsentError, 0, nullptr},
            {"--1", 0, StrintParseSignError, 0, nullptr},
            {"+-1", 0, StrintParseSignError, 0, nullptr},
            {"+7", 0, StrintParseNoError, 7, ""},
            {"12abc", 0, StrintParseNoError, 12, "abc"},
            {"\t\n\v\f\r 5 ", 0, StrintParseNoError, 5, " "},
            {"017", 0, StrintParseNoError, 15, ""},
            {"017", 10, StrintParseNoError, 17, ""},
            {"0", 0, StrintParseNoError, 0, ""},
            {"0", 10, StrintParseNoError, 0, ""},
            {"-0", 0, StrintParseNoError, 0, ""},
            {"09", 0, StrintParseNoError, 0, "9"},
            {"0b101", 0, StrintParseNoError, 5, ""},
            {"0B12", 0, StrintParseNoError, 1, "2"},
            {"0b1", 16, StrintParseNoError, 1, ""}, // the prefix is skipped even when the base is given
            {"0x10", 10, StrintParseNoError, 10, ""},
            {"ff", 16, StrintParseNoError, 255, ""},
            {"FFg", 16, StrintParseNoError, 255, "g"},
            {"zz", 36, StrintParseNoError, 35 * 36 + 35, ""},
            {"777", 8, StrintParseNoError, 511, ""},
        });
}

// A minus sign is refused before the value counts, so even "-0" is a sign error. The twenty nines
// exceed 64 bits too, so a check made only on a wrapped 64-bit total would not be reliable.
TEST(Strint, Uint32RefusesEverySignOfNegative) {
    check_cases<uint32_t>("uint32", strint_to_uint32,
                          {
                              {"-1", 0, StrintParseSignError, 0, nullptr},
                              {"-0", 0, StrintParseSignError, 0, nullptr},
                              {"+1", 0, StrintParseNoError, 1, ""},
                              {"4294967295", 0, StrintParseNoError, UINT32_MAX, ""},
                              {"4294967296", 0, StrintParseOverflowError, 0, nullptr},
                              {"0xFFFFFFFF", 0, StrintParseNoError, UINT32_MAX, ""},
                              {"0x100000000", 0, StrintParseOverflowError, 0, nullptr},
                              {"99999999999999999999", 0, StrintParseOverflowError, 0, nullptr},
                          });
}

// 18446744073709551616 is 2 to the power 64 and would wrap to 0 in a 64-bit accumulator, so
// overflow must be noticed while digits are added. The row with 4294967296 fails if the value
// passes through 32 bits.
TEST(Strint, Int64Limits) {
    check_cases<int64_t>("int64", strint_to_int64,
                         {
                             {"9223372036854775807", 0, StrintParseNoError, INT64_MAX, ""},
                             {"9223372036854775808", 0, StrintParseOverflowError, 0, nullptr},
                             {"-9223372036854775808", 0, StrintParseNoError, INT64_MIN, ""},
                             {"-9223372036854775809", 0, StrintParseOverflowError, 0, nullptr},
                             {"0x7FFFFFFFFFFFFFFF", 0, StrintParseNoError, INT64_MAX, ""},
                             {"18446744073709551616", 0, StrintParseOverflowError, 0, nullptr},
                             {"4294967296", 0, StrintParseNoError, 4294967296LL, ""},
                         });
}

// Callers may pass null for either output. Unparsed text, such as the "x" here, is then no error,
// and the caller gets no hint of it.
TEST(Strint, EndAndOutMayBeNull) {
    EXPECT_EQ(strint_to_int32("42", nullptr, nullptr, 0), StrintParseNoError);
    int32_t value = 0;
    EXPECT_EQ(strint_to_int32("42x", nullptr, &value, 0), StrintParseNoError);
    EXPECT_EQ(value, 42);
}

} // namespace
