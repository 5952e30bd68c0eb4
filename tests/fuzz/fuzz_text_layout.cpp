// Texts from outside (remote canvas elements, names, messages) laid out and drawn: any bytes, any width, with
// and without inline colours. Lines must cover the text exactly, none empty, and the measured height must
// count them.

#include <lvgl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 2) return 0;
    const int32_t max_width = int32_t(data[0] % 100);
    const lv_text_flag_t flag = lv_text_flag_t(data[1] & (LV_TEXT_FLAG_RECOLOR | LV_TEXT_FLAG_EXPAND));
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* t = text.c_str();
    const lv_font_t* font = &lv_font_vorn_regular_5;
    uint32_t lines = 0;
    size_t covered = 0;
    bool last_break = true;
    for(uint32_t i = 0; t[i];) {
        int32_t used = 0;
        const uint32_t n = lv_text_get_next_line(t + i, font, 1, max_width, &used, flag);
        if(n == 0 || i + n > text.size() + 1) __builtin_trap();
        last_break = t[i + n - 1] == '\n' || t[i + n - 1] == '\r';
        i += n;
        covered = i;
        lines++;
    }
    if(covered != std::string(t).size()) __builtin_trap();
    if(last_break) lines++;
    lv_point_t extent;
    lv_text_get_size(&extent, t, font, 1, 1, max_width, flag);
    if(extent.y != int32_t(lines) * font->line_height + int32_t(lines - 1)) __builtin_trap();
    std::vector<uint8_t> px(72 * 16 * 3, 0);
    lv_draw_buf_t buf;
    lv_draw_buf_init(&buf, 72, 16, LV_COLOR_FORMAT_RGB888, 0, px.data(), uint32_t(px.size()));
    lv_layer_t layer;
    lv_layer_init_draw_buf(&layer, &buf);
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.font = font;
    dsc.text = t;
    dsc.flag = flag;
    dsc.color = lv_color_white();
    dsc.ofs_y = -int32_t(data[0] % 8);
    const lv_area_t area = {1, 1, 1 + (max_width > 0 ? max_width : 1) - 1, 14};
    lv_draw_label(&layer, &dsc, &area);
    return 0;
}
