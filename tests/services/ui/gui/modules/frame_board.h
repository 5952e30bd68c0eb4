#pragma once

// The text modules' board with small pictures on a memory drive "M:" for the framing modules' icons, and key
// events to offer widgets.

#include <text_board.h>

#include <lv_test_fs.h>

#include <core/kernel.h>

#include <filesystem>
#include <string>
#include <vector>

namespace frame_board {

/** An L8 picture file: a frame of `edge` around `fill`. */
inline std::vector<uint8_t> framed_image(uint32_t w, uint32_t h, uint8_t edge, uint8_t fill) {
    lv_image_header_t header{};
    header.magic = LV_IMAGE_HEADER_MAGIC;
    header.cf = LV_COLOR_FORMAT_L8;
    header.w = w;
    header.h = h;
    header.stride = w;
    std::vector<uint8_t> out(LV_IMAGE_HEADER_SIZE);
    lv_image_header_to_bytes(&header, out.data());
    for(uint32_t y = 0; y < h; y++) {
        for(uint32_t x = 0; x < w; x++) {
            out.push_back(x == 0 || y == 0 || x + 1 == w || y + 1 == h ? edge : fill);
        }
    }
    return out;
}

/** "M:/icon_8x8.image" and "M:/icon_5x5.image". */
struct Icons {
    lv_test::MemoryDrive drive{'M'};
    Icons() {
        drive.files["/icon_8x8.image"] = framed_image(8, 8, 255, 80);
        drive.files["/icon_5x5.image"] = framed_image(5, 5, 255, 0);
    }
};

inline InputEvent key(InputKey k, InputType type = InputTypeShort) {
    InputEvent event{};
    event.key = k;
    event.type = type;
    return event;
}

/** Steps the library's timers (animation frames among them) through `ms` of virtual time, 1 ms at a time. */
inline void play_for(uint32_t ms) {
    for(uint32_t t = 0; t < ms; t++) {
        // A millisecond delay first waits for the next tick, which would make every step two ticks.
        teko_delay_tick(1);
        lv_timer_handler();
    }
}

#ifdef TEKO_FACTORY_CARD_DIR
/** The text board with the factory card's shared animations on "/ext/apps_assets/shared/animations", copied
 * before the card is mounted. */
class AnimBoard : public text_board::Board {
  protected:
    AnimBoard() {
        before_storage_ = [this] {
            const std::string folder = host_path(2, "apps_assets/shared/animations");
            std::filesystem::create_directories(folder);
            std::filesystem::copy(std::string(TEKO_FACTORY_CARD_DIR) + "/ext/apps_assets/shared/animations", folder,
                                  std::filesystem::copy_options::recursive);
        };
    }
};
#endif

} // namespace frame_board
