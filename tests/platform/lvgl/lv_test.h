#pragma once

// Graphics-layer tests run as a firmware task in virtual time: the layer's clock is the kernel tick, its lock
// the core runtime's mutex. Displays are the system's two: front 72x16 RGB888 and back 160x80 L8.

#include <lvgl.h>

#include <core/kernel.h>
#include <core_test.h>
#include <sim_png.h>
#include <sim_test.h>

#include <functional>
#include <vector>

namespace lv_test {

struct Display {
    lv_display_t* disp = nullptr;
    std::vector<uint8_t> buffer;
    uint32_t flushes = 0;
    std::vector<uint32_t> flush_ticks;
    bool flush_whole = true; // every flush covered the display and handed over the buffer
    bool hold_flush = false; // leave the flush unfinished (no flush-ready)
    int32_t width = 0, height = 0;

    sim_png::Image image() const {
        return lv_display_get_color_format(disp) == LV_COLOR_FORMAT_L8
                   ? sim_png::from_l8(buffer.data(), uint32_t(width), uint32_t(height))
                   : sim_png::from_rgb888(buffer.data(), uint32_t(width), uint32_t(height));
    }
    const uint8_t* px(int32_t x, int32_t y) const {
        const uint32_t size = lv_display_get_color_format(disp) == LV_COLOR_FORMAT_L8 ? 1 : 3;
        return &buffer[size_t(y * width + x) * size];
    }
};

inline void flush_cb(lv_display_t* disp, const lv_area_t* area, uint8_t* px_map) {
    Display* d = static_cast<Display*>(lv_display_get_driver_data(disp));
    d->flushes++;
    d->flush_ticks.push_back(teko_get_tick());
    d->flush_whole = d->flush_whole && px_map == d->buffer.data() && area->x1 == 0 && area->y1 == 0 &&
                     area->x2 == d->width - 1 && area->y2 == d->height - 1;
    if(!d->hold_flush) lv_display_flush_ready(disp);
}

/** A display with one direct-mode buffer whose flushes are counted. */
inline void make_display(Display& d, int32_t w, int32_t h, lv_color_format_t cf) {
    d.width = w;
    d.height = h;
    d.buffer.assign(size_t(w * h) * lv_color_format_get_size(cf), 0);
    d.disp = lv_display_create(w, h);
    lv_display_set_driver_data(d.disp, &d);
    lv_display_set_flush_cb(d.disp, flush_cb);
    lv_display_set_color_format(d.disp, cf);
    lv_display_set_buffers(d.disp, d.buffer.data(), nullptr, uint32_t(d.buffer.size()), LV_DISPLAY_RENDER_MODE_DIRECT);
}

inline void make_front(Display& d) {
    make_display(d, 72, 16, LV_COLOR_FORMAT_RGB888);
}

inline void make_back(Display& d) {
    make_display(d, 160, 80, LV_COLOR_FORMAT_L8);
}

/** Runs `body` with the layer started on a fresh scheduler; everything is freed afterwards. */
inline void run(std::function<void()> body) {
    sim_test::init_core_once();
    sim_test::run([&] {
        lv_init();
        lv_tick_set_cb(teko_get_tick);
        body();
        lv_deinit();
    });
}

/** The GUI thread's rhythm: the timer handler every 8 ms for `ms` milliseconds. */
inline void pump(uint32_t ms, uint32_t step = 8) {
    for(uint32_t t = 0; t < ms; t += step) {
        sim_test::advance_ms(step);
        lv_timer_handler();
    }
}

/** A plain object without any style: a blank rectangle to paint. */
inline lv_obj_t* box(lv_obj_t* parent, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb,
                     lv_opa_t opa = LV_OPA_COVER) {
    lv_obj_t* obj = lv_obj_create(parent);
    lv_obj_remove_style_all(obj);
    lv_obj_set_pos(obj, x, y);
    lv_obj_set_size(obj, w, h);
    lv_obj_set_style_bg_color(obj, lv_color_hex(rgb), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(obj, opa, LV_PART_MAIN);
    return obj;
}

} // namespace lv_test
