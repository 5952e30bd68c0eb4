/*
 * Boots a board with a prepared card and the GUI service running, then hands control to a test
 * body that sends input and captures frames. run_gui fills the card, publishes the records, calls
 * the test's own services and starts the GUI thread, in that order. Input goes out through one
 * pubsub shared by the whole file.
 */
#include "gui_board.h"

#include <back_display.h>
#include <font_registry.h>
#include <front_display.h>
#include <gui.h>
#include <sysctl.h>
#include <sysctl_settings.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>

#include <filesystem>
#include <string>

// Stand-ins a test may replace with its own.
extern "C" {
// Weak, so a test program that defines the same function gets its own version linked instead.
__attribute__((weak)) void front_display_draw(FrontDisplaySrv*, const uint8_t*) {}
__attribute__((weak)) void back_display_draw(BackDisplaySrv*, const uint8_t*) {}
}

namespace board_test {

namespace {
TekoPubSub* g_input_events = nullptr;
} // namespace

void GuiBoard::settle() {
    teko_delay_ms(16 + 2 * GUI_TICK_MS);
}

void GuiBoard::run_gui(const std::function<void()>& services, const std::function<void()>& body) {
    namespace fs = std::filesystem;
    // A test may have attached the card itself and changed it first.
    if(!attached_) attach();
    fs::copy(std::string(TEKO_FACTORY_CARD_DIR) + "/ext", host_path(2, ""),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string fonts = host_path(2, "apps_assets/shared/fonts");
    fs::create_directories(fonts);
    for(const auto& entry : fs::directory_iterator(TEKO_FONT_DIR)) {
        if(entry.path().extension() == ".font")
            fs::copy_file(entry.path(), fonts + "/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
    }
    boot([&](Storage* storage) {
        // Gives both display records an address; static keeps it valid after this lambda returns.
        // It is an int, so a replacement draw function must not read a display service through it.
        static int marker;
        teko_record_create(RECORD_STORAGE, storage);
        sysctl_on_system_start();
        font_registry_startup();
        teko_record_create(RECORD_FRONT_DISPLAY, &marker);
        teko_record_create(RECORD_BACK_DISPLAY, &marker);
        g_input_events = teko_pubsub_alloc();
        teko_record_create(RECORD_INPUT_EVENTS, g_input_events);
        services();
        TekoThread* gui_thread = teko_thread_alloc_ex("Gui", 8192, gui_srv, nullptr);
        teko_thread_set_appid(gui_thread, "gui");
        teko_thread_start(gui_thread);
        gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
        settle();
        body();
    });
}

// Call it from `services` or `body`: the pubsub is null until run_gui has allocated it.
void GuiBoard::publish_input(const InputEvent& event) {
    teko_pubsub_publish(g_input_events, &event);
}

// The caller must hold the GUI lock. The front buffer is read as RGB888, any other display's as
// 8-bit grey.
sim_png::Image gui_frame_locked(Gui* gui, GuiDisplayId display, bool refresh) {
    if(refresh) gui_display_refresh_now(gui, display);
    const uint8_t* buffer = gui_display_get_frame_buffer(gui, display);
    const GuiDisplayParameters* size = gui_display_get_parameters(display);
    return display == GuiDisplayIdFront ? sim_png::from_rgb888(buffer, uint32_t(size->width), uint32_t(size->height))
                                        : sim_png::from_l8(buffer, uint32_t(size->width), uint32_t(size->height));
}

// With `locked` true the caller already holds the lock, and it is neither taken nor released here.
sim_png::Image GuiBoard::frame(GuiDisplayId display, bool locked) {
    if(!locked) gui_lock(gui);
    sim_png::Image image = gui_frame_locked(gui, display);
    if(!locked) gui_unlock(gui);
    return image;
}

} // namespace board_test
