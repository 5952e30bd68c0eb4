// The front display from the frame a caller draws to the picture the matrix model decodes from the wire: the
// stream's format, the lead-in, the transfers' pace, brightness and fades, sleep and the supply line.

#include <core_test.h>
#include <golden.h>
#include <hal_test.h>
#include <log_capture.h>

#include <front_display.h>
#include "front_display_i.h"
#include <power.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_led_matrix.h>
#include <sim_octospi.h>
#include <sim_spi.h>
#include <sim_tim.h>
#include <teko_hal_bus.h>
#include <teko_hal_dma.h>
#include <teko_hal_resources.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

// The power service as the front display sees it: a hub and the battery's readiness.
struct Power {
    TekoPubSub* hub;
    bool battery_ready;
};

// Defined here with C linkage, so the front display service's calls to the power service reach the
// test's struct. The hub must be set before the service starts, because it is handed out as it
// stands.
extern "C" TekoPubSub* power_get_pubsub(Power* power) {
    return power->hub;
}

// Answers from a plain flag that a test sets before run(). Changing the flag tells the service
// nothing; news travels through the hub.
extern "C" bool power_is_battery_ready(Power* power) {
    return power->battery_ready;
}

namespace {

using Frame = std::vector<uint8_t>;
using Levels = std::vector<uint16_t>;

constexpr uint32_t kFrameSize = FRONT_DISPLAY_FRAME_SIZE;
// One level per colour channel, in the same order as the frame's bytes: 72 x 16 x 3 = 3456. This
// lets levels and frame bytes be compared index by index.
constexpr size_t kLevels = SIM_LED_MATRIX_WIDTH * SIM_LED_MATRIX_HEIGHT * 3;

// The grey level of an 8-bit value at a brightness, as the chips are meant to get it.
uint16_t expected_level(uint8_t value, uint32_t brightness) {
    if(brightness == 0) return 0;
    // The exponent grows with the brightness, from 2.5 near 0 to 2.8 at 100; a brightness of 50
    // gives 2.65.
    const float gamma = 2.5f + float(brightness) * (2.8f - 2.5f) / 100.0f;
    // Rounding up keeps the darkest non-zero value lit: value 1 at brightness 100 comes to about
    // 0.012 and becomes 1. At brightness 1, value 255 gives 655.35 and becomes 656.
    return uint16_t(std::ceil(float(brightness) * 65535.0f / 100.0f * std::pow(float(value) / 255.0f, gamma)));
}

Levels expected_levels(const Frame& frame, uint32_t brightness) {
    Levels out(kLevels);
    for(size_t i = 0; i < kLevels; i++) out[i] = expected_level(frame[i], brightness);
    return out;
}

// Every pixel different: colours from its position, none of them black, none below the smallest exact level.
Frame pattern(uint8_t salt = 0) {
    Frame frame(kFrameSize);
    for(uint32_t y = 0; y < FRONT_DISPLAY_HEIGHT; y++) {
        for(uint32_t x = 0; x < FRONT_DISPLAY_WIDTH; x++) {
            uint8_t* p = &frame[(y * FRONT_DISPLAY_WIDTH + x) * 3];
            // The remainder is at most 246, so each channel lies in 9..255. With the small salts
            // used here the first channel differs for every column, and within a column the second
            // differs for every row, because 15 x 15 = 225 stays below 247. The salt moves the
            // first and third channels, so two salted frames cannot be mistaken for each other.
            p[0] = uint8_t(9 + (x * 3 + salt) % 247);
            p[1] = uint8_t(9 + (y * 15 + x) % 247);
            p[2] = uint8_t(9 + (x + y * 72 + salt * 7) % 247);
        }
    }
    return frame;
}

Levels picture() {
    Levels out(kLevels);
    sim_led_matrix_levels(out.data());
    return out;
}

SimLedMatrixState matrix() {
    SimLedMatrixState state;
    sim_led_matrix_get_state(&state);
    return state;
}

bool dark() {
    // Looks at the decoded grey levels alone. A matrix can be dark with its rows switched on, or
    // hold a picture with its rows off, so the sleep tests check `lit` separately.
    const Levels p = picture();
    for(uint16_t level : p) {
        if(level) return false;
    }
    return true;
}

// ---- the stream's format, from the encoder alone ----

TEST(FrontDisplayEncoding, GammaTableEnds) {
    struct Case {
        uint8_t brightness;
        uint8_t value;
        uint16_t level;
    };
    const Case cases[] = {
        {0, 255, 0},       {0, 128, 0}, // off: every entry 0
        {100, 0, 0},       {100, 255, 65535}, // full: the whole range
        {200, 255, 65535}, {101, 1, 1}, // above 100 is 100
        {50, 255, 32768},  {50, 0, 0}, // half: the top scaled, rounded up
        {1, 255, 656},     {100, 1, 1}, // the smallest steps still light
    };
    for(const Case& c : cases) {
        // A fresh table for each case, so no entry can be left over from another brightness.
        uint16_t lut[256];
        front_display_gamma_lut_generate(lut, c.brightness);
        EXPECT_EQ(lut[c.value], c.level) << int(c.brightness) << " " << int(c.value);
    }
    // The two tables are compared whole, so limiting the brightness must affect the exponent as
    // well as the top level.
    uint16_t full[256], over[256];
    front_display_gamma_lut_generate(full, 100);
    front_display_gamma_lut_generate(over, 255);
    EXPECT_EQ(std::memcmp(full, over, sizeof(full)), 0);
    // Neighbours may be equal, since rounding up puts several of the lowest values on the same
    // level: 1 and 2 both become 1 at full brightness. A falling pair would make a brighter input
    // look darker.
    for(int i = 1; i < 256; i++) EXPECT_LE(full[i - 1], full[i]) << i;
}

TEST(FrontDisplayEncoding, BlackFrameIsZeroBesideEachGroupsDataLatch) {
    uint16_t gamma[256], index[FRONT_DISPLAY_PIXELS];
    uint32_t wire[256];
    front_display_gamma_lut_generate(gamma, 100);
    front_display_wire_lut_generate(wire, gamma);
    front_display_index_lut_generate(index);
    const Frame black(kFrameSize, 0);
    // Filled with a byte the result must not contain, so a position the encoder leaves out fails
    // the check below.
    std::vector<uint8_t> out(FRONT_DISPLAY_SPI_BUF_SIZE, 0xEE);
    front_display_encode_frame(out.data(), black.data(), wire, index);
    // A group takes 36 bytes: 3 pixels x 3 channels x 4 bytes per encoded word. The 13824 bytes
    // therefore make 384 groups, and the last byte of each carries the data latch, 0x02, even when
    // all its pixels are black.
    for(size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], i % 36 == 35 ? 0x02 : 0x00) << i;
}

