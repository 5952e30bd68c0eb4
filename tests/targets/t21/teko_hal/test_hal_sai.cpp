// Audio output: divider and frame set-up, a tone played through the DMA halves coming out of the WAV file at its
// frequency, the DMA block size, start/stop rules and errors, the amplifier's enable sequence.

#include <hal_test.h>
#include <temp_folder.h>

#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_cortex.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_sai.h>

#include <sim_gpdma.h>
#include <sim_gpio.h>
#include <sim_sai.h>
#include <sim_test.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The divider 14 is the one the first test expects in mckdiv. The tone is generated and measured
// with this exact rate, because the WAV header holds whole hertz and rounds it to 44,643.
constexpr double kRate = 160000000.0 / (14 * 256); // 44,642.857 Hz

class Sai : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        // A forked child would wait for host threads of the board that it did not inherit: re-execute instead.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The order matters: the models are powered and reset first, then what earlier tests left in
    // the driver's tables is cleared, and last the early set-up steps run as at boot, with the
    // clock after the bus and DMA.
    void SetUp() override {
        hal_test::power_on_models();
        sim_gpio_reset();
        sim_sai_hold_enable(false);
        sim_sai_power_on();
        // The channel table and the interrupt slots are globals of the test process. Without this,
        // a channel or handler taken by one test would still be registered in the next.
        for(TekoHalGpdmaChannel& channel : teko_hal_gpdma_channel) channel = {};
        for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
            teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
        }
        teko_hal_cortex_init_early();
        teko_hal_clock_init_early();
        teko_hal_bus_init_early();
        teko_hal_dma_init_early();
        teko_hal_clock_init();
        // A fresh folder per test keeps the playback numbering predictable, since the file number
        // depends on what the folder already holds.
        folder_ = std::make_unique<sim_test::TempFolder>("hal_sai");
        dir_ = folder_->path();
        sim_sai_set_output_dir(dir_.c_str());
    }
    void TearDown() override {
        // The model is told to drop the folder before it is deleted, so it is not left with a path
        // that no longer exists.
        sim_sai_set_output_dir(nullptr);
        folder_.reset();
    }
    std::unique_ptr<sim_test::TempFolder> folder_;
    std::string dir_;
};

// The zero defaults are what a caller gets when the file cannot be opened or its header is not
// recognised, so the expectations on channels, bits and rate then fail by themselves.
struct Wav {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

// Expects the plain 44-byte header with the samples right behind it. Fields are assembled from
// little-endian bytes: a rate stored as 63 AE 00 00 gives 0xAE63, which is 44,643.
Wav read_wav(const std::string& path) {
    Wav wav;
    FILE* f = std::fopen(path.c_str(), "rb");
    if(!f) return wav;
    uint8_t h[44];
    if(std::fread(h, 1, sizeof h, f) == sizeof h && std::string(reinterpret_cast<char*>(h), 4) == "RIFF" &&
       std::string(reinterpret_cast<char*>(h + 8), 8) == "WAVEfmt ") {
        wav.channels = uint16_t(h[22] | h[23] << 8);
        // The top byte is widened before the shift because a promoted int would overflow for
        // values of 0x80 and above.
        wav.rate = uint32_t(h[24] | h[25] << 8 | h[26] << 16 | uint32_t(h[27]) << 24);
        wav.bits = uint16_t(h[34] | h[35] << 8);
        const uint32_t bytes = uint32_t(h[40] | h[41] << 8 | h[42] << 16 | uint32_t(h[43]) << 24);
        wav.samples.resize(bytes / 2);
        // The vector is first sized from the header and then cut to what was really read, so a
        // truncated file yields fewer samples instead of trailing zeros.
        wav.samples.resize(std::fread(wav.samples.data(), 2, wav.samples.size(), f));
    }
    std::fclose(f);
    return wav;
}

// A tone refilled half a block at a time from the DMA interrupt, as the audio thread would.
struct Tone {
    // Counted in samples. Each half holds 256 of them, so at 44,643 Hz an interrupt comes about
    // every 5.7 ms.
    static constexpr uint32_t kDepth = 512;
    int16_t buffer[kDepth] = {};
    double frequency = 0;
    // Runs on across refills, so the sine keeps its phase from one half to the next. Restarting it
    // for each half would add jumps that the frequency measurement picks up.
    uint64_t produced = 0;
    std::vector<TekoHalSaiEvent> events;

