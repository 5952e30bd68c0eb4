// The audio service on the board's SAI and amplifier models with sound files on the card: what reaches the
// WAV the SAI model writes (fades, the end of a short file), the warm-up and cool-down of the amplifier,
// PlayEnd and VolumeUpdate, the stored volume and the `audio` command.

#include <storage_board.h>

#include "audio_i.h"
#include "cli/cli_command_audio.h"
#include <command_test.h>

#include <sim_gpio.h>
#include <sim_ns4168.h>
#include <sim_sai.h>
#include <teko_hal_dma.h>
#include <teko_hal_sai.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace {

// Plays raw 16-bit sounds through the audio service and compares the samples that leave the SAI
// model with computed ones. A test writes a sound to the card folder, and run() boots the board,
// starts the service and subscribes to its events. The body then plays, stops and waits in virtual
// time. The model writes a WAV, whose path a body fetches before it ends; read_wav() loads it
// afterwards, skipping 44 header bytes, and the test walks the samples. The fixture collects the
// events under a mutex.
std::vector<int16_t> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that could not be opened also ends up here, as an empty string. The caller's check on
    // the sample count then fails, with the path in the message.
    if(bytes.size() < 44) return {};
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// The gain is fade / 4410, so 4410 is full volume and 0 is silence. For example, scaled(10000,
// 100) is 226.76 and gives 227. lround() rounds halves away from zero, so positive and negative
// samples are treated alike.
int16_t scaled(int value, int fade) {
    return int16_t(std::lround(double(value) * fade / 4410.0));
}

class AudioTest : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        // The amplifier model is attached once per process, while the GPIO and SAI models are put
        // back to their start state for every test.
        static bool attached = false;
        if(!attached) sim_ns4168_attach();
        attached = true;
        sim_gpio_reset();
        sim_sai_power_on();
        sim_sai_set_output_dir(folder_.c_str());
    }
    void TearDown() override {
        // The output folder is taken from the SAI model before the base class tears down the
        // board.
        sim_sai_set_output_dir(nullptr);
        StorageBoard::TearDown();
    }

    // A raw sound of `count` samples of `value` in /ext.
    void sound(const std::string& name, size_t count, int16_t value = 10000) {
        // The file has no header, just the samples in host byte order. The temporary stream closes
        // at the end of the statement, so the file is complete when sound() returns. Card folder 2
        // is what the service sees as /ext.
        std::vector<int16_t> samples(count, value);
        std::ofstream(host_path(2, name), std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    }

    // The storage record, DMA and SAI must be ready before the service starts. The subscription
    // comes before the body, so events caused by the body are recorded. If the SAI fails to start,
    // the ASSERT leaves the lambda and the body does not run.
    void run(const std::function<void(Audio*)>& body) {
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            teko_hal_dma_init_early();
            ASSERT_TRUE(teko_hal_sai_init());
            TekoThread* service = teko_thread_alloc_service("AudioSrv", 2048, audio_srv, nullptr);
            teko_thread_set_appid(service, "audio");
            teko_thread_start(service);
            auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
            teko_pubsub_subscribe(audio_get_pubsub(audio), record_event, this);
            body(audio);
            // The service keeps the storage record open for good: the record is left as it is.
        });
    }

    static void record_event(const void* message, void* context) {
        auto* self = static_cast<AudioTest*>(context);
        std::lock_guard lock(self->mutex_);
        // Two kinds are told apart: whatever is not PlayEnd is noted as "Volume".
        self->events_.push_back(static_cast<const AudioEvent*>(message)->type == AudioEventPlayEnd ? "PlayEnd"
                                                                                                   : "Volume");
    }

    // Returns a copy made under the lock, so a test can compare it while the callback goes on
    // adding events.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST_F(AudioTest, FadesInOver45SamplesAndOutOver441AfterStop) {
    attach();
    sound("tone.snd", 44100);
    std::string wav;
    run([&](Audio* audio) {
        EXPECT_TRUE(audio_play_file(audio, "/ext/tone.snd"));
        EXPECT_TRUE(sim_ns4168_is_on());
        teko_delay_ms(99);
        EXPECT_EQ(sim_sai_frames(), 0u) << "warming up";
        teko_delay_ms(200);
        EXPECT_TRUE(audio_stop(audio));
        teko_delay_ms(200);
        EXPECT_EQ(events(), std::vector<std::string>{"PlayEnd"});
        wav = sim_sai_last_file();
        EXPECT_TRUE(sim_ns4168_is_on()) << "cooling down";
        teko_delay_ms(3000);
        EXPECT_FALSE(sim_ns4168_is_on());
    });
    std::vector<int16_t> s = read_wav(wav);
    ASSERT_GT(s.size(), 8192u) << wav;
    // The gain grows by 100 per sample: 0 at k = 0, 4400 at k = 44 (9977), and 4500 at k = 45,
    // which min() holds at 4410.
    for(int k = 0; k <= 45; k++) ASSERT_EQ(s[size_t(k)], scaled(10000, std::min(100 * k, 4410))) << k;
    // The stop can fall on any sample, so the start of the fade is searched for: it is the first
    // sample after the fade-in that is below full level.
    size_t fade = 46;
    while(fade < s.size() && s[fade] == 10000) fade++;
    // Also guards the loop below. If no fade was found, fade equals the size and the test ends
    // here instead of reading past the end.
    ASSERT_LT(fade + 441, s.size());
    for(int j = 0; j < 441; j++) {
        // The first faded sample already has gain 4400 (9977), and the last, j = 440, has 4410 -
        // 4410 = 0.
        ASSERT_EQ(s[fade + size_t(j)], scaled(10000, 4410 - 10 * (j + 1))) << j;
    }
    for(size_t i = fade + 441; i < s.size(); i++) ASSERT_EQ(s[i], 0) << i;
}

