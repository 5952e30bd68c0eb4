// Text drawing. Glyphs are blended pixel by pixel: the back display's frames are mostly text, so grey and
// opaque one-bit glyphs take a short path.

#include "lv_private.h"

#include <cstring>

// Zeroing leaves font and text null, so a descriptor that is only initialised draws nothing: both
// draw functions return early until the caller fills them in.
void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc) {
    std::memset(dsc, 0, sizeof(*dsc));
    dsc->color = lv_color_black();
    dsc->opa = LV_OPA_COVER;
    dsc->align = LV_TEXT_ALIGN_LEFT;
}

// Returns the coverage of one pixel, scaled to 0..255. Pixels are packed from the high bits down.
// With 2 bits per pixel, index 5 lies in byte 1 at shift 4, and a stored 2 becomes 170. The
// factors 85 and 17 map the largest 2-bit and 4-bit values to exactly 255.
static inline uint8_t coverage_at(const uint8_t* bits, uint32_t index, uint8_t bpp) {
    switch(bpp) {
    case 1:
        return (bits[index >> 3] >> (7 - (index & 7))) & 1 ? 255 : 0;
    case 2:
        return uint8_t(((bits[index >> 2] >> (6 - 2 * (index & 3))) & 3) * 85);
    case 4:
        return uint8_t(((bits[index >> 1] >> (index & 1 ? 0 : 4)) & 15) * 17);
    default:
        return bits[index];
    }
}

namespace {

// State shared by the glyphs of one call. The grey value is derived from the colour, so change
// both through set_color or L8 layers will draw the old shade.
struct Pen {
    lv_layer_t* layer;
    lv_area_t clip;
    lv_color_t color;
    uint8_t grey;
    lv_opa_t opa;
    uint32_t px_size;
};

void set_color(Pen& pen, lv_color_t c) {
    pen.color = c;
    pen.grey = lv_color_luminance(c);
}

void draw_glyph(const Pen& pen, const lv_font_glyph_dsc_t& g, int32_t pen_x, int32_t line_top, const lv_font_t* font) {
    if(g.box_w <= 0 || g.box_h <= 0) return;
    const uint8_t* bits = lv_font_get_glyph_bitmap(&g);
    if(!bits) return;
    // base_line counts up from the bottom of the line. With line_top 10, line_height 20 and
    // base_line 4 the baseline is 26; a box 12 high with ofs_y -2 then starts at row 16.
    const int32_t baseline = line_top + font->line_height - font->base_line;
    const int32_t gx = pen_x + g.ofs_x, gy = baseline - g.ofs_y - g.box_h;
    const int32_t x1 = lv_max(gx, pen.clip.x1), x2 = lv_min(gx + g.box_w - 1, pen.clip.x2);
    const int32_t y1 = lv_max(gy, pen.clip.y1), y2 = lv_min(gy + g.box_h - 1, pen.clip.y2);
    // Areas include their last pixel, so equal edges still leave one row or column to draw.
    if(x1 > x2 || y1 > y2) return;
    const lv_layer_t* layer = pen.layer;
    const uint32_t stride = layer->draw_buf->header.stride;
    const lv_color_format_t cf = layer->color_format;
    const bool opaque = pen.opa >= LV_OPA_MAX;
    for(int32_t y = y1; y <= y2; y++) {
        // The buffer begins at buf_area, not at the coordinate origin, so both axes are shifted by
        // its corner.
        uint8_t* row = layer->draw_buf->data + (y - layer->buf_area.y1) * int32_t(stride);
        // Glyph rows follow one another without padding, so the index counts pixels across the
        // whole box. In a box 5 wide, row 2 column 1 is pixel 11.
        uint32_t index = uint32_t((y - gy) * g.box_w + (x1 - gx));
        for(int32_t x = x1; x <= x2; x++, index++) {
            uint8_t a = coverage_at(bits, index, g.bpp);
            if(a == 0) continue;
            uint8_t* p = row + (x - layer->buf_area.x1) * int32_t(pen.px_size);
            if(!opaque) a = uint8_t((uint32_t(a) * pen.opa + 127) / 255);
            // Full coverage overwrites the pixel without reading what is below it. Weaker coverage
            // is blended, and anything under LV_OPA_MIN is dropped.
            if(a >= LV_OPA_MAX && cf == LV_COLOR_FORMAT_L8) {
                p[0] = pen.grey;
            } else if(a >= LV_OPA_MAX && cf == LV_COLOR_FORMAT_RGB888) {
                p[0] = pen.color.blue, p[1] = pen.color.green, p[2] = pen.color.red;
            } else if(a >= LV_OPA_MIN) {
                lv_draw_blend_px(p, cf, pen.color, a);
            }
        }
    }
}

} // namespace