    // Writes exactly one half, so first must be 0 or kDepth / 2; another start could run past the
    // buffer. The amplitude of 12,000 stays well inside 16 bits.
    void fill(uint32_t first) {
        for(uint32_t i = first; i < first + kDepth / 2; i++) {
            buffer[i] = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * frequency * double(produced++) / kRate)));
        }
    }
    static void callback(TekoHalSaiEvent event, void* context) {
        auto* tone = static_cast<Tone*>(context);
        tone->events.push_back(event);
        // The half just played is the one to refill: at half transfer the DMA has moved on to the
        // second half, so the first is free, and at transfer complete it is the other way round.
        tone->fill(event == TekoHalSaiEventHalfTransfer ? 0 : kDepth / 2);
    }
};

// Counts sign changes, with zero taken as positive. A sine has two per period, so n crossings span
// (n - 1) / 2 periods. Crossings at samples 10, 32 and 55 are one period over 45 samples, or 992
// Hz at 44,643 Hz. Measuring from first to last crossing leaves out the partial periods at both
// ends.
double measured_frequency(const std::vector<int16_t>& samples, double rate) {
    size_t first = 0, last = 0, crossings = 0;
    for(size_t i = 1; i < samples.size(); i++) {
        if((samples[i - 1] < 0) != (samples[i] < 0)) {
            if(crossings == 0) first = i;
            last = i;
            crossings++;
        }
    }
    // With no crossing the unsigned subtraction would wrap, and with one the span would be zero.
    if(crossings < 2) return 0;
    return double(crossings - 1) / 2.0 / (double(last - first) / rate);
}

TEST_F(Sai, InitComputesTheDividerAndLogsTheRealRate) {
    sim_test::run([] {
        sim_test::LogCapture log;
        EXPECT_TRUE(teko_hal_sai_init());
        // These digits begin 44642857, the rate in millihertz that the model is asked for below.
        EXPECT_NE(log.text().find("mckdiv: 14, real_freq: 446428"), std::string::npos) << log.text();
        // 44,642.857 Hz lies 1.23% above 44,100 Hz.
        EXPECT_NE(log.text().find("error: 1.23%"), std::string::npos);
        EXPECT_NE(log.text().find("teko_hal_sai_init done"), std::string::npos);
    });
    SimSaiConfig config;
    sim_sai_get_config(&config);
    EXPECT_EQ(config.mckdiv, 14u);
    EXPECT_TRUE(config.master_transmitter && config.mono && config.fs_channel && config.fs_before_first_bit);
    // The 32-bit frame is two 16-bit slots, both active in the mask 0x3, and the frame signal is
    // active for the first 16 bits.
    EXPECT_EQ(config.frame_length, 32u);
    EXPECT_EQ(config.fs_active_length, 16u);
    EXPECT_EQ(config.slot_mask, 0x3u);
    EXPECT_EQ(config.data_bits, 16u);
    EXPECT_EQ(sim_sai_frame_rate_mhz(), 44642857u);
    EXPECT_TRUE(sim_sai_get_dma_enabled());
    EXPECT_EQ(sim_gpio_get_alternate(&sim_gpio_port_a, 8), 13);
}