TEST(FrontDisplayEncoding, PixelOrderIsAPermutationWithTheDocumentedCorners) {
    uint16_t index[FRONT_DISPLAY_PIXELS];
    front_display_index_lut_generate(index);
    // The table goes from the place in the stream to the pixel's number in the frame, three
    // entries per group. Entry 2 is 15 x 72 + 0 = 1080.
    EXPECT_EQ(index[2], 15 * 72 + 0) << "column 0, row 15: third pixel of group 0";
    EXPECT_EQ(index[383 * 3], 7 * 72 + 71) << "column 71, row 7: first pixel of group 383";
    // A set as large as the table means that no pixel number appears twice.
    EXPECT_EQ(std::set<uint16_t>(index, index + FRONT_DISPLAY_PIXELS).size(), size_t(FRONT_DISPLAY_PIXELS));
}

TEST(FrontDisplayEncoding, WordsCarryDataOnLineZeroAndTheCommandOnLineOne) {
    struct Case {
        uint16_t value;
        uint32_t latch;
        uint8_t bytes[4];
    };
    // Each of the 16 bits becomes a pair: the data bit in the lower half, the command bit in the
    // upper half, highest bit first. So 0xFFFF without a command is 0x55 four times, and 0x8001
    // sets just the first and last pairs. A command fills the upper halves from the end of the
    // word: one for the data latch (0x02), three for vsync (0x2A), fourteen for preactive, and all
    // sixteen in the last case.
    const Case cases[] = {
        {0xFFFF, 0, {0x55, 0x55, 0x55, 0x55}},
        {0x8001, 0, {0x40, 0x00, 0x00, 0x01}},
        {0x1234, 0, {0x01, 0x04, 0x05, 0x10}},
        {0x0000, LedDriverCmdDataLatch, {0x00, 0x00, 0x00, 0x02}},
        {0x0000, LedDriverCmdVsync, {0x00, 0x00, 0x00, 0x2A}},
        {0x0000, LedDriverCmdPreactive, {0x0A, 0xAA, 0xAA, 0xAA}},
        {0xFFFF, 16, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for(const Case& c : cases) {
        uint8_t out[4];
        front_display_encode_word(out, c.value, c.latch);
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << std::hex << c.value << " latch " << std::dec << c.latch;
    }
}

// ---- the service on the chip's peripherals and the matrix model ----

class FrontDisplayTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        // The base set-up runs first, then the chip models are powered and reset, then the HAL's
        // early inits run, and the matrix model is attached last. The service itself starts later,
        // in run(), so a test can still change the battery flag.
        CoreTest::SetUp();
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_exti_reset();
        sim_octospi_reset();
        sim_tim_reset(&sim_tim5);
        sim_tim_reset(&sim_tim8);
        teko_hal_bus_init_early();
        teko_hal_resources_init_early();
        teko_hal_dma_init_early();
        sim_led_matrix_attach();
        power_.battery_ready = true;
    }

    // Starts the service and runs `body` with it on a thread of its own.
    void run(const std::function<void(FrontDisplaySrv*)>& body) {
        sim_test::run_on_thread([&] {
            // The hub and the power record have to be there before the service starts, since the
            // service gets its hub through power_get_pubsub().
            power_.hub = teko_pubsub_alloc();
            teko_record_create(RECORD_POWER, &power_);
            TekoThread* service = teko_thread_alloc_service("FrontDisplaySrv", 4096, front_display_srv, nullptr);
            teko_thread_set_appid(service, "front_display");
            teko_thread_start(service);
            // The body starts when the display's record can be opened. The lead-in test reads its
            // counters straight away and so relies on the lead-in being over by then; without a
            // ready battery the record is there but the hardware stands still.
            body(static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY)));
            // The service has dropped its subscription once the battery was ready.
            teko_pubsub_free(power_.hub);
        });
    }

    // Waits until nothing is on the wire (a transfer in flight ends within 3 ms, a pending one follows it).
    static void settle() { teko_delay_ms(10); }

    Power power_{};
};

