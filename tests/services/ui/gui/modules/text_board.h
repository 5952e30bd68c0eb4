#pragma once

// Both displays over a card with the font registry published, for the text modules: the 7-pixel card font is
// on the card as "/ext/apps_assets/shared/fonts/vorn_regular_7.font", the clock is the board's RTC.

#include <font_registry.h>
#include <gui_test.h>
#include <lv_fs_storage.h>
#include <storage_board.h>

#include <teko_hal_rtc.h>

#include <filesystem>
#include <functional>
#include <string>

namespace text_board {

inline const char* const kCardFont = "/ext/apps_assets/shared/fonts/vorn_regular_7.font";

class Board : public board_test::StorageBoard {
  protected:
    void run(const std::function<void(gui_test::Displays&, FontRegistry*)>& body) {
        publish_storage_ = true;
        attach();
        const std::string folder = host_path(2, "apps_assets/shared/fonts");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(TEKO_FONT_DIR) + "/vorn_regular_7.font",
                                   folder + "/vorn_regular_7.font");
        boot([&](Storage* storage) {
            lv_init();
            lv_tick_set_cb(teko_get_tick);
            lv_storage_driver_init();
            FontRegistry* registry = font_registry_alloc(storage);
            teko_record_create(RECORD_FONT_REGISTRY, registry);
            gui_test::Displays d;
            gui_test::make_displays(d);
            body(d, registry);
            // Deleting the widgets gives their fonts back to the registry.
            gui_test::free_displays(d);
            lv_deinit();
            teko_record_destroy(RECORD_FONT_REGISTRY);
            font_registry_free(registry);
            lv_storage_driver_deinit();
        });
    }
};

/** Sets the RTC to a Unix time. */
inline void set_clock(time_t seconds) {
    DateTimeMs value = {};
    value.dt = datetime_timestamp_to_datetime(seconds);
    teko_hal_rtc_set_datetime(&value);
}

inline size_t references(FontRegistry* r, const char* path) {
    return font_registry_get_references(r, path);
}

} // namespace text_board
