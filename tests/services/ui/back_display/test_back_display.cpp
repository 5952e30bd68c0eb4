// The back display on the OLED controller's model: frames packed to 4 bits and sent only at the panel's frame
// pulse (the newest of them), contrast, the grey table and sleep counted by holders.

#include <core_test.h>
#include <hal_test.h>
#include <log_capture.h>

#include <back_display.h>

#include <core/kernel.h>
#include <core/thread.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_ssd1320.h>
#include <teko_hal_bus.h>
#include <teko_hal_gpio.h>
#include <teko_hal_resources.h>
#include <teko_hal_resources_pins.h>
#include <teko_hal_spi_config.h>

#include <cstring>
#include <vector>

namespace {

using Frame = std::vector<uint8_t>;

Frame gradient(uint8_t salt) {
    Frame frame(BACK_DISPLAY_FRAME_SIZE);
    for(size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i * 7 + salt);
    return frame;
}

std::vector<uint8_t> panel() {
    std::vector<uint8_t> out(SIM_SSD1320_PANEL_ROWS * SIM_SSD1320_ROW_BYTES);
    sim_ssd1320_copy_panel(out.data());
    return out;
}

// What the panel shows of a frame: each pixel's top four bits, the left one of a pair in the low nibble.
std::vector<uint8_t> shown(const Frame& frame) {
    std::vector<uint8_t> out(BACK_DISPLAY_PACKED_SIZE);
    for(size_t i = 0; i < out.size(); i++) out[i] = uint8_t((frame[2 * i] >> 4) | (frame[2 * i + 1] & 0xF0));
    return out;
}

SimSsd1320State oled() {
    SimSsd1320State state;
    sim_ssd1320_get_state(&state);
    return state;
}

class BackDisplayTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_exti_reset();
        teko_hal_bus_init_early();
        teko_hal_resources_init_early();
        teko_hal_spi_config_init_early();
        sim_ssd1320_attach();
    }

    void run(const std::function<void(BackDisplaySrv*)>& body) {
        sim_test::run_on_thread([&] {
            teko_hal_spi_config_init();
            TekoThread* service = teko_thread_alloc_service("BackDisplaySrv", 4096, back_display_srv, nullptr);
            teko_thread_set_appid(service, "back_display");
            teko_thread_start(service);
            body(static_cast<BackDisplaySrv*>(teko_record_open(RECORD_BACK_DISPLAY)));
        });
    }

    // The panel's next frame pulse is at most 10 ms away.
    static void next_refresh() { teko_delay_ms(11); }
};