TEST_F(FrontDisplayTest, LeadInSetsTheChipsUpWithElevenSilentTransfersAndTenVsyncs) {
    run([](FrontDisplaySrv*) {
        // One snapshot serves all the checks. Each black transfer latches every group once, so the
        // twelve of them make 12 x 384 = 4608 data latches.
        const SimLedMatrixState s = matrix();
        EXPECT_EQ(front_display_driver_get_refresh_count(), uint32_t(FRONT_DISPLAY_LEAD_IN));
        EXPECT_EQ(front_display_driver_get_vsync_count(), uint32_t(FRONT_DISPLAY_VSYNCS));
        EXPECT_EQ(s.vsyncs, uint32_t(FRONT_DISPLAY_VSYNCS));
        // The init's unsynchronised black frame and the eleven of the lead-in.
        EXPECT_EQ(s.data_latches, (1 + FRONT_DISPLAY_LEAD_IN) * FRONT_DISPLAY_GROUPS);
        // Four writes cover registers 0 to 3 once each. The loop below then makes sure that every
        // chip in the chain holds the values, not just the first.
        EXPECT_EQ(s.register_writes, 4u);
        EXPECT_EQ(s.preactives, 5u);
        EXPECT_TRUE(s.outputs_enabled);
        EXPECT_TRUE(s.lit);
        const uint16_t cfg2[3] = {0x7FFF, 0x73FF, 0x5FFF};
        for(uint32_t chip = 0; chip < SIM_LED_MATRIX_CHIPS; chip++) {
            EXPECT_EQ(s.registers[chip][0][0], 0x1730);
            EXPECT_EQ(std::memcmp(s.registers[chip][1], cfg2, sizeof(cfg2)), 0) << chip;
            EXPECT_EQ(s.registers[chip][2][2], 0x41F7);
            EXPECT_EQ(s.registers[chip][3][1], 0x4001);
        }
        EXPECT_EQ(std::memcmp(front_display_scan_get_table(), front_display_scan_table_enabled, 24), 0);
    });
}