TEST_F(AudioTest, ShortFilePlaysItsSamplesThenSilenceThenEnds) {
    attach();
    sound("short.snd", 500);
    std::string wav;
    run([&](Audio* audio) {
        EXPECT_TRUE(audio_play_file(audio, "/ext/short.snd"));
        teko_delay_ms(500);
        EXPECT_EQ(events(), std::vector<std::string>{"PlayEnd"});
        wav = sim_sai_last_file();
        // Within the cool-down a new sound starts at once, without a warm-up.
        uint64_t frames = sim_sai_frames();
        // The amplifier is still on from the first sound. Five milliseconds would be too short for
        // a warm-up, which lasts at least 99 ms in the test above, so frames by then mean it was
        // skipped.
        EXPECT_TRUE(audio_play_file(audio, "/ext/short.snd"));
        teko_delay_ms(5);
        EXPECT_GT(sim_sai_frames(), frames);
        teko_delay_ms(500);
        EXPECT_EQ(events(), (std::vector<std::string>{"PlayEnd", "PlayEnd"}));
    });
    std::vector<int16_t> s = read_wav(wav);
    ASSERT_GE(s.size(), 4096u) << wav; // the half that ran out, then one more
    // Full level is reached at sample 45 and holds up to the last one, 499: a file that simply
    // ends gets no fade-out.
    for(size_t i = 45; i < 500; i++) ASSERT_EQ(s[i], 10000) << i;
    for(size_t i = 500; i < s.size(); i++) ASSERT_EQ(s[i], 0) << i;
}

TEST_F(AudioTest, SecondFileReplacesTheFirstAndStopDuringWarmUpCancels) {
    attach();
    sound("a.snd", 44100);
    sound("b.snd", 44100, -8000);
    run([&](Audio* audio) {
        EXPECT_TRUE(audio_play_file(audio, "/ext/a.snd"));
        teko_delay_ms(200);
        EXPECT_TRUE(audio_play_file(audio, "/ext/b.snd"));
        teko_delay_ms(200);
        EXPECT_EQ(events(), std::vector<std::string>{"PlayEnd"}) << "the first ended";
        EXPECT_TRUE(audio_stop(audio));
        teko_delay_ms(200);
        EXPECT_EQ(events().size(), 2u);
        EXPECT_FALSE(audio_stop(audio)) << "nothing plays";

        teko_delay_ms(4000); // the amplifier is off again
        ASSERT_FALSE(sim_ns4168_is_on());
        uint64_t frames = sim_sai_frames();
        EXPECT_TRUE(audio_play_file(audio, "/ext/a.snd"));
        teko_delay_ms(50);
        EXPECT_TRUE(audio_stop(audio));
        // There is no delay between the stop and this check, so PlayEnd must be out by the time
        // audio_stop() returns.
        EXPECT_EQ(events().size(), 3u) << "a pending start ends with PlayEnd";
        teko_delay_ms(200);
        // The wait goes well past the warm-up that was cancelled, so a start left pending would
        // have produced frames.
        EXPECT_EQ(sim_sai_frames(), frames) << "the warm-up's end starts nothing";
        EXPECT_FALSE(audio_play_file(audio, "/ext/missing.snd")) << "fails within the call: no warm-up pending";
    });
}

