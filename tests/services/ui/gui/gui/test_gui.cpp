// The GUI service on the card's fonts: the key road through the layers, frames to the display services, the
// create hook, log levels and the debug overlay. The display services and the flags file are the test's own.

#include "gui_i.h"

#include <anim_menu.h>
#include <anim_player.h>
#include <anim_player_class.h>
#include <anim_test_file.h>
#include <back_display.h>
#include <display_mirror.h>
#include <front_display.h>
#include <font_registry.h>
#include <label.h>
#include <overlap_fader.h>
#include <sysctl.h>
#include <transition_overlay.h>
#include <sysctl_settings.h>
#include <widget_class.h>

#include <crash_test.h>
#include <golden.h>
#include <log_capture.h>
#include <sim_png.h>
#include <storage_board.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Handed to the GUI through the settings loader below, so it has to be set before the system
// starts; run() does that.
int g_debug_mode = 0;

struct Frames {
    std::vector<uint8_t> front, back;
    int front_draws = 0, back_draws = 0;
    std::vector<uint32_t> front_ticks;
    TekoThreadId drawing_thread = nullptr;
} g_frames;

} // namespace

extern "C" {

// Takes the place of the flags file: all settings are zeroed and then the debug mode of the
// current test is filled in.
void sysctl_settings_load(SysctlSettingsV1* settings) {
    *settings = {};
    settings->ui_debug_mode = g_debug_mode;
}

// Reports success and keeps nothing, so a saved setting does not show up in a later load.
bool sysctl_settings_save(const SysctlSettingsV1*) {
    return true;
}

// The display pointer is ignored, which is why any object can stand in for the service's record.
// The frame is copied, so tests can compare what was handed over at this moment even after the GUI
// has drawn on.
void front_display_draw(FrontDisplaySrv*, const uint8_t* frame) {
    g_frames.front.assign(frame, frame + FRONT_DISPLAY_FRAME_SIZE);
    g_frames.front_draws++;
    g_frames.front_ticks.push_back(teko_get_tick());
    g_frames.drawing_thread = teko_thread_get_current_id();
}

// Works like the front's, but keeps neither ticks nor thread; the timing and thread tests look at
// the front.
void back_display_draw(BackDisplaySrv*, const uint8_t* data) {
    g_frames.back.assign(data, data + BACK_DISPLAY_FRAME_SIZE);
    g_frames.back_draws++;
}

} // extern "C"

namespace {

// Names in the order in which widgets and callbacks were called. The key road tests compare it as
// a whole, so a missing, extra or misplaced call fails.
std::vector<std::string> g_log;
TekoPubSub* g_input = nullptr;

InputEvent key(InputKey k, InputType t = InputTypeShort) {
    return InputEvent{uint8_t(k), uint8_t(t), 0, 1};
}

// A widget class whose input is logged under the widget's name and consumed when the name starts with '+'.
bool probe_input(Widget* w, const InputEvent*) {
    // The widget's context is its name as a C string, put there by probe(). One string thus gives
    // both the log entry and the answer.
    const char* name = static_cast<const char*>(widget_get_context(w));
    g_log.push_back(name);
    return name[0] == '+';
}
const WidgetClassData probe_data = {probe_input, {nullptr, nullptr}, nullptr};
// A widget class of the test's with that input callback.
lv_obj_class_t input_class(const WidgetClassData* data, const char* name) {
    lv_obj_class_t c = {};
    // With the GUI's widget class as its base, an object of this class is a full widget; the user
    // data adds the test's input callback to it.
    c.base_class = &widget_lvgl_class;
    c.user_data = const_cast<WidgetClassData*>(data);
    c.name = name;
    // LVGL allocates this many bytes for an object, so it has to cover the whole Widget that the
    // pointers are cast to.
    c.instance_size = sizeof(Widget);
    return c;
}
const lv_obj_class_t probe_class = input_class(&probe_data, "probe");

Widget* probe(lv_obj_t* parent, const char* name) {
    // LVGL makes an object in two steps, allocation and then construction. The name is set after
    // both, on a finished widget.
    lv_obj_t* obj = lv_obj_class_create_obj(&probe_class, parent);
    lv_obj_class_init_obj(obj);
    widget_set_context(reinterpret_cast<Widget*>(obj), const_cast<char*>(name));
    return reinterpret_cast<Widget*>(obj);
}

lv_obj_t* root(Gui* gui, GuiLayerId layer, GuiDisplayId display) {
    return reinterpret_cast<lv_obj_t*>(gui_layer_get_root_widget(gui_get_layer(gui, layer), display));
}

// Layer callbacks log their context's name; a name starting with '+' consumes.
template <int N> bool named_callback(const InputEvent*, void* context) {
    // N is not used in the body. It gives functions with different addresses, which the tests need
    // because a layer refuses the same callback twice and removes callbacks by function.
    const char* name = static_cast<const char*>(context);
    g_log.push_back(name);
    return name[0] == '+';
}

class GuiService : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        // The log and the frames are globals, so each test empties them before its service starts.
        g_log.clear();
        g_frames = {};
    }

    // The service built on the test's thread (`threaded` false) or running as its own thread; the card holds
    // the device's fonts.
    void run(int debug_mode, const std::function<void(Gui*)>& body, bool threaded = false) {
        g_debug_mode = debug_mode;
        // The card comes first, because host_path() below writes into its directory from the
        // host's side, before the system boots and reads it.
        attach();
        const std::string fonts = host_path(2, "apps_assets/shared/fonts");
        std::filesystem::create_directories(fonts);
        for(const auto& entry : std::filesystem::directory_iterator(TEKO_FONT_DIR)) {
            // Files of other kinds in the font directory stay out. copy_file() fails if the target
            // exists, so this counts on a card without these fonts.
            if(entry.path().extension() == ".font")
                std::filesystem::copy_file(entry.path(), fonts + "/" + entry.path().filename().string());
        }
        const std::string animations = host_path(2, "apps_assets/shared/animations");
        std::filesystem::create_directories(animations);
        // Without the recursive option, the files directly in the directory are copied and the
        // contents of its subdirectories are not.
        std::filesystem::copy(std::string(TEKO_FACTORY_CARD_DIR) + "/ext/apps_assets/shared/animations", animations);
        boot([&](Storage* storage) {
            // One object stands for both display services, whose draw functions above never look
            // at it. It is static because the records keep its address after this lambda's frame
            // is gone.
            static int marker;
            // Held by the service for good, so never withdrawn (one boot a process).
            teko_record_create(RECORD_STORAGE, storage);
            sysctl_on_system_start();
            font_registry_startup();
            teko_record_create(RECORD_FRONT_DISPLAY, &marker);
            teko_record_create(RECORD_BACK_DISPLAY, &marker);
            // Tests publish their keys here. The hub and the display records are created before
            // the GUI, which takes keys from the one and hands frames to the others.
            g_input = teko_pubsub_alloc();
            teko_record_create(RECORD_INPUT_EVENTS, g_input);
            if(threaded) {
                TekoThread* thread = teko_thread_alloc_ex("Gui", 8192, gui_srv, nullptr);
                teko_thread_set_appid(thread, "gui");
                teko_thread_start(thread);
                // In this mode the GUI thread refreshes and takes keys by itself while the body
                // runs beside it, so the body must hold the GUI lock whenever it touches widgets.
                body(static_cast<Gui*>(teko_record_open(RECORD_GUI)));
            } else {
                // No service loop runs in this mode. A test has to feed keys, force refreshes and
                // run the library's timers itself, which makes every step happen at a known point.
                body(gui_alloc());
            }
        });
    }
};

