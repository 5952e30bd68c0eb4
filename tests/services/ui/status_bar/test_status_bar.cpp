// The status bar on the GUI service with the card's fonts and pictures: what each source's state shows, and
// the column on the back display. Power, audio, Wi-Fi and BLE are the test's own.

#include <status_bar.h>
#include "widgets/status_indicators.h"

#include <audio.h>
#include <power.h>

#include <crash_test.h>
#include <golden.h>
#include <gui_board.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>

#include <cstring>
#include <string>

// The functions below, which take an Audio, Wifi or Ble pointer, read these structs directly. The
// records created in run() point at the globals of these types, so a later write to such a global
// is what the next call returns.
struct Audio {
    float volume;
    TekoPubSub* hub;
};
struct Wifi {
    TekoState* cell;
};
struct Ble {
    TekoPubSub* hub;
};

namespace {
// The board's power record carries the hub; the facts behind it are the test's.
struct {
    // Copied out whole by power_get_info, while the USB flag has a function of its own. A test
    // changes both by plain assignment, and nothing is announced until it also calls power_event.
    PowerInfo info;
    bool usb;
} g_power;
Audio g_audio;
Wifi g_wifi;
Ble g_ble;
} // namespace

extern "C" {

void power_get_info(Power*, PowerInfo* info) {
    *info = g_power.info;
}
bool power_is_usb_connected(Power*) {
    return g_power.usb;
}
float audio_get_volume(Audio* audio) {
    return audio->volume;
}
TekoPubSub* audio_get_pubsub(Audio* audio) {
    return audio->hub;
}
TekoState* wifi_get_state(Wifi* wifi) {
    return wifi->cell;
}
TekoPubSub* ble_get_pubsub(Ble* ble) {
    return ble->hub;
}

} // extern "C"