// The driver alone: reports counted at the callback, through two inits (each repeats the lead-in).
TEST_F(FrontDisplayTest, DriverReportsNothingInTheLeadInThenEachTransferOnce) {
    // Static, so the callback, a lambda without captures, can reach the counter. It outlives the
    // test body and is therefore set to 0 before use.
    static uint32_t reports;
    reports = 0;
    sim_test::run_on_thread([] {
        const Frame frame = pattern();
        for(int init = 0; init < 2; init++) {
            front_display_scan_init();
            front_display_driver_init(100);
            // The callback is set again after each driver init and before the start, so a report
            // during the lead-in would be counted.
            front_display_driver_set_update_callback([](void*) { reports++; }, nullptr);
            front_display_scan_start();
            front_display_driver_start();
            teko_delay_ms(10);
            // The second round starts with the three reports of the first, and its lead-in must
            // add none: 0 is expected in round 0 and 3 in round 1.
            EXPECT_EQ(reports, 3u * uint32_t(init)) << "lead-in " << init;
            EXPECT_EQ(front_display_driver_get_vsync_count(), uint32_t(FRONT_DISPLAY_VSYNCS));
            for(int i = 0; i < 3; i++) {
                front_display_driver_send_frame(frame.data());
                // Longer than the 2.76 ms a transfer takes, so the next frame never meets a
                // running one.
                teko_delay_ms(4);
            }
            EXPECT_EQ(reports, 3u * uint32_t(init + 1));
            // Frames after the lead-in carry no vsync, so the count stays at ten.
            EXPECT_EQ(front_display_driver_get_vsync_count(), uint32_t(FRONT_DISPLAY_VSYNCS));
            front_display_scan_deinit();
            front_display_driver_deinit();
        }
    });
}

TEST_F(FrontDisplayTest, EachLaterTransferIsReportedOnceAndTakesItsWireTime) {
    run([](FrontDisplaySrv* display) {
        // The lead-in has already latched data, so later counts are taken relative to this value.
        const uint32_t latches = matrix().data_latches;
        for(int i = 0; i < 5; i++) {
            const Frame frame = pattern(uint8_t(i));
            front_display_draw(display, frame.data());
            settle();
            // A lost report would leave the next frame waiting for ever; a doubled one would send twice.
            EXPECT_EQ(matrix().data_latches, latches + uint32_t(i + 1) * FRONT_DISPLAY_GROUPS) << i;
            // The picture is compared after each frame, not just after the last, so a frame shown
            // one step late is caught by its different salt.
            EXPECT_EQ(picture(), expected_levels(frame, 100)) << i;
        }
        EXPECT_EQ(matrix().vsyncs, uint32_t(FRONT_DISPLAY_VSYNCS));
        uint64_t start = 0, end = 0, bytes = 0;
        sim_octospi_last_transfer(&start, &end, &bytes);
        EXPECT_EQ(bytes, uint64_t(FRONT_DISPLAY_SPI_BUF_SIZE));
        // Two bits travel per clock, one on each line, so 13824 bytes need 55296 clocks. At about
        // 50 ns a clock that is 2.76 ms; five percent of slack is allowed.
        EXPECT_NEAR(double(end - start), 2'760'000.0, 2'760'000.0 * 0.05);
    });
}