TEST_F(GuiService, KeyRoadGoesThroughLayersWidgetsFirstAndEveryItemOfTheConsumingLayer) {
    struct Case {
        const char* name;
        std::function<void(Gui*)> build;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a System widget ends the journey before any callback",
         [](Gui* gui) {
             // The back's widget is created first, yet the front's is expected first in the log:
             // within a layer the displays are visited front, then back. The consuming widget also
             // keeps the layer's own callback from being called.
             probe(root(gui, GuiLayerIdSystem, GuiDisplayIdBack), "+sys-back");
             probe(root(gui, GuiLayerIdSystem, GuiDisplayIdFront), "sys-front");
             gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdSystem), named_callback<0>, (void*)"sys-cb");
             gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdTop), named_callback<1>, (void*)"top-cb");
             probe(root(gui, GuiLayerIdMain, GuiDisplayIdFront), "main-front");
         },
         {"sys-front", "+sys-back"}},
        {"callbacks newest first, all of the consuming layer",
         [](Gui* gui) {
             GuiLayer* top = gui_get_layer(gui, GuiLayerIdTop);
             // "+newer" is added last and called first. It consumes the key, but "older" sits on
             // the same layer and is still called; the Main layer's callback is not.
             gui_layer_add_input_callback(top, named_callback<0>, (void*)"older");
             gui_layer_add_input_callback(top, named_callback<1>, (void*)"+newer");
             gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), named_callback<2>, (void*)"main-cb");
         },
         {"+newer", "older"}},
        {"hidden widgets and widgets inside plain objects are passed over",
         [](Gui* gui) {
             // Both "+hidden" and "+nested" would consume the key if they were asked, so one wrong
             // visit would end the road early and shorten the log.
             lv_obj_add_flag(
                 reinterpret_cast<lv_obj_t*>(probe(root(gui, GuiLayerIdMain, GuiDisplayIdFront), "+hidden")),
                 LV_OBJ_FLAG_HIDDEN);
             // A plain LVGL object is no widget, and the search does not go down into it.
             lv_obj_t* plain = lv_obj_create(root(gui, GuiLayerIdMain, GuiDisplayIdBack));
             probe(plain, "+nested");
             probe(root(gui, GuiLayerIdMain, GuiDisplayIdBack), "main-back");
             gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), named_callback<0>, (void*)"main-cb");
             // Bottom comes after Main, so this callback proves that the key got past the widgets
             // and the callback there.
             gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdBottom), named_callback<1>, (void*)"+bottom");
         },
         {"main-back", "main-cb", "+bottom"}},
        {"an event nobody consumes visits every layer",
         [](Gui* gui) {
             // One unwilling widget per layer: four entries for four layers.
             for(int l = 0; l < GuiLayerIdMax; l++) probe(root(gui, GuiLayerId(l), GuiDisplayIdFront), "w");
         },
         {"w", "w", "w", "w"}},
    };
    run(0, [&](Gui* gui) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            g_log.clear();
            // The lock is held from the building to the cleaning, so nothing else can work on the
            // layers in between.
            gui_lock(gui);
            c.build(gui);
            const InputEvent event = key(InputKeyOk);
            // The key is handled inside this call on the test's own thread, so the log is complete
            // as soon as it returns.
            gui_feed_input(gui, &event);
            // The cases share the service: empty every root and layer list again.
            for(int l = 0; l < GuiLayerIdMax; l++) {
                // Deletes the children and keeps the roots, which belong to the service and are
                // needed by the next case.
                for(int d = 0; d < GuiDisplayIdMax; d++) lv_obj_clean(root(gui, GuiLayerId(l), GuiDisplayId(d)));
                GuiLayer* layer = gui_get_layer(gui, GuiLayerId(l));
                // Not every case adds all three callbacks. Removing one that was never added does
                // nothing, so all are removed without asking.
                gui_layer_remove_input_callback(layer, named_callback<0>);
                gui_layer_remove_input_callback(layer, named_callback<1>);
                gui_layer_remove_input_callback(layer, named_callback<2>);
            }
            gui_unlock(gui);
            // Compared after the cleaning, so a failing case leaves nothing behind for the next
            // one.
            EXPECT_EQ(g_log, c.expected);
        }
    });
}

// Items that a callback or widget removes before their turn are not called; the road goes on.
Widget* g_victim = nullptr;
// Deletes a sibling that the running key has not reached yet. The pointer is then cleared, so the
// second key does not delete it again, and the false answer lets the key go on.
bool deletes_victim(Widget*, const InputEvent*) {
    g_log.push_back("deleter");
    if(g_victim) lv_obj_delete(reinterpret_cast<lv_obj_t*>(g_victim));
    g_victim = nullptr;
    return false;
}
const WidgetClassData deleter_data = {deletes_victim, {nullptr, nullptr}, nullptr};
const lv_obj_class_t deleter_class = input_class(&deleter_data, "deleter");

// The callback below gets no layer as an argument, so the test leaves it here.
GuiLayer* g_layer = nullptr;
// Changes the list while the layer is going through it, in three ways: it removes a callback still
// to come, removes itself while it is running, and adds a new one.
bool removes_older(const InputEvent*, void*) {
    g_log.push_back("remover");
    gui_layer_remove_input_callback(g_layer, named_callback<0>);
    gui_layer_remove_input_callback(g_layer, removes_older);
    gui_layer_add_input_callback(g_layer, named_callback<1>, (void*)"added");
    return false;
}

TEST_F(GuiService, KeyRoadSurvivesCallbacksThatDeleteWidgetsOrRemoveCallbacks) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        lv_obj_t* front = root(gui, GuiLayerIdMain, GuiDisplayIdFront);
        lv_obj_t* deleter = lv_obj_class_create_obj(&deleter_class, front);
        lv_obj_class_init_obj(deleter);
        // Created between the deleter and "after", so the walk must skip the deleted widget and
        // still find the one behind it.
        g_victim = probe(front, "victim");
        probe(front, "after");
        g_layer = gui_get_layer(gui, GuiLayerIdMain);
        gui_layer_add_input_callback(g_layer, named_callback<0>, (void*)"older");
        // Added last and therefore called first, at a time when "older" is still waiting for its
        // turn.
        gui_layer_add_input_callback(g_layer, removes_older, nullptr);
        InputEvent event = key(InputKeyBack);
        gui_feed_input(gui, &event);
        // "older" is gone before its turn, and "added" is not called for the key during which it
        // was added.
        EXPECT_EQ(g_log, (std::vector<std::string>{"deleter", "after", "remover"}));
        g_log.clear();
        gui_feed_input(gui, &event);
        // The second key sees the changed list: the remover has gone and the new callback takes
        // its place.
        EXPECT_EQ(g_log, (std::vector<std::string>{"deleter", "after", "added"}));
        gui_unlock(gui);
    });
}

