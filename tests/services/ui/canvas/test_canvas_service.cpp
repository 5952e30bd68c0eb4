// The canvas service on the GUI service, in virtual time, with a loader and an awake-lock holder of the test's
// own: who may draw and when a refused drawing ends, the element table, time limits, deletes, the keys it takes
// while shown, and the six element types drawn on both displays.

#include "canvas_i.h"

#include <loader.h>
#include <low_power.h>

#include <golden.h>
#include <gui_board.h>

#include <datetime/datetime.h>
#include <teko_hal_rtc.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Runs the canvas service and the GUI service on their own threads and answers the canvas's loader
// and awake-lock calls from two plain structs. Each test body goes through run(), which puts both
// records in place, starts the canvas thread and then hands over. Drawings are posted with a tag;
// on_drawn() files the result and its time in g_outcomes under g_mutex, and draw() polls that list
// until its answer is in. What is on screen is read from the LVGL objects of the top layer under
// the GUI lock. The globals outlive a test, so the fixture and run() reset them.
struct Loader {
    TekoPubSub* hub;
    std::atomic<size_t> priority;
};
struct LowPower {
    // A count and not a flag: a second lock without an unlock leaves 2 here, and open() accepts
    // exactly 1 with the screen shown and 0 without it.
    std::atomic<int> held;
};

namespace {
Loader g_loader;
LowPower g_low_power;
} // namespace

extern "C" {

// Answers with the stored value alone. Storing a new priority tells nobody; set_loader_priority()
// also publishes the event.
size_t loader_get_priority(Loader* loader) {
    return loader->priority;
}
TekoPubSub* loader_get_pubsub(Loader* loader) {
    return loader->hub;
}
void low_power_lock(LowPower* low_power) {
    low_power->held++;
}
void low_power_unlock(LowPower* low_power) {
    low_power->held--;
}

} // extern "C"

namespace {

// Widened to 64 bits before the multiplication, because from tick 4,294,968 on the product with
// 1000 no longer fits in 32 bits.
uint32_t now_ms() {
    return uint32_t(uint64_t(teko_get_tick()) * 1000 / teko_kernel_get_tick_frequency());
}

// The milliseconds are dropped, so a limit of now_unix() + 5 lies more than 4 and at most 5
// seconds ahead.
int64_t now_unix() {
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    return int64_t(datetime_datetime_to_timestamp(&now.dt));
}

// What each drawing's callback got and when, by the tag the test gave it.
struct Outcome {
    std::string tag;
    CanvasResult result;
    uint32_t at_ms;
    // Times must match to the millisecond, with no tolerance: 1501 against an expected 1500 is a
    // failure. Virtual time is what makes this workable.
    bool operator==(const Outcome& o) const { return tag == o.tag && result == o.result && at_ms == o.at_ms; }
};
// Guards g_outcomes, which the drawing callback appends to while the test's thread polls it.
std::mutex g_mutex;
std::vector<Outcome> g_outcomes;
// The zero point of every at_ms. It is set before a row's first drawing is posted, since the
// subtraction happens when the callback comes.
uint32_t g_start_ms;

// The context is the tag's pointer, read only now and copied into a string. A refused drawing
// calls back as late as 1500 ms after it was posted, so the tag has to live at least that long.
void on_drawn(CanvasResult result, void* context) {
    std::lock_guard lock(g_mutex);
    g_outcomes.push_back({static_cast<const char*>(context), result, now_ms() - g_start_ms});
}

// Lets a failed comparison of outcome lists print readable rows; the result appears as its enum
// number.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{" << o.tag << ", " << int(o.result) << ", " << o.at_ms << "}";
}

// Takes the usual red, green, blue order and stores blue first, as Color's fields run: rgba(255,
// 200, 0) becomes {0, 200, 255, 255}.
Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return Color{b, g, r, a};
}

// A small list of elements, built in place.
struct Elements {
    CanvasElementsArray_t array;
    Elements() { canvas_elements_array_init(&array); }
    ~Elements() { canvas_elements_array_clear(&array); }
    // The destructor clears the array, so a copy would clear the same elements a second time.
    Elements(const Elements&) = delete;

