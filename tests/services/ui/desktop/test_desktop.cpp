// The desktop over the real loader and the GUI service, with apps of its own that fill the front display with
// their colour and a mode switch cell the test moves: which apps start, with which arguments, what the log says
// and what the cover over each change shows, in virtual time.

#include <gtest/gtest.h>

#include <golden.h>
#include <gui_board.h>
#include <log_capture.h>
#include <sim_png.h>
#include <sim_test.h>

#include <applications.h>
#include <desktop.h>
#include <gui.h>
#include <input.h>
#include <loader.h>
#include <widget.h>

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/state.h>
#include <core/teko_string.h>
#include <core/thread.h>

#include <task.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::vector<std::string> g_starts; // "name args" of every app that ran
std::atomic<bool> g_release{false};
TekoState* g_switch = nullptr;

void note(const char* name, void* context) {
    std::lock_guard lock(g_mutex);
    g_starts.push_back(std::string(name) + " " + (context ? static_cast<const char*>(context) : "-"));
}

// Each app fills the front display's Main layer with its colour while it runs, so the cover shows over it.
int32_t run_until_stopped(Color color) {
    Gui* gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(gui);
    Widget* fill = widget_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
    widget_set_size(fill, 72, 16);
    widget_set_background_color(fill, color);
    gui_unlock(gui);
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    gui_lock(gui);
    widget_free(fill);
    gui_unlock(gui);
    teko_record_close(RECORD_GUI);
    return 0;
}

// Colours as Color's fields run: blue, green, red, alpha.
constexpr Color kVornColor = {0x20, 0x80, 0xF0, 0xFF};
constexpr Color kAppsColor = {0xF0, 0x60, 0x20, 0xFF};
constexpr Color kOffColor = {0x40, 0xD0, 0x40, 0xFF};
constexpr Color kSettingsColor = {0xC0, 0xC0, 0xC0, 0xFF};

#define WAITING_APP(fn, label, color)                                                                                  \
    int32_t fn(void* context) {                                                                                        \
        note(label, context);                                                                                          \
        return run_until_stopped(color);                                                                               \
    }
WAITING_APP(waiting_power_on_app, "Power On", (Color{0, 0, 0, 0}))
WAITING_APP(vorn_app, "vorn", kVornColor)
WAITING_APP(soft_off_app, "soft_off", kOffColor)
WAITING_APP(apps_menu_app, "apps_menu", kAppsColor)
WAITING_APP(settings_app, "settings_menu", kSettingsColor)
WAITING_APP(message_app, "message", (Color{0, 0, 0xFF, 0xFF}))

std::atomic<uint32_t> g_quit_at{0};
std::atomic<bool> g_power_on_quits{false};

// Runs until stopped, or ends by itself 50 ms after its start.
int32_t power_on_app(void* context) {
    if(!g_power_on_quits) return waiting_power_on_app(context);
    note("Power On", context);
    teko_delay_ms(50);
    return 0;
}

// Ends by itself 300 ms after its start.
int32_t quitter_app(void* context) {
    note("quitter", context);
    teko_delay_ms(300);
    g_quit_at = teko_get_tick();
    return 0;
}

int32_t deaf_app(void* context) {
    note("deaf", context);
    while(!g_release) teko_delay_ms(5);
    return 0;
}

} // namespace

