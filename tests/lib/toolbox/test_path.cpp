/*
 * Runs path helpers over tables of inputs and compares the text they leave behind, edge cases such
 * as empty paths, repeated slashes and stray whitespace included. The tables share one pattern: a
 * row names the inputs and the exact expected output, and SCOPED_TRACE prints the inputs when a
 * row fails. Output strings mostly start with leftover text, so a helper that appends where it
 * should replace is caught. Two separate tests pass a helper its own buffer as input.
 */
#include <toolbox/path.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Ties a TekoString to a scope: it is allocated on construction and freed on destruction, so a
// test body needs no cleanup on any exit path.
struct String {
    TekoString* s;
    explicit String(const char* text = "") : s(teko_string_alloc_set_str(text)) {}
    ~String() { teko_string_free(s); }
    std::string str() const { return teko_string_get_cstr(s); }
};

// Only the last extension goes: "a.tar.gz" becomes "a.tar". The two trimming helpers part ways on
// "/.hidden": path_extract_filename keeps the name, path_extract_filename_no_ext returns "". A
// trailing slash makes the filename empty, while the basename steps back over it, so "/ext/apps/"
// gives "" and "apps". A path without a slash is its own dirname.
TEST(Path, ExtractsNamesAndDirectories) {
    struct Case {
        const char* path;
        const char* filename;
        const char* filename_trimmed;
        const char* filename_no_ext;
        const char* basename;
        const char* dirname;
    } cases[] = {
        {"/ext/a.tar.gz", "a.tar.gz", "a.tar", "a.tar", "a.tar.gz", "/ext"},
        {"/.hidden", ".hidden", ".hidden", "", ".hidden", ""},
        {"/file.txt", "file.txt", "file", "file", "file.txt", ""},
        {"name", "name", "name", "name", "name", "name"},
        {"/ext/apps/", "", "", "", "apps", "/ext"},
        {"/ext", "ext", "ext", "ext", "ext", ""},
        {"/", "", "", "", "", ""},
        {"", "", "", "", "", ""},
        {" /ext/log.txt \r\n", "log.txt \r\n", "log", "log", "log.txt", "/ext"},
        {"/ext.d/readme", "readme", "readme", "readme", "readme", "/ext.d"},
        {"dir/sub//", "", "", "", "sub", "dir"},
        {"a.b", "a.b", "a", "a", "a.b", "a.b"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.path + "'");
        String path(c.path);
        // One output string serves all five calls, so each must overwrite what the previous one
        // left, also when the answer is empty.
        String out("stale");
        path_extract_filename(path.s, out.s, false);
        EXPECT_EQ(out.str(), c.filename);
        path_extract_filename(path.s, out.s, true);
        EXPECT_EQ(out.str(), c.filename_trimmed);
        path_extract_filename_no_ext(c.path, out.s);
        EXPECT_EQ(out.str(), c.filename_no_ext);
        path_extract_basename(c.path, out.s);
        EXPECT_EQ(out.str(), c.basename);
        path_extract_dirname(c.path, out.s);
        EXPECT_EQ(out.str(), c.dirname);
    }
}

// Input and output are the same string here, so the helper must not clear its output before it has
// read the path.
TEST(Path, ExtractFilenameIntoItsOwnString) {
    String path("/ext/apps/clock.js");
    path_extract_filename(path.s, path.s, true);
    EXPECT_EQ(path.str(), "clock");
}

