// Display views: the back panel as a PNG and as terminal block art, from a frame the OLED driver sent.

#include "display_views.h"
#include "driver_test.h"

#include <golden.h>
#include <ssd1320/ssd1320.h>
#include <sim_ssd1320.h>
#include <teko_hal_spi_config.h>
#include <toolbox/color.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Puts the simulated panel on the test board before each case, so that what the driver sends in
// draw_card() has a receiver the views can read from.
class Views : public driver_test::Board {
  protected:
    void SetUp() override {
        Board::SetUp();
        sim_ssd1320_attach();
    }
    void TearDown() override { sim_ssd1320_detach(); }
};

/** A test card: sixteen grey bars, a frame, a diagonal and a mark in the top-left corner. */
void draw_card(std::function<void()> then = {}) {
    sim_test::run([&] {
        teko_hal_spi_config_init_early();
        ssd1320_init();
        std::vector<uint8_t> grey(160 * 80);
        for(int y = 0; y < 80; y++) {
            for(int x = 0; x < 160; x++) {
                // Bar numbers 0 to 15 times 17 cover 0 to 255. Multiples of 17 have two equal
                // nibbles (0x11, 0x22), so packing to four bits loses nothing and the views can
                // give back the exact grey. The inverted rows and the 0x88 mark keep to such
                // values too.
                uint8_t v = uint8_t((x / 10) * 17);
                if(y >= 60) v = uint8_t(255 - v);
                // The order matters, as later lines overwrite earlier ones: the frame covers the
                // bars, and the diagonal and the mark are drawn over what is left.
                if(x == 0 || y == 0 || x == 159 || y == 79) v = 255;
                if(y >= 10 && y < 50 && x == 10 + y * 2) v = 0;
                // Off-centre on both axes, so a mirrored or turned picture cannot match the golden
                // image.
                if(x >= 2 && x < 6 && y >= 2 && y < 4) v = 0x88;
                grey[size_t(y * 160 + x)] = v;
            }
        }
        std::vector<uint8_t> packed(SSD1320_FRAME_SIZE);
        // Two pixels share a byte: 160 x 80 greys become 6400 bytes.
        color_buf_l8_to_l4(packed.data(), grey.data(), grey.size());
        ssd1320_draw(packed.data());
        // Runs after the frame is sent but inside the same simulated run, so a case can change the
        // panel's state while the board is up. An empty function is skipped.
        if(then) then();
    });
}

TEST_F(Views, PngAndTerminalShowThePanel) {
    draw_card();
    const sim_png::Image image = sim_host::view_back_panel();
    EXPECT_TRUE(golden::matches("view_back_panel", image));
    EXPECT_TRUE(golden::matches_text("view_back_terminal", sim_host::view_terminal_frame(image)));
    // The left pixel of a byte is its low nibble: the grey bars rise to the right.
    EXPECT_EQ(image.pixels[20 * 160 + 15], 17);
    // Column 155 is in bar 15 (15 x 17 = 255) and column 15 in bar 1. The diagonal crosses row 20
    // at column 50, clear of both.
    EXPECT_EQ(image.pixels[20 * 160 + 155], 255);
}

TEST_F(Views, ScreenshotWritesTheStateFolderFile) {
    draw_card();
    char dir[] = "/tmp/views-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string error;
    ASSERT_TRUE(sim_host::views_start(dir, sim_host::ViewOptions{}, error)) << error;
    ASSERT_TRUE(sim_host::views_screenshot());
    sim_png::Image read;
    ASSERT_TRUE(sim_png::read_file(std::string(dir) + "/display-back.png", read, error)) << error;
    // The file is read back and compared with the live view, so writing and reading a PNG must
    // both keep each pixel.
    EXPECT_EQ(read, sim_host::view_back_panel());
    ASSERT_TRUE(sim_png::read_file(std::string(dir) + "/display-front.png", read, error)) << error;
    EXPECT_EQ(read, sim_host::view_front_panel());
    std::remove((std::string(dir) + "/display-back.png").c_str());
    std::remove((std::string(dir) + "/display-front.png").c_str());
    // rmdir() removes only an empty folder, so both pictures have to go first.
    rmdir(dir);
}

TEST_F(Views, DarkWhileThePanelIsOff) {
    // The card is drawn before the panel sleeps, so the all-zero picture below comes from the
    // panel being off and not from an empty frame.
    draw_card([] { ssd1320_sleep_mode(true); });
    const sim_png::Image image = sim_host::view_back_panel();
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(160 * 80, 0));
}

// One command line and what parsing it should give. When ok is false only the refusal and a
// non-empty error are checked, and the other fields are fillers.
struct OptionCase {
    std::vector<std::string> arguments;
    bool ok;
    uint32_t every;
    const char* terminal;
    size_t left; // arguments left for the other parsers
    // Rows that do not pass --view-scale leave this out and so expect the default scale.
    uint32_t scale = sim_host::kPersonScale;
};

// From scale 3 each block's last row and column are the dark gap between the panel's pixels.
TEST(ViewMagnify, BlocksWithTheGrid) {
    const sim_png::Image image{2, 1, 1, {10, 200}};
    EXPECT_EQ(sim_host::view_magnify(image, 1), image);
    EXPECT_EQ(sim_host::view_magnify(image, 2), (sim_png::Image{4, 2, 1, {10, 10, 200, 200, 10, 10, 200, 200}}));
    const sim_png::Image big = sim_host::view_magnify(image, 4);
    ASSERT_EQ(big.width, 8u);
    ASSERT_EQ(big.height, 4u);
    // At scale 4 each pixel becomes three lit columns and one dark one. The same holds downwards:
    // rows 0 to 2 look like this, and row 3, bytes 24 to 31, is all dark.
    const std::vector<uint8_t> lit = {10, 10, 10, 0, 200, 200, 200, 0};
    for(uint32_t y = 0; y < 3; y++) {
        EXPECT_EQ(std::vector<uint8_t>(big.pixels.begin() + y * 8, big.pixels.begin() + y * 8 + 8), lit) << y;
    }
    EXPECT_EQ(std::vector<uint8_t>(big.pixels.begin() + 24, big.pixels.end()), std::vector<uint8_t>(8, 0));
}

TEST(ViewOptions, Parse) {
    const OptionCase cases[] = {
        {{"--view-png-every", "250", "--seed", "3"}, true, 250, "", 2},
        {{"--view-terminal", "/dev/pts/7"}, true, 0, "/dev/pts/7", 0},
        {{"--view-png-every", "0"}, false, 0, "", 0},
        {{"--view-png-every", "soon"}, false, 0, "", 0},
        {{"--view-terminal"}, false, 0, "", 0},
        {{"--view-scale", "1", "--view-png-every", "500"}, true, 500, "", 0, 1},
        {{"--view-scale", "0"}, false, 0, "", 0},
        {{"--view-scale", "17"}, false, 0, "", 0},
    };
    for(const OptionCase& c : cases) {
        // The parser takes its own options out of the list, so it gets a copy. In the first row
        // "--seed" and "3" are not its own and remain, which is the 2 in the table.
        std::vector<std::string> arguments = c.arguments;
        sim_host::ViewOptions options;
        std::string error;
        EXPECT_EQ(sim_host::views_take_options(arguments, options, error), c.ok) << c.arguments[0];
        if(!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.png_every_ms, c.every);
        EXPECT_EQ(options.scale, c.scale);
        EXPECT_EQ(options.terminal, c.terminal);
        EXPECT_EQ(arguments.size(), c.left);
    }
}

} // namespace