TEST_F(BackDisplayTest, PackingPutsTheLeftPixelInTheLowNibble) {
    struct Case {
        uint8_t left, right, packed;
    };
    const Case cases[] = {{0x0F, 0xF0, 0xF0}, {0xFF, 0x00, 0x0F}, {0x80, 0x7F, 0x78}, {0x00, 0x00, 0x00}};
    run([&](BackDisplaySrv* display) {
        Frame frame(BACK_DISPLAY_FRAME_SIZE, 0);
        for(size_t i = 0; i < std::size(cases); i++) {
            frame[2 * i] = cases[i].left;
            frame[2 * i + 1] = cases[i].right;
        }
        back_display_draw(display, frame.data());
        next_refresh();
        for(size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(panel()[i], cases[i].packed) << i;
    });
}

TEST_F(BackDisplayTest, OnlyTheNewestFrameGoesOutAtTheNextPulseAndAPulseWithNothingNewSendsNothing) {
    run([](BackDisplaySrv* display) {
        next_refresh();
        const uint32_t before = oled().data_bytes;
        const Frame first = gradient(1), second = gradient(2);
        back_display_draw(display, first.data());
        back_display_draw(display, second.data());
        EXPECT_EQ(oled().data_bytes, before) << "nothing before the pulse";
        next_refresh();
        EXPECT_EQ(oled().data_bytes, before + BACK_DISPLAY_PACKED_SIZE) << "one frame sent";
        EXPECT_EQ(panel(), shown(second));
        const uint32_t frames = oled().frames;
        teko_delay_ms(50);
        EXPECT_GE(oled().frames, frames + 4);
        EXPECT_EQ(oled().data_bytes, before + BACK_DISPLAY_PACKED_SIZE);
    });
}

// Idle, the first empty pulse masks the line; the pulses it latches meanwhile came before any later frame, so a
// frame drawn 2 ms after one of them still waits for the next pulse. The drawer has the service's priority, as
// the GUI has, so the service sees the draw and any pulse the unmasking lets through together.
TEST_F(BackDisplayTest, AnIdleLineIsMaskedAndItsLatchedPulsesDoNotSendTheNextFrameEarly) {
    run([](BackDisplaySrv* display) {
        teko_thread_set_current_priority(TekoThreadPriorityHigh);
        next_refresh();
        EXPECT_FALSE(sim_exti_get_interrupt_unmasked(teko_hal_gpio_get_pin_num(&gpio_back_display_fr)));
        next_refresh();
        const uint32_t frames = oled().frames;
        while(oled().frames == frames) teko_delay_ms(1);
        teko_delay_ms(2);
        EXPECT_TRUE(sim_exti_is_rising_pending(teko_hal_gpio_get_pin_num(&gpio_back_display_fr)));
        const uint32_t before = oled().data_bytes;
        const Frame frame = gradient(3);
        back_display_draw(display, frame.data());
        EXPECT_TRUE(sim_exti_get_interrupt_unmasked(teko_hal_gpio_get_pin_num(&gpio_back_display_fr)));
        teko_delay_ms(5);
        EXPECT_EQ(oled().data_bytes, before) << "sent at a pulse from before the draw";
        next_refresh();
        EXPECT_EQ(oled().data_bytes, before + BACK_DISPLAY_PACKED_SIZE);
        EXPECT_EQ(panel(), shown(frame));
    });
}

TEST_F(BackDisplayTest, ContrastStartsAt25AndContrastAndGreyTableReachThePanel) {
    run([](BackDisplaySrv* display) {
        EXPECT_EQ(oled().contrast, BACK_DISPLAY_CONTRAST_DEFAULT);
        back_display_set_contrast(display, BackDisplayContrast{200});
        BackDisplayGammaTable table;
        for(uint8_t i = 0; i < 15; i++) table.data[i] = uint8_t(4 * (i + 1));
        back_display_set_gamma_table(display, &table);
        teko_delay_ms(1);
        EXPECT_EQ(oled().contrast, 200);
        EXPECT_EQ(std::memcmp(oled().grey, table.data, 15), 0);
        EXPECT_EQ(back_display_get_width(), 160u);
        EXPECT_EQ(back_display_get_height(), 80u);
    });
}

TEST_F(BackDisplayTest, SleepIsCountedAndAReleaseWithoutARequestIsLoggedAndIgnored) {
    sim_test::LogCapture log;
    run([&](BackDisplaySrv* display) {
        auto awake = [] {
            teko_delay_ms(1);
            return oled().display_on && oled().supply_on;
        };
        EXPECT_TRUE(awake());
        back_display_sleep_mode(display, false);
        EXPECT_TRUE(awake());
        EXPECT_EQ(log.lines('W'), std::vector<std::string>{"BackDisplaySrv: Sleep released without a request"});
        back_display_sleep_mode(display, true);
        back_display_sleep_mode(display, true);
        EXPECT_FALSE(awake());
        back_display_sleep_mode(display, false);
        EXPECT_FALSE(awake()) << "one holder left";
        back_display_sleep_mode(display, false);
        EXPECT_TRUE(awake()) << "the unmatched release did not count";
        // The panel refreshes again, so a new frame reaches it.
        const Frame frame = gradient(9);
        back_display_draw(display, frame.data());
        next_refresh();
        EXPECT_EQ(panel(), shown(frame));
    });
}

TEST_F(BackDisplayTest, NullArgumentsAreProgrammingErrors) {
    EXPECT_CRASH(run([](BackDisplaySrv* display) { back_display_draw(display, nullptr); }), "teko_check failed");
    EXPECT_CRASH(run([](BackDisplaySrv* display) { back_display_set_gamma_table(display, nullptr); }),
                 "teko_check failed");
    EXPECT_CRASH(sim_test::run_on_thread([] { back_display_set_contrast(nullptr, BackDisplayContrast{1}); }),
                 "teko_check failed");
}

} // namespace
