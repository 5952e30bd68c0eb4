// Account settings on the GUI board over the cloud link's and the Wi-Fi service's stand-ins, as a person uses it:
// the shortened e-mail, the pairing code with its countdown and a new one at its end or on Ok, a code whole
// however long, "Cannot connect" for a request refused or unanswered, link done, unlink behind a question that
// opens on "Cancel", and the hand-over to the Wi-Fi settings.

#include <app_board.h>
#include <golden.h>

#include "account_settings_i.h"

#include <mqtt_stand_in.h>
#include <teko_hal_rtc.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const board_test::AppRow kAccount = {"Account settings", "account_settings", account_settings_entry, 8192};
// 2026-07-15 12:00:00 UTC.
constexpr int64_t kNow = 1784116800;

TEST(AccountSettingsText, TheEmailIsItsFirstLetterDotsAndItsDomain) {
    const struct {
        const char* email;
        const char* shown;
    } cases[] = {
        {"jane.doe@example.com", "j...@example.com"},
        {"a@b", "a...@b"},
        {"no-at-sign", ""},
        {"", ""},
    };
    for(const auto& c : cases) {
        TekoString* out = teko_string_alloc();
        account_settings_short_email(c.email, out);
        EXPECT_STREQ(c.shown, teko_string_get_cstr(out)) << c.email;
        teko_string_free(out);
    }
}