// Through the chain's decoding with the host's bit extraction and without it.
class FrontDisplayDecodingTest : public FrontDisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrontDisplayDecodingTest, PictureThroughTheDocumentedInverseIsTheFrameSent) {
    // Chosen before the service starts, so the lead-in is decoded in the same way as the frame.
    sim_led_matrix_set_portable_decoding(GetParam());
    run([](FrontDisplaySrv* display) {
        Frame frame = pattern(3);
        // pattern() holds no zeros, so some are put in. A stride of 97 leaves 1 when divided by 3,
        // which makes successive zeros fall on different colour channels.
        for(size_t i = 0; i < frame.size(); i += 97) frame[i] = 0;
        front_display_draw(display, frame.data());
        settle();
        const Levels levels = picture();
        // The inverse expects levels made at full brightness, which this test leaves unchanged.
        for(size_t i = 0; i < kLevels; i++) ASSERT_EQ(sim_led_matrix_level_to_8bit(levels[i]), frame[i]) << i;
    });
}

INSTANTIATE_TEST_SUITE_P(Decodings, FrontDisplayDecodingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Portable" : "Host"; });

// A test card as a person sees the matrix: colour bars over a grey ramp inside a white frame, with a mark at the
// top-left corner, so a swapped chip, column or row shows at a glance.
TEST_F(FrontDisplayTest, TestCardAsTheMatrixShowsIt) {
    Frame card(kFrameSize, 0);
    const uint8_t bars[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    for(uint32_t y = 0; y < FRONT_DISPLAY_HEIGHT; y++) {
        for(uint32_t x = 0; x < FRONT_DISPLAY_WIDTH; x++) {
            uint8_t* p = &card[(y * FRONT_DISPLAY_WIDTH + x) * 3];
            if(y < 8) {
                // Six bars of 12 columns fill the 72, and x = 71 still gives index 5.
                std::memcpy(p, bars[x / 12], 3);
            } else {
                // The ramp reaches both ends: x = 0 gives 0 and x = 71 gives 255, while x = 35
                // gives 125.
                std::memset(p, int(x * 255 / 71), 3);
            }
            // Drawn over the bars and the ramp, so the white frame is closed on all four sides.
            // The black mark follows and lies inside it, in columns and rows 2 and 3.
            if(x == 0 || y == 0 || x == 71 || y == 15) std::memset(p, 255, 3);
            if(x >= 2 && x < 4 && y >= 2 && y < 4) std::memset(p, 0, 3);
        }
    }
    run([&](FrontDisplaySrv* display) {
        front_display_draw(display, card.data());
        settle();
        const Levels levels = picture();
        sim_png::Image image{SIM_LED_MATRIX_WIDTH, SIM_LED_MATRIX_HEIGHT, 3, {}};
        image.pixels.resize(kLevels);
        // The channels are swapped on the way into the image: frames hold blue first, PNG pixels
        // red first. The first bar, {0, 0, 255}, thus comes out red.
        for(size_t pixel = 0; pixel < kLevels / 3; pixel++) {
            for(size_t c = 0; c < 3; c++)
                image.pixels[pixel * 3 + c] = sim_led_matrix_level_to_8bit(levels[pixel * 3 + 2 - c]);
        }
        EXPECT_TRUE(golden::matches("front_matrix_card", image));
    });
}

TEST_F(FrontDisplayTest, FramesDuringATransferCollapseIntoTheNewest) {
    run([](FrontDisplaySrv* display) {
        const uint32_t latches = matrix().data_latches;
        const Frame a = pattern(1), b = pattern(2), c = pattern(3);
        // The first frame goes out at once. The other two arrive well within its 2.76 ms, so the
        // second is replaced by the third before it can be sent, and two transfers remain.
        front_display_draw(display, a.data());
        front_display_draw(display, b.data());
        front_display_draw(display, c.data());
        settle();
        EXPECT_EQ(matrix().data_latches, latches + 2 * FRONT_DISPLAY_GROUPS);
        EXPECT_EQ(picture(), expected_levels(c, 100));
    });
}

TEST_F(FrontDisplayTest, ATransfersEndIsNotLostWhenTheQueueIsFull) {
    run([](FrontDisplaySrv* display) {
        const Frame first = pattern(1), second = pattern(2);
        front_display_draw(display, first.data());
        // Above the service, fill its queue and stay on the CPU while the transfer ends.
        teko_thread_set_current_priority(TekoThreadPriorityHigh);
        // The brightness is the one already in force, so these messages fill the queue without
        // changing the picture expected at the end.
        for(int i = 0; i < 8; i++) front_display_set_brightness(display, 100);
        // Longer than the 2.76 ms transfer, so its end is reported while the service has had no
        // chance to empty its queue.
        teko_delay_us(4000);
        teko_thread_set_current_priority(TekoThreadPriorityNormal);
        // This frame can go out only if the service has learnt that the first transfer is over;
        // otherwise it would wait and the picture would stay the first one.
        front_display_draw(display, second.data());
        settle();
        EXPECT_EQ(picture(), expected_levels(second, 100));
    });
}

TEST_F(FrontDisplayTest, BrightnessAppliesToAStillPictureAndAboveAHundredIsAHundred) {
    run([](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        front_display_draw(display, frame.data());
        struct Case {
            uint8_t set;
            uint32_t applied;
        };
        // Passing through 0 shows that the service keeps the frame itself and not the dimmed
        // levels: at the next brightness the picture has to come back in full. No frame is drawn
        // in between, so each change must send one by its own.
        for(const Case& c : {Case{40, 40}, Case{0, 0}, Case{250, 100}, Case{7, 7}}) {
            front_display_set_brightness(display, c.set);
            settle();
            EXPECT_EQ(picture(), expected_levels(frame, c.applied)) << int(c.set);
        }
    });
}

TEST_F(FrontDisplayTest, FadesOfAStillPicture) {
    run([](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        front_display_draw(display, frame.data());
        settle();
        // Out: twelve steps of 8 and one to 0, each sent by the step itself since nothing else is drawn.
        uint64_t start = sim_clock_now_ns();
        front_display_set_blanked(display, true);
        // Polled every millisecond, with a limit of one second so that a fade that never ends
        // fails at the assertion below instead of hanging.
        for(int ms = 0; ms < 1000 && !dark(); ms++) teko_delay_ms(1);
        ASSERT_TRUE(dark());
        // Twelve steps of 8 lead from 100 to 4 and the thirteenth to 0; thirteen steps of 16 ms
        // make 208 ms. The slack covers the last transfer and the polling.
        EXPECT_NEAR(double(sim_clock_now_ns() - start) / 1e6, 208.0, 12.0);
        // In at a set brightness of 50: steps of 4 end at 50, not at 52.
        front_display_set_brightness(display, 50);
        front_display_set_blanked(display, false);
        teko_delay_ms(300);
        EXPECT_EQ(picture(), expected_levels(frame, 50));
        // A fade that turns round goes back from where it is instead of starting over.
        front_display_set_brightness(display, 100);
        settle();
        front_display_set_blanked(display, true);
        // Two steps of 16 ms fit in here, so the fade has come down to about 84 when it is turned
        // round.
        teko_delay_ms(40);
        start = sim_clock_now_ns();
        front_display_set_blanked(display, false);
        for(int ms = 0; ms < 1000 && picture() != expected_levels(frame, 100); ms++) teko_delay_ms(1);
        // The whole way out took about 208 ms. A limit of 60 ms leaves room just for undoing the
        // part already faded.
        EXPECT_LT(sim_clock_now_ns() - start, 60'000'000u);
    });
}

TEST_F(FrontDisplayTest, FramesDrawnWhileBlankedStayHiddenAndTheNewestShowsAfter) {
    run([](FrontDisplaySrv* display) {
        const Frame before = pattern(1), hidden = pattern(2), newest = pattern(3);
        front_display_draw(display, before.data());
        front_display_set_blanked(display, true);
        teko_delay_ms(56); // fading: the picture must stay the one from before
        front_display_draw(display, hidden.data());
        front_display_draw(display, newest.data());
        // The steps fall at 16, 32 and 48 ms, which gives 100 - 3 x 8 = 76. At 56 ms the third has
        // had time to cross the wire and the fourth, at 64 ms, is still to come.
        EXPECT_EQ(picture(), expected_levels(before, 76)) << "three steps into the fade";
        teko_delay_ms(300);
        EXPECT_TRUE(dark());
        front_display_set_blanked(display, false);
        teko_delay_ms(300);
        EXPECT_EQ(picture(), expected_levels(newest, 100));
    });
}

// Sleep during a transfer: the rows go dark at once, the power goes at the transfer's end; `wake` runs then.
void sleep_during_a_transfer(FrontDisplaySrv* display, const Frame& frame) {
    front_display_draw(display, frame.data());
    // Far enough in for the transfer to be running and well before its end at 2.76 ms. The helper
    // returns with it still running, and the caller decides whether to wait for the end or to wake
    // the display first.
    teko_delay_us(500);
    front_display_sleep_mode(display, true);
    teko_delay_ms(1); // the service takes it; the transfer runs for about 2 ms more
    EXPECT_FALSE(matrix().lit) << "rows off at once";
    EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_b, 12)) << "power until the transfer ends";
}

