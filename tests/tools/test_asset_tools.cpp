// What animgen and imagegen made, read back: every frame through the firmware's reader equals the tool's
// expected pixels and the reference decoder's; every picture through the layer's decoder equals its own bytes.

#include "anim_reference_decoder.h"

#include <anim_file/anim_file.h>
#include <builtin_images.h>
#include <lvgl.h>

#include <core_test.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Loads a whole file as raw bytes. A helper that returns a value can't use ASSERT, so an
// unreadable path is recorded as a failure and an empty vector goes back; callers carry on with
// zero bytes.
std::vector<uint8_t> read_file(const std::string& path) {
    // Binary mode keeps the bytes as stored; text mode could translate line ends on some platforms
    // and shift offsets.
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// One animation under test. The name does double duty: it is the stem of the expected-frames file
// and the suffix of the generated test's name. Sections are listed in file order with repeats
// kept, since a file may hold several sections of one name.
struct AnimAsset {
    const char* name;
    const char* path; // relative to the factory card, or to the tool's test folder
    // Picks the root folder of the path, and also whether the pixels of the non-default sections
    // are compared or just their error flag.
    bool on_card;
    // A lower bound on the frame count; the exact count comes from the expected-frames file.
    size_t min_frames;
    std::vector<std::string> sections;
};

// Carries one AnimAsset per test instance; the table further down supplies them.
class AnimAssets : public ::testing::TestWithParam<AnimAsset> {};

// Splits a headerless dump of 32-bit pixels into frames. The frame count follows from the file
// size: 72x16 is 1152 pixels or 4608 bytes a frame, so 138240 bytes give 30 frames. The division
// drops an incomplete last frame, which then shows up as a count mismatch in the caller.
std::vector<std::vector<uint32_t>> expected_frames(const std::string& name, size_t pixels) {
    const std::vector<uint8_t> bytes = read_file(std::string(TEKO_ANIM_DIR) + "/frames/" + name + ".frames");
    std::vector<std::vector<uint32_t>> frames(bytes.size() / (pixels * 4), std::vector<uint32_t>(pixels));
    for(size_t f = 0; f < frames.size(); f++) std::memcpy(frames[f].data(), &bytes[f * pixels * 4], pixels * 4);
    return frames;
}

// Checks one asset three ways: the reader's output against the dumped frames, against the
// reference decoder, and again after jumps between sections. One reader and one output buffer
// serve the whole test, so leftovers from an earlier section would show in a later comparison.
TEST_P(AnimAssets, EveryFrameReadsBackTheSame) {
    sim_test::init_core_once();
    const AnimAsset& a = GetParam();
    const std::string path = std::string(a.on_card ? TEKO_FACTORY_CARD_DIR "/ext/" : TEKO_ANIM_DIR "/tests/") + a.path;
    const std::vector<uint8_t> file = read_file(path);
    const reference::Anim ref = reference::decode(file);
    // The reader works from the bytes in "file", which is declared earlier and stays alive until
    // after the reader is freed.
    AnimFile* anim = anim_file_alloc_from_memory(file.data(), file.size(), AnimFileOptionNone);
    ASSERT_NE(nullptr, anim);
    const AnimFileInfo info = anim_file_info(anim);
    EXPECT_EQ(ref.width, info.width);
    EXPECT_GE(info.frames, a.min_frames);
    const auto expected = expected_frames(a.name, info.width * info.height);
    // Has to stop the test when it fails, because the loops below index "expected" by the frame
    // numbers in the file.
    ASSERT_EQ(info.frames, expected.size());
    std::vector<uint32_t> out(info.width * info.height);
    // From here on, each anim_file_frame call draws into "out", so the comparisons look at that
    // one buffer right after the call.
    anim_file_set_out_buf(anim, info.width, info.height, out.data());
    // A file opens on the last section named "default".
    const auto played = std::find_if(ref.sections.rbegin(), ref.sections.rend(),
                                     [](const reference::Anim::Section& s) { return s.name == "default"; });
    // The search ran backwards, so rend() means no "default" at all; it must be ruled out before
    // "played" is dereferenced. With the sections "default", "default", "idle" it points at the
    // second one.
    ASSERT_NE(ref.sections.rend(), played);
    // The end of a section is inclusive: start 0 and end 9 are ten frames.
    for(size_t i = played->start; i <= played->end; i++) {
        const AnimFileFrameInfo frame = anim_file_frame(anim);
        ASSERT_FALSE(frame.flags & AnimFileFrameFlagError) << "frame " << i;
        ASSERT_EQ(expected[i], out) << "frame " << i;
        ASSERT_EQ(ref.frames[i], out) << "frame " << i;
    }
    // One call past the last frame must report the finished flag and no other flag with it.
    EXPECT_EQ(AnimFileFrameFlagFinished, anim_file_frame(anim).flags);
    std::vector<std::string> names;
    for(const auto& s : ref.sections) names.push_back(s.name);
    // Compares the names in order and with duplicates, so a swapped or merged section fails too.
    EXPECT_EQ(a.sections, names);
    // Every section can be entered in the middle of "default" (as a held key or a menu move does) and draws its
    // own frames whatever was shown before; the encoding test files chain their sections on purpose.
    for(const auto& s : ref.sections) {
        // The playback above already covered "default"; here it just serves as the place to jump
        // from.
        if(s.name == "default") continue;
        ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, "default"));
        // Plays the first half, so the jump happens with a partly played section in the buffer.
        // For start 0 and end 9 the middle is 4, and frames 0 to 4 are drawn.
        for(size_t i = played->start; i <= (played->start + played->end) / 2; i++) anim_file_frame(anim);
        // Sections are entered by name, so of two with the same name this can't say which one is
        // meant. The card files in the table repeat no name but "default", which is skipped.
        ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, s.name.c_str()));
        for(size_t i = s.start; i <= s.end; i++) {
            const AnimFileFrameInfo frame = anim_file_frame(anim);
            ASSERT_FALSE(frame.flags & AnimFileFrameFlagError) << s.name;
            // The encoding files have chained sections and the name "a" twice, so a jump has no
            // single expected picture there; for them the error flag is the check.
            if(a.on_card) {
                ASSERT_EQ(expected[i], out) << s.name << " frame " << i;
            }
        }
    }
    anim_file_free(anim);
}

