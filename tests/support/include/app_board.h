#pragma once

// A loader app on the GUI service (gui_board.h), as the loader runs it: a thread of its own with the row's
// application id, stopped by signal 0. The services an app calls beyond the GUI and the card are the board's own
// and record what they are asked (calls()). A test of an app is a page:
//
//   class Screen : public board_test::AppBoard {};
//   TEST_F(Screen, Shows) {
//       run_app({"Message", "message", message_app}, "Hello", [&] {
//           EXPECT_TRUE(golden::matches("message_front", frame(GuiDisplayIdFront)));
//           press(InputKeyBack);
//           EXPECT_TRUE(app_ended());
//       });
//   }

#include <gui_board.h>
#include <log_capture.h>

#include <brightness_control.h>
#include <input.h>
#include <light_sensor.h>
#include <time_service.h>

#include <core/thread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace board_test {

/** What the app asked of the board's services; reset by each run. */
struct AppCalls {
    /** desktop_replace_current_app: "name" or "name args". */
    std::vector<std::string> replaced;
    std::vector<size_t> priorities;
    int low_power_locks = 0;
    int low_power_unlocks = 0;
    int power_offs = 0;
    /** Status lights and their brightness: "preset P" with the colour as "#AARRGGBB", "override N", "reset". */
    std::vector<std::string> lights;
    /** Brightness requests: "auto", "manual N". */
    std::vector<std::string> brightness_requests;
    /** Volumes set, in whole percent, and the files played. */
    std::vector<int> volumes_set;
    std::vector<std::string> sounds;
    /** Time settings stored (each a whole record). */
    std::vector<TimeSettings> time_writes;
    /** The thread each time settings write came from, refused ones too. */
    std::vector<std::string> time_write_threads;
    /** The front display put to sleep (true) or woken (false). */
    std::vector<bool> front_sleep;
    /** desktop_pin_current_app. */
    std::vector<bool> pins;

    // What the services report.
    float volume = 1.0f;
    BrightnessControlState brightness = {BrightnessControlBrightnessModeAuto, 50, 50};
    std::string device_name = "Kestrin";
    bool usb_connected = false;
    TimeSettings time_settings = {};
    /** time_set_settings stores nothing and answers false. */
    bool time_write_fails = false;
    LightSensorState light = {{120.5f, 118.25f}, {7}};
    uint16_t light_raw[2] = {310, 95};
};

AppCalls& calls();

// Changes made elsewhere (the HTTP API, a sensor), told to the apps as the services tell them: from this thread.
void set_brightness_elsewhere(const BrightnessControlState& state);
void set_volume_elsewhere(float volume);
void set_light(const LightSensorState& state);

/** A row of an application table, as the loader starts it. */
struct AppRow {
    const char* name;
    const char* appid;
    TekoThreadCallback body;
    uint32_t stack = 4096;
};

class AppBoard : public GuiBoard {
  protected:
    TekoThread* app_thread = nullptr;

    /** The GUI and the board's services, then the app with `args` (may be null) and `body`; the app is stopped
     * with signal 0 after the body unless it ended by itself. `before_app` runs once the services are up. */
    void run_app(const AppRow& row, const char* args, const std::function<void()>& body,
                 const std::function<void()>& before_app = {});
    /** Starts the app again after it ended. */
    void start_app(const AppRow& row, const char* args);
    /** Signals the app as the desktop and the loader do, from this thread; what the handler answered. */
    bool signal(uint32_t signal);
    bool app_ended();
    /** Waits (virtual time) up to `ms` for the app to end; true once it has. */
    bool wait_for_end(uint32_t ms = 2000);
    /** The key event as the input service publishes it, then time for the app to act. */
    void key(InputKey key, InputType type, uint32_t settle_ms = 100);
    /** One whole short press: Press, Short, Release. */
    void press(InputKey key, uint32_t settle_ms = 100);
    /** The texts of the labels shown under the Main layer's root of the display, depth first (hidden ones and
     * what lies under them left out). */
    std::vector<std::string> shown_texts(GuiDisplayId display);
    /** Lines logged since the run began, as "tag: message". */
    std::vector<std::string> log_lines(char level = 0) {
        return log_ ? log_->lines(level) : std::vector<std::string>{};
    }

  private:
    std::unique_ptr<sim_test::LogCapture> log_;
    std::string args_;
    uint32_t sequence_ = 0;
};

} // namespace board_test
