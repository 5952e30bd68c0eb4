// The animation reader against files written by the tests' own encoder: what opens, what each encoding
// draws, how frames step through sections, and that no malformed frame writes past a buffer.

#include "anim_test_file.h"

#include <anim_file/anim_file.h>

#include <core/memmgr.h>
#include <core/memmgr_heap.h>

#include <core_test.h>
#include <crash_test.h>
#include <log_capture.h>
#include <sim_test.h>
#include <storage_board.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using anim_test::Frame;
using anim_test::Section;

// Builds small animation files in memory with anim_test::File, opens them through the reader's
// public calls and compares flags, indexes and pixels with written-out values. Tables drive the
// open, draw and bad-frame tests; the rest play sections, shift the picture, provoke fatal calls
// or go through storage. Most tests use Reader, which keeps the file bytes, the handle and the
// output together and makes the calls in the order they need: open, set the output buffer, then
// ask for frames. The environment below starts the core once, before the first test.
struct CoreEnvironment : ::testing::Environment {
    void SetUp() override { sim_test::init_core_once(); }
};
// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* core_environment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

// Refused files and failed frames log this same line, so the tables can check that one error was
// reported but not which rule caught it. Each bad case must therefore break a single thing.
constexpr const char* kErrorLine = "AnimFile: Error! Enable ANIM_FILE_DETAILED_ERRORS for detail";

// A Bgr888 frame of pixels b, g, r given as 0xRRGGBB words.
std::vector<uint8_t> bgr(std::initializer_list<uint32_t> colours) {
    // The low byte goes out first: 0x102030 becomes 30 20 10.
    std::vector<uint8_t> out;
    for(uint32_t c : colours) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
    }
    return out;
}

// The high digit of 0x10 says that all pixels are given, so there is no mask and the list must
// hold width * height colours. The low digit 0 means raw pixels.
Frame full(std::initializer_list<uint32_t> colours) {
    return Frame{0x10, 0, {}, bgr(colours)};
}

// Two good frames of a 3 x 2 picture.
anim_test::File two_frames() {
    // Size and colour format stay at the writer's defaults, 3 x 2 with three bytes per pixel, so
    // each frame has 18 bytes of pixels.
    anim_test::File f;
    f.frames = {full({1, 2, 3, 4, 5, 6}), full({7, 8, 9, 10, 11, 12})};
    return f;
}

// Ties the handle to the memory it works with. The destructor body runs before the members go, so
// the handle is freed while the file bytes and the output still exist.
struct Reader {
    std::vector<uint8_t> bytes;
    AnimFile* anim = nullptr;
    std::vector<uint32_t> out;

    // An output size of 0 stands for the size of the picture. Other sizes are for files opened
    // with the intermediate buffer, since without it a size that differs is fatal.
    explicit Reader(const anim_test::File& file, AnimFileOption option = AnimFileOptionNone, size_t out_w = 0,
                    size_t out_h = 0)
        : bytes(file.bytes()) {
        anim = anim_file_alloc_from_memory(bytes.data(), bytes.size(), option);
        // A refused open leaves the handle null and the output empty, so a test has to assert on
        // the handle before it asks for a frame.
        if(!anim) return;
        const size_t w = out_w ? out_w : file.width, h = out_h ? out_h : file.height;
        // A recognisable fill: a pixel that the reader leaves alone still reads 0xDEADBEEF, which
        // the test with the larger output relies on.
        out.assign(w * h, 0xDEADBEEF);
        anim_file_set_out_buf(anim, w, h, out.data());
    }
    ~Reader() {
        if(anim) anim_file_free(anim);
    }
    AnimFileFrameInfo frame() { return anim_file_frame(anim); }
    // The output as 0xRRGGBB words (alpha checked apart).
    std::vector<uint32_t> rgb() const {
        std::vector<uint32_t> v;
        for(uint32_t p : out) v.push_back(p & 0xFFFFFF);
        return v;
    }
};

// One way to spoil a good file. The first function edits the description before it is encoded, the
// second edits the finished bytes, for damage such as a cut file where the writer would otherwise
// compute matching lengths. Either may be null.
struct OpenCase {
    const char* name;
    std::function<void(anim_test::File&)> change;
    std::function<void(std::vector<uint8_t>&)> patch; // applied to the bytes afterwards
};

class AnimOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(AnimOpen, RefusesTheFile) {
    // The starting point opens without error, so the one edit of the case is what causes the
    // refusal.
    anim_test::File file = two_frames();
    if(GetParam().change) GetParam().change(file);
    std::vector<uint8_t> bytes = file.bytes();
    if(GetParam().patch) GetParam().patch(bytes);
    sim_test::LogCapture log;
    EXPECT_EQ(nullptr, anim_file_alloc_from_memory(bytes.data(), bytes.size(), AnimFileOptionNone));
    EXPECT_EQ(std::vector<std::string>{kErrorLine}, log.lines('E'));
}