    // Callers fill the returned element before they add the next one, so no pointer has to outlast
    // a growth of the array.
    CanvasElement* add(CanvasElementType type, const char* id, GuiDisplayId display = GuiDisplayIdFront) {
        CanvasElement* e = canvas_elements_array_push_new(&array, type);
        canvas_element_set_id(e, id);
        e->display = display;
        return e;
    }
    // Returns the list so that calls can be chained; a field without a parameter here, such as a
    // time limit, is set through last() right after.
    Elements& rect(const char* id, GuiDisplayId display = GuiDisplayIdFront, int16_t x = 0, int16_t y = 0,
                   int32_t z = 0) {
        CanvasElement* e = add(CanvasElementTypeRectangle, id, display);
        e->x = x;
        e->y = y;
        e->z_index = z;
        e->rectangle.width = 4;
        e->rectangle.height = 4;
        e->rectangle.fill = RectangleFillSolid;
        e->rectangle.fill_color[0] = rgba(255, 255, 255);
        return *this;
    }
    // Needs at least one element in the list, as size - 1 is not checked for an empty one.
    CanvasElement* last() { return canvas_elements_array_get(&array, array.size - 1); }
};

class CanvasService : public board_test::GuiBoard {
  protected:
    CanvasSrv* canvas = nullptr;
    // Kept so that the last test can ask how much of the thread's stack is left.
    TekoThread* canvas_thread = nullptr;

    void SetUp() override {
        GuiBoard::SetUp();
        std::lock_guard lock(g_mutex);
        // The list is global, so results of an earlier test would otherwise be compared with this
        // one's.
        g_outcomes.clear();
    }

    // Hands out a copy made under the lock, so the caller can compare it at leisure while a
    // callback appends.
    static std::vector<Outcome> outcomes() {
        std::lock_guard lock(g_mutex);
        return g_outcomes;
    }

    // Posts the drawing; its outcome carries `tag`, which must outlive the test.
    void show(const char* tag, const char* app, size_t priority, const Elements& elements) {
        // The cast only removes const to fit the void* context; on_drawn() reads the tag and does
        // not write to it.
        canvas_show_elements_async(canvas, app, priority, &elements.array, on_drawn, const_cast<char*>(tag));
    }

    // Draws and waits for the callback (virtual time goes on only by a few milliseconds).
    CanvasResult draw(const char* app, size_t priority, const Elements& elements) {
        const size_t before = outcomes().size();
        show("draw", app, priority, elements);
        // Gives up after 100 polls of 1 ms, far less than the 1500 ms a drawing refused for its
        // priority takes. draw() therefore suits drawings that are answered at once; the others go
        // through show() and a longer wait.
        for(int i = 0; i < 100 && outcomes().size() == before; i++) teko_delay_ms(1);
        EXPECT_EQ(outcomes().size(), before + 1);
        return outcomes().back().result;
    }

    void set_loader_priority(size_t priority) {
        // Stored before the event goes out, so a subscriber that reacts by asking for the priority
        // gets the new value.
        g_loader.priority = priority;
        LoaderEvent event = {LoaderEventTypePriorityChanged, uint32_t(priority)};
        teko_pubsub_publish(g_loader.hub, &event);
    }

