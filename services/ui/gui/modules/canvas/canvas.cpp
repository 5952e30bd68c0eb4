#include "gui_canvas.h"

#include <widget_class.h>

#include <core/check.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

struct Canvas {
    Widget base;
    lv_obj_t* canvas;
    uint8_t* draw_buf;
    int32_t width, height;
    Color fill_color, line_color;
    int32_t line_width;
    uint8_t fill_opacity, line_opacity;
    lv_layer_t layer;
    size_t draw_nested;
    bool layer_used; // rectangles went through the layer in this section
    lv_display_t* refreshing_before;
};

namespace {

lv_color_t to_lv(Color c) {
    return lv_color_make(c.r, c.g, c.b);
}

void canvas_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Canvas* canvas = reinterpret_cast<Canvas*>(obj);
    canvas->canvas = lv_canvas_create(obj);
    canvas->fill_color = color_hex_to_rgb(0xFFFFFF);
    canvas->line_color = color_hex_to_rgb(0xFFFFFF);
    canvas->line_width = 1;
    canvas->fill_opacity = 255;
    canvas->line_opacity = 255;
}

void canvas_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Canvas* canvas = reinterpret_cast<Canvas*>(obj);
    // The library canvas child is deleted before this runs.
    lv_free(canvas->draw_buf);
    canvas->draw_buf = nullptr;
}