TEST_F(GuiService, TheSameCallbackTwiceOnOneLayerStopsTheSystem) {
    EXPECT_CRASH(run(0,
                     [](Gui* gui) {
                         // The lock stays held, since the third add below is meant to end the run.
                         gui_lock(gui);
                         GuiLayer* main = gui_get_layer(gui, GuiLayerIdMain);
                         gui_layer_remove_input_callback(main, named_callback<0>); // never added: nothing happens
                         gui_layer_add_input_callback(main, named_callback<0>, (void*)"a");
                         // Another layer may have it too.
                         gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdTop), named_callback<0>, (void*)"b");
                         // Its context differs from the first one's, so it is the function alone
                         // that counts as the duplicate.
                         gui_layer_add_input_callback(main, named_callback<0>, (void*)"c");
                     }),
                 "Gui: Callback already registered");
}

TEST(GuiParameters, RowsAreConstantAndIdsOutOfRangeAreFatal) {
    const GuiDisplayParameters* front = gui_display_get_parameters(GuiDisplayIdFront);
    const GuiDisplayParameters* back = gui_display_get_parameters(GuiDisplayIdBack);
    // The buffer sizes follow from the rest of each row: 72 x 16 pixels at 3 bytes are 3456, and
    // 160 x 80 at 1 byte are 12800.
    EXPECT_EQ(std::vector<size_t>({front->width, front->height, front->bits_per_pixel, front->buffer_size}),
              std::vector<size_t>({72, 16, 24, 3456}));
    EXPECT_EQ(std::vector<size_t>({back->width, back->height, back->bits_per_pixel, back->buffer_size}),
              std::vector<size_t>({160, 80, 8, 12800}));
    // The first id past the end must already stop the system; no particular message is asked for.
    EXPECT_CRASH(gui_display_get_parameters(GuiDisplayIdMax), "");
}

TEST_F(GuiService, RootsAndDisplays) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        for(int l = 0; l < GuiLayerIdMax; l++) {
            for(int d = 0; d < GuiDisplayIdMax; d++) {
                lv_obj_t* obj = root(gui, GuiLayerId(l), GuiDisplayId(d));
                // With scrolling left on, content larger than a root could move it or bring up
                // scroll bars.
                EXPECT_FALSE(lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLLABLE));
                EXPECT_EQ(gui_get_display_id(reinterpret_cast<Widget*>(obj)), GuiDisplayId(d));
            }
        }
        lv_obj_t* back_main = root(gui, GuiLayerIdMain, GuiDisplayIdBack);
        // LVGL works out positions and sizes lazily. Without this call the width and height below
        // could be out of date.
        lv_obj_update_layout(back_main);
        // Narrower than the 160 pixels of the display, so the back's Main root is an object inside
        // the screen, while the front's is the active screen itself, as the two parent checks
        // show.
        EXPECT_EQ(lv_obj_get_width(back_main), 148);
        EXPECT_EQ(lv_obj_get_height(back_main), 80);
        EXPECT_EQ(lv_obj_get_parent(back_main),
                  lv_display_get_screen_active(gui->displays[GuiDisplayIdBack].lv_display));
        EXPECT_EQ(root(gui, GuiLayerIdMain, GuiDisplayIdFront),
                  lv_display_get_screen_active(gui->displays[GuiDisplayIdFront].lv_display));
        gui_unlock(gui);
    });
}

// The library's levels as the log's letters; the line break goes.
TEST_F(GuiService, LibraryLogLinesKeepTheirLevel) {
    run(0, [](Gui*) {
        // Two of the cases end up as debug lines, which a lower log level would filter out. The
        // level is set back at the end.
        teko_log_set_level(TekoLogLevelTrace);
        const struct {
            lv_log_level_t level;
            char letter;
            const char* line;
        } cases[] = {
            {LV_LOG_LEVEL_INFO, 'I', "Gui: [Info] f: one"},   {LV_LOG_LEVEL_WARN, 'W', "Gui: [Warn] f: one"},
            {LV_LOG_LEVEL_ERROR, 'E', "Gui: [Error] f: one"}, {LV_LOG_LEVEL_TRACE, 'D', "Gui: [Trace] f: one"},
            {LV_LOG_LEVEL_USER, 'D', "Gui: [User] f: one"},
        };
        for(const auto& c : cases) {
            // A new capture for each case, so the comparison sees exactly one line.
            sim_test::LogCapture log;
            // The library has six names where the log has fewer letters: trace and user messages
            // both come out as D.
            lv_log_add(c.level, "f", "one");
            EXPECT_EQ(log.lines(c.letter), std::vector<std::string>{c.line});
        }
        teko_log_set_level(TekoLogLevelInfo);
    });
}

// The service thread: record, priority, keys from "input_events" on the GUI thread, frames to both services
// within one refresh, and the create hook's style on new widgets.
TekoThreadId g_callback_thread = nullptr;
// Records which thread runs it and logs the key's number. It consumes the key, so nothing else on
// the road is asked.
bool on_gui_thread(const InputEvent* event, void*) {
    g_callback_thread = teko_thread_get_current_id();
    g_log.push_back(std::to_string(event->key));
    return true;
}

TEST_F(GuiService, ServiceThreadDrawsAndDeliversKeys) {
    run(
        0,
        [](Gui* gui) {
            gui_lock(gui);
            gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdSystem), on_gui_thread, nullptr);
            Label* label =
                label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
            label_set_text(label, "Hi");
            Label* back = label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdBack));
            label_set_text(back, "Hello");
            gui_unlock(gui);
            // Counted after the lock is released. The labels need a refresh to appear, so a later
            // draw must raise the count.
            const int front_draws = g_frames.front_draws;
            // One refresh period of 16 ms plus a tick, the longest the change should have to wait.
            teko_delay_ms(16 + GUI_TICK_MS);
            EXPECT_GT(g_frames.front_draws, front_draws);
            EXPECT_GT(g_frames.back_draws, 0);
            // The service must not draw into the buffers while they are compared with the copies
            // from its last draws.
            gui_lock(gui);
            EXPECT_EQ(g_frames.front,
                      std::vector<uint8_t>(gui_display_get_frame_buffer(gui, GuiDisplayIdFront),
                                           gui_display_get_frame_buffer(gui, GuiDisplayIdFront) + 3456));
            EXPECT_EQ(g_frames.back, std::vector<uint8_t>(gui_display_get_frame_buffer(gui, GuiDisplayIdBack),
                                                          gui_display_get_frame_buffer(gui, GuiDisplayIdBack) + 12800));
            gui_unlock(gui);
            // Fewer than 12800 zero bytes means that at least one pixel is lit, so the equal
            // frames above are not just two empty ones.
            EXPECT_NE(std::count(g_frames.back.begin(), g_frames.back.end(), 0), 12800) << "text drawn";

            for(int n = 0; n < 3; n++) {
                const InputEvent event = key(InputKeyUp);
                // Publishing on the test's thread passes the key on to the GUI thread, so the log
                // is looked at a tick later.
                teko_pubsub_publish(g_input, &event);
            }
            teko_delay_ms(GUI_TICK_MS);
            EXPECT_EQ(g_log.size(), 3u);
            // The same thread draws and calls back, and the next check shows that it is not the
            // test's.
            EXPECT_EQ(g_callback_thread, g_frames.drawing_thread);
            EXPECT_NE(g_callback_thread, teko_thread_get_current_id());
        },
        true);
}