// The header takes 34 bytes and the lone "default" record 12 + 8 = 20, so b[34 + 19] is the zero
// that ends its name and frames start at byte 54. b[7] is the last character of the signature.
// Adding or dropping one byte makes the file disagree with the lengths in its header.
INSTANTIATE_TEST_SUITE_P(Table, AnimOpen,
                         ::testing::Values(OpenCase{"Signature", nullptr, [](auto& b) { b[7] = '2'; }},
                                           OpenCase{"Flags", [](auto& f) { f.flags = 1; }, nullptr},
                                           OpenCase{"ColorFormat", [](auto& f) { f.color_format = 3; }, nullptr},
                                           OpenCase{"WidthZero", [](auto& f) { f.width = 0; }, nullptr},
                                           OpenCase{"HeightZero", [](auto& f) { f.height = 0; }, nullptr},
                                           OpenCase{"NoSections", [](auto& f) { f.section_count = 0; }, nullptr},
                                           OpenCase{"NoFrames", [](auto& f) { f.frame_count = 0; }, nullptr},
                                           OpenCase{"OneByteLonger", nullptr, [](auto& b) { b.push_back(0); }},
                                           OpenCase{"OneByteShorter", nullptr, [](auto& b) { b.pop_back(); }},
                                           OpenCase{"HeaderCut", nullptr, [](auto& b) { b.resize(20); }},
                                           OpenCase{"ChunkNotEndingInZero", nullptr, [](auto& b) { b[34 + 19] = 'x'; }},
                                           OpenCase{"FirstNotDefault",
                                                    [](auto& f) {
                                                        // The range is right for two frames, so the name
                                                        // alone decides.
                                                        f.sections = {{0, 1, "other"}};
                                                    },
                                                    nullptr},
                                           OpenCase{"FirstNotOverAllFrames",
                                                    [](auto& f) {
                                                        // With two frames the first record has to run from 0
                                                        // to 1; ending at 0 leaves frame 1 out.
                                                        f.sections = {{0, 0, "default"}};
                                                    },
                                                    nullptr},
                                           OpenCase{"FirstAtAnotherOffset",
                                                    [](auto& f) {
                                                        // Frame 0 lies at 34 + 20 = 54, so 35 points into
                                                        // the section records.
                                                        f.sections = {{0, 1, "default", 35}};
                                                    },
                                                    nullptr},
                                           OpenCase{"MoreRecordsThanDeclared",
                                                    [](auto& f) {
                                                        // More records than the count is refused, while
                                                        // fewer records than the count is accepted, as the
                                                        // test after this table shows.
                                                        f.sections = {{0, 1, "default"}, {1, 1, "b"}};
                                                        f.section_count = 1;
                                                    },
                                                    nullptr},
                                           OpenCase{"StartAboveEnd",
                                                    [](auto& f) {
                                                        // Both indexes exist, so it is their order that is
                                                        // wrong.
                                                        f.sections = {{0, 1, "default"}, {1, 0, "b"}};
                                                    },
                                                    nullptr},
                                           OpenCase{"EndPastLastFrame",
                                                    [](auto& f) {
                                                        // The last index is 1, so an end of 2 is one past
                                                        // it.
                                                        f.sections = {{0, 1, "default"}, {1, 2, "b"}};
                                                    },
                                                    nullptr},
                                           OpenCase{"OffsetBeforeFrames",
                                                    [](auto& f) {
                                                        // The two records take 20 + 14 bytes, which puts the
                                                        // first frame at 68; offset 10 is still inside the
                                                        // header.
                                                        f.sections = {{0, 1, "default"}, {1, 1, "b", 10}};
                                                    },
                                                    nullptr},
                                           OpenCase{"OffsetPastFrames",
                                                    [](auto& f) {
                                                        // The whole file is 68 + 2 * 23 = 114 bytes long.
                                                        f.sections = {{0, 1, "default"}, {1, 1, "b", 100000}};
                                                    },
                                                    nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimFile, FewerRecordsThanDeclaredAndATailOpen) {
    anim_test::File file = two_frames();
    file.section_count = 5;
    // A record needs at least 13 bytes, twelve of numbers and the zero after its name, so these 12
    // cannot be taken for one. The writer adds them to its frame offsets too, so "default" points
    // at 34 + 20 + 12 = 66, where frame 0 then lies.
    file.sections_length_delta = 12; // a tail shorter than a record, all zero
    Reader r(file);
    ASSERT_NE(nullptr, r.anim);
    AnimFileInfo info = anim_file_info(r.anim);
    EXPECT_EQ(3u, info.width);
    EXPECT_EQ(2u, info.height);
    EXPECT_EQ(10u, info.fps);
    EXPECT_EQ(2u, info.frames);
    // No section was set, yet the first call reports a switch: a freshly opened file behaves as if
    // "default" had been requested.
    EXPECT_EQ(AnimFileFrameFlagSwitchToRequested, r.frame().flags);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6}), r.rgb());
}