TEST_F(FrontDisplayTest, SleepCutsThePowerAfterTheRunningTransferAndWakeRestartsBlack) {
    run([](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        sleep_during_a_transfer(display, frame);
        settle();
        EXPECT_FALSE(sim_gpio_get_level(&sim_gpio_port_b, 12)) << "power cut at the transfer's end";
        EXPECT_FALSE(matrix().powered);
        EXPECT_FALSE(sim_tim_get_enabled(&sim_tim5)) << "the cut's edge stopped the hardware";
        front_display_sleep_mode(display, false);
        // The power reset takes 50 ms low and 50 ms released, and eleven lead-in transfers take
        // about 30 ms more, so 200 ms is enough.
        teko_delay_ms(200); // power reset, lead-in
        EXPECT_TRUE(matrix().lit);
        // Ten and not twenty: the driver's count begins anew with the restart.
        EXPECT_EQ(front_display_driver_get_vsync_count(), uint32_t(FRONT_DISPLAY_VSYNCS));
        EXPECT_TRUE(dark()) << "the frame was cleared to black";
        front_display_draw(display, frame.data());
        settle();
        EXPECT_EQ(picture(), expected_levels(frame, 100));
    });
}

TEST_F(FrontDisplayTest, WakeBeforeTheRunningTransferEndsTurnsTheRowsBackOn) {
    run([](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        sleep_during_a_transfer(display, frame);
        // Called without settling first, so the wake arrives while the power is still on. Later
        // the line must still be high, with no cut in between left standing.
        front_display_sleep_mode(display, false);
        settle();
        EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_b, 12));
        EXPECT_TRUE(matrix().lit) << "the rows come back";
        EXPECT_TRUE(dark()) << "the sleep's black frame";
        front_display_draw(display, frame.data());
        settle();
        EXPECT_EQ(picture(), expected_levels(frame, 100));
    });
}