// Both ways of joining must agree. Whitespace and slashes around the suffix are dropped and one
// separator is put in, except after an empty path: "" plus "x" stays relative as "x". A suffix of
// nothing but slashes and blanks still leaves the separator, so "/ext" becomes "/ext/".
TEST(Path, AppendAndConcatTrimTheSuffix) {
    struct Case {
        const char* path;
        const char* suffix;
        const char* result;
    } cases[] = {
        {"/ext/", " apps/ ", "/ext/apps"},
        {"/", "x", "/x"},
        {"", "x", "x"},
        {"/ext", " // \t\n", "/ext/"},
        {"/ext", "//a/b//", "/ext/a/b"},
        {" /ext// \r", "\tf.txt", "/ext/f.txt"},
        {"//", "x", "/x"},
        {"rel", "x", "rel/x"},
        {"", "", ""},
        {"/", "", "/"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.path + "' + '" + c.suffix + "'");
        String path(c.path);
        path_append(path.s, c.suffix);
        EXPECT_EQ(path.str(), c.result);
        String out("stale");
        path_concat(c.path, c.suffix, out.s);
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(Path, AppendASuffixTakenFromThePathItself) {
    String path("/ext/name");
    // Offset 5 skips "/ext/", so the suffix "name" lies inside the buffer being extended. It has
    // to survive the trimming, growth or move of that buffer.
    path_append(path.s, teko_string_get_cstr(path.s) + 5);
    EXPECT_EQ(path.str(), "/ext/name/name");
}

// In "/a/./b/../../../c" two ".." remove b and a, and the third is dropped at the root, whatever
// the flag says. The flag matters for relative paths: "../x/../../y" gives "../../y" with it and
// "y" without.
TEST(Path, NormalizeResolvesDotsWithinTheRoot) {
    struct Case {
        const char* path;
        bool allow_escape_root;
        const char* initial;
        const char* result;
    } cases[] = {
        {"/a/./b/../../../c", false, "", "/c"},
        {"/a/./b/../../../c", true, "", "/c"},
        {"../x/../../y", true, "", "../../y"},
        {"../x/../../y", false, "", "y"},
        {"a/../../b.js", true, "", "../b.js"},
        {"lib/./util.js", false, "", "lib/util.js"},
        {"//a///b/", false, "", "/a/b"},
        {"/", false, "", "/"},
        {"/..", true, "", "/"},
        {"", false, "", ""},
        {".", false, "", ""},
        {"..", true, "", ".."},
        {"a/..", true, "", ""},
        {"x/y", false, "base/", "base/x/y"},
        {"x/y", false, "base", "base/x/y"},
        {"../y", true, "base", "base/../y"},
        {"/abs", false, "ignored", "/abs"},
        {"a/.../b", false, "", "a/.../b"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.path + "' escape " + (c.allow_escape_root ? "on" : "off"));
        // The output's earlier text is an input here: a relative path is joined to it, an absolute
        // one replaces it. A ".." does not climb into that base, so "base" with "../y" gives
        // "base/../y".
        String out(c.initial);
        path_normalize(c.path, out.s, c.allow_escape_root);
        EXPECT_EQ(out.str(), c.result);
    }
}

// After the prefix the path must end or continue with a slash, which is why "/data" does not match
// "/datax/f". Trailing slashes on either side are ignored. An empty prefix matches relative or
// empty paths, not "/f".
TEST(Path, ReplacePrefixOnlyOnComponentBoundaries) {
    struct Case {
        const char* path;
        const char* old_prefix;
        const char* new_prefix;
        bool ok;
        const char* result;
    } cases[] = {
        {"/datax/f", "/data", "/ext/apps_data/app", false, nullptr},
        {"/data/f", "/data", "/ext/apps_data/app", true, "/ext/apps_data/app/f"},
        {"/data", "/data", "/ext/apps_data/app", true, "/ext/apps_data/app"},
        {"/data", "/data/", "/ext/d/", true, "/ext/d"},
        {"/data/", "/data", "/ext/d", true, "/ext/d"},
        {"/data/sub/ ", "/data//", "/n", true, "/n/sub"},
        {"/other/f", "/data", "/n", false, nullptr},
        {"/dat", "/data", "/n", false, nullptr},
        {"/f", "/", "/ext", true, "/ext/f"},
        {"/f", "///", "/ext", true, "/ext/f"},
        {"f", "", "/ext", true, "/ext/f"},
        {"/f", "", "/ext", false, nullptr},
        {"", "", "/ext", true, "/ext"},
        {"/a/b/", "/a", "", true, "/b"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.path + "' '" + c.old_prefix + "' -> '" + c.new_prefix + "'");
        String out("untouched");
        EXPECT_EQ(path_replace_prefix(c.path, c.old_prefix, c.new_prefix, out.s), c.ok);
        // Refused rows have a null result, so the condition also keeps a null pointer out of the
        // std::string comparison.
        EXPECT_EQ(out.str(), c.ok ? c.result : "untouched");
    }
}

} // namespace