struct DrawCase {
    const char* name;
    uint8_t color_format;
    std::vector<Frame> frames;
    std::vector<uint32_t> expected; // 0xAARRGGBB after the last frame
};

class AnimDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(AnimDraw, GivesThePixels) {
    const DrawCase& c = GetParam();
    anim_test::File file;
    file.color_format = c.color_format;
    file.frames = c.frames;
    Reader r(file);
    ASSERT_NE(nullptr, r.anim);
    // All frames go into the same output, so a masked frame builds on the one before it. The index
    // in the message names the frame that failed.
    for(size_t i = 0; i < c.frames.size(); i++) ASSERT_FALSE(r.frame().flags & AnimFileFrameFlagError) << i;
    EXPECT_EQ(c.expected, r.out);
}

const uint32_t O = 0xFF000000; // opaque

// In the first byte of a frame the high digit picks the mask and the low digit the pixel coding: 0
// raw, 1 run length, 2 QOI. A run-length record holds a count in its low seven bits; the top bit
// marks literal blocks, so 0x82 is two of them. QOI differences are stored plus 2, so 3, 1, 2 mean
// +1, -1, 0 and turn 0x102030 into 0x111F30. In the LUMA case green grows by 5, red by 5 - 1 = 4
// and blue by 5 + 2 = 7, giving 0x68696B.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimDraw,
    ::testing::Values(
        DrawCase{"Bgr888Raw",
                 0,
                 {full({0x102030, 2, 3, 4, 5, 0xFFFFFF})},
                 {O | 0x102030, O | 2, O | 3, O | 4, O | 5, 0xFFFFFFFF}},
        // Grey levels are the nibble times 16: white is 0xF0.
        DrawCase{"Gray4HighNibbleFirst",
                 1,
                 {Frame{0x10, 0, {}, {0xF1, 0x23, 0x45}}},
                 {O | 0xF0F0F0, O | 0x101010, O | 0x202020, O | 0x303030, O | 0x404040, O | 0x505050}},
        DrawCase{"Bgra8888KeepsAlpha",
                 2,
                 {Frame{0x10, 0, {}, {1, 2, 3, 0x80, 0, 0, 0, 0, 9, 9, 9, 9, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}}},
                 {0x80030201, 0, 0x09090909, 0x01010101, 0x02020202, 0x03030303}},
        // Records: four copies of one block, then a literal of two blocks.
        DrawCase{"RunLengthBlocks",
                 0,
                 {Frame{0x11, 0, {}, {0x04, 1, 2, 3, 0x82, 4, 5, 6, 7, 8, 9}}},
                 {O | 0x030201, O | 0x030201, O | 0x030201, O | 0x030201, O | 0x060504, O | 0x090807}},
        // RGB, a run of 2, DIFF (+1, -1, 0), INDEX of the first colour, RGBA with alpha 0x40.
        DrawCase{"QoiChunks",
                 0,
                 {Frame{0x12,
                        0,
                        {},
                        {0xFE, 0x10, 0x20, 0x30, 0xC1, 0x40 | (3 << 4) | (1 << 2) | 2,
                         uint8_t((0x10 * 3 + 0x20 * 5 + 0x30 * 7 + 255 * 11) % 64), 0xFF, 1, 2, 3, 0x40}}},
                 {O | 0x102030, O | 0x102030, O | 0x102030, O | 0x111F30, O | 0x102030, 0x40010203}},
        // LUMA: green +5, red and blue relative to it (dr - dg = -1, db - dg = +2).
        DrawCase{"QoiLuma",
                 0,
                 {Frame{0x12, 0, {}, {0xFE, 100, 100, 100, 0x80 | (5 + 32), uint8_t((-1 + 8) << 4 | (2 + 8)), 0xC3}}},
                 {O | 0x646464, O | 0x68696B, O | 0x68696B, O | 0x68696B, O | 0x68696B, O | 0x68696B}},
        // The second frame changes only the marked pixels.
        DrawCase{"BitmapMaskDelta",
                 0,
                 {full({1, 2, 3, 4, 5, 6}), anim_test::bitmap_frame("010001", bgr({7, 8}))},
                 {O | 1, O | 7, O | 3, O | 4, O | 5, O | 8}},
        DrawCase{"RleMaskFirstBlack",
                 0,
                 {full({1, 2, 3, 4, 5, 6}), anim_test::rle_frame(false, {2, 3}, bgr({7, 8, 9}))},
                 {O | 1, O | 2, O | 7, O | 8, O | 9, O | 6}},
        // Runs of 0 only switch the colour; marked pixels past the last row are ignored.
        DrawCase{"RleMaskFirstWhite",
                 0,
                 {full({1, 2, 3, 4, 5, 6}), anim_test::rle_frame(true, {1, 0, 1, 3, 9}, bgr({7, 8, 9}))},
                 {O | 7, O | 8, O | 3, O | 4, O | 5, O | 9}},
        DrawCase{"FullyBlackChangesNothing",
                 0,
                 {full({1, 2, 3, 4, 5, 6}), Frame{0x00, 0, {}, {}}},
                 {O | 1, O | 2, O | 3, O | 4, O | 5, O | 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimFile, RunOfSevenTakesTheLongForm) {
    // Three bits could hold 7, but that value announces the long form, so a run of exactly 7 costs
    // 3 + 8 = 11 bits.
    anim_test::BitWriter w;
    w.run(7);
    EXPECT_EQ(11u, w.bits);
    EXPECT_EQ((std::vector<uint8_t>{0xE0, 0xE0}), w.bytes); // 111 00000111
    anim_test::File file;
    // One pixel wider than the run, so the last pixel shows whether the reader stops in time: it
    // must keep the 0 of the first frame.
    file.width = 8;
    file.height = 1;
    file.frames = {Frame{0x10, 0, {}, std::vector<uint8_t>(24, 0)},
                   anim_test::rle_frame(true, {7}, std::vector<uint8_t>(21, 0xFF))};
    Reader r(file);
    r.frame();
    r.frame();
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}),
              r.rgb());
}