// The input hub calls on the input thread with its lock held: while the GUI thread cannot take keys, the keys
// past a full queue cost the publisher a bounded wait each and are dropped with a warning.
TEST_F(GuiService, KeysPastAFullQueueAreDroppedAfterABoundedWait) {
    run(
        0,
        [](Gui* gui) {
            sim_test::LogCapture log;
            // Held during all the publishing, so the GUI thread cannot work off its queue.
            gui_lock(gui);
            gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdSystem), on_gui_thread, nullptr);
            const uint32_t start = teko_get_tick();
            // Fills the queue and adds three keys that find no room.
            for(uint32_t n = 0; n < GUI_INPUT_QUEUE_SIZE + 3; n++) {
                const InputEvent event = key(InputKeyUp);
                teko_pubsub_publish(g_input, &event);
            }
            // Read before the lock is released, so the time covers the publisher's waiting alone.
            const uint32_t waited = teko_get_tick() - start;
            gui_unlock(gui);
            teko_delay_ms(GUI_TICK_MS);
            // The keys that found room are kept and delivered once the lock is free. An exact
            // count also shows that the GUI thread had not taken a key out early while it waited
            // for the lock, as that would have made room for another.
            EXPECT_EQ(g_log.size(), GUI_INPUT_QUEUE_SIZE);
            // Three keys without room at 100 ms each. The keys that fit must cost nothing.
            EXPECT_EQ(waited, 300u);
            EXPECT_EQ(log.lines('W'), std::vector<std::string>(3, "Gui: Input queue full, key 0 type 2 dropped"));
        },
        true);
}

// With nothing due the service leaves its ticks out; a change made meanwhile must still be drawn by the
// refresh of the phase it keeps when ticking every 8 ms (its period is two ticks), at most a period later.
TEST_F(GuiService, ChangesMadeWhileTheServiceSleepsAreDrawnInTheRefreshPhase) {
    run(
        0,
        [](Gui* gui) {
            // Lets the first drawing finish, so the service is idle and leaves out its ticks when
            // the changes begin.
            teko_delay_ms(200);
            std::vector<uint32_t> changed;
            g_frames.front_ticks.clear();
            // Gaps that are mostly no multiple of 8 ms, so the changes fall at different points of
            // the phase. Each is longer than the 16 ms period: a change is drawn before the next
            // comes, and each gets a frame of its own.
            for(uint32_t gap : {21u, 50u, 17u, 333u, 26u, 19u, 1000u, 35u}) {
                teko_delay_ms(gap);
                gui_lock(gui);
                lv_obj_invalidate(root(gui, GuiLayerIdMain, GuiDisplayIdFront));
                gui_unlock(gui);
                // Noted after the unlock, so the draw belonging to this change cannot be earlier
                // than the recorded tick.
                changed.push_back(teko_get_tick());
            }
            teko_delay_ms(40);
            // Frames and changes are paired by index below, so a missing or extra draw has to stop
            // the test here.
            ASSERT_EQ(g_frames.front_ticks.size(), changed.size());
            const uint32_t period = lv_display_get_refr_timer(gui->displays[GuiDisplayIdFront].lv_display)->period;
            for(size_t i = 0; i < changed.size(); i++) {
                SCOPED_TRACE(i);
                const uint32_t drawn = g_frames.front_ticks[i];
                EXPECT_LE(changed[i], drawn);
                EXPECT_LE(drawn - changed[i], period);
                // All draws must lie a whole number of periods after the first one. Drawing at
                // once on waking would pass the two checks above and fail this one.
                EXPECT_EQ((drawn - g_frames.front_ticks[0]) % period, 0u);
            }
        },
        true);
}

// A scene on both displays: labels on Main, a framed box on Top.
void build_scene(Gui* gui) {
    // The caller holds the GUI lock. Fixed fonts, texts and positions make the same picture on
    // every run, which the golden images depend on.
    for(GuiDisplayId d : {GuiDisplayIdFront, GuiDisplayIdBack}) {
        Label* label = label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), d));
        label_set_font(label, FONT_REGISTRY_PATH_REGULAR_5);
        label_set_text(label, d == GuiDisplayIdFront ? "12:34" : "Debug\nlayers");
        widget_set_pos(label_get_base(label), 2, 2);
        // Put on Top, above the label's layer, so the overlay tests have something to outline on
        // more than the Main layer.
        Widget* box = widget_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdTop), d));
        widget_set_size(box, d == GuiDisplayIdFront ? 20 : 40, d == GuiDisplayIdFront ? 8 : 30);
        widget_set_pos(box, d == GuiDisplayIdFront ? 48 : 90, d == GuiDisplayIdFront ? 6 : 40);
    }
}

sim_png::Image frame_image(Gui* gui, GuiDisplayId d) {
    // Draws at once instead of waiting for the refresh timer, which nobody runs when the service
    // has no thread. Call it with the GUI lock held.
    lv_refr_now(gui->displays[d].lv_display);
    const uint8_t* frame = gui_display_get_frame_buffer(gui, d);
    return d == GuiDisplayIdFront ? sim_png::from_rgb888(frame, 72, 16) : sim_png::from_l8(frame, 160, 80);
}

TEST_F(GuiService, DebugOverlayOneOutlinesTheMainLayers) {
    run(1, [](Gui* gui) {
        gui_lock(gui);
        // The scene is built after the service has read its debug mode, so the outlines are
        // expected around widgets that did not exist at that time.
        build_scene(gui);
        EXPECT_TRUE(golden::matches("debug_overlay_1_back", frame_image(gui, GuiDisplayIdBack)));
        gui_unlock(gui);
    });
}

