// The theme picker over a list of themes: Up and Down walk the list round, Ok, Start and Back pick the shown one,
// each theme's background is shown by the picture or the player as its kind asks.

#include "widget_board.h"

#include <theme_picker.h>
#include <theme_picker_model.h>

#include <golden.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vorn_widgets::obj;

// Two themes on the card beside the default one: "aurora" animated, "slate" a picture.
class ThemePickerTest : public vorn_widgets::Board {
  protected:
    // Adds to the board's preparation of the card instead of replacing it. The earlier step is
    // copied into the lambda first; calling before_storage_ from inside would call the lambda
    // itself without end.
    ThemePickerTest() {
        auto card = before_storage_;
        before_storage_ = [this, card] {
            // The earlier step comes first, because the picture copied below is one of the files
            // it puts on the card.
            card();
            const std::string themes = host_path(2, "apps_assets/vorn/themes");
            std::filesystem::create_directories(themes + "/aurora");
            std::filesystem::create_directories(themes + "/slate");
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before storage starts.
            std::ofstream(themes + "/aurora/theme.json")
                << R"({"order": 1, "bg_path": "/ext/apps_assets/vorn/animations/overview_72x16.anim"})";
            std::ofstream(themes + "/slate/theme.json")
                << R"({"order": 2, "bg_path": "/ext/apps_assets/vorn/themes/slate/bg.bin"})";
            // copy_file throws if the source or the target directory is missing, so both
            // directories are made beforehand.
            std::filesystem::copy_file(host_path(2, "apps_assets/vorn/images/header_vorn_41x16.image"),
                                       themes + "/slate/bg.bin");
        };
    }
};

// Collects the picks in order; the picker's callback reaches it through its context pointer.
struct Picked {
    std::vector<uint32_t> indexes;
};

/** The default theme, then "aurora" and "slate", as the card holds them. */
ThemePickerModel* three_themes() {
    ThemePickerModel* model = theme_picker_model_alloc();
    VornTheme* theme = vorn_theme_alloc_default();
    theme_picker_model_add_item(model, theme);
    // The order of adding gives the indexes the tests use: 0 the default, 1 aurora, 2 slate. One
    // theme object is refilled for each name, so the items must not depend on it afterwards.
    for(const char* name : {"aurora", "slate"}) {
        EXPECT_TRUE(vorn_theme_read(theme, name)) << name;
        theme_picker_model_add_item(model, theme);
    }
    vorn_theme_free(theme);
    return model;
}

// Looks at the object's own flag only; a hidden parent does not count.
bool shown(lv_obj_t* o) {
    return !lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN);
}

// Starts on index 0. Down goes to the index before and wraps to 2, which Ok picks; Up wraps to 0
// for Start; Up again reaches 1 for Back. Hence 2, 0, 1.
TEST_F(ThemePickerTest, UpAndDownWalkTheListRoundAndThePickKeysAnswerTheShownIndex) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ThemePickerModel* model = three_themes();
        ASSERT_EQ(3u, theme_picker_model_get_item_count(model));
        ThemePicker* picker = theme_picker_alloc(d.root(WidgetDisplayFront));
        theme_picker_set_model(picker, model);
        Picked picked;
        theme_picker_set_callback(
            picker, [](uint32_t index, void* context) { static_cast<Picked*>(context)->indexes.push_back(index); },
            &picked);
        Widget* base = theme_picker_get_base(picker);
        const InputEvent up = frame_board::key(InputKeyUp), down = frame_board::key(InputKeyDown);
        const InputEvent ok = frame_board::key(InputKeyOk), start = frame_board::key(InputKeyStart);
        const InputEvent back = frame_board::key(InputKeyBack), left = frame_board::key(InputKeyLeft);
        const InputEvent up_press = frame_board::key(InputKeyUp, InputTypePress);
        EXPECT_TRUE(widget_input(base, &down)) << "Down on the first";
        EXPECT_TRUE(widget_input(base, &ok));
        EXPECT_TRUE(widget_input(base, &up)) << "Up on the last";
        EXPECT_TRUE(widget_input(base, &start));
        EXPECT_TRUE(widget_input(base, &up));
        EXPECT_TRUE(widget_input(base, &back));
        // Keys the picker has no use for must be left for others, and the comparison below shows
        // that they add no pick.
        EXPECT_FALSE(widget_input(base, &left));
        EXPECT_FALSE(widget_input(base, &up_press)) << "only short presses";
        EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), picked.indexes);
        // The picker works on the model, so it is freed first.
        theme_picker_free(picker);
        theme_picker_model_free(model);
    });
}

TEST_F(ThemePickerTest, EachKindOfBackgroundShowsInItsOwnPart) {
    run([](gui_test::Displays& d, FontRegistry*) {
        ThemePickerModel* model = three_themes();
        ThemePicker* picker = theme_picker_alloc(d.root(WidgetDisplayFront));
        widget_set_align(theme_picker_get_base(picker), AlignCenter);
        theme_picker_set_model(picker, model);
        lv_obj_t* image = lv_obj_get_child(obj(picker), 0);
        lv_obj_t* player = lv_obj_get_child(obj(picker), 1);
        struct Case {
            uint32_t index;
            bool picture;
        };
        // Goes from player to picture, back to the player and to the picture again, so a part left
        // visible from the item before is caught in both directions. Slate is the only picture and
        // also the last one, so it is what the golden image shows.
        for(const Case& c : {Case{0, false}, Case{2, true}, Case{1, false}, Case{2, true}}) {
            SCOPED_TRACE(c.index);
            theme_picker_set_current_item(picker, c.index);
            EXPECT_EQ(c.picture, shown(image));
            EXPECT_EQ(!c.picture, shown(player));
        }
        frame_board::play_for(50);
        d.refresh();
        EXPECT_TRUE(golden::matches("vorn_theme_picker_front", d.front.image()));
        theme_picker_free(picker);
        theme_picker_model_free(model);
    });
}

} // namespace