// The two maxima go into the header and stay computed at -1. Setting one lets the header promise
// less than the frame carries: 5 mask bits where the frame has 6, or 3 pixel bytes where it has 4.
struct BadFrameCase {
    const char* name;
    uint8_t color_format;
    Frame frame;
    int64_t max_mask = -1, max_pixel = -1;
};

class AnimBadFrame : public ::testing::TestWithParam<BadFrameCase> {};

// The first frame is good; the second fails, and the output keeps whatever it had before the bad frame's
// pixels, never more than its own size.
TEST_P(AnimBadFrame, FailsTheFrame) {
    const BadFrameCase& c = GetParam();
    anim_test::File file;
    file.color_format = c.color_format;
    const size_t px = c.color_format == 0 ? 3 : 4;
    // Six pixels take 18 bytes at three bytes each and 24 at four, but only 3 bytes with two
    // pixels to the byte, which is why format 1 is told apart here.
    file.frames = {Frame{0x10, 0, {}, std::vector<uint8_t>(c.color_format == 1 ? 3 : 6 * px, 0x11)}, c.frame};
    file.max_mask = c.max_mask;
    file.max_pixel = c.max_pixel;
    Reader r(file);
    ASSERT_NE(nullptr, r.anim);
    EXPECT_FALSE(r.frame().flags & AnimFileFrameFlagError);
    // Starts after the good frame, so the single error line can come only from the bad one.
    sim_test::LogCapture log;
    // Compared for equality, not as a bit test: a failed frame must carry no other flag.
    EXPECT_EQ(AnimFileFrameFlagError, r.frame().flags);
    EXPECT_EQ(std::vector<std::string>{kErrorLine}, log.lines('E'));
    EXPECT_EQ(6u, r.out.size());
}

// A QOI run chunk stores its length minus 1 in six bits, and the two highest values are taken by
// the RGB and RGBA tags, so one chunk covers at most 62 pixels. For 1000 pixels that gives 16
// bytes of 0xFD (992 pixels) and then 0xC7 for the last 8.
std::vector<uint8_t> qoi_run_of(size_t pixels) {
    std::vector<uint8_t> out;
    for(; pixels >= 62; pixels -= 62) out.push_back(0xFD);
    if(pixels) out.push_back(uint8_t(0xC0 | (pixels - 1)));
    return out;
}

