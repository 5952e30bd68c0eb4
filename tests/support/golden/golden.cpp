// Comparison of frames with checked-in PNG files.

#include "golden.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace golden {

namespace {

// Only the exact value 1 counts; unset, empty or "true" leaves the goldens untouched.
bool blessing() {
    const char* v = std::getenv("TEKO_BLESS_GOLDENS");
    return v && std::strcmp(v, "1") == 0;
}

// The diff has the shape of the actual frame. When width, height or channel count disagree, every
// pixel counts as differing, and the test of `differs` in the loop keeps expected.pixels from
// being indexed with an offset made for another shape.
sim_png::Image diff_of(const sim_png::Image& expected, const sim_png::Image& actual) {
    sim_png::Image diff = actual;
    const uint32_t ch = actual.channels;
    for(size_t p = 0; p < size_t(actual.width) * actual.height; p++) {
        bool differs =
            expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels;
        for(uint32_t c = 0; c < ch && !differs; c++) differs = expected.pixels[p * ch + c] != actual.pixels[p * ch + c];
        // A differing colour pixel becomes 255, 0, 0; a matching one is dimmed to a quarter, so
        // 200 turns into 50.
        for(uint32_t c = 0; c < ch; c++) {
            uint8_t& v = diff.pixels[p * ch + c];
            if(differs) v = (ch == 3 && c != 0) ? 0 : 255; // red on colour, white on grey
            else v = uint8_t(v / 4);
        }
    }
    return diff;
}

// The first two folders of the test's place under tests/ ("services/ui"); empty for a file elsewhere. The name
// is the checkout's own ("tests/..."): build paths stay out of `__FILE__`.
std::string area_of(const char* test_file) {
    // The added slash lets a path that starts with "tests/" match "/tests/" too; a null path
    // becomes "/" and finds nothing.
    const std::string file = std::string("/") + (test_file ? test_file : "");
    // The last match counts, so a folder called tests higher up does not shift the result.
    const size_t tests = file.rfind("/tests/");
    if(tests == std::string::npos) return "";
    const size_t floor = tests + std::strlen("/tests/");
    // For "/tests/services/ui/gui/a.cpp" floor is 7, the slash after services is at 15 and the one
    // after ui at 18, which yields "services/ui". With one folder, as in "tests/services/a.cpp",
    // there is no second slash and the area is empty.
    const size_t second = file.find('/', file.find('/', floor) + 1);
    return second == std::string::npos ? "" : file.substr(floor, second - floor);
}

std::string in_area(const char* root, const char* test_file) {
    const std::string area = area_of(test_file);
    return area.empty() ? std::string(root) : std::string(root) + "/" + area;
}

// Makes the folder and those above it that are missing.
void make_folders(const std::string& folder) {
    // Starting at 1 skips the leading slash of an absolute path: "/a/b/c" makes "/a", "/a/b" and,
    // after the loop, the whole. Results are ignored because mkdir also fails on a folder that
    // already exists.
    for(size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        mkdir(folder.substr(0, at).c_str(), 0755);
    }
    mkdir(folder.c_str(), 0755);
}

} // namespace

std::string golden_path(const std::string& name, const char* test_file) {
    return in_area(TEKO_GOLDEN_DIR, test_file) + "/" + name + ".png";
}

// Creates the folder as a side effect, so the caller can write to the returned path at once.
std::string output_path(const std::string& name, const char* suffix, const char* test_file) {
    const std::string folder = in_area(TEKO_GOLDEN_OUT_DIR, test_file);
    make_folders(folder);
    return folder + "/" + name + suffix + ".png";
}

::testing::AssertionResult matches(const std::string& name, const sim_png::Image& actual, const char* test_file) {
    const std::string path = golden_path(name, test_file);
    if(blessing()) {
        if(!sim_png::write_file(path, actual)) {
            return ::testing::AssertionFailure() << "cannot write " << path << ": " << std::strerror(errno);
        }
        return ::testing::AssertionSuccess() << "blessed " << path;
    }
    sim_png::Image expected;
    std::string error;
    // Both failure branches need this path; the folder is therefore made even when the frame
    // matches.
    const std::string actual_path = output_path(name, ".actual", test_file);
    if(!sim_png::read_file(path, expected, error)) {
        sim_png::write_file(actual_path, actual);
        return ::testing::AssertionFailure() << "no golden " << path << " (" << error << "); the frame is in "
                                             << actual_path << ", bless with TEKO_BLESS_GOLDENS=1";
    }
    if(expected == actual) return ::testing::AssertionSuccess();
    sim_png::write_file(actual_path, actual);
    const std::string diff_path = output_path(name, ".diff", test_file);
    sim_png::write_file(diff_path, diff_of(expected, actual));
    // Counts bytes, not pixels: a colour pixel wrong in all three channels adds 3. It stays 0 when
    // the shapes disagree, and the sizes in the message then show the difference.
    size_t differing = 0;
    if(expected.width == actual.width && expected.height == actual.height && expected.channels == actual.channels) {
        for(size_t i = 0; i < actual.pixels.size(); i++) differing += expected.pixels[i] != actual.pixels[i];
    }
    return ::testing::AssertionFailure() << name << ": the frame differs from " << path << " (" << actual.width << "x"
                                         << actual.height << "x" << actual.channels << " against " << expected.width
                                         << "x" << expected.height << "x" << expected.channels << ", " << differing
                                         << " bytes differ); see " << actual_path << " and " << diff_path;
}

::testing::AssertionResult matches_text(const std::string& name, const std::string& actual, const char* test_file) {
    const std::string path = in_area(TEKO_GOLDEN_DIR, test_file) + "/" + name + ".txt";
    if(blessing()) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && std::fwrite(actual.data(), 1, actual.size(), f) == actual.size();
        if(f) std::fclose(f);
        if(!ok) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "blessed " << path;
    }
    std::string expected;
    if(FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) expected.append(buffer, n);
        std::fclose(f);
    } else {
        // Stands for the missing text, so that an empty `actual` still fails; the message then
        // gives 10 as the expected size.
        expected = "\x01no golden";
    }
    if(expected == actual) return ::testing::AssertionSuccess();
    const std::string folder = in_area(TEKO_GOLDEN_OUT_DIR, test_file);
    make_folders(folder);
    const std::string actual_path = folder + "/" + name + ".actual.txt";
    if(FILE* f = std::fopen(actual_path.c_str(), "wb")) {
        std::fwrite(actual.data(), 1, actual.size(), f);
        std::fclose(f);
    }
    // First differing byte: "abc" against "abd" gives 2. If one text is a prefix of the other, it
    // is the shorter length.
    size_t at = 0;
    while(at < expected.size() && at < actual.size() && expected[at] == actual[at]) at++;
    return ::testing::AssertionFailure() << name << ": the text differs from " << path << " from byte " << at << " ("
                                         << expected.size() << " against " << actual.size() << " bytes); see "
                                         << actual_path;
}

} // namespace golden