TEST_F(GuiService, DebugOverlayTwoOutlinesEveryLayer) {
    run(2, [](Gui* gui) {
        gui_lock(gui);
        build_scene(gui);
        // The front is checked here and the back in mode 1, so the two tests together cover both
        // displays.
        EXPECT_TRUE(golden::matches("debug_overlay_2_front", frame_image(gui, GuiDisplayIdFront)));
        gui_unlock(gui);
    });
}

// Anything but 1 and 2 makes no overlay: the roots stay empty.
class GuiNoOverlay : public GuiService, public ::testing::WithParamInterface<int> {};

TEST_P(GuiNoOverlay, LeavesTheRootsEmpty) {
    run(GetParam(), [](Gui* gui) {
        gui_lock(gui);
        for(int l = 0; l < GuiLayerIdMax; l++) {
            for(int d = 0; d < GuiDisplayIdMax; d++)
                EXPECT_EQ(lv_obj_get_child_count(root(gui, GuiLayerId(l), GuiDisplayId(d))), 0u);
        }
        // The one child is the Main root, which on the back is an object of its own within the
        // screen. An overlay hung directly on the screen would be a second child and escape the
        // loop above.
        EXPECT_EQ(lv_obj_get_child_count(lv_display_get_screen_active(gui->displays[GuiDisplayIdBack].lv_display)), 1u);
        gui_unlock(gui);
    });
}

// The nearest values on either side of the two valid modes.
INSTANTIATE_TEST_SUITE_P(Modes, GuiNoOverlay, ::testing::Values(0, 3));

// Whether the back shows the front twice its size: each front pixel's grey as a 2 x 2 block. The mirror is
// centred in the 148-pixel Main root: x from 2, y from 24.
::testing::AssertionResult back_shows_front(Gui* gui) {
    const uint8_t* front = gui_display_get_frame_buffer(gui, GuiDisplayIdFront);
    const uint8_t* back = gui_display_get_frame_buffer(gui, GuiDisplayIdBack);
    // Counts the non-black pixels, since two black displays would agree everywhere and prove
    // nothing.
    int lit = 0;
    for(int y = 0; y < 32; y++) {
        for(int x = 0; x < 144; x++) {
            // Halving both coordinates makes four back pixels share one front pixel. Pixel (5, 3)
            // of the mirror reads front pixel (2, 1), which starts at byte (72 + 2) x 3 = 222, and
            // is looked for at (24 + 3) x 160 + 2 + 5 = 4327 in the back's buffer.
            const uint8_t* p = &front[((y / 2) * 72 + x / 2) * 3];
            // LVGL's colour holds blue, green and red in this order, the same as the front
            // buffer's bytes, so they go in unchanged. The library's own luminance is used, which
            // lets the greys be compared exactly.
            const uint8_t grey = lv_color_luminance(lv_color_t{p[0], p[1], p[2]});
            const uint8_t shown = back[(24 + y) * 160 + 2 + x];
            if(shown != grey)
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << " " << int(shown) << " for " << int(grey);
            lit += grey != 0;
        }
    }
    if(lit == 0) return ::testing::AssertionFailure() << "the front is dark";
    return ::testing::AssertionSuccess();
}

// The mirror copies the front at its timer after the front has refreshed and widens the copy when the back draws
// it. Each step ends with the back drawn and showing the newest front: a second draw without a new copy must not
// widen again, and copies that no draw has widened yet give way to the newest. The test refreshes the displays
// itself; the service runs the mirror's timer.
TEST_F(GuiService, DisplayMirrorShowsTheFrontTwiceItsSizeOnTheBack) {
    run(
        0,
        [](Gui* gui) {
            gui_lock(gui);
            build_scene(gui);
            Label* changing =
                label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
            label_set_font(changing, FONT_REGISTRY_PATH_REGULAR_5);
            widget_set_pos(label_get_base(changing), 40, 8);
            DisplayMirror* mirror =
                display_mirror_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdBack));
            // An invalidation resumes a paused refresh timer, so the displays' timers are made never due instead.
            for(GuiDisplayId d : {GuiDisplayIdFront, GuiDisplayIdBack})
                lv_timer_set_period(lv_display_get_refr_timer(gui->displays[d].lv_display), UINT32_MAX);
            gui_unlock(gui);
            // Changes the label and refreshes the front in one locked stretch, so the mirror's
            // timer cannot run between the change and the drawing.
            const auto front = [&](const char* text, uint32_t rgb) {
                gui_lock(gui);
                label_set_text(changing, text);
                label_set_text_color(changing, color_hex_to_rgb(rgb));
                lv_refr_now(gui->displays[GuiDisplayIdFront].lv_display);
                gui_unlock(gui);
            };
            // Waits without the lock, since the service thread needs it to run the mirror's timer.
            // The extra tick covers a timer that falls due just after a tick.
            const auto mirror_timer = [] { teko_delay_ms(DISPLAY_MIRROR_REFRESH_MS + GUI_TICK_MS); };
            // Redraws what is marked as changed on the back; without a new copy or an invalidation
            // there is nothing for it to do.
            const auto draw_back = [&] {
                gui_lock(gui);
                lv_refr_now(gui->displays[GuiDisplayIdBack].lv_display);
                gui_unlock(gui);
            };
            struct Step {
                const char* name;
                std::function<void()> run;
            };
            const std::vector<Step> steps = {
                {"the first front frame",
                 [&] {
                     front("", 0xFFFFFF);
                     mirror_timer();
                     draw_back();
                     EXPECT_TRUE(golden::matches("display_mirror_back", frame_image(gui, GuiDisplayIdBack)));
                 }},
                {"the back drawn again, no new front frame",
                 [&] {
                     gui_lock(gui);
                     // Marks the mirror alone as changed, so it is drawn a second time from the
                     // same copy. Widening the copy in place once more would stretch it to four
                     // times the width.
                     lv_obj_invalidate(&display_mirror_get_base(mirror)->obj);
                     gui_unlock(gui);
                     draw_back();
                 }},
                {"two front frames, each copied, before one draw",
                 [&] {
                     // Text and colour change with every front frame, so a picture left over from
                     // an earlier one differs from the newest and is found.
                     front("cd", 0x3080F0);
                     mirror_timer();
                     front("ef", 0xC04010);
                     mirror_timer();
                     draw_back();
                 }},
                {"a front frame after a draw",
                 [&] {
                     front("gh", 0x20E060);
                     mirror_timer();
                     draw_back();
                 }},
            };
            for(const Step& step : steps) {
                SCOPED_TRACE(step.name);
                step.run();
                // Run after every step, whatever it did, so a broken copy is reported under the
                // step that caused it.
                EXPECT_TRUE(back_shows_front(gui));
            }
            gui_lock(gui);
            // Freed under the lock, because the service thread could otherwise be running the
            // mirror's timer.
            display_mirror_free(mirror);
            gui_unlock(gui);
        },
        true);
}

