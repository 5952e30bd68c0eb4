// Brightness: the curves of the three targets, and the service on the card model with its targets and the light
// level recorded by this test (manual and automatic values, overrides, the settings file) and `display`.

#include <brightness_control.h>
#include "brightness_conv.h"

#include <back_display.h>
#include <front_display.h>
#include <gui.h>
#include <light_sensor.h>
#include <status_lights.h>

#include <gui_test.h>
#include <lv_test_fs.h>
#include <shell_test.h>
#include <storage_board.h>

#include <core/record.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Checks the brightness service by taking the place of the displays, the status lights, the light
// sensor and a few GUI calls. The C functions defined here note what the service sends in
// g_targets, and supply it with a light level the test controls. The curve tests call the
// conversions directly. The service tests write a settings file if they need one, start the
// service through run(), change mode, level or overrides, let virtual time pass and compare the
// last values recorded. What was stored is read back from the card once run() has returned.
extern "C" void cli_command_display(PipeSide* pipe, TekoString* args, void* context);

namespace {

// What the targets were last told, in order.
struct Targets {
    std::vector<int> front, back, status;
    std::vector<BackDisplayGammaTable> gamma;
    // Allocated in run() after the service's records are created, and null until then, so
    // set_level() works only from there on.
    TekoState* light = nullptr;
    // Points to an object local to the picture test and is set back to null before that object
    // goes. gui_layer_get_root_widget() uses it without a check.
    gui_test::Displays* displays = nullptr;
};
Targets g_targets;

} // namespace

extern "C" {
// The handle is ignored here and in the functions below: it is merely the address of a marker
// variable and must not be used as a real object.
void front_display_set_brightness(FrontDisplaySrv*, uint8_t brightness) {
    g_targets.front.push_back(brightness);
}
void back_display_set_contrast(BackDisplaySrv*, BackDisplayContrast contrast) {
    g_targets.back.push_back(contrast.val);
}
void back_display_set_gamma_table(BackDisplaySrv*, const BackDisplayGammaTable* table) {
    // The table is copied, so its contents can be checked after the caller's own table is gone.
    g_targets.gamma.push_back(*table);
}
StatusLightsStatus status_lights_set_brightness(StatusLights*, StatusLightsBrightness brightness) {
    g_targets.status.push_back(brightness.val);
    return StatusLightsStatusOk;
}
TekoState* light_sensor_get_state(LightSensor*) {
    return g_targets.light;
}

// The GUI's calls `display show` makes, on this test's displays.
void gui_lock(Gui*) {}
void gui_unlock(Gui*) {}
// The address of a static int stands for the layer. It is passed on to
// gui_layer_get_root_widget(), which picks the root by display and leaves the layer alone.
GuiLayer* gui_get_layer(Gui*, GuiLayerId) {
    static int layer;
    return reinterpret_cast<GuiLayer*>(&layer);
}
Widget* gui_layer_get_root_widget(GuiLayer*, GuiDisplayId display) {
    return g_targets.displays->root(display == GuiDisplayIdFront ? WidgetDisplayFront : WidgetDisplayBack);
}
}

namespace {

// The status values follow 5 + 85 * value: 7/15 gives 44.67, hence 45. The front and back curves
// are not linear: at half brightness they reach 44 and 27, though their tops are 100 and 71. The
// value 1.5 is treated as 1.0.
TEST(BrightnessConv, EachTargetFollowsItsCurve) {
    const struct {
        float value;
        uint8_t front, back, status;
    } cases[] = {
        {0.0f, 1, 1, 5},     {0.5f, 44, 27, 48}, // status 47.5 rounds up
        {1.0f, 100, 71, 90}, {7 / 15.0f, 41, 25, 45}, {1.5f, 100, 71, 90}, // beyond the range: the top
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.front, brightness_conv_internal_to_front({c.value}));
        EXPECT_EQ(c.back, brightness_conv_internal_to_back({c.value}));
        EXPECT_EQ(c.status, brightness_conv_internal_to_status({c.value}));
    }
    const struct {
        int in;
        uint8_t out;
    } clamps[] = {{-1, 0}, {0, 0}, {100, 100}, {300, 100}, {256 + 44, 100}};
    // 256 + 44 tells clamping from truncation: cut down to 8 bits first it would give 44, but
    // clamped as an int it gives 100.
    for(const auto& c : clamps) EXPECT_EQ(c.out, brightness_conv_int_to_user_clamped(c.in).val) << c.in;
    // Level 10 of 15 is 0.667, which is 67 on the user's scale from 0 to 100.
    EXPECT_EQ(67, brightness_conv_internal_to_user(brightness_conv_light_level_to_internal(10)).val);
}