// Six pixels are the right amount, so the raw cases miss it by one pixel or by one byte (19 = 6 *
// 3 + 1). The run-length cases unpack to 3 * 127 = 381 blocks and to 127 + 1 = 128 blocks. The cut
// QOI cases first give a valid run of 5 (0xC4), then a chunk without its last byte. In the last
// case a black run of 0 is followed by 6 marked pixels, with colours for two.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimBadFrame,
    ::testing::Values(
        BadFrameCase{"JointAbove4F", 0, Frame{0x50, 0, {}, bgr({1, 2, 3, 4, 5, 6})}},
        BadFrameCase{"PixelEncoding3", 0, Frame{0x13, 0, {}, bgr({1, 2, 3, 4, 5, 6})}},
        BadFrameCase{"FullyWhiteWithMask", 0, Frame{0x10, 8, {0xFF}, bgr({1, 2, 3, 4, 5, 6})}},
        BadFrameCase{"MaskAboveMaximum", 0, anim_test::bitmap_frame("111111", bgr({1, 2, 3, 4, 5, 6})), 5},
        BadFrameCase{"PixelsAboveMaximum", 0, Frame{0x11, 0, {}, {0x06, 1, 2, 3}}, -1, 3},
        BadFrameCase{"PixelsLeftOver", 0, full({1, 2, 3, 4, 5, 6, 7})},
        BadFrameCase{"PixelsMissing", 0, full({1, 2, 3, 4, 5})},
        BadFrameCase{"PartPixel", 0, Frame{0x10, 0, {}, std::vector<uint8_t>(19, 1)}},
        BadFrameCase{"Gray4TwoLeftOver", 1, anim_test::bitmap_frame("111100", {0x12, 0x34, 0x56})},
        // Run-length output beyond the working buffer, and output that fits there but not once expanded.
        BadFrameCase{"RunLengthOverflow", 0, Frame{0x11, 0, {}, {0x7F, 1, 2, 3, 0x7F, 1, 2, 3, 0x7F, 1, 2, 3}}},
        BadFrameCase{"ExpansionOverflow", 0, Frame{0x11, 0, {}, {0x7F, 1, 2, 3, 0x01, 1, 2, 3}}},
        BadFrameCase{"Gray4ExpansionOverflow", 1, Frame{0x11, 0, {}, {0x7F, 0x11}}},
        BadFrameCase{"QoiPastTheBuffer", 0, Frame{0x12, 0, {}, qoi_run_of(1000)}},
        BadFrameCase{"QoiRgbCut", 0, Frame{0x12, 0, {}, {0xC4, 0xFE, 1, 2}}},
        BadFrameCase{"QoiLumaCut", 0, Frame{0x12, 0, {}, {0xC4, 0x80}}},
        BadFrameCase{"MaskMarksMoreThanGiven", 0, anim_test::rle_frame(false, {0, 6}, bgr({1, 2}))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimFile, Gray4AcceptsOnePaddingNibble) {
    anim_test::File file;
    file.color_format = 1;
    // Three marked pixels use the digits 1, 2 and 3 of 0x12 0x30, and the final 0 fills up the
    // byte. A whole spare byte would fail, as Gray4TwoLeftOver shows.
    file.frames = {Frame{0x10, 0, {}, {0, 0, 0}}, anim_test::bitmap_frame("100011", {0x12, 0x30})};
    Reader r(file);
    r.frame();
    EXPECT_FALSE(r.frame().flags & AnimFileFrameFlagError);
    EXPECT_EQ((std::vector<uint32_t>{0x101010, 0, 0, 0, 0x202020, 0x303030}), r.rgb());
}

// A file of three one-colour frames (colour = 1 + index) in sections "default" 0-2, "a" 0-1, "b" 2-2.
anim_test::File sectioned() {
    anim_test::File f;
    f.width = 1;
    f.height = 1;
    f.frames = {full({1}), full({2}), full({3})};
    // "default" has to come first and cover all frames. "a" starts on the same frame as "default",
    // which the test about the loaded first frame needs.
    f.sections = {{0, 2, "default"}, {0, 1, "a"}, {2, 2, "b"}};
    return f;
}

// What one call must report and draw. The index is the position held when the call begins, not the
// frame it draws: playing on from frame 0 gives index 0 with the colour of frame 1.
struct Step {
    uint32_t flags;
    size_t index;
    uint32_t colour;
};

// Each step makes one call and so moves the reader on; a second list in the same test continues
// where the first one ended. Comparing pixel 0 is enough because these pictures are 1 x 1.
void expect_steps(Reader& r, const std::vector<Step>& steps) {
    for(size_t i = 0; i < steps.size(); i++) {
        AnimFileFrameInfo info = r.frame();
        EXPECT_EQ(steps[i].flags, info.flags) << "step " << i;
        EXPECT_EQ(steps[i].index, info.index) << "step " << i;
        EXPECT_EQ(steps[i].colour, r.rgb()[0]) << "step " << i;
    }
}

TEST(AnimFileSteps, EndsWithFinishedAndKeepsTheLastFrame) {
    Reader r(sectioned());
    // The last picture comes with its own flag, and Finished follows one call later, with index 2
    // and the output unchanged.
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested, 0, 1},
                     {0, 0, 2},
                     {AnimFileFrameFlagLast, 1, 3},
                     {AnimFileFrameFlagFinished, 2, 3},
                     {AnimFileFrameFlagFinished, 2, 3}});
}

