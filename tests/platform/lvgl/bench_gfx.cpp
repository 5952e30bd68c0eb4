// Frames of the graphics layer per second on one core, next to memset and memcpy of the same buffers.

#include "scenes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace {

/** Runs `body` on a started layer (the kernel, the lock and the tick as in the tests). */
void on_layer(std::function<void()> body) {
    // The frames need this wrapper because their displays use the layer's lock and tick;
    // opaque_fill draws into a bare buffer without it.
    lv_test::run(std::move(body));
}

void full_frame(benchmark::State& state, bool back) {
    on_layer([&] {
        lv_test::Display d;
        if(back) {
            lv_test::make_back(d);
            lv_test::build_rect_styles(d);
        } else {
            lv_test::make_front(d);
            lv_test::build_blend_modes(d);
        }
        // The scene's first refresh stays outside the timed loop, so the one-time work on newly
        // made objects is not counted.
        lv_refr_now(d.disp);
        for(auto _ : state) {
            // A null area marks the whole display dirty. Without it the next refresh would find
            // nothing changed and the loop would time an idle call.
            lv_display_invalidate_area(d.disp, nullptr);
            lv_refr_now(d.disp);
            benchmark::DoNotOptimize(d.buffer.data());
        }
        // kIsRate divides the count by the elapsed time, so 500 frames in 2 seconds are reported
        // as 250.
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    });
}

void BM_BackFrameRectStyles(benchmark::State& state) {
    full_frame(state, true);
}

void BM_FrontFrameBlendModes(benchmark::State& state) {
    full_frame(state, false);
}

// Times one rectangle draw with no display, objects or refresh around it, on a buffer with the
// size and format of the chosen display.
void opaque_fill(benchmark::State& state, bool back) {
    const uint32_t w = back ? 160 : 72, h = back ? 80 : 16;
    const lv_color_format_t cf = back ? LV_COLOR_FORMAT_L8 : LV_COLOR_FORMAT_RGB888;
    std::vector<uint8_t> data(w * h * lv_color_format_get_size(cf));
    lv_draw_buf_t buf;
    lv_draw_buf_init(&buf, w, h, cf, 0, data.data(), uint32_t(data.size()));
    lv_layer_t layer;
    lv_layer_init_draw_buf(&layer, &buf);
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    // Area corners are inclusive, hence the -1: 160 columns run from 0 to 159.
    const lv_area_t all = {0, 0, int32_t(w) - 1, int32_t(h) - 1};
    uint8_t v = 0;
    for(auto _ : state) {
        // A new colour on each pass; the casts wrap each channel, so v = 255 gives 255, 0, 1.
        dsc.bg_color = lv_color_make(v, uint8_t(v + 1), uint8_t(v + 2));
        v++;
        lv_draw_rect(&layer, &dsc, &all);
        benchmark::DoNotOptimize(data.data());
    }
    // Bytes per pass are the whole buffer, 12800 or 3456, which makes the rate comparable with the
    // memset and memcpy runs.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_BackOpaqueFill(benchmark::State& state) {
    opaque_fill(state, true);
}

void BM_FrontOpaqueFill(benchmark::State& state) {
    opaque_fill(state, false);
}

void BM_Memset(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)));
    uint8_t v = 0;
    for(auto _ : state) {
        std::memset(data.data(), v++, data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(state.range(0)), 1), dst(size_t(state.range(0)));
    for(auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop a copy that
        // repeats the previous one.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The frames run on a firmware task: measure wall time.
BENCHMARK(BM_BackFrameRectStyles)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontFrameBlendModes)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackOpaqueFill);
BENCHMARK(BM_FrontOpaqueFill);
// The sizes are those of the two display buffers: 160 x 80 x 1 = 12800 and 72 x 16 x 3 = 3456
// bytes.
BENCHMARK(BM_Memset)->Arg(12800)->Arg(3456);
BENCHMARK(BM_Memcpy)->Arg(12800)->Arg(3456);

} // namespace

BENCHMARK_MAIN();