    // The cast treats the root widget as an LVGL object, which lets the helpers below count
    // children and read flags and coordinates directly. They hold the GUI lock around it.
    lv_obj_t* top(GuiDisplayId display) {
        return reinterpret_cast<lv_obj_t*>(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdTop), display));
    }
    // The element area of a display while the screen is open: background first, then the area.
    lv_obj_t* area(GuiDisplayId display) { return lv_obj_get_child(top(display), 1); }

    bool open() {
        gui_lock(gui);
        // A closed screen leaves the front's top layer without children. Every call also checks
        // the awake lock, so a test that asks whether the screen is open tests both.
        const bool shown = lv_obj_get_child_count(top(GuiDisplayIdFront)) != 0;
        gui_unlock(gui);
        EXPECT_EQ(g_low_power.held.load(), shown ? 1 : 0) << "the awake lock follows the screen";
        return shown;
    }

    // Elements on a display (the back area's first child is the mirror card).
    uint32_t shown(GuiDisplayId display) {
        gui_lock(gui);
        uint32_t count = 0;
        // With the screen closed there is no area to look into, and the count stays 0. On the back
        // one child is taken off for the card: card plus one element makes 2 children and returns
        // 1.
        if(lv_obj_get_child_count(top(display)) != 0)
            count = lv_obj_get_child_count(area(display)) - (display == GuiDisplayIdBack ? 1 : 0);
        gui_unlock(gui);
        return count;
    }

    bool mirror_visible() {
        gui_lock(gui);
        // The card is hidden by a flag and not removed, so it stays child 0 and shown() subtracts
        // it whether or not it can be seen. Call this with the screen open, as the area is not
        // checked for here.
        const bool visible = !lv_obj_has_flag(lv_obj_get_child(area(GuiDisplayIdBack), 0), LV_OBJ_FLAG_HIDDEN);
        gui_unlock(gui);
        return visible;
    }

    lv_area_t coords(GuiDisplayId display, int32_t index) {
        gui_lock(gui);
        // LVGL works out positions lazily; without this the coordinates could be those from before
        // the last change.
        lv_obj_update_layout(top(display));
        lv_area_t a;
        lv_obj_get_coords(lv_obj_get_child(area(display), index), &a);
        gui_unlock(gui);
        return a;
    }

    // Sends one event of the given type, with no press or release around it, then lets the threads
    // handle it so that the next line can check the effect.
    void press(InputKey key, InputType type = InputTypeShort) {
        InputEvent event = {};
        event.key = key;
        event.type = type;
        publish_input(event);
        settle();
    }

    // The GUI and the canvas as their own threads.
    void run(const std::function<void()>& body) {
        run_gui(
            [&] {
                // The hub, the starting values and both records are ready before the canvas thread
                // starts, so the service finds them however early it asks.
                g_loader.hub = teko_pubsub_alloc();
                g_loader.priority = 0;
                g_low_power.held = 0;
                teko_record_create(RECORD_LOADER, &g_loader);
                teko_record_create(RECORD_LOW_POWER, &g_low_power);
                // The stack of the start-up table's row.
                canvas_thread = teko_thread_alloc_ex("Canvas", 3072, canvas_service_start, nullptr);
                teko_thread_set_appid(canvas_thread, "canvas");
                teko_thread_start(canvas_thread);
            },
            [&] {
                canvas = static_cast<CanvasSrv*>(teko_record_open(RECORD_CANVAS));
                settle();
                // Taken after the services have settled, so their start-up does not count in the
                // outcomes' times.
                g_start_ms = now_ms();
                body();
            });
    }
};

