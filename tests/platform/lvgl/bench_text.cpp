// Text frames per second: the whole back display (160x80 L8) of wrapped 9-pixel text, laid out and drawn
// each frame, next to copies of the same buffer per second.

#include "lv_test.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const char kText[] = "Focus 25:00, rest 05:00. The timer keeps the run in step with the cloud, the web page and "
                     "the saved state; keys start, pause and skip intervals while the lights show the colour of "
                     "the work or the rest. Wi-Fi, Bluetooth and Matter stay in reach.";

void BM_BackFrameWrappedText(benchmark::State& state) {
    lv_test::run([&] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, LV_PART_MAIN);
        lv_obj_t* label = lv_label_create(scr);
        lv_obj_set_size(label, 160, 80);
        lv_obj_set_style_text_font(label, &lv_font_vorn_regular_9, LV_PART_MAIN);
        lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);
        lv_label_set_text_static(label, kText);
        lv_refr_now(d.disp);
        for(auto _ : state) {
            lv_display_invalidate_area(d.disp, nullptr);
            lv_refr_now(d.disp);
            benchmark::DoNotOptimize(d.buffer.data());
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    });
}

void BM_MemcpyBackBuffer(benchmark::State& state) {
    std::vector<uint8_t> src(160 * 80, 1), dst(160 * 80);
    for(auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The frames run on a firmware task: measure wall time.
BENCHMARK(BM_BackFrameWrappedText)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBackBuffer);

} // namespace

BENCHMARK_MAIN();