// The player's frame steps run in the library's timers: the test runs them itself, without the GUI lock.
void play_for(uint32_t ms) {
    // Time moves in steps of 5 ms with the timers checked after each, so a timer runs up to 5 ms
    // late; play_for(200) makes 40 checks. Meant for the runs without a service thread, where
    // nobody else calls the handler.
    for(uint32_t t = 0; t < ms; t += 5) {
        teko_delay_ms(5);
        lv_timer_handler();
    }
}

constexpr const char* kWave = "/ext/apps_assets/shared/animations/wave_invitation_72x16.anim";

TEST_F(GuiService, AnimPlayerPlaysTheFileAtItsFrameRate) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        AnimPlayer* player =
            anim_player_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
        // Static, so the callback, which is a plain function without captures, can add to it.
        static std::vector<size_t> frames;
        anim_player_set_frame_callback(
            player, [](AnimPlayer*, const AnimFileFrameInfo* info, void*) { frames.push_back(info->index); }, nullptr);
        ASSERT_TRUE(anim_player_set_source(player, kWave));
        gui_unlock(gui);
        // 30 frames a second: a step every 33 ms, the first at once (timers checked every 5 ms here: 0, 35, ...).
        play_for(200);
        ASSERT_EQ(frames.size(), 6u);
        // The number of reports is not the number of the frame: six reports end at index 4.
        EXPECT_EQ(frames.back(), 4u);
        gui_lock(gui);
        // The golden image needs a fixed frame, so the player is stopped before the picture is
        // taken.
        EXPECT_TRUE(anim_player_pause(player));
        EXPECT_TRUE(golden::matches("anim_player_front", frame_image(gui, GuiDisplayIdFront)));
        gui_unlock(gui);
        // Long enough for three more steps at 33 ms, none of which may happen.
        play_for(100);
        EXPECT_EQ(frames.size(), 6u) << "paused";
    });
}

TEST_F(GuiService, AnimPlayerLoadsAFailedPathAgainAndClipsWithoutTheOption) {
    run(0, [this](Gui* gui) {
        gui_lock(gui);
        AnimPlayer* player =
            anim_player_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
        const char* late = "/ext/late.anim";
        // The file does not exist yet. After this failure the player has nothing to play, so
        // starting it and choosing a section must be refused too.
        EXPECT_FALSE(anim_player_set_source(player, late));
        EXPECT_FALSE(anim_player_start(player));
        EXPECT_FALSE(anim_player_set_section(player, AnimFilePlayFlagLoop, "default"));
        std::filesystem::copy_file(host_path(2, "apps_assets/shared/animations/wave_invitation_72x16.anim"),
                                   host_path(2, "late.anim"));
        // The player must not take the unchanged path as a reason to skip the loading, or an
        // earlier failure would stick.
        EXPECT_TRUE(anim_player_set_source(player, late)) << "the same path once more, now that the file is there";
        // Smaller than the animation, without the reader's own buffer: the picture is cut, not refused.
        widget_set_size(anim_player_get_base(player), 20, 8);
        lv_obj_update_layout(reinterpret_cast<lv_obj_t*>(player));
        gui_unlock(gui);
        play_for(50);
        gui_lock(gui);
        // Called for its refresh; the image it returns is not used.
        frame_image(gui, GuiDisplayIdFront);
        for(int y = 0; y < 16; y++) {
            for(int x = 0; x < 72; x++) {
                // Everything outside the 20 x 8 corner must be black. A pixel there would mean
                // that the player draws past its own widget.
                if(x >= 20 || y >= 8) {
                    const uint8_t* p = gui_display_get_frame_buffer(gui, GuiDisplayIdFront) + (y * 72 + x) * 3;
                    ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
                }
            }
        }
        // A null path loads nothing and is answered with false instead of a crash.
        EXPECT_FALSE(anim_player_set_source(player, nullptr));
        gui_unlock(gui);
    });
}

// A frame callback that frees its player: the step touches nothing after it, and no step follows.
int g_frees = 0;
TEST_F(GuiService, AnimPlayerMayBeFreedFromItsFrameCallback) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        AnimPlayer* player =
            anim_player_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
        anim_player_set_frame_callback(
            player,
            [](AnimPlayer* p, const AnimFileFrameInfo*, void*) {
                g_frees++;
                // The player's own step is still on the call stack at this point, so it may not
                // read or write the player once the callback has returned.
                anim_player_free(p);
            },
            nullptr);
        ASSERT_TRUE(anim_player_set_source(player, kWave));
        gui_unlock(gui);
        play_for(200);
        // About forty timer checks have passed. A timer that survived its player would have called
        // back again and raised the count.
        EXPECT_EQ(g_frees, 1);
    });
}

// Each side: where the strip sits against the target and which end is opaque.
TEST_F(GuiService, OverlapFaderSitsAgainstItsTargetAndFollowsItsContainersLayout) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        Widget* back = gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdBack);
        Widget* target = widget_alloc(back);
        // With the target at 50..89 by 30..49 and a fader of 10 x 10, the expected places can be
        // worked out by hand: to the left x is 50 - 10 = 40, to the right 50 + 40 = 90, and the
        // centred y is 30 + (20 - 10) / 2 = 35. Above and below, the centred x is 50 + 15 = 65.
        widget_set_size(target, 40, 20);
        widget_set_pos(target, 50, 30);
        const struct {
            OverlapFaderSide side;
            int32_t x, y;
            lv_grad_dir_t dir;
            lv_opa_t start, end;
        } cases[] = {
            {OverlapFaderSideLeft, 40, 35, LV_GRAD_DIR_HOR, 0, 255},
            {OverlapFaderSideRight, 90, 35, LV_GRAD_DIR_HOR, 255, 0},
            {OverlapFaderSideTop, 65, 20, LV_GRAD_DIR_VER, 0, 255},
            {OverlapFaderSideBottom, 65, 50, LV_GRAD_DIR_VER, 255, 0},
        };
        for(const auto& c : cases) {
            SCOPED_TRACE(int(c.side));
            OverlapFader* fader = overlap_fader_alloc(back);
            widget_set_size(overlap_fader_get_base(fader), 10, 10);
            // Brings the sizes and positions up to date before the aligning; the second call below
            // then applies the fader's new place before it is read.
            lv_obj_update_layout(reinterpret_cast<lv_obj_t*>(back));
            overlap_fader_align_to(fader, target, c.side);
            lv_obj_update_layout(reinterpret_cast<lv_obj_t*>(back));
            lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(fader);
            lv_area_t a;
            lv_obj_get_coords(obj, &a);
            EXPECT_EQ(a.x1, c.x);
            EXPECT_EQ(a.y1, c.y);
            const lv_grad_dsc_t* grad = lv_obj_get_style_bg_grad(obj, LV_PART_MAIN);
            ASSERT_NE(grad, nullptr);
            // A gradient runs from left to right or from top to bottom. The opaque end always
            // faces the target: the left fader ends with 255, the right one begins with it.
            EXPECT_EQ(grad->dir, c.dir);
            EXPECT_EQ(grad->stops[0].opa, c.start);
            EXPECT_EQ(grad->stops[1].opa, c.end);
            // Each case starts with the target alone, so no earlier fader is left beside it.
            lv_obj_delete(obj);
        }

        // Placed before the row has laid out its children: it moves with the target once it has.
        lv_obj_t* row = lv_obj_create(reinterpret_cast<lv_obj_t*>(back));
        lv_obj_set_size(row, 100, 20);
        lv_obj_set_layout(row, LV_LAYOUT_FLEX);
        lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
        Widget* first = widget_alloc(reinterpret_cast<Widget*>(row));
        widget_set_size(first, 30, 10);
        Widget* second = widget_alloc(reinterpret_cast<Widget*>(row));
        widget_set_size(second, 30, 10);
        OverlapFader* fader = overlap_fader_alloc(reinterpret_cast<Widget*>(row));
        widget_set_size(overlap_fader_get_base(fader), 5, 10);
        // At this moment the flex layout has not placed the second widget yet, so a position
        // worked out just once here would be wrong.
        overlap_fader_align_to(fader, second, OverlapFaderSideRight);
        lv_obj_update_layout(row);
        lv_area_t target_area, fader_area;
        lv_obj_get_coords(reinterpret_cast<lv_obj_t*>(second), &target_area);
        lv_obj_get_coords(reinterpret_cast<lv_obj_t*>(fader), &fader_area);
        // Shows that the layout has really moved the target; if it had stayed at 0 the next check
        // would say little.
        EXPECT_GT(target_area.x1, 0);
        // LVGL's areas include their last column, so the column next to the target is x2 + 1.
        EXPECT_EQ(fader_area.x1, target_area.x2 + 1);
        lv_obj_delete(row);
        gui_unlock(gui);
    });
}