namespace {

// shown() cuts this many characters from the front of a picture's path without comparing them, so
// the expected names in the tests are bare file names.
#define IMAGES "/ext/apps_assets/status_bar/images/"

// The column's parts, in the order the bar builds them.
struct Parts {
    // Plain pointers into the live widget tree. The accessors go down by child index: the battery
    // holds the outline (0) and the percent label (1), the outline holds the bar (0) and the error
    // mark (1), and the bar holds the charging mark (0). A change in the order of creation moves
    // these numbers. Read them with the GUI lock held.
    lv_obj_t* column;
    lv_obj_t *ble, *wifi, *audio, *usb, *battery;
    // The indicator's handle and its LVGL object are the same pointer, so the cast is enough to
    // call the battery setters on a child found by index.
    BatteryStatusIndicator* battery_indicator() { return reinterpret_cast<BatteryStatusIndicator*>(battery); }
    lv_obj_t* outline() { return lv_obj_get_child(battery, 0); }
    lv_obj_t* bar() { return lv_obj_get_child(outline(), 0); }
    lv_obj_t* charging() { return lv_obj_get_child(bar(), 0); }
    lv_obj_t* error() { return lv_obj_get_child(outline(), 1); }
    const char* percent() { return lv_label_get_text(lv_obj_get_child(battery, 1)); }
};

bool hidden(lv_obj_t* obj) {
    // Tests the object's own flag only; an object inside a hidden parent still counts as not
    // hidden here.
    return lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

// The picture an indicator with one image shows, or "" while it is hidden.
std::string shown(lv_obj_t* indicator) {
    // The flag is asked first because a hidden indicator can still hold its last picture, and that
    // picture must not count as shown.
    if(hidden(indicator)) return "";
    const void* src = lv_image_get_src(lv_obj_get_child(indicator, 0));
    // The source is read as a path string, which fits pictures loaded from files.
    // "/ext/apps_assets/status_bar/images/wifi_8x8.image" gives "wifi_8x8.image"; a path shorter
    // than the cut would make substr throw.
    return src ? std::string(static_cast<const char*>(src)).substr(strlen(IMAGES)) : "(none)";
}

// run() brings up the GUI and the bar. A test then changes the sources through the setters, lets
// settle() pass with the GUI lock free, and takes the lock to read the widgets through parts().
class StatusBarService : public board_test::GuiBoard {
  protected:
    Parts parts() {
        Parts p = {};
        // The column is taken as the first child of the system layer's root on the back display,
        // so anything else created there before it would be picked up in its place.
        p.column = lv_obj_get_child(reinterpret_cast<lv_obj_t*>(gui_layer_get_root_widget(
                                        gui_get_layer(gui, GuiLayerIdSystem), GuiDisplayIdBack)),
                                    0);
        // Child n of the column goes to slot n: 0 is BLE, 4 is the battery. The indexes follow
        // this array and not the order of members in Parts, so a new indicator needs its place
        // here and a higher loop bound.
        lv_obj_t** slots[] = {&p.ble, &p.wifi, &p.audio, &p.usb, &p.battery};
        for(int i = 0; i < 5; i++) *slots[i] = lv_obj_get_child(p.column, i);
        return p;
    }

    void set_wifi(WifiState state) {
        WifiInfo info = {};
        info.state = state;
        teko_state_set(g_wifi.cell, &info);
    }
    void set_ble(BleServiceStatus status) {
        BleState state = {};
        // The message is a local that ends with this call, so a subscriber has to take what it
        // needs while publish is running.
        state.status = status;
        teko_pubsub_publish(g_ble.hub, &state);
    }
    // Only the kind of event is passed on. The values belonging to it must already be in g_power
    // when this is called.
    void power_event(PowerEventType type) { board_test::power_publish(type); }

    // The GUI and the status bar as their own threads, with the power facts at start given by `info`.
    void run(const PowerInfo& info, bool usb, float volume, const std::function<void()>& body) {
        run_gui(
            [&] {
                // Facts first, then records, then the thread: the bar can ask for its hubs and its
                // cell as soon as it runs, and audio_get_pubsub or wifi_get_state would hand it a
                // null pointer if the allocations came later.
                g_power = {info, usb};
                g_audio = {volume, teko_pubsub_alloc()};
                g_wifi = {teko_state_alloc(sizeof(WifiInfo))};
                g_ble = {teko_pubsub_alloc()};
                teko_record_create(RECORD_AUDIO, &g_audio);
                teko_record_create(RECORD_WIFI, &g_wifi);
                teko_record_create(RECORD_BLE, &g_ble);
                TekoThread* bar_thread = teko_thread_alloc_ex("StatusBarSrv", 2048, status_bar_srv, nullptr);
                teko_thread_set_appid(bar_thread, "status_bar");
                teko_thread_start(bar_thread);
            },
            [&] {
                // The body looks up children by index straight away, so it has to wait until the
                // bar has published its record and built its column.
                teko_record_open(RECORD_STATUS_BAR);
                settle();
                body();
            });
    }
};

PowerInfo charge(uint8_t percent, bool charging = false, bool full = false) {
    PowerInfo info = {};
    // No clamping here: charge(130) passes 130 on, which the test for a charge above 100 relies
    // on.
    info.charge = percent;
    info.is_charging = charging;
    info.is_full_charged = full;
    return info;
}

TEST_F(StatusBarService, ColumnOnTheRightOfTheBackDisplayInSeveralStates) {
    run(charge(57, true), true, 0.0f, [&] {
        set_ble(BleServiceStatusConnected);
        set_wifi(WifiStateConnecting);
        settle();
        // Held over all the measuring and both frames, so the bar's own thread cannot change the
        // widgets between two checks.
        gui_lock(gui);
        Parts p = parts();
        // LVGL works out positions lazily; without this call the coordinates read below could be
        // from before the last change.
        lv_obj_update_layout(p.column);
        lv_area_t area;
        lv_obj_get_coords(p.column, &area);
        // LVGL areas include both corners, so this is 12 columns (148 to 159) by 80 rows (0 to
        // 79).
        EXPECT_EQ(std::vector<int32_t>({area.x1, area.y1, area.x2, area.y2}), std::vector<int32_t>({148, 0, 159, 79}));
        // The bar fills the outline's inside from the bottom: 57 % of its 13 rows.
        lv_area_t outline, fill;
        lv_obj_get_coords(p.outline(), &outline);
        lv_bar_get_indicator_area(p.bar(), &fill);
        // 57 % of 13 rows is 7.41, drawn as 7. The inside starts 2 pixels in from the outline, so
        // the lowest filled row is y2 - 2 and the highest y2 - 8, which makes 7 rows with both
        // ends counted.
        EXPECT_EQ(std::vector<int32_t>({fill.x1, fill.y1, fill.x2, fill.y2}),
                  std::vector<int32_t>({outline.x1 + 2, outline.y2 - 2 - 7 + 1, outline.x2 - 2, outline.y2 - 2}));
        EXPECT_TRUE(golden::matches("status_bar_back", frame(GuiDisplayIdBack, true)));
        // Set on the widget directly, with no power event behind it; the second picture differs
        // from the first by this call alone.
        battery_status_indicator_set_error_state(p.battery_indicator(), true);
        EXPECT_TRUE(golden::matches("status_bar_error_back", frame(GuiDisplayIdBack, true)));
        gui_unlock(gui);
    });
}

TEST_F(StatusBarService, WifiAndBleStatesPickTheirPictures) {
    struct Step {
        WifiState wifi;
        BleServiceStatus ble;
        const char* wifi_shown;
        const char* ble_shown;
    };
    // Unknown hides and keeps the last picture, so a later state shows its own at once.
    const Step steps[] = {
        {WifiStateDisconnected, BleServiceStatusError, "wifi_disconnected_8x8.image", "ble_disconnected_8x8.image"},
        {WifiStateConnecting, BleServiceStatusAdvertising, "wifi_connecting_8x8.image", "ble_connecting_8x8.image"},
        {WifiStateReconnecting, BleServiceStatusConnectable, "wifi_connecting_8x8.image", "ble_connecting_8x8.image"},
        {WifiStateConnected, BleServiceStatusConnected, "wifi_8x8.image", "ble_8x8.image"},
        {WifiStateUnknown, BleServiceStatusReady, "", ""},
        {WifiStateDisconnecting, BleServiceStatusInitialization, "wifi_connecting_8x8.image", ""},
        {WifiStateConnected, BleServiceStatusReset, "wifi_8x8.image", ""},
    };
    run(charge(50), false, 1.0f, [&] {
        gui_lock(gui);
        EXPECT_EQ(shown(parts().ble), "") << "hidden until the first BLE event";
        EXPECT_EQ(shown(parts().wifi), "") << "the cell starts Unknown";
        gui_unlock(gui);
        // The steps share one bar and run in order, so each starts from the pictures the step
        // before left. The row after Unknown depends on this: it shows Wi-Fi again from the hidden
        // state.
        for(const Step& s : steps) {
            SCOPED_TRACE(std::to_string(s.wifi) + "/" + std::to_string(s.ble));
            set_wifi(s.wifi);
            set_ble(s.ble);
            // Called with the GUI lock released, since the bar needs that lock to apply the
            // changes.
            settle();
            gui_lock(gui);
            EXPECT_EQ(shown(parts().wifi), s.wifi_shown);
            EXPECT_EQ(shown(parts().ble), s.ble_shown);
            gui_unlock(gui);
        }
    });
}

// The cell and the hub call on the publishers' threads with their locks held, while the bar may be waiting for
// the GUI lock: more changes than the queue holds never hold the publisher, and the last one is what shows.
TEST_F(StatusBarService, ChangesWhileTheBarWaitsForTheGuiNeverHoldThePublisher) {
    run(charge(50), false, 1.0f, [&] {
        // Taken before the first change, so the bar cannot draw while they pour in. If a publisher
        // waited for room in the queue, this thread would never reach the unlock below and the
        // test would hang.
        gui_lock(gui);
        // Each round makes two changes, so the loop makes four times as many as the queue holds.
        // It uses neither Connected state, so the pictures expected afterwards can only come from
        // the two calls after the loop.
        for(int n = 0; n < 2 * STATUS_BAR_QUEUE_SIZE; n++) {
            set_wifi(n % 2 ? WifiStateConnecting : WifiStateDisconnected);
            set_ble(n % 2 ? BleServiceStatusAdvertising : BleServiceStatusError);
        }
        set_wifi(WifiStateConnected);
        set_ble(BleServiceStatusConnected);
        gui_unlock(gui);
        settle();
        gui_lock(gui);
        EXPECT_EQ(shown(parts().wifi), "wifi_8x8.image");
        EXPECT_EQ(shown(parts().ble), "ble_8x8.image");
        gui_unlock(gui);
        set_wifi(WifiStateDisconnected);
        settle();
        gui_lock(gui);
        EXPECT_EQ(shown(parts().wifi), "wifi_disconnected_8x8.image") << "the queue again, once the slot is applied";
        gui_unlock(gui);
    });
}

TEST_F(StatusBarService, PowerAndAudioEventsUpdateTheirIndicators) {
    // Fully charged at start still shows the charge value itself.
    run(charge(93, false, true), false, 0.0f, [&] {
        gui_lock(gui);
        Parts p = parts();
        EXPECT_STREQ(p.percent(), "93");
        EXPECT_TRUE(hidden(p.charging()));
        EXPECT_TRUE(hidden(p.usb));
        // The audio indicator has two pictures, child 0 for sound and child 1 for silence, and one
        // of them is hidden at a time.
        EXPECT_TRUE(hidden(lv_obj_get_child(p.audio, 0)));
        EXPECT_FALSE(hidden(lv_obj_get_child(p.audio, 1)));
        gui_unlock(gui);

        struct Case {
            const char* name;
            PowerInfo info;
            bool usb;
            float volume;
            std::vector<PowerEventType> power;
            bool audio_event;
            const char* percent;
            bool charging, usb_shown, sound_on;
        };
        // The cases build on each other. The third sets a charge of 40 but sends no charge event,
        // so 100 stays from the second; its volume of 0.5 goes unnoticed too. The fourth clears
        // charging and USB without their events, so both stay visible. The last sends the USB
        // event but not the charging one, so only USB disappears.
        const Case cases[] = {
            {"full shows 100 whatever the charge",
             charge(93, false, true),
             false,
             0.0f,
             {PowerEventChargeAmountUpdate},
             false,
             "100",
             false,
             false,
             false},
            {"a charge past 100 shows 100",
             charge(130),
             false,
             0.0f,
             {PowerEventChargeAmountUpdate},
             false,
             "100",
             false,
             false,
             false},
            {"charging and USB follow their events only",
             charge(40, true),
             true,
             0.5f,
             {PowerEventChargingStateUpdate, PowerEventUsbConnectionStateUpdate},
             false,
             "100",
             true,
             true,
             false},
            {"volume event; other power events change nothing",
             charge(12, false),
             false,
             0.01f,
             {PowerEventBatteryLowStart, PowerEventBatteryPresent},
             true,
             "100",
             true,
             true,
             true},
            {"volume back to 0 and USB gone",
             charge(12, false),
             false,
             0.0f,
             {PowerEventChargeAmountUpdate, PowerEventUsbConnectionStateUpdate},
             true,
             "12",
             true,
             false,
             false},
        };
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The facts are in place before any event goes out, because the events carry just a
            // type and the bar has to fetch the values itself.
            g_power.info = c.info;
            g_power.usb = c.usb;
            g_audio.volume = c.volume;
            for(PowerEventType type : c.power) power_event(type);
            if(c.audio_event) {
                // No volume travels with the event, so the level comes from audio_get_volume: 0.01
                // already counts as sound, 0 as silence.
                AudioEvent event = {AudioEventVolumeUpdate};
                teko_pubsub_publish(g_audio.hub, &event);
            }
            settle();
            gui_lock(gui);
            Parts q = parts();
            EXPECT_STREQ(q.percent(), c.percent);
            EXPECT_EQ(!hidden(q.charging()), c.charging);
            EXPECT_EQ(!hidden(q.usb), c.usb_shown);
            EXPECT_EQ(!hidden(lv_obj_get_child(q.audio, 0)), c.sound_on);
            EXPECT_EQ(hidden(lv_obj_get_child(q.audio, 1)), c.sound_on);
            gui_unlock(gui);
        }
    });
}

TEST_F(StatusBarService, OutOfRangeIndicatorValuesAreFatal) {
    EXPECT_CRASH(run(charge(50), false, 0.0f,
                     [&] {
                         gui_lock(gui);
                         // The setter itself refuses 101, while a reported charge of 130 shows as
                         // 100. The limit is therefore applied before the setter is called, and a
                         // new caller has to do the same.
                         battery_status_indicator_set_charge_amount(parts().battery_indicator(), 101);
                     }),
                 "");
    EXPECT_CRASH(run(charge(50), false, 0.0f,
                     [&] {
                         gui_lock(gui);
                         // The cast forces in a number the setter has to refuse. The lock above
                         // has no matching unlock because this call is not expected to return.
                         wifi_status_indicator_set_state(reinterpret_cast<WifiStatusIndicator*>(parts().wifi),
                                                         WifiStatusIndicatorState(4));
                     }),
                 "");
}

} // namespace
