// Sound settings: the volume as the screens show it, and the app on the GUI board as a person uses it: the
// sliders, a step and its sound, the bounds, steps faster than the app thread, a change made elsewhere, and
// Ok, Start and Back all leaving to the settings menu.

#include <app_board.h>
#include <golden.h>

#include "sound_settings_i.h"

#include <string>
#include <vector>

namespace {

// Volume is a fraction from 0 to 1 in the service and a level in steps of five on the screens; the
// conversion is checked first, by itself. The app tests then put a starting volume into the
// board's recorder, run the app, press keys and compare the levels set, the sounds played and the
// pictures of both displays. The starting volume has to be in place before the app runs, because
// the first pictures and steps build on it.
TEST(VolumeModel, TheServicesVolumeShowsOnTheGridOfFiveRoundedUp) {
    const struct {
        float volume;
        uint8_t level;
    } cases[] = {
        {0.0f, 0},   {0.004f, 0}, {0.006f, 5}, {0.01f, 5},   {0.05f, 5},
        {0.06f, 10}, {0.5f, 50},  {0.52f, 55}, {0.96f, 100}, {1.0f, 100},
    };
    // The cases fit rounding to a whole percent first and then up to the next five: 0.004 becomes
    // 0, while 0.006 becomes 1 and so 5, and 0.52 becomes 55.
    for(const auto& c : cases) EXPECT_EQ(c.level, volume_model_level_of(c.volume)) << c.volume;
}

const board_test::AppRow kSound = {"Sound settings", "sound_settings", sound_settings_entry};
const std::string kChange = SOUND_SETTINGS_CHANGE_SOUND;

// One byte other than zero is enough to make a picture not dark; a picture without pixels counts
// as dark.
bool dark(const sim_png::Image& image) {
    for(uint8_t value : image.pixels) {
        if(value) return false;
    }
    return true;
}

class SoundApp : public board_test::AppBoard {};

TEST_F(SoundApp, EachStepSetsTheVolumeAndPlaysTheChangeSound) {
    board_test::calls().volume = 0.5f;
    run_app(kSound, nullptr, [&] {
        EXPECT_TRUE(golden::matches("sound_50_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("sound_50_back", frame(GuiDisplayIdBack)));
        press(InputKeyUp);
        // The recorder keeps the levels as whole percents: one step up from 50 is 55.
        EXPECT_EQ(std::vector<int>{55}, board_test::calls().volumes_set);
        EXPECT_EQ(std::vector<std::string>{kChange}, board_test::calls().sounds);
        press(InputKeyDown);
        press(InputKeyDown);
        EXPECT_EQ((std::vector<int>{55, 50, 45}), board_test::calls().volumes_set);
        EXPECT_EQ(3u, board_test::calls().sounds.size());
    });
}

TEST_F(SoundApp, AtTheBoundsTheValueStaysYetIsSetAndPlaysAgain) {
    board_test::calls().volume = 1.0f;
    run_app(kSound, nullptr, [&] {
        EXPECT_TRUE(golden::matches("sound_100_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("sound_100_back", frame(GuiDisplayIdBack)));
        press(InputKeyUp);
        EXPECT_EQ(std::vector<int>{100}, board_test::calls().volumes_set);
        EXPECT_EQ(1u, board_test::calls().sounds.size());
        // Twenty steps of five lead from 100 exactly to 0.
        for(int i = 0; i < 20; i++) press(InputKeyDown, 20);
        // The presses above follow each other quickly, so the app gets time to finish the last one
        // before the checks.
        teko_delay_ms(100);
        EXPECT_EQ(0, board_test::calls().volumes_set.back());
        EXPECT_TRUE(golden::matches("sound_0_back", frame(GuiDisplayIdBack)));
        press(InputKeyDown);
        EXPECT_EQ(0, board_test::calls().volumes_set.back());
        // One press at the top, twenty on the way down and one more at 0 make 22 sounds, so the
        // presses at the bounds play too.
        EXPECT_EQ(22u, board_test::calls().sounds.size());
    });
}

TEST_F(SoundApp, StepsFasterThanTheAppThreadEndAtTheLastOne) {
    board_test::calls().volume = 0.2f;
    run_app(kSound, nullptr, [&] {
        // Five steps while the app thread is held up behind the GUI lock: none may be lost.
        gui_lock(gui);
        for(int i = 0; i < 5; i++) {
            const InputEvent event = {InputKeyUp, InputTypeShort, 0, uint32_t(100 + i)};
            publish_input(event);
        }
        gui_unlock(gui);
        teko_delay_ms(300);
        ASSERT_FALSE(board_test::calls().volumes_set.empty());
        // Five steps from 20 end at 45. Only the last level set is compared, so the app may merge
        // steps on the way as long as none is missing from the sum.
        EXPECT_EQ(45, board_test::calls().volumes_set.back());
        EXPECT_FLOAT_EQ(0.45f, board_test::calls().volume);
    });
}

TEST_F(SoundApp, AChangeMadeElsewhereMovesBothSliders) {
    board_test::calls().volume = 0.5f;
    run_app(kSound, nullptr, [&] {
        board_test::set_volume_elsewhere(0.3f);
        teko_delay_ms(100);
        EXPECT_TRUE(golden::matches("sound_30_back", frame(GuiDisplayIdBack)));
        // Writing a followed value back would show here as an entry.
        EXPECT_TRUE(board_test::calls().volumes_set.empty()) << "the app only follows";
        press(InputKeyUp);
        // 35 proves that the next step starts from the new 30 and not from the old 50.
        EXPECT_EQ(std::vector<int>{35}, board_test::calls().volumes_set);
    });
}

TEST_F(SoundApp, OkStartAndBackEachLeaveToTheSettingsMenuWithSoundSelected) {
    run_app(kSound, nullptr, [&] {
        for(InputKey key : {InputKeyOk, InputKeyStart, InputKeyBack}) {
            // The first key uses the app that `run_app` started. For the others the old app is
            // stopped and waited for, and the record cleared, before a new one starts; otherwise
            // `replaced` would hold the earlier exit as well.
            if(key != InputKeyOk) {
                signal(0);
                ASSERT_TRUE(wait_for_end());
                board_test::calls().replaced.clear();
                start_app(kSound, nullptr);
            }
            press(key, 300);
            EXPECT_EQ(std::vector<std::string>{"settings_menu sound_settings"}, board_test::calls().replaced)
                << input_get_key_name(key);
            EXPECT_TRUE(dark(frame(GuiDisplayIdFront)));
            EXPECT_TRUE(dark(frame(GuiDisplayIdBack))) << "the bar goes too";
        }
    });
}

} // namespace
