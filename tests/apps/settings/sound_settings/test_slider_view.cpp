// The slider view on its own, on the GUI board: the value within its range and on its steps, the callback at
// every press (also at a bound), the level image and the arrows that show where the value can still go.

#include <gui_board.h>

#include "slider_view.h"

#include <lvgl.h>

#include <string>
#include <vector>

namespace {

// A slider widget is built alone on the front display's main layer and driven by published input
// events and by its setters. The fixture reads the results back from the LVGL objects (label text,
// disabled states, image source) and from the values its callback collects. Access to the widgets
// happens under the GUI lock, which the helpers take themselves, so test bodies call them without
// holding it. The image paths are compared by content with what the widget reports.
#define SPEAKER(name) "/ext/apps_assets/sound_settings/images/speaker_front_" name "_8x8.image"
constexpr const char* kFull = SPEAKER("100");
constexpr const char* kSome = SPEAKER("50");
constexpr const char* kNone = SPEAKER("mute");

class Slider : public board_test::GuiBoard {
  protected:
    SliderView* slider = nullptr;
    // Each value the callback delivered, in order, so that repeated values and missing calls both
    // show.
    std::vector<int32_t> reported;

    // A plain function for the C interface; the fixture itself travels as the context pointer.
    static void callback(int32_t value, void* context) { static_cast<Slider*>(context)->reported.push_back(value); }

    // The parts, in the order the view makes them: bar, text (arrow, value, arrow), image.
    lv_obj_t* part(uint32_t index) { return lv_obj_get_child(reinterpret_cast<lv_obj_t*>(slider), int32_t(index)); }
    std::string text() {
        gui_lock(gui);
        // Child 1 of the text part is the value, between the arrows at 0 and 2.
        std::string out = lv_label_get_text(lv_obj_get_child(part(1), 1));
        gui_unlock(gui);
        return out;
    }
    // Which arrows are drawn as disabled: "<" and ">".
    std::string disabled() {
        gui_lock(gui);
        std::string out;
        if(lv_obj_has_state(lv_obj_get_child(part(1), 0), LV_STATE_DISABLED)) out += "<";
        if(lv_obj_has_state(lv_obj_get_child(part(1), 2), LV_STATE_DISABLED)) out += ">";
        gui_unlock(gui);
        return out;
    }
    std::string image() {
        gui_lock(gui);
        lv_obj_t* img = part(2);
        // A hidden image counts as none, whatever source it still holds. The source is read as a
        // path, so it must be a string and not an image descriptor.
        const void* src = lv_obj_has_flag(img, LV_OBJ_FLAG_HIDDEN) ? nullptr : lv_image_get_src(img);
        gui_unlock(gui);
        return src ? static_cast<const char*>(src) : "";
    }
    void key(InputKey key, InputType type = InputTypeShort) {
        const InputEvent event = {uint8_t(key), uint8_t(type), 0, 1};
        publish_input(event);
        settle();
    }
    // Creates the slider, runs the body and frees the slider while the GUI still runs. The lock is
    // released around the body, since the body's helpers take it and key presses have to be
    // handled meanwhile.
    void with_slider(const std::function<void()>& body) {
        run_gui([] {},
                [&] {
                    gui_lock(gui);
                    slider = slider_view_alloc(
                        gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
                    slider_view_set_callback(slider, callback, this);
                    gui_unlock(gui);
                    body();
                    gui_lock(gui);
                    slider_view_free(slider);
                    gui_unlock(gui);
                });
    }
    // For setters called from the test's thread. Several changes in one call are made under a
    // single hold of the lock.
    void locked(const std::function<void()>& change) {
        gui_lock(gui);
        change();
        gui_unlock(gui);
    }
};

TEST_F(Slider, ShortUpAndDownStepWithinTheRangeAndReportEveryPress) {
    with_slider([&] {
        locked([&] {
            slider_view_set_range(slider, 10, 30);
            slider_view_set_step(slider, 8);
            slider_view_set_suffix(slider, " dB");
        });
        EXPECT_EQ("10 dB", text()) << "a new value is clamped into the range";
        // At 10, the lower bound, only the way up is open.
        EXPECT_EQ("<", disabled());
        key(InputKeyUp);
        key(InputKeyUp);
        EXPECT_EQ("26 dB", text());
        EXPECT_EQ("", disabled());
        key(InputKeyUp);
        key(InputKeyUp);
        EXPECT_EQ("30 dB", text());
        EXPECT_EQ(">", disabled());
        // From 10 in steps of 8 come 18 and 26; the next would be 34 and is held at 30, and the
        // last press reports 30 once more.
        EXPECT_EQ((std::vector<int32_t>{18, 26, 30, 30}), reported) << "the press at the bound is reported too";
        key(InputKeyUp, InputTypeLong);
        key(InputKeyUp, InputTypeRepeat);
        key(InputKeyOk);
        EXPECT_EQ(4u, reported.size()) << "only short Up and Down";
        // -5 lies below the range and ends at 10, by the same clamping that the keys meet.
        locked([&] { slider_view_set_value(slider, -5); });
        EXPECT_EQ("10 dB", text());
        EXPECT_EQ(4u, reported.size()) << "setting the value does not call back";
        locked([&] { slider_view_set_suffix(slider, nullptr); });
        EXPECT_EQ("10", text());
    });
}

TEST_F(Slider, TheFirstLevelImageTheValueReachesShows) {
    with_slider([&] {
        EXPECT_EQ("", image()) << "no image before one is added";
        locked([&] {
            // Added from the highest threshold down, so the first one a value reaches is also the
            // closest below it: 99 misses 100 and takes the image of 1. No range is set here, so
            // the test also relies on the default range holding 0 to 100.
            slider_view_add_level_image(slider, 100, kFull);
            slider_view_add_level_image(slider, 1, kSome);
            slider_view_add_level_image(slider, 0, kNone);
        });
        const struct {
            int32_t value;
            const char* image;
        } cases[] = {{0, kNone}, {1, kSome}, {99, kSome}, {100, kFull}};
        for(const auto& c : cases) {
            locked([&] { slider_view_set_value(slider, c.value); });
            EXPECT_EQ(c.image, image()) << c.value;
        }
    });
}

} // namespace
