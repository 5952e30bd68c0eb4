#pragma once

// Golden pictures. A test renders a frame and asks whether it is, byte for byte, the checked-in
// tests/goldens/AREA/NAME.png, AREA being the first two folders of the asking test's own place under tests/
// (tests/services/ui/gui/... asks tests/goldens/services/ui/). On a mismatch the actual picture and a diff
// (differing pixels bright, the rest dimmed) go to golden-out/AREA/ in the build folder. A golden is written or
// replaced only when the environment variable TEKO_BLESS_GOLDENS is 1; look at every picture you bless.

#include <sim_png.h>

#include <gtest/gtest.h>

#include <string>

namespace golden {

// `test_file` is the asking test's source, the caller's by default.
::testing::AssertionResult matches(const std::string& name, const sim_png::Image& actual,
                                   const char* test_file = __builtin_FILE());
/** The same for text (a terminal view): tests/goldens/AREA/NAME.txt; a mismatch leaves NAME.actual.txt. */
::testing::AssertionResult matches_text(const std::string& name, const std::string& actual,
                                        const char* test_file = __builtin_FILE());

/** Where the goldens of the test live and where its mismatches are written. */
std::string golden_path(const std::string& name, const char* test_file = __builtin_FILE());
std::string output_path(const std::string& name, const char* suffix, const char* test_file = __builtin_FILE());

} // namespace golden
