// A scene drawn by the GUI reaches both panel models unchanged: the OLED holds the back frame at 4 bits, and the
// LED chips' levels, through the documented inverse of the gamma, give the front frame back.

#include "gui_i.h"

#include <back_display.h>
#include <font_registry.h>
#include <front_display.h>
#include <label.h>
#include <sysctl.h>

#include <storage_board.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_led_matrix.h>
#include <sim_octospi.h>
#include <sim_ssd1320.h>
#include <sim_tim.h>
#include <teko_hal_dma.h>
#include <teko_hal_resources.h>
#include <teko_hal_spi_config.h>

#include <filesystem>
#include <string>
#include <vector>

// Draws one scene on both displays through the real GUI and display services, then compares the
// GUI's frame buffers with what the simulated panels received. The single test puts the fonts in
// place, resets the simulated peripherals, attaches the panel models and boots, with everything
// after that running in the boot callback. Records come first there, then the service threads,
// then the scene. The battery query is answered with a fixed true.
extern "C" bool power_is_battery_ready(Power*) {
    return true;
}

namespace {

class GuiPanels : public board_test::StorageBoard {};

TEST_F(GuiPanels, ShowTheFramesTheGuiDrew) {
    attach();
    const std::string fonts = host_path(2, "apps_assets/shared/fonts");
    std::filesystem::create_directories(fonts);
    for(const auto& entry : std::filesystem::directory_iterator(TEKO_FONT_DIR)) {
        // copy_file without options throws if the target exists, so this relies on a font folder
        // that does not hold these names yet.
        if(entry.path().extension() == ".font")
            std::filesystem::copy_file(entry.path(), fonts + "/" + entry.path().filename().string());
    }
    sim_gpio_reset();
    sim_exti_reset();
    sim_octospi_reset();
    sim_tim_reset(&sim_tim5);
    sim_tim_reset(&sim_tim8);
    sim_led_matrix_attach();
    sim_ssd1320_attach();
    // The hook has to be assigned before boot() is called; it sets up resources, DMA and the SPI
    // configuration for the services started in the callback.
    before_storage_ = [] {
        teko_hal_resources_init_early();
        teko_hal_dma_init_early();
        teko_hal_spi_config_init_early();
        teko_hal_spi_config_init();
    };
    boot([](Storage* storage) {
        // The storage and input records are created before a service thread starts, so opening
        // them does not depend on which thread runs first.
        teko_record_create(RECORD_STORAGE, storage);
        sysctl_on_system_start();
        font_registry_startup();
        TekoPubSub* input = teko_pubsub_alloc();
        teko_record_create(RECORD_INPUT_EVENTS, input);
        const struct {
            const char* name;
            int32_t (*body)(void*);
            const char* id;
        } services[] = {{"FrontDisplaySrv", front_display_srv, "front_display"},
                        {"BackDisplaySrv", back_display_srv, "back_display"},
                        {"Gui", gui_srv, "gui"}};
        for(const auto& s : services) {
            TekoThread* thread = teko_thread_alloc_service(s.name, 8192, s.body, nullptr);
            teko_thread_set_appid(thread, s.id);
            teko_thread_start(thread);
        }
        Gui* gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
        // The comparison at the end undoes the gamma but no dimming, so the front panel has to run
        // at brightness 100.
        front_display_set_brightness(static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY)), 100);
        // The lock spans the widgets of both displays, which keeps the GUI from drawing a
        // half-built scene.
        gui_lock(gui);
        for(GuiDisplayId d : {GuiDisplayIdFront, GuiDisplayIdBack}) {
            Label* label = label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), d));
            label_set_font(label, FONT_REGISTRY_PATH_REGULAR_5);
            label_set_text(label, "08:15 go");
            widget_set_pos(label_get_base(label), 3, 4);
            Widget* box = widget_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdTop), d));
            widget_set_size(box, 10, 6);
            widget_set_pos(box, 50, 8);
            // The three colour values differ, so swapped channels would show up, which a grey box
            // could hide.
            widget_set_background_color(box, {0x30, 0x90, 0xF0, 0xFF});
        }
        gui_unlock(gui);
        // One refresh of the GUI and one frame of each panel.
        teko_delay_ms(16 + GUI_TICK_MS + 20);

        gui_lock(gui);
        const uint8_t* back = gui_display_get_frame_buffer(gui, GuiDisplayIdBack);
        const uint8_t* front = gui_display_get_frame_buffer(gui, GuiDisplayIdFront);
        // The pointers lead into the GUI's own buffers, so the frames are copied while the lock is
        // held and compared after it is released.
        std::vector<uint8_t> back_expected(back, back + BACK_DISPLAY_FRAME_SIZE);
        std::vector<uint8_t> front_expected(front, front + FRONT_DISPLAY_FRAME_SIZE);
        gui_unlock(gui);
        // A blank frame would match a dark panel and prove nothing, so each frame must hold at
        // least one non-zero byte.
        ASSERT_NE(std::count(back_expected.begin(), back_expected.end(), 0), long(BACK_DISPLAY_FRAME_SIZE));
        ASSERT_NE(std::count(front_expected.begin(), front_expected.end(), 0), long(FRONT_DISPLAY_FRAME_SIZE));

        std::vector<uint8_t> panel(SIM_SSD1320_PANEL_ROWS * SIM_SSD1320_ROW_BYTES);
        sim_ssd1320_copy_panel(panel.data());
        std::vector<uint8_t> back_shown(BACK_DISPLAY_FRAME_SIZE);
        for(size_t i = 0; i < back_shown.size(); i++) {
            const uint8_t byte = panel[i / 2];
            // Two pixels share a panel byte, the even one in the low half: 0xA3 gives 3 for pixel
            // 0 and 0xA for pixel 1. The frame has a byte per pixel, and its upper four bits are
            // what the panel keeps, so 0x9F is expected as 9.
            back_shown[i] = uint8_t(i % 2 ? byte >> 4 : byte & 0x0F);
            back_expected[i] >>= 4;
        }
        EXPECT_EQ(back_shown, back_expected);

        std::vector<uint16_t> levels(FRONT_DISPLAY_FRAME_SIZE);
        sim_led_matrix_levels(levels.data());
        std::vector<uint8_t> front_shown(FRONT_DISPLAY_FRAME_SIZE);
        for(size_t i = 0; i < levels.size(); i++) front_shown[i] = sim_led_matrix_level_to_8bit(levels[i]);
        EXPECT_EQ(front_shown, front_expected);
    });
}

} // namespace