TEST(AnimFileSteps, LoopStartsTheRangeAgain) {
    Reader r(sectioned());
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagLoop, "a"));
    // The third call begins at index 1 and draws frame 0 again, hence Looping with index 1 and
    // colour 1.
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested, 0, 1},
                     {AnimFileFrameFlagLast, 0, 2},
                     {AnimFileFrameFlagLooping, 1, 1},
                     {AnimFileFrameFlagLast, 0, 2}});
    // A one-frame range: each call repeats it.
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagLoop, "b"));
    // The first call is both the switch and the end of the range; the repeats swap the switch flag
    // for Looping and keep Last.
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, 2, 3},
                     {AnimFileFrameFlagLooping | AnimFileFrameFlagLast, 2, 3}});
}

TEST(AnimFileSteps, FinishCurrentWaitsForTheLastFrame) {
    Reader r(sectioned());
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagNone, "a"));
    // Draws frame 0 of "a", so that frame 1 is still to come when the next request arrives.
    r.frame();
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagFinishCurrent, "b"));
    // Frame 1 of "a" is shown first. The switch then starts from index 1 and draws frame 2, which
    // is all of "b", so it carries Last as well.
    expect_steps(r, {{AnimFileFrameFlagLast, 0, 2},
                     {AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, 1, 3},
                     {AnimFileFrameFlagFinished, 2, 3}});
    // On the last frame already: at once.
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagFinishCurrent, "a"));
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested, 0, 1}});
    // An unknown name is reported through the return value and is not fatal.
    EXPECT_FALSE(anim_file_set_section(r.anim, AnimFilePlayFlagNone, "missing"));
}

// A one-frame range chosen but not yet drawn is shown before the request that waits for it.
TEST(AnimFileSteps, FinishCurrentWaitsForAOneFrameRangeNotYetDrawn) {
    Reader r(sectioned());
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagNone, "b"));
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagFinishCurrent, "a"));
    // "b" gets its one picture, colour 3. The switch call still begins at index 2 but draws frame
    // 0, and then "a" plays to its end.
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, 2, 3},
                     {AnimFileFrameFlagSwitchToRequested, 2, 1},
                     {AnimFileFrameFlagLast, 0, 2},
                     {AnimFileFrameFlagFinished, 1, 2}});
}

TEST(AnimFileSteps, TheLoadedFirstFrameIsNotDrawnAgain) {
    Reader r(sectioned());
    r.frame(); // frame 0 loaded
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagNone, "a"));
    // "a" starts at frame 0, which is already on show, so the first call goes straight to frame 1.
    // That is also the end of the range, so one call carries both flags, and a caller cannot count
    // on seeing the start of a section drawn again.
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, 0, 2}});
}

TEST(AnimFileSteps, NamesTakeTheLastRecord) {
    anim_test::File f = sectioned();
    // Names may repeat after the first record. The earlier "a" would begin with colour 1, this one
    // with colour 2, so the drawn colour tells which record was found.
    f.sections.push_back({1, 1, "a"});
    Reader r(f);
    ASSERT_TRUE(anim_file_set_section(r.anim, AnimFilePlayFlagNone, "a"));
    expect_steps(r, {{AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, 1, 2}});
}

TEST(AnimFileOffset, ShiftsThroughTheBorderedBuffer) {
    anim_test::File file;
    file.width = 4;
    file.height = 1;
    file.frames = {full({0x101010, 0x202020, 0x303030, 0x404040})};
    Reader r(file, AnimFileOptionIntermediateInternalBuffer);
    r.frame();
    EXPECT_EQ((std::vector<uint32_t>{0x101010, 0x202020, 0x303030, 0x404040}), r.rgb());
    // The picture moves by the offset: right for positive x, down for positive y.
    anim_file_set_offset(r.anim, 1.0f, 0);
    // No frame is requested between the new offset and this check: setting the offset redraws the
    // output by itself.
    EXPECT_EQ((std::vector<uint32_t>{0, 0x101010, 0x202020, 0x303030}), r.rgb());
    // Offsets are absolute. After +1 this gives a shift of -1 from the original place, not a
    // return to it.
    anim_file_set_offset(r.anim, -1.0f, 0);
    EXPECT_EQ((std::vector<uint32_t>{0x202020, 0x303030, 0x404040, 0}), r.rgb());
    // Half a pixel mixes neighbours, half of the first one with the empty border.
    anim_file_set_offset(r.anim, 0.5f, 0);
    // The first pixel is (0 + 0x10) / 2 = 0x08, the second (0x10 + 0x20) / 2 = 0x18.
    EXPECT_EQ((std::vector<uint32_t>{0x080808, 0x181818, 0x282828, 0x383838}), r.rgb());
    anim_file_set_offset(r.anim, 1.5f, 0);
    // One whole pixel of shift plus the same half mix, so the earlier row moves right by one.
    EXPECT_EQ((std::vector<uint32_t>{0, 0x080808, 0x181818, 0x282828}), r.rgb());
}

