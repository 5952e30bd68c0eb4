#pragma once

// The text modules' board with the timer app's card files: its pictures, animations and sounds, the shared ones
// and every card font, as the factory card holds them.

#include <frame_board.h>

#include <filesystem>
#include <string>

namespace vorn_widgets {

class Board : public text_board::Board {
  protected:
    Board() {
        before_storage_ = [this] {
            const auto options =
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing;
            for(const char* folder : {"apps_assets/vorn", "apps_assets/shared"}) {
                std::filesystem::create_directories(host_path(2, folder));
                std::filesystem::copy(std::string(TEKO_FACTORY_CARD_DIR) + "/ext/" + folder, host_path(2, folder),
                                      options);
            }
            for(const char* font : {"vorn_condensed_7", "vorn_superscript_7", "vorn_tiny"}) {
                std::filesystem::copy_file(std::string(TEKO_FONT_DIR) + "/" + font + ".font",
                                           host_path(2, std::string("apps_assets/shared/fonts/") + font + ".font"),
                                           std::filesystem::copy_options::skip_existing);
            }
        };
    }
};

inline lv_obj_t* obj(void* widget) {
    return static_cast<lv_obj_t*>(widget);
}

inline std::string text_of(lv_obj_t* label) {
    return lv_label_get_text(label);
}

} // namespace vorn_widgets
