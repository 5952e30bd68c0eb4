// Back-display frames per second while a 50-row menu is stepped one row a frame, down to the end and back.

#include <menu.h>

#include <frame_board.h>

#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

// Times one key press plus one redraw of a 50-row menu: rows are added and drawn once before the
// timed loop, then each iteration sends one key and refreshes the back display. Board makes run
// public, so the benchmark can call the fixture's steps by hand in order.
class Board : public text_board::Board {
  public:
    void TestBody() override {}
    using text_board::Board::run;
};

void BM_MenuStepBack(benchmark::State& state) {
    Board::init_once();
    Board board;
    board.SetUp();
    board.run([&](gui_test::Displays& d, FontRegistry*) {
        const frame_board::Icons icons;
        Menu* menu = menu_alloc(d.root(WidgetDisplayBack));
        char label[16];
        for(uint32_t i = 0; i < 50; i++) {
            snprintf(label, sizeof(label), "Row %u", unsigned(i));
            menu_add_item(menu, label, i % 2 ? "On" : nullptr, "M:/icon_8x8.image", i, nullptr, nullptr);
        }
        lv_refr_now(d.back.disp);
        InputEvent event = frame_board::key(InputKeyUp);
        for(auto _ : state) {
            const uint32_t at = menu_get_selected_item_index(menu);
            // The key turns round at both ends because the menu does not wrap: another Up at row
            // 49 would leave the focus there and time a frame with no movement.
            if(at == 49) event.key = InputKeyDown;
            if(at == 0) event.key = InputKeyUp;
            widget_input(menu_get_base(menu), &event);
            lv_refr_now(d.back.disp);
        }
    });
    board.TearDown();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuStepBack);

} // namespace

BENCHMARK_MAIN();