// Three items; only the move from item 0 to item 1 has a transition. Each frame is one section.
std::vector<uint8_t> menu_file() {
    anim_test::File f;
    for(int n = 0; n < 3; n++) {
        anim_test::Frame frame;
        // Each frame is 18 bytes of one value: 40, 80 or 120. The menu test can tell from a single
        // byte of the canvas which frame is shown.
        for(int i = 0; i < 3 * 2 * 3; i++) frame.pixels.push_back(uint8_t(40 * (n + 1)));
        f.frames.push_back(frame);
    }
    // Each section gives its first frame, last frame and name. Item 1 is frame 2 and item 2 is
    // frame 0 again, so a frame number is not the item's number. No section leads from item 1 to
    // item 2.
    f.sections = {{0, 2, "default"}, {0, 0, "item-0"}, {1, 1, "transition-0-to-1"}, {2, 2, "item-1"}, {0, 0, "item-2"}};
    return f.bytes();
}

std::vector<uint32_t> g_chosen;
std::vector<size_t> g_menu_frames;
// Kept beside the reported indices, because a report alone does not prove that the frame's pixels
// have reached the canvas.
std::vector<int> g_menu_shown; // the frame whose picture each step left on the canvas

TEST_F(GuiService, AnimMenuMovesWithoutWrappingAndLoopsTheItemItReaches) {
    run(0, [this](Gui* gui) {
        const std::vector<uint8_t> bytes = menu_file();
        std::ofstream(host_path(2, "menu.anim"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        gui_lock(gui);
        AnimMenu* menu =
            anim_menu_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdBack));
        anim_menu_set_callback(
            menu, [](uint32_t index, void*) { g_chosen.push_back(index); }, nullptr);
        // The menu is used as a player through the same pointer, so a player has to be its first
        // part.
        AnimPlayer* player = reinterpret_cast<AnimPlayer*>(menu);
        anim_player_set_frame_callback(
            player,
            [](AnimPlayer* p, const AnimFileFrameInfo* info, void*) {
                g_menu_frames.push_back(info->index);
                // Undoes the filling of menu_file(): 120 / 40 - 1 = 2.
                g_menu_shown.push_back(p->canvas_buf[0] / 40 - 1);
            },
            nullptr);
        ASSERT_TRUE(anim_menu_set_source(menu, "/ext/menu.anim", 3));
        Widget* w = anim_player_get_base(player);
        const struct {
            InputKey key;
            InputType type;
            bool consumed;
        } keys[] = {
            {InputKeyDown, InputTypeShort, true}, // at the first item: stays
            {InputKeyUp, InputTypeLong, false},    {InputKeyLeft, InputTypeShort, false},
            {InputKeyBack, InputTypeShort, false}, {InputKeyOk, InputTypeShort, true},
        };
        // Long presses and the keys the menu has no use for must be left to others on the key
        // road. Down at the first item is consumed although nothing moves.
        for(const auto& k : keys) {
            const InputEvent event = key(k.key, k.type);
            EXPECT_EQ(widget_input(w, &event), k.consumed) << int(k.key) << "/" << int(k.type);
        }
        // Ok reports the selected item, once. Item 0 also shows that the Down before it did not
        // wrap round to the last item.
        EXPECT_EQ(g_chosen, std::vector<uint32_t>{0});
        gui_unlock(gui);
        play_for(300);

        // 0 -> 1 shows the transition's one frame, then loops item 1.
        gui_lock(gui);
        // Frames of item 0 have been logged until now. Clearing them right before the key makes
        // the first entry below the first step after the move.
        g_menu_frames.clear();
        g_menu_shown.clear();
        InputEvent up = key(InputKeyUp);
        EXPECT_TRUE(widget_input(w, &up));
        gui_unlock(gui);
        play_for(400);
        ASSERT_FALSE(g_menu_frames.empty());
        EXPECT_EQ(g_menu_frames.back(), 2u);
        // The first three entries are read next, so the test stops here if there are fewer.
        ASSERT_GE(g_menu_shown.size(), 3u);
        // Frame 1 is the transition and is shown once; from then on frame 2, the whole of item 1,
        // repeats.
        EXPECT_EQ((std::vector<int>(g_menu_shown.begin(), g_menu_shown.begin() + 3)), (std::vector<int>{1, 2, 2}));

        // 1 -> 2 has no transition: item 1's picture stays; 2 is the last, so Up stays there.
        gui_lock(gui);
        EXPECT_TRUE(widget_input(w, &up));
        // The second press arrives at the last item. It is consumed like any other and changes
        // nothing.
        EXPECT_TRUE(widget_input(w, &up));
        g_menu_frames.clear();
        gui_unlock(gui);
        play_for(300);
        EXPECT_EQ(g_menu_frames.back(), 2u);
        gui_lock(gui);
        // Start chooses like Ok does.
        const InputEvent ok = key(InputKeyStart);
        EXPECT_TRUE(widget_input(w, &ok));
        // The selection has moved to item 2 even though no new section was played, so the chosen
        // index must not be taken from the picture.
        EXPECT_EQ(g_chosen, (std::vector<uint32_t>{0, 2}));
        gui_unlock(gui);
    });
}