class BrightnessService : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        publish_storage_ = true;
        // The targets are global and outlive the fixture. Without this reset the counts and last
        // values of one test would leak into the next.
        g_targets = {};
    }

    std::string settings_path() const { return host_path(2, "apps_data/brightness_control/config.json"); }

    // The values are put in as raw text and are not checked, so a test can also store settings the
    // service has to reject.
    void write_settings(const std::string& values) {
        std::filesystem::create_directories(std::filesystem::path(settings_path()).parent_path());
        std::ofstream(settings_path()) << R"({"version":1,"values":)" << values << "}";
    }

    // Drops white space, so the comparison does not depend on how the JSON is laid out. The order
    // of the keys still matters.
    std::string read_settings() const {
        std::ifstream in(settings_path());
        std::stringstream text;
        text << in.rdbuf();
        std::string compact;
        for(char c : text.str())
            if(c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
        return compact;
    }

    // The service with its targets, the light level at `level`; `body` once its record is there.
    void run(uint8_t level, const std::function<void(BrightnessControl*)>& body) {
        // The records and the light level must exist before the service starts, since it applies a
        // brightness on its own at the start. The four records share one marker, because the
        // functions above do not look at their handle.
        boot([&](Storage*) {
            static int marker;
            for(const char* record :
                {RECORD_FRONT_DISPLAY, RECORD_BACK_DISPLAY, RECORD_STATUS_LIGHTS, RECORD_LIGHT_SENSOR})
                teko_record_create(record, &marker);
            g_targets.light = teko_state_alloc(sizeof(LightSensorState));
            set_level(level);
            TekoThread* service = teko_thread_alloc_ex("BrightnessControl", 1536, brightness_control_srv, nullptr);
            teko_thread_set_appid(service, "brightness_control");
            teko_thread_start(service);
            auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
            body(control);
            // Gives the service time to act on the body's last call before the board goes down and
            // the settings file is read.
            sim_test::advance_ms(50);
        });
    }

    static void set_level(uint8_t level) {
        LightSensorState state{};
        state.level.val = level;
        teko_state_set(g_targets.light, &state);
    }

    static BrightnessControlState state(BrightnessControl* control) {
        BrightnessControlState value;
        teko_state_get(brightness_control_get_state(control), &value);
        return value;
    }

    // Front, back and status, in that order. Each target must have been set at least once, because
    // back() on an empty vector is undefined.
    static std::vector<int> last() { return {g_targets.front.back(), g_targets.back.back(), g_targets.status.back()}; }
};

TEST_F(BrightnessService, ManualFiftyReachesEveryTargetThroughItsCurveAndIsSaved) {
    attach();
    run(15, [](BrightnessControl* control) {
        EXPECT_EQ((std::vector<int>{100, 71, 90}), last()) << "a fresh card starts automatic, here at level 15";
        brightness_control_set_manual_brightness(control, 50);
        sim_test::advance_ms(100);
        EXPECT_EQ((std::vector<int>{44, 27, 48}), last());
        const BrightnessControlState s = state(control);
        EXPECT_EQ(BrightnessControlBrightnessModeManual, s.mode);
        EXPECT_EQ(50, s.effective_brightness);
        EXPECT_EQ(50, s.brightness_setting);
        // The number of calls is compared rather than the last value, which would also be equal if
        // the same brightness had been applied again.
        const size_t applied = g_targets.front.size();
        set_level(3);
        sim_test::advance_ms(100);
        EXPECT_EQ(applied, g_targets.front.size()) << "the light level does not move a manual brightness";
    });
    EXPECT_EQ(R"({"version":1,"values":{"mode":"manual","brightness":50}})", read_settings());
}