extern "C" {
TekoState* input_get_switch_pos(Input*) {
    return g_switch;
}

const VelmoraInternalApplication VELMORA_SYSTEM_APPS[] = {
    {power_on_app, "Power On", "power_on", 2048, VelmoraInternalApplicationFlagDefault},
    {soft_off_app, "Software Power Off", "soft_off", 2048, VelmoraInternalApplicationFlagDefault},
    {apps_menu_app, "AppsMenu", "apps_menu", 2048, VelmoraInternalApplicationFlagDefault},
    {settings_app, "Settings menu", "settings_menu", 2048, VelmoraInternalApplicationFlagDefault},
    {message_app, "Message", "message", 2048, VelmoraInternalApplicationFlagDefault},
    {deaf_app, "Deaf", "deaf", 2048, VelmoraInternalApplicationFlagDefault},
    {quitter_app, "Quitter", "quitter", 2048, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_SYSTEM_APPS_COUNT = 7;
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {};
const size_t VELMORA_SETTINGS_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {};
const size_t VELMORA_DEBUG_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_APPS[] = {
    {vorn_app, "Vorn", "vorn", 4096, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_APPS_COUNT = 1;
const char VELMORA_AUTORUN_APP_NAME[] = "";
}

namespace {

using Starts = std::vector<std::string>;

class DesktopTest : public board_test::GuiBoard {
  protected:
    void SetUp() override {
        GuiBoard::SetUp();
        g_release = false;
        g_power_on_quits = false;
        g_starts.clear();
    }

    static Starts starts() {
        std::lock_guard lock(g_mutex);
        return g_starts;
    }

    static void move(uint8_t pos) { teko_state_set(g_switch, &pos); }

    // Waits (1 ms steps of virtual time, at most `ms`) until `count` apps have started.
    static void wait_for_starts(size_t count, uint32_t ms = 1000) {
        for(uint32_t t = 0; t < ms && starts().size() < count; t++) teko_delay_ms(1);
    }

    // Boots with the switch at `pos` and waits until the start-up app has handed over and the wipe has played.
    void run(uint8_t pos, const std::function<void(Desktop*)>& body, bool mask = true) {
        const auto services = [&] {
            if(!mask) {
                std::filesystem::remove(
                    host_path(2, "apps_assets/desktop/animations/horizontal_mask_transition_72x16.anim"));
            }
        };
        run_gui(services, [&] {
            g_switch = teko_state_alloc(1);
            teko_state_set(g_switch, &pos);
            static int input_stand_in;
            teko_record_create(RECORD_INPUT, &input_stand_in);
            TekoThread* loader = teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr);
            teko_thread_set_appid(loader, "loader");
            teko_thread_start(loader);
            teko_thread_start(teko_thread_alloc_service("DesktopSrv", 8192, desktop_srv, nullptr));
            auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
            teko_delay_ms(800);
            body(desktop);
            teko_record_close(RECORD_DESKTOP);
        });
    }
};

TEST_F(DesktopTest, StartUpAppHandsOverToThePositionsApp) {
    run(InputSwitchPositionStatus, [](Desktop*) { EXPECT_EQ(starts(), (Starts{"Power On -", "vorn custom"})); });
}

// Before the co-processor reports the switch there is nothing to start; the first position then starts its app.
TEST_F(DesktopTest, AStartUpAppEndingBeforeTheSwitchIsKnownHandsOverToTheFirstPosition) {
    g_power_on_quits = true;
    run(InputSwitchPositionMAX, [](Desktop*) {
        EXPECT_EQ(starts(), (Starts{"Power On -"}));
        move(InputSwitchPositionApps);
        wait_for_starts(2);
        EXPECT_EQ(starts(), (Starts{"Power On -", "apps_menu -"}));
    });
}

TEST_F(DesktopTest, ASweepStartsOnlyThePositionWhereTheSwitchRests) {
    run(InputSwitchPositionVorn, [](Desktop*) {
        move(InputSwitchPositionStatus);
        teko_delay_ms(50);
        move(InputSwitchPositionOff);
        teko_delay_ms(50);
        move(InputSwitchPositionApps);
        teko_delay_ms(500);
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        move(InputSwitchPositionOff);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -", "settings_menu -", "soft_off -"}));
    });
}

TEST_F(DesktopTest, APinnedAppStaysAndUnpinningReplaysNothing) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        desktop_pin_current_app(desktop, true);
        move(InputSwitchPositionApps);
        teko_delay_ms(500);
        desktop_pin_current_app(desktop, false);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -"}));
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "settings_menu -"}));
    });
}