TEST_F(FrontDisplayTest, WakeWithoutSleepOnlySwitchesThePowerOn) {
    run([](FrontDisplaySrv* display) {
        const uint32_t latches = matrix().data_latches;
        // The display is already awake here. The unchanged latch count proves that the call
        // neither repeats the lead-in nor sends the frame again.
        front_display_sleep_mode(display, false);
        settle();
        EXPECT_TRUE(matrix().lit);
        EXPECT_EQ(matrix().data_latches, latches) << "no restart, no transfer";
    });
}

TEST_F(FrontDisplayTest, SupplyLostStopsTheHardwareAndItsReturnRestartsAfterAPowerReset) {
    run([](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        front_display_draw(display, frame.data());
        settle();
        // The simulated pin is held low from outside, as a failing supply would do it; -1 further
        // down lets it go again.
        sim_gpio_drive(&sim_gpio_port_b, 12, 0); // the supply pulls the line down
        settle();
        EXPECT_FALSE(sim_tim_get_enabled(&sim_tim5));
        EXPECT_FALSE(matrix().lit);
        // Cleared after the loss, so the first recorded edge of the line is its rise when the
        // supply comes back. Edges 1 and 2 are then the reset's own fall and release.
        sim_gpio_trace_clear();
        const uint64_t back = sim_clock_now_ns();
        sim_gpio_drive(&sim_gpio_port_b, 12, -1);
        teko_delay_ms(250);
        // The reset: the line driven low 50 ms, then let go 50 ms before the hardware starts again.
        std::vector<SimGpioChange> edges;
        for(size_t i = 0; i < sim_gpio_trace_count(); i++) {
            SimGpioChange change;
            sim_gpio_trace_get(i, &change);
            // Port 1, pin 12 is the power line driven above; changes on the other pins are left
            // out.
            if(change.port == 1 && change.pin == 12) edges.push_back(change);
        }
        // An assertion that stops the test, since edges 1 and 2 are read right after it.
        ASSERT_GE(edges.size(), 3u);
        EXPECT_FALSE(edges[1].level);
        EXPECT_TRUE(edges[2].level);
        EXPECT_NEAR(double(edges[2].time_ns - edges[1].time_ns) / 1e6, 50.0, 1.0);
        EXPECT_GT(edges[1].time_ns, back);
        EXPECT_TRUE(matrix().lit);
        EXPECT_EQ(picture(), expected_levels(frame, 100)) << "the last frame is sent again";
    });
}