TEST_F(BrightnessService, AutomaticFollowsTheLevelAndKeepsTheManualValue) {
    attach();
    write_settings(R"({"mode":"manual","brightness":80})");
    run(0, [](BrightnessControl* control) {
        // The level is 0 here, so an effective value of 80 can only come from the file.
        EXPECT_EQ(80, state(control).effective_brightness) << "the stored manual value applies at start";
        brightness_control_set_auto_brightness(control);
        sim_test::advance_ms(100);
        EXPECT_EQ((std::vector<int>{1, 1, 5}), last());
        set_level(15);
        sim_test::advance_ms(100);
        EXPECT_EQ((std::vector<int>{100, 71, 90}), last());
        BrightnessControlState s = state(control);
        EXPECT_EQ(BrightnessControlBrightnessModeAuto, s.mode);
        EXPECT_EQ(100, s.effective_brightness);
        // Automatic mode changes the effective value but leaves the user's setting at 80, and 80
        // is also what the file keeps next to "auto".
        EXPECT_EQ(80, s.brightness_setting);
        const size_t applied = g_targets.front.size();
        set_level(15);
        sim_test::advance_ms(100);
        EXPECT_EQ(applied, g_targets.front.size()) << "an unchanged level applies nothing";
    });
    EXPECT_EQ(R"({"version":1,"values":{"mode":"auto","brightness":80}})", read_settings());
}

TEST_F(BrightnessService, AnOverrideHoldsOneTargetUntilResetAndIsNeverStored) {
    attach();
    write_settings(R"({"mode":"manual","brightness":50})");
    run(0, [](BrightnessControl* control) {
        brightness_control_set_brightness_override(control, BrightnessControlModuleBackDisplay, 200);
        sim_test::advance_ms(100);
        // Back gets 71, the top of its curve, while front and status stay at their values for 50.
        EXPECT_EQ((std::vector<int>{44, 71, 48}), last()) << "200 is held as 100, on the back only";
        EXPECT_EQ(50, state(control).effective_brightness);
        brightness_control_set_manual_brightness(control, 0);
        sim_test::advance_ms(100);
        EXPECT_EQ((std::vector<int>{1, 71, 5}), last()) << "the override outlasts a new manual value";
        brightness_control_reset_brightness_override(control, BrightnessControlModuleBackDisplay);
        sim_test::advance_ms(100);
        // With the override gone the back display takes the current manual value, 0, and not the
        // 50 that was set when the override began.
        EXPECT_EQ((std::vector<int>{1, 1, 5}), last());
    });
    EXPECT_EQ(R"({"version":1,"values":{"mode":"manual","brightness":0}})", read_settings());
}

TEST_F(BrightnessService, ABrokenSettingsFileStartsAutomaticAtFifty) {
    attach();
    // Both values are bad: the mode is unknown and 101 is just past the upper limit. The result is
    // automatic mode, effective 0 because of level 0, with 50 as the manual value.
    write_settings(R"({"mode":"dim","brightness":101})");
    run(0, [](BrightnessControl* control) {
        const BrightnessControlState s = state(control);
        EXPECT_EQ(BrightnessControlBrightnessModeAuto, s.mode);
        EXPECT_EQ(0, s.effective_brightness);
        EXPECT_EQ(50, s.brightness_setting);
    });
}

TEST_F(BrightnessService, TheDisplayCommandSetsBrightnessAndTheBackGammaTable) {
    attach();
    write_settings(R"({"mode":"manual","brightness":50})");
    // The rows build on each other, as they run in order on one service: a refused line must leave
    // the state of the row before. That is why "bright" expects automatic again, and why the rows
    // after -20 expect 0.
    const struct {
        const char* line;
        const char* reply; // contained in what comes back
        int effective; // afterwards, -1 for automatic
    } typed[] = {
        {"display brightness 300\r", "", 100},
        {"display brightness 7\r", "", 7},
        {"display brightness auto\r", "", -1},
        {"display brightness bright\r", "Error! Unable to parse 'bright' as brightness value ", -1},
        {"display brightness -20\r", "", 0},
        {"display dim\r", "Incorect arguments\r\nUsage: display <action> <action_args>\r\nActions:\r\n", 0},
        {"display gamma front 1 1\r", "Front display gamma setting is not implemented", 0},
        {"display gamma back\r", "Error: missing maximum value", 0},
        {"display gamma back 64 100\r", "Error: maximum value is out of range", 0},
        {"display gamma back 30\r", "Error: missing gamma value", 0},
        {"display gamma back 30 0\r", "Error: gamma value is out of range", 0},
        {"display gamma back 15 100\r",
         "New gamma table: 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, "
         "\r\n",
         0},
        {"display gamma back 63 220\r", "New gamma table: 0x01, 0x01, 0x02, 0x04, ", 0},
        {"display show front /ext/none.image\r", "Error! File not found '/ext/none.image'", 0},
    };
    run(0, [&](BrightnessControl* control) {
        shell_test::with_shell({{"display", cli_command_display}}, [&](cli_test::Terminal& t) {
            for(const auto& c : typed) {
                SCOPED_TRACE(c.line);
                const std::string reply = t.exchange(c.line, 100);
                // An empty expected reply is found in any text, so for those rows the check on the
                // state is the one that counts.
                EXPECT_NE(std::string::npos, reply.find(c.reply)) << reply;
                const BrightnessControlState s = state(control);
                if(c.effective < 0) {
                    EXPECT_EQ(BrightnessControlBrightnessModeAuto, s.mode);
                } else {
                    EXPECT_EQ(BrightnessControlBrightnessModeManual, s.mode);
                    EXPECT_EQ(c.effective, s.effective_brightness);
                }
            }
        });
    });
    // Two of the gamma lines are valid, and the refused ones sent no table to the display.
    ASSERT_EQ(2u, g_targets.gamma.size());
    EXPECT_EQ(15, g_targets.gamma[0].data[14]);
    EXPECT_EQ(63, g_targets.gamma[1].data[14]);
    // The rounding up also keeps the low entries above zero: the first is 63 * (1/15)^2.2 = 0.16
    // and becomes 1, as in the expected reply.
    EXPECT_EQ(32, g_targets.gamma[1].data[10]) << "ceil(63 * (11/15)^2.2)";
}