TEST_F(DesktopTest, AnAppRequestReplacesTheRunningApp) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        EXPECT_TRUE(desktop_replace_current_app(desktop, "apps_menu", nullptr));
        teko_delay_ms(500);
        EXPECT_TRUE(desktop_replace_current_app(desktop, "vorn", "timer"));
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -", "vorn timer"}));
    });
}

TEST_F(DesktopTest, AStartFailureShowsTheMessageAppWithTheLoadersText) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        sim_test::LogCapture log;
        TekoLogLevel level = teko_log_get_level();
        teko_log_set_level(TekoLogLevelDebug);
        EXPECT_TRUE(desktop_replace_current_app(desktop, "nowhere", nullptr));
        teko_delay_ms(500);
        Starts got = starts();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2].rfind("message ", 0), 0u);
        std::string text = got[2].substr(8);
        EXPECT_NE(text.find("nowhere"), std::string::npos) << text;
        Starts debug = log.lines('D');
        teko_log_set_level(level);
        EXPECT_NE(std::find(debug.begin(), debug.end(), "Desktop: Error starting app: " + text), debug.end());
        EXPECT_NE(
            std::find(debug.begin(), debug.end(), "Desktop: Starting application 'message' with args '" + text + "'"),
            debug.end());
    });
}

TEST_F(DesktopTest, AnAppWithoutSignalHandlerKeepsRunningAfterTwoTries) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        EXPECT_TRUE(desktop_replace_current_app(desktop, "deaf", nullptr));
        teko_delay_ms(500);
        sim_test::LogCapture log;
        EXPECT_TRUE(desktop_replace_current_app(desktop, "apps_menu", nullptr));
        teko_delay_ms(500);
        EXPECT_EQ(log.lines('W'),
                  (Starts{"Desktop: no signal handler installed", "Desktop: no signal handler installed"}));
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "deaf -"}));
        // The request stays current, a switch default cannot displace it, and it follows once the app ends by
        // itself.
        move(InputSwitchPositionSettings);
        teko_delay_ms(500);
        g_release = true;
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "deaf -", "apps_menu -"}));
    });
}

TEST_F(DesktopTest, AnAppsRequestReplacesAWaitingSwitchDefault) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        EXPECT_TRUE(desktop_replace_current_app(desktop, "deaf", nullptr));
        teko_delay_ms(500);
        // The deaf app cannot be stopped, so the switch's default stays current until an app's request comes.
        move(InputSwitchPositionApps);
        teko_delay_ms(500);
        EXPECT_TRUE(desktop_replace_current_app(desktop, "settings_menu", "from-app"));
        teko_delay_ms(100);
        g_release = true;
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "deaf -", "settings_menu from-app"}));
    });
}

// The switch cell calls on the mover's thread with its lock held, while the desktop may be waiting for the GUI
// lock: more moves than the queue holds never hold the mover, and the last position is the one that starts.
TEST_F(DesktopTest, MovesWhileTheDesktopWaitsForTheGuiNeverHoldTheMover) {
    run(InputSwitchPositionVorn, [&](Desktop*) {
        gui_lock(gui);
        for(int n = 0; n < 20; n++) move(n % 2 ? InputSwitchPositionSettings : InputSwitchPositionApps);
        move(InputSwitchPositionOff);
        gui_unlock(gui);
        teko_delay_ms(1000);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "soft_off -"}));
        move(InputSwitchPositionApps);
        teko_delay_ms(1000);
        EXPECT_EQ(starts().back(), "apps_menu -") << "the queue again, once the slot is taken";
    });
}