TEST_F(FrontDisplayTest, HardwareWaitsForTheBatteryAndALaterReadyOnlyDropsTheSubscription) {
    // Set before run(), which starts the service; the flag stays false throughout, so the event
    // alone has to bring the hardware up.
    power_.battery_ready = false;
    run([this](FrontDisplaySrv* display) {
        const Frame frame = pattern();
        front_display_draw(display, frame.data());
        teko_delay_ms(100);
        EXPECT_FALSE(sim_tim_get_enabled(&sim_tim5));
        // Not even the black frame of the driver's init has reached the chain.
        EXPECT_EQ(matrix().data_latches, 0u);
        // An event of another kind must not count as a ready battery.
        const PowerEvent other = {PowerEventChargingStateUpdate};
        teko_pubsub_publish(power_.hub, &other);
        teko_delay_ms(100);
        EXPECT_FALSE(sim_tim_get_enabled(&sim_tim5));
        const PowerEvent ready = {PowerEventBatteryPresent};
        teko_pubsub_publish(power_.hub, &ready);
        teko_delay_ms(200);
        EXPECT_TRUE(matrix().lit);
        EXPECT_EQ(picture(), expected_levels(frame, 100)) << "the frame drawn before is sent";
        // A second start would send the lead-in again and add its ten vsyncs to this count.
        const uint32_t vsyncs = matrix().vsyncs;
        teko_pubsub_publish(power_.hub, &ready);
        teko_delay_ms(200);
        EXPECT_EQ(matrix().vsyncs, vsyncs) << "no second start";
    });
}

TEST_F(FrontDisplayTest, NullArgumentsAreProgrammingErrors) {
    const uint8_t frame[kFrameSize] = {};
    // The null display is tried without a service, the null frame with a running one, so each
    // crash comes from the argument meant.
    EXPECT_CRASH(sim_test::run_on_thread([&] { front_display_draw(nullptr, frame); }), "teko_check failed");
    EXPECT_CRASH(run([](FrontDisplaySrv* display) { front_display_draw(display, nullptr); }), "teko_check failed");
}

} // namespace
