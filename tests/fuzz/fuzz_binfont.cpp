// Card fonts from the reader's point of view: any bytes are refused or give a font whose every glyph can be
// looked up, measured and drawn without reading outside what the reader keeps.

#include <lvgl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lv_font_t* font = lv_binfont_create_from_buffer(data, uint32_t(size));
    if(!font) return 0;
    const lv_font_fmt_dsc_t* fmt = static_cast<const lv_font_fmt_dsc_t*>(font->dsc);
    std::vector<uint8_t> px(64 * 64, 0);
    lv_draw_buf_t buf;
    lv_draw_buf_init(&buf, 64, 64, LV_COLOR_FORMAT_L8, 0, px.data(), uint32_t(px.size()));
    lv_layer_t layer;
    lv_layer_init_draw_buf(&layer, &buf);
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.font = font;
    dsc.color = lv_color_white();
    char text[64];
    size_t len = 0;
    for(uint32_t k = 0; k < fmt->glyph_count && k < 4096; k++) {
        const uint32_t cp = fmt->codepoints[k];
        lv_font_glyph_dsc_t g;
        if(!lv_font_get_glyph_dsc(font, &g, cp, k + 1 < fmt->glyph_count ? fmt->codepoints[k + 1] : 0))
            __builtin_trap();
        const lv_point_t pos = {int32_t(k % 8) * 4, int32_t(k % 5) * 4};
        lv_draw_letter(&layer, &dsc, &pos, cp);
        // Letters of the font as UTF-8, measured and drawn as a wrapped text.
        if(cp >= 0x20 && cp < 0x80 && len + 1 < sizeof(text)) text[len++] = char(cp);
    }
    text[len] = 0;
    lv_point_t extent;
    lv_text_get_size(&extent, text, font, 1, 1, 40, LV_TEXT_FLAG_NONE);
    dsc.text = text;
    const lv_area_t area = {0, 0, 39, 63};
    lv_draw_label(&layer, &dsc, &area);
    lv_binfont_destroy(font);
    return 0;
}
