// Back-display frames per second while a 50-row menu is stepped one row a frame, down to the end and back.

#include <menu.h>

#include <gui_test.h>
#include <lv_test_fs.h>
#include <storage_board.h>

#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

std::vector<uint8_t> icon_file() {
    lv_image_header_t header{};
    header.magic = LV_IMAGE_HEADER_MAGIC;
    header.cf = LV_COLOR_FORMAT_L8;
    header.w = 8;
    header.h = 8;
    header.stride = 8;
    std::vector<uint8_t> out(LV_IMAGE_HEADER_SIZE);
    lv_image_header_to_bytes(&header, out.data());
    out.resize(out.size() + 64, 200);
    return out;
}

// Rows make animation players, which open the record "storage": the board publishes the service on a card, as
// the menu's tests do (without it the first row waited for the record for ever).
class Board : public board_test::StorageBoard {
  public:
    void TestBody() override {}
    void run(const std::function<void(gui_test::Displays&)>& body) {
        publish_storage_ = true;
        attach();
        boot([&](Storage*) {
            lv_init();
            lv_tick_set_cb(teko_get_tick);
            gui_test::Displays d;
            gui_test::make_displays(d);
            body(d);
            gui_test::free_displays(d);
            lv_deinit();
        });
    }
};

void BM_MenuStepBack(benchmark::State& state) {
    Board::init_once();
    Board board;
    board.SetUp();
    board.run([&](gui_test::Displays& d) {
        lv_test::MemoryDrive drive{'M'};
        drive.files["/icon.image"] = icon_file();
        Menu* menu = menu_alloc(d.root(WidgetDisplayBack));
        char label[16];
        for(uint32_t i = 0; i < 50; i++) {
            snprintf(label, sizeof(label), "Row %u", unsigned(i));
            menu_add_item(menu, label, i % 2 ? "On" : nullptr, "M:/icon.image", i, nullptr, nullptr);
        }
        lv_refr_now(d.back.disp);
        InputEvent event{};
        event.key = InputKeyUp;
        event.type = InputTypeShort;
        for(auto _ : state) {
            const uint32_t at = menu_get_selected_item_index(menu);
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
