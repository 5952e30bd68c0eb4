#pragma once

// The timer app on the GUI service and the timer service, over a card with the factory's pictures, animations
// and fonts. The displays, audio and loader are the fixture's own: it records what the app asks of them.
//
//   class Flow : public vorn_app_test::VornAppTest {};
//   TEST_F(Flow, StartsOnStart) {
//       run("", [&] {
//           EXPECT_EQ(scene(), VornAppSceneIdStart);
//           press(InputKeyOk);
//       });
//   }

#include <log_capture.h>
#include <sim_png.h>
#include <storage_board.h>

#include <gui.h>
#include <input.h>
#include "vorn_app_i.h"
#include <vorn_timer.h>

#include <core/thread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn_app_test {

/** What the app asked of the fixture's records; reset by each run. */
struct Calls {
    bool blanked = false;
    std::vector<size_t> priorities;
    std::vector<std::string> played;
};

Calls& calls();

class VornAppTest : public board_test::StorageBoard {
  protected:
    Gui* gui = nullptr;
    VornTimer* timer = nullptr;
    VornApp* app = nullptr;
    TekoThread* app_thread = nullptr;
    /** Runs before the services start: files put on the card here are there when they read it. */
    std::function<void()> before_start;

    /** The services, then the app with `args`; `body` runs on a thread of its own; the app is stopped after it
     * unless it already ended. */
    void run(const char* args, const std::function<void()>& body);
    /** Starts the app again after it ended (the record "vorn_app" is then back). */
    void start_app(const char* args);
    /** Stops the app as the loader does and waits for its end. */
    void stop_app();
    /** True once the app's thread returned. */
    bool app_ended();
    /** One whole press of a key, as the input service publishes it, then time for the app to act on it. */
    void press(InputKey key, uint32_t settle_ms = 100);
    void settle(uint32_t ms = 100);
    /** The app's current scene (SCENE_MANAGER_NO_SCENE when none). */
    uint32_t scene();
    /** Lines logged since the run began, as "tag: message" (only those of level letter `level` when given). */
    std::vector<std::string> log_lines(char level = 0) {
        return log_ ? log_->lines(level) : std::vector<std::string>{};
    }
    /** The display's picture drawn now, as the panel shows it. */
    sim_png::Image frame(GuiDisplayId display);
    /** A file on the card's second volume. */
    void write_card_file(const std::string& relative, const std::string& text);

  private:
    std::unique_ptr<sim_test::LogCapture> log_;
    TekoPubSub* input_events_ = nullptr;
    uint32_t sequence_ = 0;
};

} // namespace vorn_app_test
