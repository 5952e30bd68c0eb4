// The simulator program from a fresh state folder: the status bar on the back display, and the desktop's cover
// over a switch move reported by the co-processor model, both as the panel models show them.

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kBackStatusBarWidth = 12;

class DesktopSystem : public sim_program::Folders {
  protected:
    // A fresh boot that writes the displays' pictures at `at_ms`, after the rows of `script`.
    sim_png::Image shot(const std::string& name, const std::string& script, uint32_t at_ms, bool front = true) {
        const std::string state = folder(name);
        sim_program::write_file(folder(name + ".script"), script + "@" + std::to_string(at_ms) + " screenshot\n");
        const sim_program::Result r = sim_program::boot(state, at_ms + 10, {"--script", folder(name + ".script")});
        EXPECT_EQ(0, r.exit_code) << r.output;
        sim_png::Image image;
        std::string error;
        EXPECT_TRUE(sim_png::read_file(state + (front ? "/display-front.png" : "/display-back.png"), image, error))
            << error;
        return image;
    }
};

// The brightest channel of the columns [x0, x1).
uint8_t brightest(const sim_png::Image& image, uint32_t x0, uint32_t x1) {
    uint8_t most = 0;
    for(uint32_t y = 0; y < image.height; y++) {
        for(uint32_t x = x0; x < x1; x++) {
            for(uint32_t c = 0; c < image.channels; c++)
                most = std::max(most, image.pixels[(y * image.width + x) * image.channels + c]);
        }
    }
    return most;
}

// Which pixels are lit at all.
std::vector<bool> lit(const sim_png::Image& image) {
    std::vector<bool> out(image.width * image.height);
    for(size_t i = 0; i < out.size(); i++) {
        for(uint32_t c = 0; c < image.channels; c++) out[i] = out[i] || image.pixels[i * image.channels + c] != 0;
    }
    return out;
}

TEST_F(DesktopSystem, AFreshSimulatorShowsTheStatusBarOnTheBack) {
    const sim_png::Image back = shot("fresh", "", 2900, false);
    ASSERT_EQ(160u, back.width);
    sim_png::Image column{kBackStatusBarWidth, back.height, back.channels, {}};
    for(uint32_t y = 0; y < back.height; y++) {
        const auto row = back.pixels.begin() + (y * back.width + back.width - kBackStatusBarWidth) * back.channels;
        column.pixels.insert(column.pixels.end(), row, row + kBackStatusBarWidth * back.channels);
    }
    EXPECT_TRUE(golden::matches("sim_status_bar_back", column));
}

// The switch rests at apps from 2 s on and goes to settings (Down) at 3 s, between two stand-in apps that show
// their names: the running app's name fades, the next app's name is uncovered from the left, then shown whole.
TEST_F(DesktopSystem, ASwitchMoveFadesTheFrontOutThenWipesTheNextAppIn) {
    const std::string apps = "@2000 switch apps\n";
    const std::string move = apps + "@3000 switch settings\n";
    const sim_png::Image still = shot("still", apps, 3050);
    const sim_png::Image fading = shot("fading", move, 3050);
    const sim_png::Image wiping = shot("wiping", move, 3300);
    const sim_png::Image after = shot("after", move, 3700);
    ASSERT_GT(brightest(still, 0, 72), 0) << "the first app shows its name";
    EXPECT_EQ(lit(still), lit(fading)) << "the same picture, dimmed";
    EXPECT_LT(brightest(fading, 0, 72), brightest(still, 0, 72));
    EXPECT_GT(brightest(fading, 0, 72), 0);
    EXPECT_GT(brightest(wiping, 0, 24), 0);
    EXPECT_EQ(brightest(after, 0, 24), brightest(wiping, 0, 24)) << "the left already uncovered";
    EXPECT_EQ(0, brightest(wiping, 48, 72)) << "the right still covered";
    EXPECT_GT(brightest(after, 48, 72), 0);
    EXPECT_NE(lit(still), lit(after));
}

} // namespace