TEST_F(AudioTest, VolumeIsRoundedStoredAndPublished) {
    attach();
    run([&](Audio* audio) {
        EXPECT_FLOAT_EQ(audio_get_volume(audio), 1.0f) << "no file yet";
        audio_set_volume(audio, 0.123f);
        EXPECT_FLOAT_EQ(audio_get_volume(audio), 0.12f);
        audio_set_volume(audio, 0.126f);
        EXPECT_FLOAT_EQ(audio_get_volume(audio), 0.13f);
        // One event for each set; reading the volume publishes nothing.
        EXPECT_EQ(events(), (std::vector<std::string>{"Volume", "Volume"}));
    });
    std::ifstream in(host_path(2, "apps_data/audio/audio.json"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr) << text;
    // The volume is a float in the service and a double in the JSON, so the comparison needs a
    // tolerance.
    EXPECT_NEAR(cJSON_GetObjectItem(root, "volume")->valuedouble, 0.13, 1e-6);
    cJSON_Delete(root);
}

TEST_F(AudioTest, StoredVolumeOutsideItsRangeIsClampedAtLoad) {
    struct Case {
        float stored;
        // NaN needs a case of its own, as it compares false with both limits; here it becomes full
        // volume. 0.456 shows that loading rounds to hundredths, just as setting does.
        float loaded;
    } cases[] = {{7.5f, 1.0f}, {-2.0f, 0.0f}, {0.5f, 0.5f}, {0.456f, 0.46f}, {NAN, 1.0f}, {INFINITY, 1.0f}};
    for(const Case& c : cases) EXPECT_FLOAT_EQ(audio_volume_sanitise(c.stored), c.loaded) << c.stored;
    attach();
    std::filesystem::create_directories(host_path(2, "apps_data/audio"));
    std::ofstream(host_path(2, "apps_data/audio/audio.json")) << R"({"volume": 300})";
    sound("tone.snd", 4410, 30000);
    std::string wav;
    run([&](Audio* audio) {
        EXPECT_FLOAT_EQ(audio_get_volume(audio), 1.0f);
        EXPECT_TRUE(audio_play_file(audio, "/ext/tone.snd"));
        teko_delay_ms(400);
        wav = sim_sai_last_file();
    });
    std::vector<int16_t> s = read_wav(wav);
    ASSERT_GT(s.size(), 100u);
    // Sample 100 lies past the fade-in. At a gain of 300 the value would be 9,000,000, far beyond
    // 32767; with the volume held at 1.0 it stays 30000.
    EXPECT_EQ(s[100], 30000) << "not wrapped past 16 bits";
}

TEST_F(AudioTest, CommandStartsAndStops) {
    attach();
    sound("tone.snd", 44100);
    run([&](Audio*) {
        using sim_test::run_command;
        EXPECT_EQ(run_command(cli_command_audio, "start /ext/no.snd"), "File /ext/no.snd does not exist\r\n");
        EXPECT_EQ(run_command(cli_command_audio, "start \"/ext/no such.snd\""),
                  "File /ext/no such.snd does not exist\r\n")
            << "a quoted path keeps its spaces";
        EXPECT_EQ(run_command(cli_command_audio, "start /ext/tone.snd"), "");
        teko_delay_ms(200);
        EXPECT_EQ(run_command(cli_command_audio, "stop"), "");
        teko_delay_ms(200);
        // A single PlayEnd, from the sound that was stopped: the two starts with missing files
        // published none.
        EXPECT_EQ(events(), std::vector<std::string>{"PlayEnd"});
        EXPECT_EQ(run_command(cli_command_audio, "play x"),
                  "Invalid command play\r\nUsage:\r\naudio start <path>\r\naudio stop\r\n");
        // Empty arguments and a start without a path print nothing; the usage text belongs to an
        // unknown action.
        EXPECT_EQ(run_command(cli_command_audio, ""), "");
        EXPECT_EQ(run_command(cli_command_audio, "start"), "");
    });
}

} // namespace
