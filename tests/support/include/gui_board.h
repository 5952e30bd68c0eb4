#pragma once

// The GUI service on the test board, over the factory card's pictures and animations and the built fonts; the
// displays show nowhere and the system settings are defaults. A test of a service that draws is a page:
//
//   class Bar : public board_test::GuiBoard {};
//   TEST_F(Bar, Draws) {
//       run_gui([] { start_my_service_thread(); }, [&] { settle(); EXPECT_TRUE(golden::matches(..., frame(...))); });
//   }

#include <storage_board.h>

#include <gui.h>

#include <sim_png.h>

#include <functional>

namespace board_test {

/** The display's frame buffer as a picture, drawn first when `refresh`; the caller holds the GUI lock. */
sim_png::Image gui_frame_locked(Gui* gui, GuiDisplayId display, bool refresh = true);

class GuiBoard : public StorageBoard {
  protected:
    Gui* gui = nullptr;

    /** Lets posted work reach its thread and the GUI draw a frame. */
    static void settle();

    /** Boots with the card's assets, publishes what the GUI opens (storage, settings, fonts, both displays and
     * the key hub), runs `services`, starts the GUI thread and runs `body`. */
    void run_gui(const std::function<void()>& services, const std::function<void()>& body);

    /** Key events as the input service publishes them. */
    void publish_input(const InputEvent& event);

    /** The display's frame drawn now; takes the GUI lock unless `locked`. */
    sim_png::Image frame(GuiDisplayId display, bool locked = false);
};

} // namespace board_test