// The loader's news of a stop come on the loader's thread with its hub locked, while the desktop, busy with the
// stop before, is about to call the loader: a second stop meanwhile is one the desktop already comes to.
TEST_F(DesktopTest, TwoStopsWhileTheDesktopIsBusyNeverHoldTheLoader) {
    run(InputSwitchPositionApps, [&](Desktop* desktop) {
        auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
        EXPECT_TRUE(desktop_replace_current_app(desktop, "quitter", nullptr));
        wait_for_starts(3);
        gui_lock(gui);
        teko_delay_ms(400); // the quitter ends; the desktop waits for the GUI
        TekoString* error = teko_string_alloc();
        EXPECT_EQ(loader_start(loader, "quitter", "again", error), LoaderStatusOk);
        teko_string_free(error);
        teko_delay_ms(400); // and ends again
        gui_unlock(gui);
        teko_delay_ms(1000);
        EXPECT_EQ(starts(), (Starts{"Power On -", "apps_menu -", "quitter -", "quitter again", "apps_menu -"}));
        teko_record_close(RECORD_LOADER);
    });
}

TEST_F(DesktopTest, AFullQueueDropsTheFourthRequest) {
    run(InputSwitchPositionVorn, [](Desktop* desktop) {
        sim_test::LogCapture log;
        bool accepted[4];
        {
            // Held by the test so that the desktop cannot drain the queue between the calls.
            vTaskSuspendAll();
            for(int i = 0; i < 4; i++) accepted[i] = desktop_replace_current_app(desktop, "apps_menu", nullptr);
            xTaskResumeAll();
        }
        EXPECT_TRUE(accepted[0] && accepted[1] && accepted[2]);
        EXPECT_FALSE(accepted[3]);
        EXPECT_EQ(log.lines('W'), (Starts{"Desktop: Dropping request for app 'apps_menu': queue full"}));
        teko_delay_ms(500);
        EXPECT_EQ(starts(), (Starts{"Power On -", "vorn -", "apps_menu -"}));
    });
}

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
};
Pixel at(const sim_png::Image& image, uint32_t x, uint32_t y) {
    const uint8_t* p = &image.pixels[(y * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}
Pixel of(Color c) {
    return {c.r, c.g, c.b};
}
bool darker(Pixel p, Pixel than) {
    return p.r <= than.r && p.g <= than.g && p.b <= than.b && !(p == than);
}
bool uniform(const sim_png::Image& image, Pixel p) {
    for(uint32_t y = 0; y < image.height; y++) {
        for(uint32_t x = 0; x < image.width; x++) {
            if(!(at(image, x, y) == p)) return false;
        }
    }
    return true;
}

// Two front pictures one above the other, a grey row between.
sim_png::Image stacked(const sim_png::Image& top, const sim_png::Image& bottom) {
    sim_png::Image out = top;
    out.height = top.height + 1 + bottom.height;
    out.pixels.insert(out.pixels.end(), size_t(top.width) * 3, 0x60);
    out.pixels.insert(out.pixels.end(), bottom.pixels.begin(), bottom.pixels.end());
    return out;
}

struct CoverCase {
    const char* name;
    uint8_t from, to;
    Color old_color, new_color;
    enum { LeftFirst, RightFirst, NoWipe } wipe;
    const char* golden; // the picture of mid-fade above mid-wipe
    uint8_t via = InputSwitchPositionMAX; // a position the switch passes 30 ms before it reaches `to`
};
void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.name;
}

class DesktopCover : public DesktopTest, public ::testing::WithParamInterface<CoverCase> {};

// Fade to black over the old app, the new app's start, then the wipe from the side the switch moved to: Down
// (a higher position) uncovers from the left, Up from the right, and Off shows its app at once. A sweep starts
// only the app where the switch rests, wiped in the direction of the last step.
TEST_P(DesktopCover, ASwitchMoveFadesOutThenWipesInItsDirection) {
    const CoverCase& c = GetParam();
    run(c.from, [&](Desktop*) {
        ASSERT_TRUE(uniform(frame(GuiDisplayIdFront), of(c.old_color)));
        if(c.via != InputSwitchPositionMAX) {
            move(c.via);
            teko_delay_ms(30);
        }
        move(c.to);
        teko_delay_ms(50);
        const sim_png::Image fading = frame(GuiDisplayIdFront);
        const Pixel mid = at(fading, 36, 8);
        EXPECT_TRUE(darker(mid, of(c.old_color)) && !(mid == Pixel{0, 0, 0})) << int(mid.r);
        EXPECT_TRUE(uniform(fading, mid));
        teko_delay_ms(45);
        EXPECT_TRUE(darker(at(frame(GuiDisplayIdFront), 36, 8), mid)) << "the fade goes on towards black";
        wait_for_starts(3);
        ASSERT_EQ(starts().size(), 3u);
        teko_delay_ms(200);
        const sim_png::Image wiping = frame(GuiDisplayIdFront);
        const Pixel left = at(wiping, 1, 8), right = at(wiping, 70, 8);
        switch(c.wipe) {
        case CoverCase::LeftFirst:
            EXPECT_EQ(left, of(c.new_color));
            EXPECT_EQ(right, (Pixel{0, 0, 0}));
            if(c.golden) {
                EXPECT_TRUE(golden::matches(c.golden, stacked(fading, wiping)));
            }
            break;
        case CoverCase::RightFirst:
            EXPECT_EQ(right, of(c.new_color));
            EXPECT_EQ(left, (Pixel{0, 0, 0}));
            break;
        case CoverCase::NoWipe:
            EXPECT_TRUE(uniform(wiping, of(c.new_color)));
            break;
        }
        teko_delay_ms(400);
        EXPECT_TRUE(uniform(frame(GuiDisplayIdFront), of(c.new_color))) << "the wipe has played out";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Moves, DesktopCover,
    ::testing::Values(CoverCase{"Down", InputSwitchPositionVorn, InputSwitchPositionApps, kVornColor, kAppsColor,
                                CoverCase::LeftFirst, "desktop_overlay_front"},
                      CoverCase{"Up", InputSwitchPositionSettings, InputSwitchPositionApps, kSettingsColor, kAppsColor,
                                CoverCase::RightFirst, nullptr},
                      CoverCase{"ToOff", InputSwitchPositionVorn, InputSwitchPositionOff, kVornColor, kOffColor,
                                CoverCase::NoWipe, nullptr},
                      // The last step decides: Down to settings, then Up to apps.
                      CoverCase{"SweptDownThenUp", InputSwitchPositionVorn, InputSwitchPositionApps, kVornColor,
                                kAppsColor, CoverCase::RightFirst, nullptr, InputSwitchPositionSettings}),
    [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

// The cover comes down over an app that ended by itself too: the position's app starts only after the fade's
// 100 ms, and is wiped in.
TEST_F(DesktopTest, AnAppThatEndsByItselfIsFollowedByTheFadeThenThePositionsApp) {
    run(InputSwitchPositionApps, [&](Desktop* desktop) {
        EXPECT_TRUE(desktop_replace_current_app(desktop, "quitter", nullptr));
        wait_for_starts(4);
        EXPECT_EQ(starts(), (Starts{"Power On -", "apps_menu -", "quitter -", "apps_menu -"}));
        EXPECT_GE(teko_get_tick() - g_quit_at, 100u);
        teko_delay_ms(150);
        const sim_png::Image wiping = frame(GuiDisplayIdFront);
        EXPECT_FALSE(uniform(wiping, of(kAppsColor))) << "the wipe plays";
        teko_delay_ms(400);
        EXPECT_TRUE(uniform(frame(GuiDisplayIdFront), of(kAppsColor)));
    });
}

// Without the mask file the fade still covers the change; the new app then shows at once.
TEST_F(DesktopTest, WithoutTheMaskFileTheFadeStillCoversTheChange) {
    run(
        InputSwitchPositionVorn,
        [&](Desktop*) {
            move(InputSwitchPositionApps);
            teko_delay_ms(50);
            const Pixel mid = at(frame(GuiDisplayIdFront), 36, 8);
            EXPECT_TRUE(darker(mid, of(kVornColor)) && !(mid == Pixel{0, 0, 0}));
            wait_for_starts(3);
            teko_delay_ms(50);
            EXPECT_TRUE(uniform(frame(GuiDisplayIdFront), of(kAppsColor)));
        },
        false);
}

} // namespace