// Each row: drawings and loader priority changes at their times, then what the callbacks got and when, and how
// many elements stay on screen.
TEST_F(CanvasService, PriorityAndTheWaitingDrawingInVirtualTime) {
    struct Step {
        // Counted from the start of the row. Steps must stand in rising order, since one whose
        // time has passed runs at once.
        uint32_t at_ms;
        const char* tag; // a drawing of one element named after its tag; null: a loader priority change
        const char* app;
        size_t priority;
    };
    struct Case {
        const char* name;
        size_t loader_priority;
        std::vector<Step> steps;
        std::vector<Outcome> outcomes;
        // Front elements left 2000 ms after the last step. The redraw row draws a, b and d yet
        // expects 1: d comes from another app, and the two elements of js go when http takes over.
        uint32_t shown;
    };
    // The 1500 ms run from each drawing's own posting: b posted at 200 ends at 1700, c posted at
    // 20 ends at 1520. Equality counts differently on the two sides: 9 against the loader's 9 is
    // drawn, but 20 from http against the 20 of js is refused and 21 is needed.
    const Case cases[] = {
        {"under the running app: refused after 1500 ms",
         9,
         {{0, "a", "js", 5}},
         {{"a", CanvasResultLowPriority, 1500}},
         0},
        {"the running app's priority drops: drawn then",
         9,
         {{0, "a", "js", 5}, {400, nullptr, nullptr, 5}},
         {{"a", CanvasResultOk, 400}},
         1},
        {"a second refused drawing ends the first at once",
         9,
         {{0, "a", "js", 5}, {200, "b", "http", 6}},
         {{"a", CanvasResultLowPriority, 200}, {"b", CanvasResultLowPriority, 1700}},
         0},
        {"equal to the running app", 9, {{0, "a", "js", 9}}, {{"a", CanvasResultOk, 0}}, 1},
        {"the same app redraws at its priority; another app needs more",
         0,
         {{0, "a", "js", 20}, {10, "b", "js", 20}, {20, "c", "http", 20}, {2000, "d", "http", 21}},
         {{"a", CanvasResultOk, 0},
          {"b", CanvasResultOk, 10},
          {"c", CanvasResultLowPriority, 1520},
          {"d", CanvasResultOk, 2000}},
         1},
        {"the same app under its own drawing waits",
         0,
         {{0, "a", "js", 20}, {10, "b", "js", 19}},
         {{"a", CanvasResultOk, 0}, {"b", CanvasResultLowPriority, 1510}},
         1},
    };
    run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            {
                // The lock sits in a block of its own. Held any longer, it would stop on_drawn()
                // from filing results, and outcomes() below would wait for a mutex its own thread
                // holds.
                std::lock_guard lock(g_mutex);
                g_outcomes.clear();
            }
            // Set without an event, as nothing is shown or waiting here: the row before has sat
            // out its wait and deleted its elements.
            g_loader.priority = c.loader_priority;
            g_start_ms = now_ms();
            for(const Step& s : c.steps) {
                // Waits only for what is left until the step's time, so time spent in earlier
                // steps does not add up.
                const uint32_t elapsed = now_ms() - g_start_ms;
                if(s.at_ms > elapsed) teko_delay_tick(teko_ms_to_ticks(s.at_ms - elapsed));
                if(s.tag) {
                    Elements e;
                    e.rect(s.tag);
                    // The list is cleared at the end of this block, while the drawing's outcome
                    // may still be up to 1500 ms away.
                    show(s.tag, s.app, s.priority, e);
                } else {
                    set_loader_priority(s.priority);
                }
            }
            // Longer than the 1500 ms wait, so even a drawing posted by the last step has its
            // outcome before the comparison.
            teko_delay_ms(2000);
            EXPECT_EQ(outcomes(), c.outcomes);
            EXPECT_EQ(shown(GuiDisplayIdFront), c.shown);
            EXPECT_EQ(open(), c.shown != 0);
            // No app and no ids means everything, whoever owns it, so the next row starts with the
            // screen closed.
            EXPECT_EQ(canvas_delete_elements(canvas, nullptr, nullptr), CanvasResultOk);
        }
    });
}

// Goes through both sides of the comparison with the shown drawing's 20: a loader priority of 20
// leaves the screen up, 101 closes it.
TEST_F(CanvasService, AMoreImportantAppClearsTheScreen) {
    run([&] {
        Elements e;
        e.rect("a");
        ASSERT_EQ(draw("js", 20, e), CanvasResultOk);
        set_loader_priority(20);
        settle();
        EXPECT_TRUE(open()) << "an equal priority keeps it";
        set_loader_priority(101);
        settle();
        EXPECT_FALSE(open());
        // Has to go below 21 again before the redraw, which would otherwise wait for the loader
        // and outlast draw()'s polling.
        set_loader_priority(9);
        settle();
        EXPECT_EQ(draw("js", 20, e), CanvasResultOk) << "the screen's priority went with it";
    });
}