TEST_F(BrightnessService, TheDisplayCommandShowsAPictureUntilCtrlCAndThenRemovesIt) {
    attach();
    // Both on the card; only the first is a picture the graphics layer can read.
    std::ofstream(host_path(2, "picture.image")) << "x";
    // The file on the card passes the command's check that it exists, but the memory drive below
    // has no entry for it. So the failure comes later, when the picture is set as the image
    // source.
    std::ofstream(host_path(2, "broken.image")) << "x";
    run(0, [&](BrightnessControl*) {
        lv_init();
        lv_tick_set_cb(teko_get_tick);
        {
            // The displays and the drive live in this inner block, so they are gone before
            // lv_deinit() shuts the graphics library down.
            gui_test::Displays d;
            gui_test::make_displays(d, false);
            g_targets.displays = &d;
            static int gui;
            teko_record_create(RECORD_GUI, &gui);
            lv_test::MemoryDrive drive;
            lv_image_header_t header{};
            header.magic = LV_IMAGE_HEADER_MAGIC;
            header.cf = LV_COLOR_FORMAT_L8;
            header.w = 2;
            header.h = 2;
            header.stride = 2;
            std::vector<uint8_t> picture(LV_IMAGE_HEADER_SIZE);
            lv_image_header_to_bytes(&header, picture.data());
            // Two rows with a stride of 2 bytes, at one byte per pixel in L8, make the 4 bytes of
            // pixels behind the header.
            picture.resize(picture.size() + 4, 200);
            drive.files["/ext/picture.image"] = picture;
            lv_obj_t* back = lv_display_get_screen_active(d.back.disp);
            lv_obj_t* front = lv_display_get_screen_active(d.front.disp);
            shell_test::with_shell({{"display", cli_command_display}}, [&](cli_test::Terminal& t) {
                const std::string shown = t.exchange("display show back /ext/picture.image\r", 200);
                EXPECT_EQ(std::string::npos, shown.find("Error!")) << shown;
                EXPECT_EQ(1u, lv_obj_get_child_count(back)) << "shown while the command runs";
                EXPECT_EQ(0u, lv_obj_get_child_count(front));
                // Ctrl+C ends the command, which otherwise keeps the picture up; the next line can
                // be typed only after that.
                t.exchange("\x03", 200);
                EXPECT_EQ(0u, lv_obj_get_child_count(back)) << "removed after Ctrl+C";
                const std::string refused = t.exchange("display show front /ext/broken.image\r", 200);
                EXPECT_NE(std::string::npos, refused.find("Error! Unable to set '/ext/broken.image' as image source"))
                    << refused;
                EXPECT_EQ(0u, lv_obj_get_child_count(front)) << "nothing left behind";
            });
            // The GUI record goes first, then the displays that the GUI calls lead to, and last
            // the global pointer to them.
            teko_record_destroy(RECORD_GUI);
            gui_test::free_displays(d);
            g_targets.displays = nullptr;
        }
        lv_deinit();
    });
}

} // namespace