// pos is the top left of the line the letter stands on, not of its glyph box. The next letter is
// passed as 0, so no kerning applies.
void lv_draw_letter(lv_layer_t* layer, const lv_draw_label_dsc_t* dsc, const lv_point_t* pos, uint32_t letter) {
    if(!dsc->font || dsc->opa < LV_OPA_MIN) return;
    Pen pen{layer, layer->_clip_area, {}, 0, dsc->opa, lv_color_format_get_size(layer->color_format)};
    set_color(pen, dsc->color);
    lv_font_glyph_dsc_t g;
    if(lv_font_get_glyph_dsc(dsc->font, &g, letter, 0)) draw_glyph(pen, g, pos->x, pos->y, dsc->font);
}

void lv_draw_label(lv_layer_t* layer, const lv_draw_label_dsc_t* dsc, const lv_area_t* coords) {
    const lv_font_t* font = dsc->font;
    if(!dsc->text || !font || dsc->opa < LV_OPA_MIN) return;
    Pen pen{layer, {}, {}, 0, dsc->opa, lv_color_format_get_size(layer->color_format)};
    if(!lv_area_intersect(&pen.clip, coords, &layer->_clip_area)) return;
    set_color(pen, dsc->color);
    const char* text = dsc->text;
    const int32_t width = dsc->layout_width > 0 ? dsc->layout_width : lv_area_get_width(coords);
    const int32_t line_step = font->line_height + dsc->line_space;
    int32_t y = coords->y1 + dsc->ofs_y;
    // The colour run lives outside the line loop, so a run opened on one line continues on the
    // next.
    lv_color_t run_color = dsc->color;
    int run = 0;
    for(uint32_t i = 0; text[i];) {
        int32_t line_width = 0;
        const uint32_t n = lv_text_get_next_line(text + i, font, dsc->letter_space, width, &line_width, dsc->flag);
        if(y > pen.clip.y2) break;
        // Lines above the clip are still walked, without drawing, because their colour commands
        // can affect later lines.
        const bool visible = y + font->line_height > pen.clip.y1;
        int32_t x = coords->x1 + dsc->ofs_x;
        if(dsc->align == LV_TEXT_ALIGN_CENTER) x += (width - line_width) / 2;
        else if(dsc->align == LV_TEXT_ALIGN_RIGHT) x += width - line_width;
        const uint32_t end = i + n;
        uint32_t k = i;
        // One letter is read ahead because the glyph lookup needs the following letter for
        // kerning.
        uint32_t letter = lv_text_next_drawn(text, &k, end, dsc->flag, &run_color, &run);
        bool first = true;
        while(letter) {
            // Commands before a letter colour it; the ones read with the next letter do not.
            const lv_color_t letter_color = run ? run_color : dsc->color;
            const uint32_t next = lv_text_next_drawn(text, &k, end, dsc->flag, &run_color, &run);
            if(letter != '\n' && letter != '\r') {
                // Spacing goes between letters, not before the first: three letters get two gaps.
                if(!first) x += dsc->letter_space;
                first = false;
                lv_font_glyph_dsc_t g;
                if(lv_font_get_glyph_dsc(font, &g, letter, next)) {
                    if(visible && x <= pen.clip.x2) {
                        set_color(pen, letter_color);
                        draw_glyph(pen, g, x, y, font);
                    }
                    x += g.adv_w;
                }
            }
            letter = next;
        }
        y += line_step;
        i = end;
    }
}