// The lambda at the end turns each asset's name into the test's suffix. GoogleTest wants these
// unique and made of letters, digits and underscores, so a new entry's name has to keep to that as
// well as match its .frames file.
INSTANTIATE_TEST_SUITE_P(
    Card, AnimAssets,
    ::testing::Values(
        AnimAsset{"wave_invitation_72x16",
                  "apps_assets/shared/animations/wave_invitation_72x16.anim",
                  true,
                  30,
                  {"default", "default", "idle"}},
        AnimAsset{"horizontal_mask_transition_72x16",
                  "apps_assets/desktop/animations/horizontal_mask_transition_72x16.anim",
                  true,
                  2,
                  {"default", "right_to_left", "left_to_right"}},
        AnimAsset{"spinner_front_8x8", "apps_assets/shared/animations/spinner_front_8x8.anim", true, 2, {"default"}},
        AnimAsset{"spinner_back_16x16", "apps_assets/shared/animations/spinner_back_16x16.anim", true, 2, {"default"}},
        AnimAsset{
            "start_logo_vorn_41x16", "apps_assets/vorn/animations/start_logo_vorn_41x16.anim", true, 2, {"default"}},
        AnimAsset{"start_logo_custom_41x16",
                  "apps_assets/vorn/animations/start_logo_custom_41x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{
            "transition_oval_72x16", "apps_assets/vorn/animations/transition_oval_72x16.anim", true, 2, {"default"}},
        AnimAsset{
            "transition_skip_72x16", "apps_assets/vorn/animations/transition_skip_72x16.anim", true, 2, {"default"}},
        AnimAsset{"transition_select_red_72x16",
                  "apps_assets/vorn/animations/transition_select_red_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"transition_select_green_72x16",
                  "apps_assets/vorn/animations/transition_select_green_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"transition_done_vorn_72x16",
                  "apps_assets/vorn/animations/transition_done_vorn_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"transition_done_rest_72x16",
                  "apps_assets/vorn/animations/transition_done_rest_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{
            "transition_flash_72x16", "apps_assets/vorn/animations/transition_flash_72x16.anim", true, 2, {"default"}},
        AnimAsset{
            "transition_pause_72x16", "apps_assets/vorn/animations/transition_pause_72x16.anim", true, 2, {"default"}},
        AnimAsset{
            "indicator_vorn_72x16", "apps_assets/vorn/animations/indicator_vorn_72x16.anim", true, 2, {"default"}},
        AnimAsset{"indicator_vorn_transition_72x16",
                  "apps_assets/vorn/animations/indicator_vorn_transition_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"overview_72x16", "apps_assets/vorn/animations/overview_72x16.anim", true, 2, {"default"}},
        AnimAsset{
            "particles_vorn_41x16", "apps_assets/vorn/animations/particles_vorn_41x16.anim", true, 2, {"default"}},
        AnimAsset{
            "particles_rest_41x16", "apps_assets/vorn/animations/particles_rest_41x16.anim", true, 2, {"default"}},
        AnimAsset{"progress_vorn_41x16", "apps_assets/vorn/animations/progress_vorn_41x16.anim", true, 2, {"default"}},
        AnimAsset{"progress_rest_41x22", "apps_assets/vorn/animations/progress_rest_41x22.anim", true, 2, {"default"}},
        AnimAsset{"arrow_red_5x5", "apps_assets/vorn/animations/arrow_red_5x5.anim", true, 2, {"default"}},
        AnimAsset{"arrow_green_5x5", "apps_assets/vorn/animations/arrow_green_5x5.anim", true, 2, {"default"}},
        AnimAsset{
            "ending_particles_72x16", "apps_assets/vorn/animations/ending_particles_72x16.anim", true, 2, {"default"}},
        AnimAsset{
            "ending_progress_72x16", "apps_assets/vorn/animations/ending_progress_72x16.anim", true, 2, {"default"}},
        AnimAsset{"finished_confetti_72x16",
                  "apps_assets/vorn/animations/finished_confetti_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"transition_select_72x16",
                  "apps_assets/shared/animations/transition_select_72x16.anim",
                  true,
                  2,
                  {"default"}},
        AnimAsset{"start_menu_31x16",
                  "apps_assets/shared/animations/start_menu_31x16.anim",
                  true,
                  2,
                  {"default", "item-0", "item-1", "transition-0-to-1", "transition-1-to-0"}},
        AnimAsset{"encodings_bgr888_12x8", "encodings_bgr888_12x8.anim", false, 16, {"default", "a", "b", "a"}},
        AnimAsset{"encodings_gray4_12x8", "encodings_gray4_12x8.anim", false, 16, {"default", "a", "b", "a"}},
        AnimAsset{"encodings_bgra8888_12x8", "encodings_bgra8888_12x8.anim", false, 16, {"default", "a", "b", "a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the coverage of the three test files themselves: if one stopped using some encoding, the
// read-back test would still pass but prove less.
TEST(AnimAssetFiles, TheTestFilesUseEveryEncodingInEveryFormat) {
    for(const char* name : {"encodings_bgr888_12x8", "encodings_gray4_12x8", "encodings_bgra8888_12x8"}) {
        const reference::Anim ref =
            reference::decode(read_file(std::string(TEKO_ANIM_DIR) + "/tests/" + name + ".anim"));
        // The decoder's list can name the same pair many times; the set reduces it to distinct
        // pairs, which are then counted.
        const std::set<std::pair<unsigned, unsigned>> used(ref.encodings.begin(), ref.encodings.end());
        EXPECT_EQ(15u, used.size()) << name;
    }
}

// Pins the frame a named section starts on and the direction of the wipe, which the general
// read-back test doesn't state.
TEST(AnimAssetFiles, TheTransitionsSectionsStartWhereTheyShould) {
    sim_test::init_core_once();
    const std::vector<uint8_t> file =
        read_file(TEKO_FACTORY_CARD_DIR "/ext/apps_assets/desktop/animations/horizontal_mask_transition_72x16.anim");
    AnimFile* anim = anim_file_alloc_from_memory(file.data(), file.size(), AnimFileOptionNone);
    ASSERT_NE(nullptr, anim);
    std::vector<uint32_t> out(72 * 16);
    // The buffer is 72 pixels wide, so out[0] and out[71] are the two ends of the top row.
    anim_file_set_out_buf(anim, 72, 16, out.data());
    ASSERT_TRUE(anim_file_set_section(anim, AnimFilePlayFlagNone, "left_to_right"));
    AnimFileFrameInfo frame = anim_file_frame(anim);
    // The index counts from the start of the file and not of the section, so the section's first
    // frame is 12 here and not 0.
    EXPECT_EQ(12u, frame.index);
    // The left edge is uncovered first, the right edge is still black.
    EXPECT_LT(out[0] >> 24, out[71] >> 24);
    // The top byte is alpha: 0xFF over a zero colour is fully opaque black, where the uncovered
    // left edge has a lower alpha.
    EXPECT_EQ(0xFF000000u, out[71]);
    anim_file_free(anim);
}

// Walks the card folder instead of the table above, so an animation nobody listed there is checked
// for size as well.
TEST(AnimAssetFiles, EveryCardAnimationIsTheSizeItsNameGives) {
    size_t count = 0;
    for(const auto& entry : std::filesystem::recursive_directory_iterator(TEKO_FACTORY_CARD_DIR "/ext")) {
        if(entry.path().extension() != ".anim") continue;
        count++;
        const std::string stem = entry.path().stem();
        const reference::Anim ref = reference::decode(read_file(entry.path()));
        // The size is what follows the last underscore: "wave_invitation_72x16" gives "72x16". A
        // stem with no underscore is compared whole, because npos + 1 wraps to 0, and so fails.
        EXPECT_EQ(stem.substr(stem.rfind('_') + 1), std::to_string(ref.width) + "x" + std::to_string(ref.height))
            << stem;
    }
    // An exact count keeps an empty or half-built folder from passing with nothing checked. It has
    // to change along with the animations on the card.
    EXPECT_EQ(35u, count);
}

// Compares the layer's decoder with a plain reading of the file: a 12-byte header, then four bytes
// a pixel without row padding.
TEST(ImageAssetFiles, EveryPictureDecodesToItsOwnBytes) {
    size_t count = 0;
    for(const auto& entry : std::filesystem::recursive_directory_iterator(TEKO_FACTORY_CARD_DIR "/ext")) {
        if(entry.path().extension() != ".image") continue;
        count++;
        const std::vector<uint8_t> file = read_file(entry.path());
        // Must come before the header reads below, which index up to byte 7.
        ASSERT_GE(file.size(), 12u);
        // The size the name promises, in the header the test reads itself.
        const std::string stem = entry.path().stem();
        const std::string size = stem.substr(stem.rfind('_') + 1);
        const unsigned w = reference::le(&file[4], 2), h = reference::le(&file[6], 2);
        EXPECT_EQ(size, std::to_string(w) + "x" + std::to_string(h)) << stem;
        EXPECT_EQ(0x19, file[0]);
        EXPECT_EQ(LV_COLOR_FORMAT_ARGB8888, file[1]) << stem;
        // Header and pixels must fill the file exactly: a 72x16 picture is 12 + 1152 * 4 = 4620
        // bytes.
        EXPECT_EQ(12u + w * h * 4, file.size()) << stem;
        lv_image_dsc_t* dsc = lv_image_decode_bin(file.data(), uint32_t(file.size()));
        ASSERT_NE(nullptr, dsc) << stem;
        EXPECT_EQ(w, dsc->header.w);
        // The decoded pixels must equal the file's from byte 12 on, so a decoder that reordered
        // channels or padded rows would fail.
        EXPECT_EQ(0, std::memcmp(dsc->data, file.data() + 12, w * h * 4)) << stem;
        lv_image_dsc_free(dsc);
    }
    EXPECT_EQ(75u, count);
}

// Treats each sound as headerless 16-bit samples and checks its level from the peak and its two
// ends.
TEST(SoundAssetFiles, EverySoundIsAudibleWithoutClippingOrClicks) {
    size_t count = 0;
    for(const auto& entry : std::filesystem::recursive_directory_iterator(TEKO_FACTORY_CARD_DIR "/ext")) {
        if(entry.path().extension() != ".snd") continue;
        count++;
        const std::vector<uint8_t> file = read_file(entry.path());
        const std::string stem = entry.path().stem();
        // Sets a minimum of 1000 samples, which also makes front() and back() below valid.
        ASSERT_GE(file.size(), 2000u) << stem;
        ASSERT_EQ(0u, file.size() % 2) << stem;
        std::vector<int16_t> samples(file.size() / 2);
        std::memcpy(samples.data(), file.data(), file.size());
        int peak = 0;
        // Widened to int before abs, because -32768 has no positive counterpart in 16 bits.
        for(int16_t v : samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 8000) << stem;
        // Rejects both ends of the range: a sample of 32767 gives that peak, and one of -32768
        // gives 32768.
        EXPECT_LT(peak, 32767) << stem;
        // The audio service starts and stops a file where it is: a loud first or last sample would click.
        EXPECT_LT(std::abs(int(samples.front())), 500) << stem;
        EXPECT_LT(std::abs(int(samples.back())), 500) << stem;
    }
    EXPECT_EQ(5u, count);
    // The sounds the apps play by these paths: the sound settings' step and the debug app Dummy's test sound.
    for(const char* path : {"/ext/apps_assets/shared/sounds/volume_change.snd", "/ext/audio/test.snd"}) {
        // The count alone would not notice a renamed file, so the two paths are looked up by name.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TEKO_FACTORY_CARD_DIR) + path)) << path;
    }
}

// Checks a picture compiled in as a C table, first through the decoder's header and then bit by
// bit.
TEST(ImageAssetFiles, TheLoadErrorIconIsANineByNineTwoColourPicture) {
    lv_image_header_t header;
    ASSERT_EQ(LV_RESULT_OK, lv_image_decoder_get_info(&I_load_error_9x9, &header));
    EXPECT_EQ(LV_COLOR_FORMAT_I1, header.cf);
    EXPECT_EQ(9u, header.w);
    EXPECT_EQ(9u, header.h);
    // Its frame is drawn, its middle crossed, the rest clear.
    const uint8_t* rows = I_load_error_9x9.data + 8;
    // The 8 bytes skipped above are the palette, two colours of four bytes. Nine one-bit pixels
    // take two bytes a row, leftmost pixel in the highest bit: (8, 8) is byte 8 * 2 + 1 = 17,
    // shifted by 7.
    auto set = [&](int x, int y) { return (rows[y * 2 + x / 8] >> (7 - x % 8)) & 1; };
    EXPECT_TRUE(set(0, 0) && set(8, 8) && set(4, 4));
    // Just inside the top edge at the middle column, between the frame and the cross.
    EXPECT_FALSE(set(4, 1));
}

} // namespace
