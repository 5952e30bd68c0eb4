// Canvases. Pixel writes are bounded by the buffer whatever the caller passes, since callers compute
// coordinates (lines, remote pictures) and a write past the rows would corrupt the heap.

#include "lv_private.h"

#include <cstring>

namespace {

// Shows a pixel buffer as an object and lets callers read and write single pixels in it. Every
// pixel access goes through write_px and read_px, which check the bounds and know the layout of
// each supported format. The buffer is either described in the canvas itself or borrowed as a
// ready draw buffer; in both cases the pixel memory belongs to the caller. Changing the buffer
// re-measures the object, and drawing happens only when the refresh sends a main draw event.
struct lv_canvas_t {
    lv_obj_t obj;
    lv_draw_buf_t own; // the buffer given by lv_canvas_set_buffer
    lv_draw_buf_t* buf;
};

lv_canvas_t* as_canvas(lv_obj_t* obj) {
    LV_ASSERT(lv_obj_has_class(obj, &lv_canvas_class));
    return reinterpret_cast<lv_canvas_t*>(obj);
}

// Indexed formats keep their palette at the start of the data, so the pixel rows begin after it.
uint8_t* rows(const lv_draw_buf_t* b) {
    return b->data + lv_image_palette_size(lv_color_format_t(b->header.cf));
}

// Overwrites the pixel rather than blending: opa is stored where the format has alpha and ignored
// elsewhere. Formats without a case are left unchanged.
void write_px(lv_draw_buf_t* b, int32_t x, int32_t y, lv_color_t c, lv_opa_t opa) {
    if(!b || x < 0 || y < 0 || x >= int32_t(b->header.w) || y >= int32_t(b->header.h)) return;
    uint8_t* row = rows(b) + size_t(y) * b->header.stride;
    switch(b->header.cf) {
    case LV_COLOR_FORMAT_ARGB8888: {
        uint8_t* p = row + size_t(x) * 4;
        p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = opa;
        break;
    }
    case LV_COLOR_FORMAT_RGB888: {
        uint8_t* p = row + size_t(x) * 3;
        p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        break;
    }
    case LV_COLOR_FORMAT_L8:
        row[x] = lv_color_luminance(c);
        break;
    case LV_COLOR_FORMAT_A8:
        row[x] = opa;
        break;
    case LV_COLOR_FORMAT_AL88:
        row[2 * x] = lv_color_luminance(c);
        row[2 * x + 1] = opa;
        break;
    // The lowest bit of blue is taken as the palette index. Pixels run from the high bit down: x =
    // 10 is byte 1, mask 0x20.
    case LV_COLOR_FORMAT_I1: {
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        if(c.blue & 1) row[x >> 3] |= bit;
        else row[x >> 3] &= uint8_t(~bit);
        break;
    }
    default:
        break;
    }
}

// Outside the buffer, without one or in a format with no case, the result is all zeros, thus fully
// transparent.
lv_color32_t read_px(const lv_draw_buf_t* b, int32_t x, int32_t y) {
    lv_color32_t out = {0, 0, 0, 0};
    if(!b || x < 0 || y < 0 || x >= int32_t(b->header.w) || y >= int32_t(b->header.h)) return out;
    const uint8_t* row = rows(b) + size_t(y) * b->header.stride;
    switch(b->header.cf) {
    case LV_COLOR_FORMAT_ARGB8888:
        std::memcpy(&out, row + size_t(x) * 4, 4);
        break;
    case LV_COLOR_FORMAT_RGB888:
        out = {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
        break;
    case LV_COLOR_FORMAT_L8:
        out = {row[x], row[x], row[x], 255};
        break;
    // Only coverage is stored, so the colour channels stay 0.
    case LV_COLOR_FORMAT_A8:
        out.alpha = row[x];
        break;
    case LV_COLOR_FORMAT_AL88:
        out = {row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]};
        break;
    // The bit picks one of the 4-byte palette entries at the start of the data, not in the rows.
    case LV_COLOR_FORMAT_I1:
        std::memcpy(&out, b->data + ((row[x >> 3] >> (7 - (x & 7))) & 1) * 4, 4);
        break;
    default:
        break;
    }
    return out;
}

void canvas_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base handler goes first, so the object's own look is drawn beneath the picture.
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_canvas_t* canvas = reinterpret_cast<lv_canvas_t*>(obj);
    lv_draw_buf_t* b = canvas->buf;
    switch(lv_event_get_code(e)) {
    case LV_EVENT_GET_SELF_SIZE: {
        if(!b) break;
        auto* p = static_cast<lv_point_t*>(lv_event_get_param(e));
        // The size is raised, never lowered, so a larger need already found by the base handler is
        // kept.
        p->x = lv_max(p->x, int32_t(b->header.w));
        p->y = lv_max(p->y, int32_t(b->header.h));
        break;
    }
    case LV_EVENT_DRAW_MAIN: {
        if(!b || !b->data) break;
        lv_draw_image_dsc_t dsc;
        lv_draw_image_dsc_init(&dsc);
        // lv_draw_obj_opa carries the opacity inherited from the parents during a refresh.
        dsc.opa = lv_opa_mix(lv_obj_get_style_image_opa(obj, LV_PART_MAIN), lv_draw_obj_opa);
        lv_area_t at;
        lv_obj_get_content_coords(obj, &at);
        // The picture keeps its own size from the top left of the content box; it is not stretched
        // to the object.
        at.x2 = at.x1 + int32_t(b->header.w) - 1;
        at.y2 = at.y1 + int32_t(b->header.h) - 1;
        if(b->header.cf != LV_COLOR_FORMAT_I1) {
            dsc.src = b;
            lv_draw_image(lv_event_get_layer(e), &dsc, &at);
            break;
        }
        // The renderer draws no palette: the bits go through it into a picture of the moment.
        lv_draw_buf_t* tmp = lv_draw_buf_create(b->header.w, b->header.h, LV_COLOR_FORMAT_ARGB8888, 0);
        for(uint32_t y = 0; y < b->header.h; y++) {
            for(uint32_t x = 0; x < b->header.w; x++) {
                const lv_color32_t c = read_px(b, int32_t(x), int32_t(y));
                std::memcpy(tmp->data + (size_t(y) * b->header.w + x) * 4, &c, 4);
            }
        }
        dsc.src = tmp;
        lv_draw_image(lv_event_get_layer(e), &dsc, &at);
        // Freed straight away, so lv_draw_image must be done with the pixels when it returns.
        lv_draw_buf_destroy(tmp);
        break;
    }
    default:
        break;
    }
}

} // namespace