// The old picture stays frozen while the screen beneath changes, fades under the colour, and the overlay goes
// once the colour has faded back out.
TEST_F(GuiService, TransitionOverlayFadesTheFrozenPictureUnderItsColour) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        Widget* main = gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront);
        Label* old_screen = label_alloc(main);
        label_set_font(old_screen, FONT_REGISTRY_PATH_REGULAR_5);
        label_set_text(old_screen, "OLD");
        // Draws the old screen into the front's buffer, so there is a finished picture to freeze
        // when the overlay is shown.
        frame_image(gui, GuiDisplayIdFront);
        TransitionOverlay* overlay =
            transition_overlay_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdTop), GuiDisplayIdFront));
        TransitionOverlayPreset preset = {};
        preset.type = TransitionOverlayTypeColor;
        preset.blend_mode = TransitionOverlayBlendModeNormal;
        // Two halves of 100 ms: the colour comes in during the first and goes out during the
        // second.
        preset.timings = {100, 100};
        preset.mask.color = {0x20, 0x40, 0xE0, 0xFF};
        transition_overlay_set_preset(overlay, &preset);
        transition_overlay_show(overlay);
        // The label is deleted while the overlay is up, so the overlay has to hold a picture of
        // its own and not draw the old widgets again.
        label_free(old_screen);
        Label* new_screen = label_alloc(main);
        label_set_font(new_screen, FONT_REGISTRY_PATH_REGULAR_5);
        label_set_text(new_screen, "NEW");
        widget_set_pos(label_get_base(new_screen), 30, 8);
        // Taken after the screens were swapped and before the start. It still has the old picture
        // and serves as the counterpart for the final one.
        const sim_png::Image frozen = frame_image(gui, GuiDisplayIdFront);
        transition_overlay_start(overlay);
        gui_unlock(gui);
        // Half of the way in, so the golden image shows the old picture mixed with the colour.
        play_for(50);
        gui_lock(gui);
        EXPECT_TRUE(golden::matches("transition_color_front", frame_image(gui, GuiDisplayIdFront)));
        gui_unlock(gui);
        // Makes 300 ms in all, past the 200 ms of both halves.
        play_for(250);
        gui_lock(gui);
        EXPECT_TRUE(lv_obj_has_flag(reinterpret_cast<lv_obj_t*>(overlay), LV_OBJ_FLAG_HIDDEN));
        const sim_png::Image after = frame_image(gui, GuiDisplayIdFront);
        // With the overlay hidden, the new screen must have come through.
        EXPECT_NE(after, frozen);
        transition_overlay_free(overlay);
        gui_unlock(gui);
    });
}

// A mask transition with the press: the frozen picture and the pressed widget dip and come back, the mask plays
// over the screen, the picture goes once the mask is in, and the overlay goes after both halves.
TEST_F(GuiService, TransitionOverlayMaskPressesAndPlaysTheMask) {
    run(0, [](Gui* gui) {
        gui_lock(gui);
        Widget* main = gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront);
        Label* pressed = label_alloc(main);
        label_set_font(pressed, FONT_REGISTRY_PATH_REGULAR_5);
        label_set_text(pressed, "OK");
        TransitionOverlay* overlay =
            transition_overlay_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdTop), GuiDisplayIdFront));
        lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(overlay);
        // The overlay's first child is the frozen picture and its third the mask. The test depends
        // on this order, so a child added in front of them has to be counted in here.
        lv_obj_t* snap = lv_obj_get_child(obj, 0);
        lv_obj_t* mask = lv_obj_get_child(obj, 2);
        lv_obj_t* widget = reinterpret_cast<lv_obj_t*>(pressed);
        TransitionOverlayPreset preset = {};
        preset.type = TransitionOverlayTypeMask;
        preset.blend_mode = TransitionOverlayBlendModeAdd;
        preset.timings = {100, 100};
        preset.effect = TransitionOverlayEffectPress;
        // An animation file takes the place of the colour used in the test before; its path must
        // exist on the card, where run() has copied it.
        preset.mask.file_path = kWave;
        transition_overlay_set_preset(overlay, &preset);
        // Set before the overlay is shown and started, so the press has its widget from the first
        // step on.
        transition_overlay_set_pressed_widget(overlay, label_get_base(pressed));
        transition_overlay_show(overlay);
        // Showing freezes the picture and goes no further. The mask appears with the start, which
        // is checked below.
        EXPECT_TRUE(lv_obj_has_flag(mask, LV_OBJ_FLAG_HIDDEN));
        EXPECT_FALSE(lv_obj_has_flag(snap, LV_OBJ_FLAG_HIDDEN));
        transition_overlay_start(overlay);
        EXPECT_FALSE(lv_obj_has_flag(mask, LV_OBJ_FLAG_HIDDEN));
        EXPECT_EQ(lv_obj_get_style_blend_mode(mask, LV_PART_MAIN), LV_BLEND_MODE_ADDITIVE);
        gui_unlock(gui);
        // At 60 of 100 ms the first half is still running: the press can be measured and the
        // frozen picture is still needed.
        play_for(60);
        gui_lock(gui);
        // The positions set by the running animation reach the coordinates with the next layout,
        // so they are brought up to date before being read.
        lv_obj_update_layout(snap);
        lv_obj_update_layout(widget);
        EXPECT_FALSE(lv_obj_has_flag(snap, LV_OBJ_FLAG_HIDDEN)) << "the mask is not in yet";
        EXPECT_GT(lv_obj_get_y(snap), 0);
        EXPECT_LE(lv_obj_get_y(snap), 3);
        // Picture and widget must dip by the same amount, or the widget would jump when the
        // picture is taken away.
        EXPECT_EQ(lv_obj_get_y(widget), lv_obj_get_y(snap));
        gui_unlock(gui);
        // Makes 110 ms in all, just past the first half, where the mask is in and the frozen
        // picture goes.
        play_for(50);
        gui_lock(gui);
        EXPECT_TRUE(lv_obj_has_flag(snap, LV_OBJ_FLAG_HIDDEN));
        gui_unlock(gui);
        // Makes 260 ms in all, beyond both halves.
        play_for(150);
        gui_lock(gui);
        lv_obj_update_layout(snap);
        lv_obj_update_layout(widget);
        EXPECT_TRUE(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN));
        // The picture's own hidden flag is taken back at the end. The whole overlay is hidden now,
        // and the picture is ready for the next time it is shown.
        EXPECT_FALSE(lv_obj_has_flag(snap, LV_OBJ_FLAG_HIDDEN));
        // Both have returned to 0 exactly; the press must leave no offset on a widget that belongs
        // to someone else.
        EXPECT_EQ(lv_obj_get_y(widget), 0);
        EXPECT_EQ(lv_obj_get_y(snap), 0);
        // The overlay was given the label's widget, so it is freed first and never holds a pointer
        // to a deleted one.
        transition_overlay_free(overlay);
        label_free(pressed);
        gui_unlock(gui);
    });
}

} // namespace