TEST_F(Sai, ToneComesOutOfTheWavFileAtItsFrequency) {
    const double frequencies[] = {440.0, 1000.0, 3150.0};
    static Tone tone;
    std::vector<std::string> files;
    sim_test::run([&] {
        ASSERT_TRUE(teko_hal_sai_init());
        for(double frequency : frequencies) {
            // Resets phase and events for the new frequency while the object, and so the buffer's
            // address, stays the same.
            tone = Tone{};
            tone.frequency = frequency;
            tone.events.reserve(1024); // the callback runs in the interrupt, where nothing may allocate
            // Both halves must hold valid samples before the start, because the first refill comes
            // only after the first half has been played.
            tone.fill(0);
            tone.fill(Tone::kDepth / 2);
            teko_hal_sai_set_buffer(tone.buffer, Tone::kDepth);
            teko_hal_sai_set_callback(Tone::callback, &tone);
            teko_hal_sai_start();
            sim_test::advance_ms(500);
            teko_hal_sai_stop();
            files.push_back(sim_sai_last_file());
            // Halves are reported in turn, half first.
            ASSERT_GE(tone.events.size(), 80u);
            for(size_t i = 0; i < tone.events.size(); i++) {
                EXPECT_EQ(tone.events[i], i % 2 ? TekoHalSaiEventTransferComplete : TekoHalSaiEventHalfTransfer);
            }
        }
    });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(files[0], files[1]); // one file per playback
    for(size_t n = 0; n < files.size(); n++) {
        const Wav wav = read_wav(files[n]);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.rate, 44643u);
        // Half a second is about 22,321 samples. The margin of 64 allows for the edges at start
        // and stop.
        EXPECT_NEAR(double(wav.samples.size()), 0.5 * kRate, 64.0);
        // A tolerance of 0.2% is 0.88 Hz at 440 Hz. Halves refilled in the wrong order would break
        // the phase at each boundary.
        EXPECT_NEAR(measured_frequency(wav.samples, kRate), frequencies[n], frequencies[n] * 0.002) << files[n];
    }
    EXPECT_EQ(sim_sai_underruns(), 0u);
}

TEST_F(Sai, PlaybackFilesAreNumberedAfterThoseOfEarlierRuns) {
    // Empty files are enough, as the expected number 0003 follows from the names alone.
    for(const char* name : {"/audio_0001.wav", "/audio_0002.wav"}) {
        FILE* f = std::fopen((dir_ + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Static storage lets the lambda use the buffer without capturing it.
    static int16_t buffer[256];
    sim_test::run([] {
        ASSERT_TRUE(teko_hal_sai_init());
        teko_hal_sai_set_buffer(buffer, 256);
        teko_hal_sai_start();
        sim_test::advance_ms(10);
        teko_hal_sai_stop();
    });
    EXPECT_EQ(std::string(sim_sai_last_file()), dir_ + "/audio_0003.wav");
    const Wav wav = read_wav(sim_sai_last_file());
    EXPECT_NEAR(double(wav.samples.size()), 0.01 * kRate, 64.0);
}

TEST_F(Sai, BufferDepthIsProgrammedInBytes) {
    static int16_t buffer[512];
    sim_test::run([] {
        ASSERT_TRUE(teko_hal_sai_init());
        teko_hal_sai_set_buffer(buffer, 512);
        teko_hal_sai_start();
        // 99 marks that no channel was found. The search goes by request line because the channel
        // number is the driver's choice.
        uint32_t channel = 99;
        for(uint32_t c = 0; c < SIM_GPDMA_CHANNELS; c++) {
            SimGpdmaConfig config;
            sim_gpdma_get_config(c, &config);
            if(config.request == SimGpdmaRequestSai1A) channel = c;
        }
        ASSERT_NE(channel, 99u);
        SimGpdmaConfig config;
        sim_gpdma_get_config(channel, &config);
        // 512 samples of two bytes each; a depth passed on unconverted would give 512 here.
        EXPECT_EQ(config.block_bytes, 1024u);
        EXPECT_TRUE(config.circular);
        EXPECT_EQ(config.direction, SimGpdmaDirectionMemoryToPeripheral);
        teko_hal_sai_stop();
        EXPECT_FALSE(sim_sai_get_enabled());
        EXPECT_FALSE(sim_gpdma_get_control(channel) & SIM_GPDMA_CCR_EN);
    });
}

TEST_F(Sai, BlockThatDoesNotStopFailsInit) {
    sim_sai_set_enabled(true);
    // The hold comes after the block is running, so init meets an enabled block whose enable bit
    // does not clear.
    sim_sai_hold_enable(true);
    sim_test::run([] {
        sim_test::LogCapture log;
        EXPECT_FALSE(teko_hal_sai_init());
        EXPECT_NE(log.text().find("teko_hal_sai_disable failed"), std::string::npos);
    });
    sim_sai_hold_enable(false);
    sim_sai_set_enabled(false);
}

TEST_F(Sai, MisuseAndDmaErrorsAreFatal) {
    static int16_t buffer[64];
    // Starting without a buffer must stop the system. The empty pattern accepts any message, so
    // these first three cases check the crash but not its text.
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_sai_init();
                     teko_hal_sai_start();
                 }),
                 "");
    EXPECT_CRASH(sim_test::run([] { teko_hal_sai_set_buffer(buffer, 0); }), "");
    EXPECT_CRASH(sim_test::run([] { teko_hal_sai_set_buffer(nullptr, 64); }), "");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_sai_init();
                     teko_hal_sai_set_buffer(buffer, 64);
                     teko_hal_sai_start();
                     // Held only after the start, because init disables the block as well and
                     // would otherwise fail first, as in the test above.
                     sim_sai_hold_enable(true);
                     teko_hal_sai_stop();
                 }),
                 "SAI disable failed");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_sai_init();
                     teko_hal_sai_set_buffer(buffer, 64);
                     teko_hal_sai_start();
                     // A set-up written to the running channel is a user setting error.
                     for(uint32_t c = 0; c < SIM_GPDMA_CHANNELS; c++) {
                         SimGpdmaConfig config;
                         sim_gpdma_get_config(c, &config);
                         // The set-up written back is the one just read. Writing it at all while
                         // the channel runs is the error, not its contents.
                         if(config.request == SimGpdmaRequestSai1A) sim_gpdma_configure(c, &config);
                     }
                     // Gives the DMA error interrupt time to be delivered; the crash is expected
                     // there rather than in the write itself.
                     sim_test::advance_ms(5);
                 }),
                 "SAI DMA user setting error");
}