TEST(AnimFileOffset, AnOutputLargerThanThePictureTakesItAtTheTopLeft) {
    anim_test::File file;
    file.width = 2;
    file.height = 1;
    file.frames = {full({0x102030, 0x405060})};
    // The output is 3 x 2 for a 2 x 1 picture: out[2] lies right of the picture and out[3] begins
    // the row below it.
    Reader r(file, AnimFileOptionIntermediateInternalBuffer, 3, 2);
    ASSERT_FALSE(r.frame().flags & AnimFileFrameFlagError);
    EXPECT_EQ(0xFF102030u, r.out[0]);
    EXPECT_EQ(0xFF405060u, r.out[1]);
    EXPECT_EQ(0xDEADBEEFu, r.out[2]) << "outside the picture the caller's pixels stay";
    EXPECT_EQ(0xDEADBEEFu, r.out[3]);
}

TEST(AnimFileDeathTest, OffsetsAndSizesNeedTheOption) {
    // GoogleTest's threadsafe style starts the test program afresh for a crashing statement, so
    // the lines above that statement run again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Reader r(two_frames());
    // An offset this close to zero is accepted without the intermediate buffer, while half a pixel
    // is not.
    anim_file_set_offset(r.anim, 0.0005f, 0);
    EXPECT_CRASH(anim_file_set_offset(r.anim, 0.5f, 0), "");
    // The buffer is large enough for 4 x 3, so what is fatal is the size differing from the
    // picture's 3 x 2.
    std::vector<uint32_t> bigger(12);
    EXPECT_CRASH(anim_file_set_out_buf(r.anim, 4, 3, bigger.data()), "");
    // A bad option is a fatal misuse, unlike a malformed file, which gives null and an error line.
    EXPECT_CRASH(anim_file_alloc_from_memory(r.bytes.data(), r.bytes.size(), AnimFileOptionMAX), "");
}

TEST(AnimFileDeathTest, OffsetsBeyondAnyPictureAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Reader r(two_frames(), AnimFileOptionIntermediateInternalBuffer);
    // Width and height are one byte each in the file, so 300 already moves the largest picture out
    // of view and must still be accepted.
    anim_file_set_offset(r.anim, -300.0f, 300.0f);
    EXPECT_CRASH(anim_file_set_offset(r.anim, 1e10f, 0), "");
    EXPECT_CRASH(anim_file_set_offset(r.anim, 0, std::nanf("")), "");
}

TEST(AnimFile, AFrameBeforeTheOutputBufferFails) {
    std::vector<uint8_t> bytes = two_frames().bytes();
    AnimFile* anim = anim_file_alloc_from_memory(bytes.data(), bytes.size(), AnimFileOptionNone);
    // Reader is not used here because its constructor sets the output buffer. The missing buffer
    // has to give an error flag and not a crash.
    EXPECT_EQ(AnimFileFrameFlagError, anim_file_frame(anim).flags);
    anim_file_free(anim);
}

TEST(AnimFile, BuffersTheHeapCannotHoldRefuseTheOpen) {
#if defined(TEKO_LIBC_HEAP)
    // Those blocks do not come from the heap that the test fills up, so the shortage could not be
    // produced.
    GTEST_SKIP() << "the sanitizer build's blocks come from the C library";
#endif
    anim_test::File file;
    // The largest size the one-byte fields can hold. At four bytes a pixel one picture is 255 *
    // 255 * 4 = 260100 bytes, so two of them already exceed the 500000 left free below.
    file.width = 255;
    file.height = 255;
    // An all-black frame carries no data, so the file stays at 34 + 20 + 5 = 59 bytes and the
    // memory asked for comes from the picture size.
    file.frames = {Frame{0x00, 0, {}, {}}};
    std::vector<uint8_t> bytes = file.bytes();
    sim_test::run([&] {
        AnimFile* fits =
            anim_file_alloc_from_memory(bytes.data(), bytes.size(), AnimFileOptionIntermediateInternalBuffer);
        // Proves that the file itself is good, so the refusal further down can be put down to the
        // lack of memory.
        ASSERT_NE(nullptr, fits);
        anim_file_free(fits);
        // Leave less than the three buffers need.
        void* hog = memmgr_try_alloc(memmgr_heap_get_max_free_block() - 500000);
        ASSERT_NE(nullptr, hog);
        AnimFile* refused =
            anim_file_alloc_from_memory(bytes.data(), bytes.size(), AnimFileOptionIntermediateInternalBuffer);
        EXPECT_EQ(nullptr, refused);
        if(refused) anim_file_free(refused);
        std::free(hog);
    });
}

class AnimStorage : public board_test::StorageBoard {};

