#include "gui_board.h"

#include <font_registry.h>
#include <gui_i.h>
#include <sysctl.h>

#include <core/record.h>
#include <core/thread.h>

#include <filesystem>

#include <back_display.h>
#include <front_display.h>
#include <input.h>

namespace board_test {

void GuiBoard::run_gui(const std::vector<std::string>& folders, const std::function<void(Gui*)>& body) {
    if(!attached_) attach();
    const std::string fonts = host_path(2, "apps_assets/shared/fonts");
    std::filesystem::create_directories(fonts);
    for(const auto& entry : std::filesystem::directory_iterator(TEKO_FONT_DIR)) {
        if(entry.path().extension() == ".font")
            std::filesystem::copy_file(entry.path(), fonts + "/" + entry.path().filename().string());
    }
    for(const std::string& folder : folders) {
        std::filesystem::create_directories(host_path(2, folder));
        std::filesystem::copy(std::string(TEKO_FACTORY_CARD_DIR) + "/ext/" + folder, host_path(2, folder),
                              std::filesystem::copy_options::recursive);
    }
    boot([&](Storage* storage) {
        static int marker;
        storage_ = storage;
        // Held by the services for good, so never withdrawn (one boot a process).
        teko_record_create(RECORD_STORAGE, storage);
        sysctl_on_system_start();
        font_registry_startup();
        teko_record_create(RECORD_FRONT_DISPLAY, &marker);
        teko_record_create(RECORD_BACK_DISPLAY, &marker);
        input_events_ = teko_pubsub_alloc();
        teko_record_create(RECORD_INPUT_EVENTS, input_events_);
        TekoThread* thread = teko_thread_alloc_ex("Gui", 8192, gui_srv, nullptr);
        teko_thread_set_appid(thread, "gui");
        teko_thread_start(thread);
        gui_ = static_cast<Gui*>(teko_record_open(RECORD_GUI));
        body(gui_);
    });
}

sim_png::Image GuiBoard::frame(GuiDisplayId display) {
    gui_lock(gui_);
    lv_refr_now(gui_->displays[display].lv_display);
    const GuiDisplayParameters* p = gui_display_get_parameters(display);
    const uint8_t* buffer = gui_display_get_frame_buffer(gui_, display);
    sim_png::Image image = display == GuiDisplayIdFront ? sim_png::from_rgb888(buffer, p->width, p->height)
                                                        : sim_png::from_l8(buffer, p->width, p->height);
    gui_unlock(gui_);
    return image;
}

} // namespace board_test
