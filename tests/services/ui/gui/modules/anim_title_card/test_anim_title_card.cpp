// The animated title card: the title and icon bob with each run of the wave and come back to rest, and failed
// loads and sections are logged without stopping the card.

#include <anim_title_card.h>

#include <frame_board.h>

#include <golden.h>
#include <log_capture.h>

#include <string>
#include <vector>

namespace {

// Plays the title card on the front display in virtual time and watches its child objects, its
// pixels and its log lines. The bob test samples the vertical offsets at each millisecond over two
// runs of the wave and compares one picture at the lowest point. The section test compares pixels
// before and after the icon is started. Those two need the shared animations on the card, while
// the logging test uses a board without them, so its loads fail.
class AnimTitleCardTest : public frame_board::AnimBoard {};
// A card without the animations.
class AnimTitleCardBareTest : public text_board::Board {};

// Resolves on the board that copies the shared animations; the bare board has no such file.
constexpr const char* kSpinner = "/ext/apps_assets/shared/animations/spinner_front_8x8.anim";

/** The icon player, the title label and the wave player, in the card's order. */
struct Parts {
    lv_obj_t* icon;
    lv_obj_t* title;
    lv_obj_t* wave;
};

// Depends on the card being usable as its LVGL object and on the order in which it creates its
// children; a child inserted before the wave would shift these indexes.
Parts parts_of(AnimTitleCard* card) {
    lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(card);
    return {lv_obj_get_child(obj, 0), lv_obj_get_child(obj, 1), lv_obj_get_child(obj, 2)};
}

// The translation is an offset from the laid-out position, so 0 means at rest and positive values
// are further down.
int32_t offset_of(lv_obj_t* obj) {
    return lv_obj_get_style_translate_y(obj, LV_PART_MAIN);
}

TEST_F(AnimTitleCardTest, TitleAndIconBobWithTheWaveThenRest) {
    run([](gui_test::Displays& d, FontRegistry*) {
        AnimTitleCard* card = anim_title_card_alloc(d.root(WidgetDisplayFront));
        anim_title_card_set_icon(card, kSpinner);
        anim_title_card_set_title(card, "Hi");
        anim_title_card_run_icon_anim(card, "default");
        const Parts p = parts_of(card);
        EXPECT_FALSE(lv_obj_is_visible(p.wave)) << "the wave waits for its run";
        // Each run: the offsets in order of change, and every change moves title and icon together.
        for(int run_number = 0; run_number < 2; run_number++) {
            SCOPED_TRACE(run_number);
            anim_title_card_run_background_anim(card);
            EXPECT_TRUE(lv_obj_is_visible(p.wave));
            // Starts with the resting offset and grows only on a change, so the length of time
            // spent at each offset does not matter.
            std::vector<int32_t> offsets{offset_of(p.title)};
            // The picture is taken in the first run alone; in the second the flag starts out true.
            bool golden_taken = run_number == 1;
            // Steps of 1 ms keep a short-lived offset from being missed. The wave has to finish
            // within these 2000 ms, because it is expected to be hidden right after the loop.
            for(int ms = 0; ms < 2000; ms++) {
                frame_board::play_for(1);
                ASSERT_EQ(offset_of(p.icon), offset_of(p.title));
                if(offset_of(p.title) != offsets.back()) offsets.push_back(offset_of(p.title));
                if(!golden_taken && offset_of(p.title) == 2) {
                    d.refresh();
                    EXPECT_TRUE(golden::matches("anim_title_card_front", d.front.image()));
                    golden_taken = true;
                }
            }
            // Down two pixels and back, then a smaller bounce of one pixel before resting. The
            // second run must give the same list, so nothing may be left over from the first.
            EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 2, 1, 0, 1, 0}));
            EXPECT_TRUE(lv_obj_has_flag(p.wave, LV_OBJ_FLAG_HIDDEN)) << "hidden once the wave finished";
        }
        anim_title_card_free(card);
    });
}

TEST_F(AnimTitleCardBareTest, MissingFilesAndSectionsAreLogged) {
    run([](gui_test::Displays& d, FontRegistry*) {
        sim_test::LogCapture log;
        AnimTitleCard* card = anim_title_card_alloc(d.root(WidgetDisplayFront));
        anim_title_card_set_icon(card, "/ext/missing.anim");
        anim_title_card_run_icon_anim(card, "blink");
        anim_title_card_run_background_anim(card);
        frame_board::play_for(100);
        const std::vector<std::string> expected = {"AnimTitleCard: icon doesn't have \"blink\" section",
                                                   "AnimTitleCard: failed to reset icon animation"};
        std::vector<std::string> lines;
        for(const std::string& line : log.lines()) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test that drops lines from other sources.
            if(line.rfind("AnimTitleCard:", 0) == 0) lines.push_back(line);
        }
        // The list is compared whole and in order, so a further card line, say for the missing
        // icon file, would fail the test too.
        EXPECT_EQ(lines, expected);
        anim_title_card_free(card);
    });
}

TEST_F(AnimTitleCardTest, IconPlaysOnlyTheRequestedSection) {
    run([](gui_test::Displays& d, FontRegistry*) {
        sim_test::LogCapture log;
        AnimTitleCard* card = anim_title_card_alloc(d.root(WidgetDisplayFront));
        anim_title_card_set_icon(card, kSpinner);
        d.refresh();
        // A copy, since the display's image changes with later refreshes.
        const std::vector<uint8_t> still = d.front.image().pixels;
        frame_board::play_for(300);
        d.refresh();
        EXPECT_EQ(d.front.image().pixels, still) << "a new icon stays paused";
        anim_title_card_run_icon_anim(card, "default");
        frame_board::play_for(300);
        d.refresh();
        EXPECT_NE(d.front.image().pixels, still);
        // With the file and section present, the card must not have logged at all.
        EXPECT_EQ(log.text().find("AnimTitleCard"), std::string::npos);
        anim_title_card_free(card);
    });
}

} // namespace