TEST_F(CanvasService, RefusedElementsLeaveTheEarlierOnesAndNeverStopTheSystem) {
    run([&] {
        {
            Elements e;
            e.rect("past");
            // Already over when drawn, and the only element, so nothing is left to open a screen
            // for.
            e.last()->display_until = now_unix() - 1;
            EXPECT_EQ(draw("js", 10, e), CanvasResultEmptyScreen);
            EXPECT_FALSE(open());
        }
        Elements first;
        // These two stay through all the rows below. The first two rows reuse the id a with
        // another type or display, and that clash is what gets them refused.
        first.rect("a").rect("b");
        ASSERT_EQ(draw("js", 10, first), CanvasResultOk);

        struct Case {
            const char* name;
            // Adds the one bad element, between a good c before it and a good d after it.
            std::function<void(Elements&)> make;
        };
        const Case cases[] = {
            {"another type", [](Elements& e) { e.add(CanvasElementTypeText, "a"); }},
            {"another display", [](Elements& e) { e.rect("a", GuiDisplayIdBack); }},
            {"both limits",
             [](Elements& e) {
                 e.rect("z");
                 e.last()->timeout = 3;
                 e.last()->display_until = 5;
             }},
            {"no id", [](Elements& e) { e.rect(nullptr); }},
            {"raw pixels short of their size",
             [](Elements& e) {
                 CanvasElement* raw = e.add(CanvasElementTypeRawImage, "z");
                 raw->raw_image.width = raw->raw_image.height = 4;
                 raw->raw_image.format = ImageColorFormatBGR888;
                 // One byte short: 4 by 4 pixels of 3 bytes each take 48.
                 const uint8_t pixels[47] = {};
                 canvas_element_set_raw_data(raw, pixels, sizeof(pixels));
             }},
            {"a fill out of range",
             [](Elements& e) {
                 e.rect("z");
                 e.last()->rectangle.fill = 4;
             }},
            {"a width the graphics layer would read as a coded size",
             [](Elements& e) {
                 e.rect("z");
                 e.last()->rectangle.width = CANVAS_MAX_SIDE + 1;
             }},
            {"a negative text width",
             [](Elements& e) {
                 CanvasElement* t = e.add(CanvasElementTypeText, "z");
                 canvas_element_set_text(t, "x", nullptr);
                 t->text.width = -1;
             }},
            {"an alignment out of range",
             [](Elements& e) {
                 e.rect("z");
                 e.last()->align = AlignMax;
             }},
            {"an image without a path", [](Elements& e) { e.add(CanvasElementTypeImage, "z"); }},
            {"a countdown mode out of range",
             [](Elements& e) {
                 CanvasElement* c = e.add(CanvasElementTypeCountdown, "z");
                 c->countdown.hours = CountdownShowHourMAX;
             }},
        };
        for(const Case& c : cases) {
            Elements e;
            // Elements are taken in order up to the first bad one, so c is drawn and d is not
            // reached. With a and b that makes 3; c is deleted after each row to bring the count
            // back to 2.
            e.rect("c", GuiDisplayIdFront, 8);
            c.make(e);
            e.rect("d", GuiDisplayIdFront, 16);
            EXPECT_EQ(draw("js", 10, e), CanvasResultBadParameters) << c.name;
            EXPECT_EQ(shown(GuiDisplayIdFront), 3u) << c.name << ": a, b and c stay; d is not drawn";
            const char* ids[] = {"c", nullptr};
            EXPECT_EQ(canvas_delete_elements(canvas, nullptr, ids), CanvasResultOk) << c.name;
        }
    });
}

TEST_F(CanvasService, TheElementLimitHoldsAcrossDrawings) {
    run([&] {
        std::vector<std::string> ids;
        // Runs up to and including the limit, which makes one id more than fits; the last one is
        // refused and the others stay.
        for(int i = 0; i <= CANVAS_MAX_ELEMENTS; i++) {
            ids.emplace_back("e");
            ids.back() += std::to_string(i);
        }
        Elements all;
        for(const std::string& id : ids) all.rect(id.c_str());
        EXPECT_EQ(draw("js", 10, all), CanvasResultTooManyElements);
        EXPECT_EQ(shown(GuiDisplayIdFront), uint32_t(CANVAS_MAX_ELEMENTS));
        Elements more;
        // The unknown id comes first and fails on the full table, though e0 after it is already
        // shown.
        more.rect("more").rect("e0");
        EXPECT_EQ(draw("js", 10, more), CanvasResultTooManyElements);
        EXPECT_EQ(shown(GuiDisplayIdFront), uint32_t(CANVAS_MAX_ELEMENTS)) << "refused drawings do not grow the table";
        Elements known;
        // Both ids have to be on screen already, so e99 needs a limit of at least 100.
        known.rect("e0", GuiDisplayIdFront, 10).rect("e99", GuiDisplayIdFront, 20);
        EXPECT_EQ(draw("js", 10, known), CanvasResultOk) << "shown ids still update at the limit";
    });
}