const lv_obj_class_t lv_canvas_class = {
    &lv_obj_class,
    nullptr,
    nullptr,
    canvas_event,
    nullptr,
    "canvas",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_canvas_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

lv_obj_t* lv_canvas_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_canvas_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// The caller's memory must outlive its use here and hold the palette plus h rows of the minimum
// stride. Only the description is kept in the canvas, and a later call overwrites it.
void lv_canvas_set_buffer(lv_obj_t* obj, void* buf, int32_t w, int32_t h, lv_color_format_t cf) {
    lv_canvas_t* canvas = as_canvas(obj);
    LV_ASSERT(buf && w > 0 && h > 0);
    const uint32_t stride = lv_image_min_stride(cf, uint32_t(w));
    lv_draw_buf_init(&canvas->own, uint32_t(w), uint32_t(h), cf, stride, buf,
                     lv_image_palette_size(cf) + stride * uint32_t(h));
    lv_canvas_set_draw_buf(obj, &canvas->own);
}

// The pointer is kept, not a copy, so draw_buf must live until it is replaced. Null leaves the
// canvas without a picture; the self size is then no longer raised by it.
void lv_canvas_set_draw_buf(lv_obj_t* obj, lv_draw_buf_t* draw_buf) {
    lv_canvas_t* canvas = as_canvas(obj);
    canvas->buf = draw_buf;
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
}

lv_draw_buf_t* lv_canvas_get_draw_buf(lv_obj_t* obj) {
    return as_canvas(obj)->buf;
}

// Coordinates count from the content box's corner, so they are shifted to the screen before that
// single pixel is marked dirty.
void lv_canvas_set_px(lv_obj_t* obj, int32_t x, int32_t y, lv_color_t color, lv_opa_t opa) {
    lv_canvas_t* canvas = as_canvas(obj);
    write_px(canvas->buf, x, y, color, opa);
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    lv_area_set(&a, a.x1 + x, a.y1 + y, a.x1 + x, a.y1 + y);
    lv_obj_invalidate_area(obj, &a);
}

// Meant for writing many pixels in a row; the caller has to invalidate the object afterwards for
// them to show.
void lv_canvas_set_px_no_invalidate(lv_obj_t* obj, int32_t x, int32_t y, lv_color_t color, lv_opa_t opa) {
    write_px(as_canvas(obj)->buf, x, y, color, opa);
}

lv_color32_t lv_canvas_get_px(lv_obj_t* obj, int32_t x, int32_t y) {
    return read_px(as_canvas(obj)->buf, x, y);
}

void lv_canvas_set_palette(lv_obj_t* obj, uint8_t index, lv_color32_t color) {
    lv_canvas_t* canvas = as_canvas(obj);
    lv_draw_buf_t* b = canvas->buf;
    LV_ASSERT_NULL(b);
    // Formats without a palette have size 0 and return here. With 8 bytes of palette, index 1
    // passes (4 < 8) and index 2 does not.
    if(uint32_t(index) * 4 >= lv_image_palette_size(lv_color_format_t(b->header.cf))) return;
    std::memcpy(b->data + index * 4, &color, 4);
    lv_obj_invalidate(obj);
}

// Only the first row is written pixel by pixel; it then serves as the pattern copied to the
// others.
void lv_canvas_fill_bg(lv_obj_t* obj, lv_color_t color, lv_opa_t opa) {
    lv_canvas_t* canvas = as_canvas(obj);
    lv_draw_buf_t* b = canvas->buf;
    if(!b) return;
    for(int32_t x = 0; x < int32_t(b->header.w); x++) write_px(b, x, 0, color, opa);
    // The minimum stride covers just the pixels, so padding in a buffer with a wider stride is not
    // copied.
    const uint32_t row = lv_image_min_stride(lv_color_format_t(b->header.cf), b->header.w);
    for(uint32_t y = 1; y < b->header.h; y++) std::memcpy(rows(b) + size_t(y) * b->header.stride, rows(b), row);
    lv_obj_invalidate(obj);
}

// The layer draws straight into the canvas's buffer, so a buffer must be set first.
// lv_canvas_finish_layer then marks the object dirty to bring the result to the screen.
void lv_canvas_init_layer(lv_obj_t* obj, lv_layer_t* layer) {
    lv_canvas_t* canvas = as_canvas(obj);
    LV_ASSERT_NULL(canvas->buf);
    lv_layer_init_draw_buf(layer, canvas->buf);
}

void lv_canvas_finish_layer(lv_obj_t* obj, lv_layer_t*) {
    lv_obj_invalidate(obj);
}