TEST_F(AnimStorage, ReadsTheFileThroughStorage) {
    attach();
    // The file is written before boot() hands over the storage through which the reader opens it.
    std::vector<uint8_t> bytes = sectioned().bytes();
    std::ofstream(host_path(2, "a.anim"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    boot([&](Storage* storage) {
        EXPECT_EQ(nullptr, anim_file_alloc(storage, "/ext/missing.anim", AnimFileOptionNone));
        AnimFile* anim = anim_file_alloc(storage, "/ext/a.anim", AnimFileOptionNone);
        ASSERT_NE(nullptr, anim);
        uint32_t px = 0;
        anim_file_set_out_buf(anim, 1, 1, &px);
        ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, "b"));
        // "b" starts at frame 2, so the first read jumps over two frames. The three records take
        // 20 + 14 + 14 bytes and each frame 8, which puts it at 34 + 48 + 16 = 98.
        EXPECT_EQ(AnimFileFrameFlagSwitchToRequested | AnimFileFrameFlagLast, anim_file_frame(anim).flags);
        EXPECT_EQ(0xFF000003u, px);
        // Back to the start of the file, then on from there: each frame is read from where it lies.
        ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, "a"));
        for(const uint32_t colour : {0xFF000001u, 0xFF000002u}) {
            anim_file_frame(anim);
            EXPECT_EQ(colour, px);
        }
        anim_file_free(anim);
    });
}

// Frames of a few hundred bytes, so reads run past what the reader holds ahead and straddle its end, forwards and
// after jumps back into bytes it has held before; odd frames are deltas behind a bitmap mask (header, mask and
// pixels read in turn), and every pixel differs from frame to frame.
TEST_F(AnimStorage, FramesReadAheadAreTheFilesBytes) {
    constexpr uint32_t kPixels = 100;
    anim_test::File f;
    f.width = 10;
    f.height = 10;
    // The multiplier separates neighbouring pixels, and the frame term adds to all three channels,
    // so bytes read from a wrong place or frame show up as wrong colours.
    auto colour = [](uint32_t frame, uint32_t pixel) { return (pixel * 2477u + frame * 0x010203u) & 0xFFFFFFu; };
    // Even frames mark every pixel. Odd ones leave out one in three: frame 1 skips pixels 2, 5, 8
    // and so on.
    auto marked = [](uint32_t frame, uint32_t pixel) { return frame % 2 == 0 || (pixel + frame) % 3 != 0; };
    for(uint32_t i = 0; i < 6; i++) {
        std::string marks;
        std::vector<uint8_t> pixels;
        for(uint32_t p = 0; p < kPixels; p++) {
            marks += marked(i, p) ? '1' : '0';
            // A masked frame stores colours for its marked pixels only. Frame 1 marks 67 of 100,
            // so it takes 5 + 13 + 201 = 219 bytes, against 305 for a full frame.
            if(!marked(i, p)) continue;
            const std::vector<uint8_t> one = bgr({colour(i, p)});
            pixels.insert(pixels.end(), one.begin(), one.end());
        }
        f.frames.push_back(i % 2 ? anim_test::bitmap_frame(marks, pixels) : Frame{0x10, 0, {}, pixels});
    }
    // "a" begins on a masked frame, so after a jump its unmarked pixels keep what the section
    // before it had drawn.
    f.sections = {{0, 5, "default"}, {1, 2, "a"}, {4, 5, "b"}};
    attach();
    const std::vector<uint8_t> bytes = f.bytes();
    std::ofstream(host_path(2, "big.anim"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    boot([&](Storage* storage) {
        AnimFile* anim = anim_file_alloc(storage, "/ext/big.anim", AnimFileOptionNone);
        ASSERT_NE(nullptr, anim);
        // The second buffer is the expected picture. It is carried from frame to frame because
        // unmarked pixels stay as they were; frame 0 is full and sets all of it.
        std::vector<uint32_t> out(kPixels), shown(kPixels);
        anim_file_set_out_buf(anim, 10, 10, out.data());
        auto expect_frame = [&](uint32_t frame) {
            anim_file_frame(anim);
            for(uint32_t p = 0; p < kPixels; p++) {
                if(marked(frame, p)) shown[p] = 0xFF000000u | colour(frame, p);
                // A failure here leaves the lambda but not the test body, so later frames are
                // still checked.
                ASSERT_EQ(shown[p], out[p]) << "frame " << frame << ", pixel " << p;
            }
        };
        for(uint32_t frame = 0; frame < 6; frame++) expect_frame(frame);
        // The plays go back from frame 5 to 1, forward from 2 to 4 and back again, so bytes passed
        // earlier have to be read a second time.
        const std::pair<const char*, std::vector<uint32_t>> plays[] = {{"a", {1, 2}}, {"b", {4, 5}}, {"a", {1, 2}}};
        for(const auto& [section, frames] : plays) {
            ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, section));
            for(const uint32_t frame : frames) expect_frame(frame);
        }
        anim_file_free(anim);
    });
}

} // namespace