TEST_F(CanvasService, DeletesByIdByOwnerAndAll) {
    struct Case {
        const char* name;
        const char* app;
        std::vector<const char*> ids; // empty: all
        CanvasResult result;
        uint32_t left;
    };
    // An unknown id refuses the whole request: with a and nope, a stays too and 2 are left. A
    // repeated id counts once. A list holding only the terminator names nothing and deletes
    // nothing, unlike a null list, which means all.
    const Case cases[] = {
        {"one id not shown", "js", {"a", "nope"}, CanvasResultNonexistentElementId, 2},
        {"another app", "http", {"a"}, CanvasResultWrongAppId, 2},
        {"an id twice", "js", {"a", "a"}, CanvasResultOk, 1},
        {"no owner check", nullptr, {"a", "b"}, CanvasResultOk, 0},
        {"all", "js", {}, CanvasResultOk, 0},
        {"an empty list", "js", {nullptr}, CanvasResultOk, 2},
    };
    run([&] {
        for(const Case& c : cases) {
            Elements e;
            e.rect("a").rect("b", GuiDisplayIdBack);
            ASSERT_EQ(draw("js", 10, e), CanvasResultOk) << c.name;
            std::vector<const char*> ids = c.ids;
            // The service takes a list ended by a null pointer. The row that already ends in one
            // is left as it is, and an empty row is passed as a null list below.
            if(!ids.empty() && ids.back()) ids.push_back(nullptr);
            EXPECT_EQ(canvas_delete_elements(canvas, c.app, ids.empty() ? nullptr : ids.data()), c.result) << c.name;
            // Both displays are added up because a is on the front and b on the back; with the
            // screen closed each side gives 0.
            EXPECT_EQ(shown(GuiDisplayIdFront) + shown(GuiDisplayIdBack), c.left) << c.name;
            EXPECT_EQ(open(), c.left != 0) << c.name;
            // Returns Ok even after the rows that left nothing, as deleting everything is no error
            // on an empty screen.
            EXPECT_EQ(canvas_delete_elements(canvas, nullptr, nullptr), CanvasResultOk);
        }
        const char* ids[] = {"a", nullptr};
        EXPECT_EQ(canvas_delete_elements(canvas, "js", nullptr), CanvasResultOk) << "all, with nothing shown";
        EXPECT_EQ(canvas_delete_elements(canvas, "js", ids), CanvasResultNonexistentElementId);
        TekoString* app = teko_string_alloc();
        canvas_get_app_id(canvas, app);
        EXPECT_STREQ(teko_string_get_cstr(app), "js") << "the name outlives the screen";
        teko_string_free(app);
    });
}

TEST_F(CanvasService, KeysStopAtTheCanvasWhileItIsShown) {
    // Static so that the callback below can reach it without a capture; only a lambda without
    // captures converts to a plain function pointer. It keeps its value between runs, hence the
    // reset.
    static std::atomic<int> main_keys;
    main_keys = 0;
    auto main_callback = [](const InputEvent*, void*) {
        main_keys++;
        return true;
    };
    run([&] {
        gui_lock(gui);
        gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), main_callback, nullptr);
        gui_unlock(gui);
        Elements e;
        e.rect("a");
        ASSERT_EQ(draw("js", 10, e), CanvasResultOk);
        press(InputKeyOk);
        press(InputKeyBack, InputTypeLong);
        // Apps is a switch key, but as a Press it does not clear the screen; Settings further
        // down, sent as Short, does.
        press(InputKeyApps, InputTypePress);
        EXPECT_EQ(main_keys, 0);
        EXPECT_TRUE(open()) << "only a short Back or a switch move clears";

        canvas_set_clear_on_back(canvas, false);
        press(InputKeyBack);
        EXPECT_TRUE(open());
        EXPECT_EQ(main_keys, 0) << "Back is still taken";
        canvas_set_clear_on_back(canvas, true);
        press(InputKeyBack);
        EXPECT_FALSE(open());
        // The first key to get through. The count of exactly 1 also shows that the Back which
        // closed the screen was not passed on.
        press(InputKeyOk);
        EXPECT_EQ(main_keys, 1) << "keys reach the app again";

        ASSERT_EQ(draw("js", 10, e), CanvasResultOk);
        press(InputKeySettings);
        EXPECT_FALSE(open()) << "a switch move clears";
    });
}

