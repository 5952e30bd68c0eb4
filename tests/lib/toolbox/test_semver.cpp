/*
 * Checks that version text is parsed strictly, that versions are ordered field by field, and that
 * formatting replaces the target string. The parser has to consume the whole text; prefixes,
 * suffixes, signs and blanks make it fail.
 */
#include <toolbox/semver.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A part may have up to ten digits, leading zeros included: "0000000010" is read as 10, but the
// eleven digits of "00000000001" are refused although the value is 1.
TEST(SemVer, ParsesExactlyThree32BitDecimalParts) {
    struct Case {
        const char* text;
        bool ok;
        SemVer version;
    } cases[] = {
        {"1.2.3", true, {1, 2, 3}},
        {"4294967295.0.0", true, {4294967295u, 0, 0}},
        {"0.0.4294967295", true, {0, 0, 4294967295u}},
        {"007.0000000010.0", true, {7, 10, 0}},
        {"27.15.0", true, {27, 15, 0}},
        {"1.2", false, {}},
        {"1.2.3.4", false, {}},
        {"1..3", false, {}},
        {"v1.2.3", false, {}},
        {"1.2.-3", false, {}},
        {"1.2.+3", false, {}},
        {"1.2.4294967296", false, {}},
        {"1.2.00000000001", false, {}},
        {"1.2.3 ", false, {}},
        {" 1.2.3", false, {}},
        {"1.2.", false, {}},
        {".1.2", false, {}},
        {"1.2.3-rc1", false, {}},
        {"", false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted row contains a 9, so a part the parser forgets to store shows up.
        SemVer version{9, 9, 9};
        EXPECT_EQ(semver_parse(&version, c.text), c.ok);
        if(c.ok) {
            EXPECT_EQ(version.major, c.version.major);
            EXPECT_EQ(version.minor, c.version.minor);
            EXPECT_EQ(version.patch, c.version.patch);
        }
    }
}

// The last row pairs the largest major with the largest minor and patch, which would expose a
// comparison by subtraction or by a packed sum.
TEST(SemVer, ComparesMajorThenMinorThenPatch) {
    struct Case {
        SemVer a;
        SemVer b;
        SemVerOrdering ordering;
    } cases[] = {
        {{1, 10, 0}, {1, 9, 9}, SemVerOrderingNewer},
        {{1, 9, 9}, {1, 10, 0}, SemVerOrderingOlder},
        {{2, 0, 0}, {1, 99, 99}, SemVerOrderingNewer},
        {{1, 2, 3}, {1, 2, 4}, SemVerOrderingOlder},
        {{1, 2, 3}, {1, 2, 3}, SemVerOrderingEqual},
        {{4294967295u, 0, 0}, {0, 4294967295u, 4294967295u}, SemVerOrderingNewer},
    };
    for(const Case& c : cases) EXPECT_EQ(semver_compare(&c.a, &c.b), c.ordering);
}

TEST(SemVer, FormatsAsDottedDecimal) {
    TekoString* text = teko_string_alloc_set_str("old");
    const SemVer version{4294967295u, 0, 17};
    semver_to_string(&version, text);
    EXPECT_STREQ(teko_string_get_cstr(text), "4294967295.0.17");
    teko_string_free(text);
}

} // namespace
