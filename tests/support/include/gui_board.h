#pragma once

// The GUI service as its own thread on the test board, over the device's fonts and the card folders a test
// asks for, for tests of services that draw through it. The display services' draw calls and the settings
// file stay the test's own (front_display_draw, back_display_draw, sysctl_settings_load/_save).
//
//   class MyService : public board_test::GuiBoard {};
//   TEST_F(MyService, Draws) {
//       run_gui({"apps_assets/my_service"}, [&](Gui* gui) {
//           ...
//           EXPECT_TRUE(golden::matches("my_service_front", frame(GuiDisplayIdFront)));
//       });
//   }

#include <gui.h>
#include <sim_png.h>
#include <storage_board.h>

#include <core/pubsub.h>

#include <functional>
#include <string>
#include <vector>

namespace board_test {

class GuiBoard : public StorageBoard {
  protected:
    /** Attaches the factory card unless the test did, puts the fonts and the factory card's `folders` (relative
     * to "/ext") on it, then boots with the storage, settings, font registry, display and input-event records in
     * place and the GUI running. */
    void run_gui(const std::vector<std::string>& folders, const std::function<void(Gui*)>& body);

    /** The display's picture, rendered now. */
    sim_png::Image frame(GuiDisplayId display);

    Gui* gui_ = nullptr;
    Storage* storage_ = nullptr;
    TekoPubSub* input_events_ = nullptr;
};

} // namespace board_test