TEST_F(CanvasService, TimeLimitsRemoveElements) {
    run([&] {
        Elements e;
        e.rect("t");
        e.last()->timeout = 3;
        e.rect("u");
        e.last()->display_until = now_unix() + 5;
        ASSERT_EQ(draw("js", 10, e), CanvasResultOk);
        // Checks both sides of the 3 second timeout: at 2950 ms both elements are there, at 3050
        // ms only u.
        teko_delay_ms(2950);
        EXPECT_EQ(shown(GuiDisplayIdFront), 2u);
        teko_delay_ms(100);
        EXPECT_EQ(shown(GuiDisplayIdFront), 1u);
        // Now 5550 ms after the drawing. The limit of u is a whole clock second and may fall
        // anywhere in the fifth second, so the test looks only once it has surely passed.
        teko_delay_ms(2500);
        EXPECT_FALSE(open()) << "the last element's time closes the screen";

        Elements again;
        again.rect("t");
        again.last()->timeout = 3;
        ASSERT_EQ(draw("js", 10, again), CanvasResultOk);
        teko_delay_ms(1000);
        // Redrawing the id replaces its old limit, which would have ended it 2 seconds from now;
        // the 10 seconds that follow go well past that.
        again.last()->timeout = 0;
        ASSERT_EQ(draw("js", 10, again), CanvasResultOk);
        teko_delay_ms(10000);
        EXPECT_EQ(shown(GuiDisplayIdFront), 1u) << "no limit now: it stays";
        // Set with the timeout already at 0, since an element with both limits is refused. The
        // result is Ok here, while a past time on an element not yet shown gave an empty screen.
        again.last()->display_until = now_unix() - 10;
        EXPECT_EQ(draw("js", 10, again), CanvasResultOk);
        EXPECT_FALSE(open()) << "a past time removes a shown element";
    });
}

TEST_F(CanvasService, MirrorCardZOrderAndAnchors) {
    run([&] {
        Elements e;
        // The x positions serve as labels: sorted by z-index the order is lo (-1), mid (2), hi
        // (5), which reads as x 4, 8, 0. The text at 9 comes after them as child 3.
        e.rect("hi", GuiDisplayIdFront, 0, 0, 5)
            .rect("lo", GuiDisplayIdFront, 4, 0, -1)
            .rect("mid", GuiDisplayIdFront, 8, 0, 2);
        CanvasElement* text = e.add(CanvasElementTypeText, "corner");
        canvas_element_set_text(text, "Hi", nullptr);
        text->text.color = rgba(255, 255, 255);
        // With this alignment x and y name the text's bottom right pixel. 71 and 15 are the last
        // column and row of the 72 by 16 front, and LVGL's x2 and y2 are inclusive, so they must
        // come back unchanged.
        text->align = AlignBottomRight;
        text->x = 71;
        text->y = 15;
        text->z_index = 9;
        ASSERT_EQ(draw("js", 10, e), CanvasResultOk);
        EXPECT_TRUE(mirror_visible()) << "nothing on the back";
        // The card mirrors the front live, a few of its refreshes later.
        teko_delay_ms(200);
        EXPECT_TRUE(golden::matches("canvas_mirror_back", frame(GuiDisplayIdBack)));
        std::vector<int32_t> xs;
        for(int i = 0; i < 3; i++) xs.push_back(coords(GuiDisplayIdFront, i).x1);
        EXPECT_EQ(xs, (std::vector<int32_t>{4, 8, 0})) << "drawn from the lowest z-index up";
        const lv_area_t corner = coords(GuiDisplayIdFront, 3);
        EXPECT_EQ(corner.x2, 71);
        EXPECT_EQ(corner.y2, 15);

        Elements back;
        back.rect("b", GuiDisplayIdBack);
        ASSERT_EQ(draw("js", 10, back), CanvasResultOk);
        EXPECT_FALSE(mirror_visible());
        const char* ids[] = {"b", nullptr};
        // Leaves the back empty while the front elements keep the screen open, so the card shows
        // again.
        ASSERT_EQ(canvas_delete_elements(canvas, "js", ids), CanvasResultOk);
        EXPECT_TRUE(mirror_visible());
    });
}