bool shows(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class AccountApp : public board_test::AppBoard {
  protected:
    Mqtt* mqtt = nullptr;

    void run(WifiState wifi_state, MqttStatus status, const std::function<void()>& body, const char* email = nullptr) {
        const auto page = [&] {
            body();
            teko_record_close(RECORD_MQTT);
        };
        run_app(kAccount, nullptr, page, [&, wifi_state, status, email] {
            const DateTimeMs now = {{{2026, 7, 15, 3}, {12, 0, 0}}, 0};
            teko_hal_rtc_set_datetime(&now);
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            teko_thread_start(teko_thread_alloc_service("MqttSrv", 4096, mqtt_srv, nullptr));
            auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
            WifiInfo info = {};
            info.state = wifi_state;
            teko_state_set(wifi_get_state(wifi), &info);
            teko_record_close(RECORD_WIFI);
            mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
            mqtt_stand_in_set_status(mqtt, status);
            if(email) mqtt_stand_in_set_session(mqtt, "session-1", email, "user-1");
        });
        mqtt = nullptr;
    }
    bool back_shows(const std::string& text) { return shows(shown_texts(GuiDisplayIdBack), text); }
    size_t pin_requests() {
        size_t n = 0;
        TekoString* topic = teko_string_alloc();
        for(size_t i = 0; mqtt_stand_in_get_published(mqtt, i, topic, nullptr, nullptr); i++) {
            if(teko_string_equal_str(topic, "link/request")) n++;
        }
        teko_string_free(topic);
        return n;
    }
};

TEST_F(AccountApp, APinShowsWithItsCountdownAndANewOneIsAskedAtItsEnd) {
    run(WifiStateConnected, MqttStatusConnectedNotLinked, [&] {
        EXPECT_TRUE(back_shows("Get pairing code"));
        press(InputKeyOk, 300);
        EXPECT_EQ(1u, pin_requests());
        EXPECT_EQ((std::vector<std::string>{"override 100", "preset 4 #FFFFFFFF"}), board_test::calls().lights);
        mqtt_stand_in_send_pin(mqtt, "K7Q2", kNow + 90);
        settle();
        teko_delay_ms(200);
        EXPECT_TRUE(back_shows("K7Q2"));
        EXPECT_TRUE(golden::matches("account_pin_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("account_pin_back", frame(GuiDisplayIdBack)));
        // The countdown runs out: the spinner and a new request, once.
        teko_delay_ms(91000);
        EXPECT_FALSE(back_shows("K7Q2"));
        EXPECT_EQ(2u, pin_requests());
        mqtt_stand_in_send_pin(mqtt, "M3X9", kNow + 300);
        settle();
        teko_delay_ms(200);
        EXPECT_TRUE(back_shows("M3X9"));
        // Ok drops the code shown for a new one.
        press(InputKeyOk, 300);
        EXPECT_EQ(3u, pin_requests());
        EXPECT_FALSE(back_shows("M3X9"));
        press(InputKeyBack, 300);
        EXPECT_TRUE(back_shows("Get pairing code"));
        EXPECT_EQ("reset", board_test::calls().lights.back());
    });
}

TEST_F(AccountApp, ALongPinIsShownWhole) {
    run(WifiStateConnected, MqttStatusConnectedNotLinked, [&] {
        press(InputKeyOk, 300);
        mqtt_stand_in_send_pin(mqtt, "K7Q2X8", kNow + 90);
        settle();
        teko_delay_ms(200);
        EXPECT_TRUE(back_shows("K7Q2X8"));
    });
}

TEST_F(AccountApp, NoAnswerInThreeSecondsSaysCannotConnectAndOkOpensWifi) {
    run(WifiStateConnected, MqttStatusConnectedNotLinked, [&] {
        press(InputKeyOk, 2900);
        EXPECT_FALSE(back_shows("Cannot connect"));
        teko_delay_ms(300);
        EXPECT_TRUE(back_shows("Cannot connect"));
        press(InputKeyOk, 300);
        ASSERT_FALSE(board_test::calls().replaced.empty());
        EXPECT_EQ("wifi_settings", board_test::calls().replaced.back());
    });
}

TEST_F(AccountApp, ARequestTheCloudLinkRefusesSaysSoAtOnce) {
    run(WifiStateConnected, MqttStatusConnectedNotLinked, [&] {
        // Dropped to not connected after the menu showed: the link does not ask.
        mqtt_stand_in_set_status(mqtt, MqttStatusNotConnected);
        settle();
        press(InputKeyOk, 300); // the menu sees the state and waits in Connecting
        EXPECT_TRUE(back_shows("Connecting..."));
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedNotLinked);
        settle();
        teko_delay_ms(200);
        press(InputKeyOk, 300);
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedLinked);
        press(InputKeyOk, 300); // a new code asked while the link refuses
        EXPECT_TRUE(back_shows("Cannot connect"));
    });
}

TEST_F(AccountApp, LinkDoneShowsTheShortEmailAndUnlinkAsksFirst) {
    run(WifiStateConnected, MqttStatusConnectedNotLinked, [&] {
        press(InputKeyOk, 300);
        mqtt_stand_in_send_pin(mqtt, "K7Q2", kNow + 90);
        settle();
        // The cloud's link: the session, the news, then the linked status after the reconnect.
        mqtt_stand_in_set_session(mqtt, "session-1", "jane.doe@example.com", "user-1");
        MqttEvent done = {};
        done.type = MqttEventTypeLinkDone;
        teko_pubsub_publish(mqtt_get_pubsub(mqtt), &done);
        settle();
        teko_delay_ms(200);
        EXPECT_TRUE(back_shows("Connecting..."));
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedLinked);
        settle();
        teko_delay_ms(200);
        EXPECT_TRUE(back_shows("j...@example.com"));
        EXPECT_TRUE(golden::matches("account_linked_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("account_linked_back", frame(GuiDisplayIdBack)));
        press(InputKeyOk, 300);
        EXPECT_TRUE(back_shows("Unlink account"));
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("account_unlink_back", frame(GuiDisplayIdBack)));
        press(InputKeyOk, 300); // "Cancel"
        EXPECT_EQ(0u, mqtt_stand_in_unlinks(mqtt));
        EXPECT_TRUE(back_shows("Unlink account"));
        press(InputKeyOk, 300);
        press(InputKeyDown);
        press(InputKeyOk, 300); // "Unlink"
        EXPECT_EQ(1u, mqtt_stand_in_unlinks(mqtt));
        ASSERT_FALSE(board_test::calls().replaced.empty());
        EXPECT_EQ("settings_menu account_settings", board_test::calls().replaced.back());
    });
}

// The cloud link's thread never waits for the app: with the app held on the GUI lock, a burst of news larger than
// its queue goes through, and the app ends on the last state.
TEST_F(AccountApp, TheCloudLinkNeverWaitsForABusyApp) {
    run(WifiStateConnected, MqttStatusNotConnected, [&] {
        EXPECT_TRUE(back_shows("Connecting..."));
        gui_lock(gui);
        for(int i = 0; i < 12; i++) {
            mqtt_stand_in_set_status(mqtt, i % 2 ? MqttStatusNotConnected : MqttStatusConnectedNotLinked);
        }
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedNotLinked);
        gui_unlock(gui);
        settle();
        teko_delay_ms(300);
        EXPECT_TRUE(back_shows("Get pairing code"));
    });
}

TEST_F(AccountApp, WithoutWifiTheWifiSettingsOpen) {
    run(WifiStateDisconnected, MqttStatusNotConnected,
        [&] { EXPECT_EQ(std::vector<std::string>{"wifi_settings"}, board_test::calls().replaced); });
}

TEST_F(AccountApp, WithoutWifiALinkedAccountStillShows) {
    run(
        WifiStateDisconnected, MqttStatusNotConnected,
        [&] {
            EXPECT_TRUE(board_test::calls().replaced.empty());
            EXPECT_TRUE(back_shows("j...@example.com"));
        },
        "jane.doe@example.com");
}

} // namespace
