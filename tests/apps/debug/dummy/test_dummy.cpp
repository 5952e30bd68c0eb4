// Dummy on the GUI board: its text on both displays, the test sound on Start (and on the card), and Back ending
// it only when it was started without an argument.

#include <app_board.h>

#include <dummy_app.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const board_test::AppRow kDummy = {"Dummy", "dummy", dummy_app, 2048};

class DummyApp : public board_test::AppBoard {};

TEST_F(DummyApp, WithoutAnArgumentItGreetsPlaysOnStartAndBackEndsIt) {
    run_app(kDummy, nullptr, [&] {
        EXPECT_EQ(std::vector<std::string>{"Hello There"}, shown_texts(GuiDisplayIdFront));
        EXPECT_EQ(std::vector<std::string>{"Hello There"}, shown_texts(GuiDisplayIdBack));
        press(InputKeyStart);
        EXPECT_EQ(std::vector<std::string>{DUMMY_TEST_SOUND}, board_test::calls().sounds);
        const std::filesystem::path sound = host_path(2, "audio/test.snd");
        EXPECT_TRUE(std::filesystem::exists(sound) && std::filesystem::file_size(sound) > 0)
            << "the factory card holds the sound";
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

TEST_F(DummyApp, WithAnArgumentBackDoesNothingAndOnlyTheDesktopEndsIt) {
    run_app(kDummy, "Desk 4", [&] {
        EXPECT_EQ(std::vector<std::string>{"Desk 4"}, shown_texts(GuiDisplayIdBack));
        press(InputKeyBack, 300);
        EXPECT_FALSE(app_ended());
        press(InputKeyStart);
        EXPECT_EQ(1u, board_test::calls().sounds.size());
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