const lv_obj_class_t canvas_lvgl_class = {
    &widget_lvgl_class,
    canvas_constructor,
    canvas_destructor,
    nullptr,
    nullptr,
    "widget-canvas",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(Canvas),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

void plot(Canvas* canvas, int64_t x, int64_t y, Color color) {
    if(x < 0 || y < 0 || x >= canvas->width || y >= canvas->height) return;
    lv_canvas_set_px_no_invalidate(canvas->canvas, int32_t(x), int32_t(y), to_lv(color), LV_OPA_COVER);
}

// Cuts the segment to [0, w - 1] x [0, h - 1] (Liang-Barsky); false when nothing of it is inside. A line far
// outside would otherwise be walked point by point.
bool clip_line(double w, double h, double* x1, double* y1, double* x2, double* y2) {
    double t0 = 0, t1 = 1;
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1, w - 1 - *x1, *y1, h - 1 - *y1};
    for(int i = 0; i < 4; i++) {
        if(p[i] == 0) {
            if(q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if(p[i] < 0) {
            if(t > t1) return false;
            if(t > t0) t0 = t;
        } else {
            if(t < t0) return false;
            if(t < t1) t1 = t;
        }
    }
    const double ox = *x1, oy = *y1;
    *x1 = ox + t0 * dx, *y1 = oy + t0 * dy;
    *x2 = ox + t1 * dx, *y2 = oy + t1 * dy;
    return true;
}

} // namespace

Canvas* canvas_alloc(Widget* parent, int32_t width, int32_t height) {
    teko_check(parent);
    teko_check(width > 0 && height > 0);
    lv_obj_t* obj = lv_obj_class_create_obj(&canvas_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    Canvas* canvas = reinterpret_cast<Canvas*>(obj);
    canvas->width = width;
    canvas->height = height;
    canvas->draw_buf = static_cast<uint8_t*>(lv_malloc_zeroed(size_t(width) * size_t(height) * 3));
    LV_ASSERT_MALLOC(canvas->draw_buf);
    lv_canvas_set_buffer(canvas->canvas, canvas->draw_buf, width, height, LV_COLOR_FORMAT_RGB888);
    return canvas;
}

void canvas_free(Canvas* canvas) {
    teko_check(canvas);
    lv_obj_delete(&canvas->base.obj);
}

Widget* canvas_get_base(Canvas* canvas) {
    teko_check(canvas);
    return &canvas->base;
}

void canvas_draw_begin(Canvas* canvas) {
    teko_check(canvas);
    if(canvas->draw_nested == 0) {
        // Drawing runs at once, as during the display's refresh.
        canvas->refreshing_before = lv_refr_get_disp_refreshing();
        lv_refr_set_disp_refreshing(lv_obj_get_display(&canvas->base.obj));
        lv_canvas_init_layer(canvas->canvas, &canvas->layer);
        canvas->layer_used = false;
    }
    canvas->draw_nested++;
}

void canvas_draw_end(Canvas* canvas) {
    teko_check(canvas);
    teko_check(canvas->draw_nested > 0, "Canvas: end without begin");
    if(--canvas->draw_nested > 0) return;
    if(canvas->layer_used) {
        lv_canvas_finish_layer(canvas->canvas, &canvas->layer);
    } else {
        lv_obj_invalidate(canvas->canvas);
    }
    lv_refr_set_disp_refreshing(canvas->refreshing_before);
}

void canvas_clear(Canvas* canvas) {
    teko_check(canvas);
    // The whole buffer, not only the part overlapping its place on the screen.
    lv_draw_buf_clear(lv_canvas_get_draw_buf(canvas->canvas), nullptr);
    lv_obj_invalidate(canvas->canvas);
}

void canvas_set_fill_color(Canvas* canvas, Color color) {
    teko_check(canvas);
    canvas->fill_color = color;
}

void canvas_set_line_color(Canvas* canvas, Color color) {
    teko_check(canvas);
    canvas->line_color = color;
}

void canvas_set_line_width(Canvas* canvas, int32_t width) {
    teko_check(canvas);
    canvas->line_width = width;
}

void canvas_fill(Canvas* canvas) {
    teko_check(canvas);
    lv_canvas_fill_bg(canvas->canvas, to_lv(canvas->fill_color), canvas->fill_opacity);
}

void canvas_draw_pixel(Canvas* canvas, int32_t x, int32_t y, Color color) {
    teko_check(canvas);
    plot(canvas, x, y, color);
}

void canvas_draw_line(Canvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    teko_check(canvas);
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    const bool inside = ax >= 0 && ay >= 0 && bx >= 0 && by >= 0 && ax < canvas->width && bx < canvas->width &&
                        ay < canvas->height && by < canvas->height;
    if(!inside) {
        double fx1 = double(x1), fy1 = double(y1), fx2 = double(x2), fy2 = double(y2);
        if(!clip_line(canvas->width, canvas->height, &fx1, &fy1, &fx2, &fy2)) return;
        ax = std::llround(fx1), ay = std::llround(fy1), bx = std::llround(fx2), by = std::llround(fy2);
    }
    // Bresenham with integer error terms; 64 bits, so no difference of coordinates overflows.
    const int64_t dx = std::llabs(bx - ax), dy = std::llabs(by - ay);
    const int64_t sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int64_t e = dx - dy;
    for(;;) {
        plot(canvas, ax, ay, canvas->line_color);
        if(ax == bx && ay == by) break;
        const int64_t e2 = 2 * e;
        if(e2 > -dy) {
            e -= dy;
            ax += sx;
        }
        if(e2 < dx) {
            e += dx;
            ay += sy;
        }
    }
}

void canvas_draw_rect(Canvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, bool fill) {
    teko_check(canvas);
    teko_check(canvas->draw_nested > 0, "Canvas: rectangle outside a drawing section");
    if(width <= 0 || height <= 0) return;
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_color = to_lv(canvas->fill_color);
    dsc.bg_opa = fill ? canvas->fill_opacity : LV_OPA_TRANSP;
    dsc.border_color = to_lv(canvas->line_color);
    dsc.border_width = canvas->line_width;
    dsc.border_opa = canvas->line_opacity;
    // Sides far outside are held just beyond the border's reach, which keeps the arithmetic in range and the
    // visible part as it was.
    const int64_t reach = std::max<int64_t>(canvas->line_width, 0) + 1;
    const int64_t x2 = int64_t(x) + width - 1, y2 = int64_t(y) + height - 1;
    lv_area_t a;
    lv_area_set(&a, int32_t(std::max<int64_t>(x, -reach)), int32_t(std::max<int64_t>(y, -reach)),
                int32_t(std::min<int64_t>(x2, canvas->width - 1 + reach)),
                int32_t(std::min<int64_t>(y2, canvas->height - 1 + reach)));
    lv_draw_rect(&canvas->layer, &dsc, &a);
    canvas->layer_used = true;
}
