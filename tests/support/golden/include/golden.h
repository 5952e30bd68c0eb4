#pragma once

// Golden pictures. A test renders a frame and asks whether it is, byte for byte, the checked-in
// tests/goldens/NAME.png. On a mismatch the actual picture and a diff (differing pixels bright, the rest
// dimmed) go to golden-out/ in the build folder. A golden is written or replaced only when the environment
// variable TEKO_BLESS_GOLDENS is 1; look at every picture you bless.

#include <sim_png.h>

#include <gtest/gtest.h>

#include <string>

namespace golden {

::testing::AssertionResult matches(const std::string& name, const sim_png::Image& actual);
/** The same for text (a terminal view): tests/goldens/NAME.txt; a mismatch leaves NAME.actual.txt. */
::testing::AssertionResult matches_text(const std::string& name, const std::string& actual);

/** Where the goldens live and where mismatches are written. */
std::string golden_path(const std::string& name);
std::string output_path(const std::string& name, const char* suffix);

} // namespace golden