TEST_F(Sai, AmplifierEnablePulsesItsModeThenClocksSilenceByHand) {
    sim_test::run([] {
        ASSERT_TRUE(teko_hal_sai_init());
        // Drops the pin changes made by init, so the counts below belong to the enable sequence
        // alone.
        sim_gpio_trace_clear();
        teko_hal_sai_enable_amplifier();
        int amp_rises = 0, sck_rises = 0, fs_changes = 0, sd_highs = 0;
        for(size_t i = 0; i < sim_gpio_trace_count(); i++) {
            SimGpioChange change;
            sim_gpio_trace_get(i, &change);
            // Ports are numbered from A as 0, so 7 is port H. Pin 3 there is the amplifier's
            // enable line that is read back further down.
            if(change.port == 7 && change.pin == 3 && change.level) amp_rises++;
            if(change.port == 0 && change.pin == 8 && change.level) sck_rises++;
            if(change.port == 0 && change.pin == 9) fs_changes++;
            if(change.port == 0 && change.pin == 10 && change.level) sd_highs++;
        }
        EXPECT_EQ(amp_rises, 4); // 65 Hz high-pass
        // Eight halves of 16 clocks make 128 rising edges, with the data line never going high,
        // hence silence.
        EXPECT_EQ(sck_rises, 8 * 16);
        EXPECT_EQ(fs_changes, 8); // high for odd halves, low for even ones, last back to low
        EXPECT_EQ(sd_highs, 0);
        EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_h, 3));
        // The clock pin was driven by hand as an output and must be handed back to the audio
        // block, or later playback would have no clock.
        EXPECT_EQ(sim_gpio_get_mode(&sim_gpio_port_a, 8), SimGpioModeAlternate);
        teko_hal_sai_disable_amplifier();
        EXPECT_FALSE(sim_gpio_get_level(&sim_gpio_port_h, 3));
    });
}

} // namespace