// One of each type on both displays, as a remote client would send them.
void add_every_type(Elements& e, GuiDisplayId d, int64_t now) {
    const bool back = d == GuiDisplayIdBack;
    // The ids differ by display because an id already shown on one display is refused on the
    // other.
    CanvasElement* image = e.add(CanvasElementTypeImage, back ? "b-image" : "f-image", d);
    canvas_element_set_file_path(image, "/ext/apps_assets/status_bar/images/wifi_8x8.image");
    image->image.opacity = 255;
    image->x = 1;
    image->y = 1;

    CanvasElement* anim = e.add(CanvasElementTypeAnimPlayer, back ? "b-anim" : "f-anim", d);
    canvas_element_set_file_path(anim, "/ext/apps_assets/shared/animations/spinner_front_8x8.anim");
    anim->anim_player.opacity = 255;
    anim->x = 11;
    anim->y = 1;

    CanvasElement* text = e.add(CanvasElementTypeText, back ? "b-text" : "f-text", d);
    canvas_element_set_text(text, "REMOTE", "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    text->text.color = rgba(255, 200, 0);
    text->align = AlignTopRight;
    text->x = back ? 147 : 71;
    text->y = 0;

    CanvasElement* countdown = e.add(CanvasElementTypeCountdown, back ? "b-countdown" : "f-countdown", d);
    // 90 seconds ahead leaves zero hours, so the mode that shows hours only when non-zero is drawn
    // in its short form.
    countdown->countdown.timestamp = now + 90;
    countdown->countdown.color = rgba(0, 255, 255);
    countdown->countdown.hours = CountdownShowHourWhenNonZero;
    countdown->align = AlignBottomRight;
    countdown->x = back ? 147 : 71;
    countdown->y = back ? 79 : 15;

    CanvasElement* rect = e.add(CanvasElementTypeRectangle, back ? "b-rect" : "f-rect", d);
    rect->rectangle.width = back ? 40 : 14;
    rect->rectangle.height = back ? 30 : 6;
    rect->rectangle.radius = 2;
    rect->rectangle.border_width = 1;
    rect->rectangle.fill = RectangleFillGradientH;
    rect->rectangle.fill_color[0] = rgba(0, 0, 255);
    rect->rectangle.fill_color[1] = rgba(255, 0, 0);
    rect->rectangle.border_color = rgba(255, 255, 255);
    rect->align = AlignBottomLeft;
    rect->x = 0;
    rect->y = back ? 79 : 15;
    // The lowest z-index of the set, so the rectangle lies under the other elements; the raw image
    // at 5 lies on top.
    rect->z_index = -1;

    CanvasElement* raw = e.add(CanvasElementTypeRawImage, back ? "b-raw" : "f-raw", d);
    uint8_t pixels[8 * 8];
    // A diagonal ramp of column plus row, times 16: pixel 10 is column 2, row 1 and gets 48. The
    // largest, pixel 63, gets (7 + 7) * 16 = 224 and still fits in a byte.
    for(int i = 0; i < 64; i++) pixels[i] = uint8_t((i % 8 + i / 8) * 16);
    raw->raw_image.width = raw->raw_image.height = 8;
    // One byte per pixel, so 8 by 8 needs exactly the 64 bytes of the array.
    raw->raw_image.format = ImageColorFormatL8;
    raw->raw_image.opacity = 255;
    canvas_element_set_raw_data(raw, pixels, sizeof(pixels));
    raw->align = AlignCenter;
    raw->x = back ? 74 : 36;
    raw->y = back ? 40 : 8;
    raw->z_index = 5;
}

TEST_F(CanvasService, EveryElementTypeOnBothDisplays) {
    run([&] {
        Elements e;
        add_every_type(e, GuiDisplayIdFront, now_unix());
        add_every_type(e, GuiDisplayIdBack, now_unix());
        ASSERT_EQ(draw("js", 10, e), CanvasResultOk);
        // In virtual time the animation has reached the same point after these 400 ms in every
        // run, so a moving element can be compared with a stored picture.
        teko_delay_ms(400);
        EXPECT_TRUE(golden::matches("canvas_elements_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("canvas_elements_back", frame(GuiDisplayIdBack)));
        // Opening the screen and making every module is the deepest the thread goes.
        EXPECT_GE(teko_thread_get_stack_space(teko_thread_get_id(canvas_thread)), 512u);
    });
}

} // namespace
