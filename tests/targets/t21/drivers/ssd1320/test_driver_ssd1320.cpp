// OLED controller driver against the controller model: the set-up's commands, frames landing in its memory, sleep,
// contrast and grey table, malformed tables.

#include "driver_test.h"

#include <ssd1320/ssd1320.h>
#include <sim_ssd1320.h>
#include <teko_hal_spi_config.h>

#include <vector>

namespace {

class Ssd1320 : public driver_test::Board {
  protected:
    void SetUp() override {
        Board::SetUp();
        sim_ssd1320_attach();
    }
};

// The SPI set-up runs inside the simulated task, right before the body, so each call has it done
// afresh.
void run(std::function<void()> body) {
    sim_test::run([&] {
        teko_hal_spi_config_init_early();
        body();
    });
}

std::vector<uint8_t> panel() {
    std::vector<uint8_t> out(SIM_SSD1320_PANEL_ROWS * SIM_SSD1320_ROW_BYTES);
    sim_ssd1320_copy_panel(out.data());
    return out;
}

TEST_F(Ssd1320, InitSendsTheTableClearsTheMemoryAndWakesThePanel) {
    run([] { ssd1320_init(); });
    // The commands of the table without its framing bytes, then the clear's window and the wake.
    std::vector<uint8_t> expected;
    // An entry is a count of arguments, the command byte and the arguments. 0x01, 0x81, 0x10 has n
    // = 2: two bytes are copied and i moves on by 3, past the count.
    for(size_t i = 0; display_init_table_ssd1320[i] != SSD1320_TABLE_END;) {
        const size_t n = display_init_table_ssd1320[i] + 1u;
        expected.insert(expected.end(), &display_init_table_ssd1320[i + 1], &display_init_table_ssd1320[i + 1 + n]);
        i += n + 1;
    }
    // The window spans columns 0 to 0x4F and rows 0 to 0x9F, 80 by 160. The wake, 0xAF, must come
    // last, after the memory is cleared.
    for(uint8_t b : {0x21, 0x00, 0x4F, 0x22, 0x00, 0x9F, 0xAF}) expected.push_back(b);
    std::vector<uint8_t> log(4096);
    log.resize(sim_ssd1320_command_log(log.data(), log.size()));
    EXPECT_EQ(log, expected);

    SimSsd1320State state;
    sim_ssd1320_get_state(&state);
    EXPECT_EQ(state.unknown_commands, 0u);
    EXPECT_EQ(state.contrast, 0x27);
    const uint8_t grey[15] = {0x02, 0x04, 0x07, 0x0A, 0x0E, 0x12, 0x16, 0x1B, 0x1F, 0x24, 0x29, 0x2F, 0x34, 0x3A, 0x3F};
    EXPECT_EQ(0, memcmp(state.grey, grey, sizeof grey));
    EXPECT_TRUE(state.display_on);
    EXPECT_TRUE(state.supply_on);
    // Exactly one frame of data was sent, so the clear wrote the panel once and nothing more.
    EXPECT_EQ(state.data_bytes, SSD1320_FRAME_SIZE);
    EXPECT_EQ(panel(), std::vector<uint8_t>(SSD1320_FRAME_SIZE, 0));
}

TEST_F(Ssd1320, FrameWritesLandInTheMemoryAsTheFrame) {
    std::vector<uint8_t> first(SSD1320_FRAME_SIZE), second(SSD1320_FRAME_SIZE);
    for(size_t i = 0; i < first.size(); i++) {
        // Both patterns change from one 80-byte row to the next, so a frame shifted by a byte or a
        // row does not compare equal.
        first[i] = uint8_t(i * 7 + (i / 80));
        second[i] = uint8_t(0xFF - i % 251);
    }
    run([&] {
        ssd1320_init();
        ssd1320_draw(first.data());
        EXPECT_EQ(panel(), first);
        // The window is set again, so a second frame starts at the top left too.
        ssd1320_draw(second.data());
        EXPECT_EQ(panel(), second);
        // The window reaches down to row 159, but a frame ends before row 80, which keeps the
        // model's 0xA5.
        EXPECT_EQ(sim_ssd1320_row(80)[0], 0xA5); // rows below the panel untouched
    });
}

TEST_F(Ssd1320, SleepContrastAndGreyTable) {
    run([] {
        ssd1320_init();
        // Sleep has to switch off the panel and its supply, and waking has to bring back both.
        ssd1320_sleep_mode(true);
        SimSsd1320State state;
        sim_ssd1320_get_state(&state);
        EXPECT_FALSE(state.display_on);
        EXPECT_FALSE(state.supply_on);
        ssd1320_sleep_mode(false);
        ssd1320_set_contrast(0x90);
        SSD1320GrayscaleTable table;
        // Levels 1, 5, 9 up to 57: rising, and different from the table the set-up loads, so a
        // write that never arrived would show.
        for(int i = 0; i < 15; i++) table.level[i] = uint8_t(i * 4 + 1);
        ssd1320_set_grayscale_table(&table);
        sim_ssd1320_get_state(&state);
        EXPECT_TRUE(state.display_on);
        EXPECT_TRUE(state.supply_on);
        EXPECT_EQ(state.contrast, 0x90);
        EXPECT_EQ(0, memcmp(state.grey, table.level, 15));
    });
}

TEST_F(Ssd1320, TablesWithDelaysRunAndMalformedTablesAreFatal) {
    // Display off without arguments, a delay of 20 ms, then contrast 0x10 with one argument. The
    // contrast read back at the end proves that the table went on after the delay.
    const uint8_t with_delay[] = {0x00, 0xAE, SSD1320_TABLE_DELAY, 20, 0x01, 0x81, 0x10, SSD1320_TABLE_END};
    run([&] {
        const uint64_t start = sim_clock_now_ns();
        ssd1320_send_init_sequence(with_delay, sizeof with_delay);
        EXPECT_GE(sim_clock_now_ns() - start, 20000000u);
        SimSsd1320State state;
        sim_ssd1320_get_state(&state);
        EXPECT_EQ(state.contrast, 0x10);
    });
    // Three ways to be malformed: no end mark before the size runs out, 0x10 in the place of the
    // argument count, and a command that announces three arguments with only the end mark behind
    // it.
    static const uint8_t no_end[] = {0x00, 0xAE, 0x01, 0x81, 0x10};
    static const uint8_t bad_op[] = {0x00, 0xAE, 0x10, 0x81, SSD1320_TABLE_END};
    static const uint8_t short_command[] = {0x03, 0xD8, SSD1320_TABLE_END};
    for(const auto& table : {std::vector<uint8_t>(std::begin(no_end), std::end(no_end)),
                             std::vector<uint8_t>(std::begin(bad_op), std::end(bad_op)),
                             std::vector<uint8_t>(std::begin(short_command), std::end(short_command))}) {
        // The size goes along with the table, which lets the driver notice that the first one has
        // no end mark.
        EXPECT_CRASH(run([&] { ssd1320_send_init_sequence(table.data(), table.size()); }), "");
    }
}

} // namespace
