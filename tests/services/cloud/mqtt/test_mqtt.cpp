// The cloud link against Debian's mosquitto on this machine's loopback, in real time: the device's stack reaches
// it as broker.test through a relay and a name server of the test, the cloud's side is mosquitto_sub and
// mosquitto_pub. First boot, linking with the PIN and the token, session topics, the end of a session, the will,
// the back-off while the broker is away, server verification and the device key.

#include <mqtt.h>

#include "../../../../services/cloud/mqtt/mqtt_i.h"

#include <ca_storage.h>
#include <intercom.h>
#include <sim_coprocessor.h>
#include <sim_coprocessor_keystore.h>
#include <sim_gpio.h>
#include <sim_usart.h>
#include <teko_hal_serial_control.h>
#include <tls_crypto.h>
#include <desktop.h>
#include <matter.h>
#include <status_lights.h>
#include <vorn_timer.h>
#include <host_relay.h>
#include <log_capture.h>
#include <mqtt_broker.h>
#include <network.h>
#include <storage_board.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/mutex.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>
#include <teko_hal_random.h>
#include <teko_hal_version.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The timer's neighbours as this program has them: the desktop and the lights take every request.
extern "C" bool desktop_replace_current_app(Desktop*, const char*, const char*) {
    return true;
}

extern "C" StatusLightsStatus status_lights_run_preset(StatusLights*, StatusLightsPreset, Color) {
    return StatusLightsStatusOk;
}

// A switch nobody turns: the run is moved by the cloud alone.
extern "C" TekoState* matter_get_switch_state(Matter*) {
    // Allocated on the first call and shared by later ones, so callers get the same cell each
    // time.
    static TekoState* cell = teko_state_alloc(sizeof(MatterSwitchState));
    return cell;
}

extern "C" MatterStatus matter_set_switch_state(Matter*, MatterSwitchState) {
    return MatterStatusOk;
}

namespace {

// The port in the URLs the device is given. The relay listens on it and passes connections to
// whichever broker port a test picked, so the plain, TLS and mutual listeners are all reached as
// broker.test:8883.
constexpr uint16_t kBrokerPort = 8883;
constexpr const char* kCaPath = "/ext/apps_assets/shared/ca/cacert.pem";

// Topics name the device by this text: each uid byte as two lowercase hex digits, so 0x0A becomes
// 0a.
std::string device_serial() {
    std::string out;
    char hex[3];
    for(size_t i = 0; i < teko_hal_version_uid_size(); i++) {
        std::snprintf(hex, sizeof(hex), "%02x", teko_hal_version_uid()[i]);
        out += hex;
    }
    return out;
}

// The hub's events, as text, copied on the link thread.
struct Events {
    // The link thread appends while the test thread searches, so both take this lock.
    std::mutex mutex;
    std::vector<std::string> seen;
    // Static, so that it can be passed as a plain function pointer; the object travels as the
    // context. The text is built before the lock is taken, which keeps the locked part to one
    // push.
    static void on_event(const void* raw, void* context) {
        auto* self = static_cast<Events*>(context);
        const auto* event = static_cast<const MqttEvent*>(raw);
        std::string text;
        switch(event->type) {
        case MqttEventTypeStatusChanged:
            text = "status " + std::to_string(event->status);
            break;
        case MqttEventTypeLinkPinReceived:
            // PIN 1234 with expiry 1798600000 is kept as "pin 1234 1798600000", which the linking
            // test compares whole.
            text = std::string("pin ") + event->link_pin.pin + " " + std::to_string(event->link_pin.expires_at);
            break;
        case MqttEventTypeLinkDone:
            text = "linked";
            break;
        case MqttEventTypeUnlinked:
            text = "unlinked";
            break;
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(text);
    }
    // Matches a whole entry, not a part of one, and searches the full history: an event stays
    // found once it has been seen.
    bool has(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for(const std::string& s : seen) {
            if(s == text) return true;
        }
        return false;
    }
};

struct Received {
    std::mutex mutex;
    std::vector<std::string> payloads;
    static void on_message(MqttMessage* message, void* context) {
        auto* self = static_cast<Received*>(context);
        size_t size = 0;
        const auto* data = static_cast<const char*>(mqtt_message_get_data(message, &size));
        std::lock_guard<std::mutex> lock(self->mutex);
        // Copied by size, since a payload need not end in a zero byte, and copied here so that
        // nothing points into the message after the callback returns.
        self->payloads.emplace_back(data, size);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return payloads.size();
    }
};

// Polls with a 20 ms pause and returns true as soon as the condition holds. The condition is
// tested before the clock, so a result that arrives during the last pause still counts.
bool wait_until(const std::function<bool()>& done, uint32_t limit_ms = 30000) {
    const uint32_t start = teko_get_tick();
    while(!done()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 0x200, or 512.
        if(teko_get_tick() - start > limit_ms) return false;
        teko_delay_ms(20);
    }
    return true;
}

// Brings up the device around the cloud link and plays the cloud. SetUp() starts the broker and
// the cloud's client; a test then calls run(), which boots the device and hands the running link
// to the body. The body configures the link unless settings were saved beforehand, calls
// wifi_up(), and then waits on the status, the log or the cloud's lines. before_mqtt_ must be set
// before run() to have an effect.
class MqttLinkTest : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        // Skipping in SetUp() also keeps the test body from running, so the pointers filled below
        // are not used while empty.
        if(!sim_test::MosquittoBroker::available()) GTEST_SKIP() << "needs mosquitto and openssl";
        certs_ = std::make_unique<sim_test::TestCertificates>();
        ASSERT_TRUE(certs_->ok());
        broker_ = std::make_unique<sim_test::MosquittoBroker>(*certs_);
        // The cloud's side uses the plain listener even when the device comes over TLS; the broker
        // joins the two.
        cloud_ = std::make_unique<sim_test::HostMqtt>(broker_->plain_port());
        // The broker is a separate process that runs in real time, so the device's clock has to
        // keep the same pace.
        clock_ = SimClockModeReal;
        publish_storage_ = true;
        attach();
    }

    // The card holds `ca` as the bundle (none when empty); the stack, the Wi-Fi cell, the relay to the broker's
    // `port`, the name server, the bundle's hook and the cloud link run; then `body`.
    void run(uint16_t port, const std::string& ca, const std::function<void(Mqtt*)>& body, bool coprocessor = false) {
        if(coprocessor) {
            // The co-processor with its key store behind the link, for the device's own certificate.
            before_storage_ = [] {
                teko_hal_serial_control_init();
                teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, 230400);
                start_thread("IntercomSrv", "intercom", 2048, intercom_srv);
                start_thread("TlsCryptoSrv", "tls_crypto", 3072, tls_crypto_srv);
            };
            // The simulated hardware is global and may carry state from an earlier run, so pins
            // and serial ports are reset and the old co-processor is detached before a new one is
            // attached.
            sim_gpio_reset();
            for(SimUsart* serial : {&sim_usart1, &sim_usart2, &sim_usart6}) sim_usart_reset(serial);
            sim_coprocessor_detach();
            // The co-processor reports the very version the intercom carries, so the two ends
            // agree.
            sim_coprocessor_set_version(intercom_get_version_string());
            sim_coprocessor_attach();
            sim_coprocessor_keystore_attach(nullptr);
        }
        boot(
            [&](Storage* storage) {
                if(!ca.empty()) write_file(storage, kCaPath, ca);
                teko_hal_random_init();
                start_thread("WifiSrv", "wifi", 4096, wifi_srv);
                network_on_system_start();
                auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
                network_init_current_thread(network);
                ca_storage_on_system_start();
                // The relay lives only as long as this lambda call; relay_ lends it to the body
                // for cut() and refuse().
                sim_test::HostRelay relay("127.0.0.1", kBrokerPort, port);
                relay_ = &relay;
                sim_test::NameServer names("127.0.0.1", {{"broker.test", "127.0.0.1"}});
                // Runs when the card is ready and the link has not started yet, so the files it
                // writes are in place when the link first loads its state.
                if(before_mqtt_) before_mqtt_(storage);
                start_thread("MqttSrv", "mqtt", 8192, mqtt_srv);
                auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
                teko_pubsub_subscribe(mqtt_get_pubsub(mqtt), Events::on_event, &events_);
                // A failed ASSERT in the body returns only from the body, so relay_ is cleared
                // below in that case too.
                body(mqtt);
                relay_ = nullptr;
            },
            "test");
    }

    static void start_thread(const char* name, const char* appid, size_t stack, int32_t (*body)(void*)) {
        TekoThread* thread = teko_thread_alloc_service(name, uint32_t(stack), body, nullptr);
        // Set before the start, so the service has its appid from its first step.
        teko_thread_set_appid(thread, appid);
        teko_thread_start(thread);
    }

    // Static, so that the captureless before_mqtt_ hook can call it without a fixture pointer.
    static void write_file(Storage* storage, const char* path, const std::string& text) {
        // Parents stand before their children. The results are ignored, because a folder that
        // exists already is fine.
        for(const char* folder : {"/ext/apps_assets", "/ext/apps_assets/shared", "/ext/apps_assets/shared/ca",
                                  "/ext/apps_data", "/ext/apps_data/mqtt"}) {
            storage_common_mkdir(storage, folder);
        }
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS));
        storage_file_write(file, text.data(), text.size());
        storage_file_close(file);
        storage_file_free(file);
    }

    // Wi-Fi up with the test's name server.
    static void wifi_up() {
        auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
        // No radio is involved: a connected state written into the Wi-Fi cell stands for the
        // connection. The DNS address is where the test's name server listens, so broker.test
        // resolves to this machine.
        WifiInfo info = {};
        info.state = WifiStateConnected;
        info.ip_config.ip4.dns = {{127, 0, 0, 1}};
        teko_state_set(wifi_get_state(wifi), &info);
        teko_record_close(RECORD_WIFI);
    }

    static bool configure(Mqtt* mqtt, const char* url, MqttClientCertType type, bool ignore) {
        MqttConfig config = {};
        std::snprintf(config.server_url, sizeof(config.server_url), "%s", url);
        config.client_cert_type = type;
        config.ignore_server_cert = ignore;
        return mqtt_set_config(mqtt, &config);
    }

    // The whole log so far as one text. It grows during a test, so its size can serve as a mark to
    // search from.
    std::string logged() const {
        std::string out;
        for(const std::string& line : log_.lines()) out += line + "\n";
        return out;
    }

    // Reads the card from the host's side, so it shows what the device has written and not what it
    // holds in memory.
    std::string state_file() const { return sim_test::read_text_file(host_path(2, "apps_data/mqtt/state.json")); }

    // Members are destroyed in reverse order: the cloud's client goes before the broker, and the
    // broker before the certificates it was built from.
    std::unique_ptr<sim_test::TestCertificates> certs_;
    std::unique_ptr<sim_test::MosquittoBroker> broker_;
    std::unique_ptr<sim_test::HostMqtt> cloud_;
    // Set only while the body of run() is active, null otherwise.
    sim_test::HostRelay* relay_ = nullptr;
    std::function<void(Storage*)> before_mqtt_;
    Events events_;
    sim_test::LogCapture log_;
};

// The stages need this order, as each one builds on the state the previous one left: unlinked,
// PIN, token, session topics, end of the session, cut connection.
TEST_F(MqttLinkTest, LinksWithThePinAndTheTokenThenServesTheSessionUntilTheCloudEndsIt) {
    const std::string serial = device_serial();
    run(broker_->tls_port(), certs_->text("ca.crt"), [&](Mqtt* mqtt) {
        teko_log_set_level(TekoLogLevelTrace); // every line the link writes, to see that no secret is among them
        // First boot: no saved link, a fresh client id.
        EXPECT_NE(logged().find("Mqtt: Saved state invalid, resetting"), std::string::npos);
        // Kept so that the client id can be compared with the one written after the session ends.
        const std::string first = state_file();
        EXPECT_NE(first.find("\"kestrin-"), std::string::npos) << first;
        EXPECT_EQ(mqtt_get_status(mqtt), MqttStatusNotConnected);
        EXPECT_FALSE(configure(mqtt, "http://broker.test:1", MqttClientCertTypeNone, false));
        ASSERT_TRUE(configure(mqtt, "mqtts://broker.test:8883", MqttClientCertTypeNone, false));

        // The cloud listens before the device gets its network, and the pause lets the
        // subscriptions settle; otherwise the presence message could go out with nobody there to
        // print it.
        cloud_->subscribe("devices/#");
        cloud_->subscribe("sessions/#");
        teko_delay_ms(300);
        wifi_up();
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedNotLinked; })) << logged();
        // The cloud's lines have the form topic, space, payload. The trailing space ends the
        // topic, so a longer topic does not match.
        const std::string presence = "devices/" + serial + "/up/v1/presence ";
        ASSERT_TRUE(wait_until([&] { return cloud_->lines().find(presence) != std::string::npos; }));
        EXPECT_NE(cloud_->lines().find("\"api_version\":\"27.15.0\",\"status\":\"online\"}"), std::string::npos)
            << cloud_->lines();
        // A session topic cannot be used before the link.
        EXPECT_FALSE(mqtt_publish(mqtt, MqttQosAtLeastOnce, "vorn/snapshot", "{}", 2));

        // The PIN, then the token.
        ASSERT_TRUE(mqtt_request_link_pin(mqtt));
        ASSERT_TRUE(wait_until(
            [&] { return cloud_->lines().find("devices/" + serial + "/up/v1/link/request {}") != std::string::npos; }));
        cloud_->publish("devices/" + serial + "/down/v1/link/otp", "{\"code\":\"1234\",\"expires_at\":1798600000}", 2);
        ASSERT_TRUE(wait_until([&] { return events_.has("pin 1234 1798600000"); }));
        EXPECT_EQ(logged().find("1234"), std::string::npos) << "the PIN is never logged";
        // A token without its user id, and one too long to log in with, link nothing.
        cloud_->publish("devices/" + serial + "/down/v1/link/token",
                        "{\"session_id\":\"S1\",\"token\":\"t\",\"email\":\"a@b.c\"}", 2);
        // The token has 513 characters and the other fields are the same as in the accepted
        // message below, so only the length can be the reason for the refusal.
        cloud_->publish("devices/" + serial + "/down/v1/link/token",
                        "{\"session_id\":\"S1\",\"token\":\"" + std::string(513, 'x') +
                            "\",\"email\":\"a@b.c\",\"user_id\":\"U1\"}",
                        2);
        // A refused token raises no linked event to wait for, so the log line serves as the sign
        // that an attempt was handled.
        ASSERT_TRUE(wait_until([&] { return logged().find("link attempt ended") != std::string::npos; }));
        EXPECT_FALSE(events_.has("linked"));
        cloud_->publish("devices/" + serial + "/down/v1/link/token",
                        "{\"session_id\":\"S1\",\"token\":\"secret-token\",\"email\":\"a@b.c\",\"user_id\":\"U1\"}", 2);
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedLinked; })) << logged();
        EXPECT_TRUE(events_.has("linked"));
        EXPECT_NE(state_file().find("\"secret-token\""), std::string::npos);
        EXPECT_EQ(log_.text().find("secret-token"), std::string::npos) << "the token is never logged";
        TekoString* email = teko_string_alloc();
        // Only the email is asked for; its string belongs to the test, which frees it.
        MqttSessionInfo info = {nullptr, email, nullptr, false};
        mqtt_get_session_info(mqtt, &info);
        EXPECT_TRUE(info.is_valid);
        EXPECT_STREQ(teko_string_get_cstr(email), "a@b.c");
        teko_string_free(email);

        // The session's topics: up, and down only on the own session's path.
        Received snapshots;
        ASSERT_NE(mqtt_subscribe(mqtt, MqttQosAtLeastOnce, "vorn/snapshot", Received::on_message, &snapshots), nullptr);
        teko_delay_ms(300);
        // The caller gives the short topic and the link puts sessions/S1/up/v1/ in front. 7 is the
        // length of the payload without its terminator.
        EXPECT_TRUE(mqtt_publish(mqtt, MqttQosAtLeastOnce, "vorn/snapshot", "{\"n\":1}", 7));
        ASSERT_TRUE(wait_until(
            [&] { return cloud_->lines().find("sessions/S1/up/v1/vorn/snapshot {\"n\":1}") != std::string::npos; }));
        // Another session's topic, a topic one level too deep, then the right one. The strays go
        // first, so they have had their chance when 4 arrives; the pause after that leaves room
        // for late ones.
        cloud_->publish("sessions/OTHER/down/v1/vorn/snapshot", "{\"n\":2}");
        cloud_->publish("sessions/S1/down/v1/vorn/snapshot/extra", "{\"n\":3}");
        cloud_->publish("sessions/S1/down/v1/vorn/snapshot", "{\"n\":4}");
        ASSERT_TRUE(wait_until([&] { return snapshots.count() >= 1; }));
        teko_delay_ms(300);
        EXPECT_EQ(snapshots.payloads, (std::vector<std::string>{"{\"n\":4}"}));

        // The cloud ends the session: unlinked, a new client id, still connected.
        const std::string linked_state = state_file();
        cloud_->publish("sessions/S1/down/v1/gone", "{}");
        ASSERT_TRUE(wait_until([&] { return events_.has("unlinked"); }));
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedNotLinked; }));
        const std::string after = state_file();
        EXPECT_EQ(after.find("secret-token"), std::string::npos);
        // 24 characters are the prefix kestrin- (8) plus the 16 that follow it, the same shape as
        // kestrin-0000000000000001 in the timer test.
        EXPECT_NE(after.substr(after.find("kestrin-"), 24), first.substr(first.find("kestrin-"), 24));

        // A cut link: the broker sends the will.
        relay_->cut();
        // The will goes to the same presence topic, so a reader of that topic sees online turn to
        // offline without the device's help.
        ASSERT_TRUE(wait_until([&] {
            return cloud_->lines().find(presence + "{\"status\":\"offline\"}") != std::string::npos;
        })) << cloud_->lines();
    });
}

TEST_F(MqttLinkTest, WhileTheBrokerIsUnreachableTheDelaysDoubleAndASubscriptionBringsThemBack) {
    run(broker_->plain_port(), "", [&](Mqtt* mqtt) {
        ASSERT_TRUE(configure(mqtt, "mqtt://broker.test:8883", MqttClientCertTypeNone, false));
        wifi_up();
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedNotLinked; }));
        // The broker goes away: the link breaks and nothing listens behind the relay.
        relay_->refuse(true);
        // Refusing comes before cutting: the other way round, a quick reconnect could get through
        // and the back-off would not build up.
        relay_->cut();
        // Delays of 2, 4 and 8 seconds pass before this line appears, 14 seconds plus the attempts
        // themselves, so the limit is raised to 40 seconds.
        ASSERT_TRUE(wait_until([&] { return logged().find("Reconnecting in 16000 ms") != std::string::npos; }, 40000))
            << logged();
        const std::string text = logged();
        // Each search starts at the previous find, so the delays have to appear in rising order; a
        // missing one makes the later searches fail too.
        size_t at = 0;
        for(const char* delay : {"2000", "4000", "8000", "16000"}) {
            at = text.find(std::string("Mqtt: Reconnecting in ") + delay + " ms", at);
            EXPECT_NE(at, std::string::npos) << delay;
        }
        relay_->refuse(false);
        // The link may still be sitting out its 16 second delay when the relay opens again.
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedNotLinked; }, 40000));
        // By the test's name the delays are reset by a subscription, not by the connection alone;
        // the pause gives it time to go through before the next cut.
        teko_delay_ms(500);
        relay_->refuse(true);
        relay_->cut();
        // The log still holds the 2000 ms line of the first outage, so the search must start
        // behind it to prove that the delay began anew.
        const size_t mark = logged().size();
        ASSERT_TRUE(wait_until([&] { return logged().find("Reconnecting in", mark) != std::string::npos; }));
        EXPECT_NE(logged().find("Mqtt: Reconnecting in 2000 ms", mark), std::string::npos);
    });
}

TEST_F(MqttLinkTest, AServerOutsideTheBundleIsRefusedUnlessVerificationIsOff) {
    // The broker's certificate is vouched for by ca.crt, as the linking test shows. The card gets
    // the other authority instead, so the chain cannot be verified.
    run(broker_->tls_port(), certs_->text("other_ca.crt"), [&](Mqtt* mqtt) {
        ASSERT_TRUE(configure(mqtt, "mqtts://broker.test:8883", MqttClientCertTypeNone, false));
        wifi_up();
        ASSERT_TRUE(wait_until([&] { return logged().find("TLS handshake failed") != std::string::npos; }));
        EXPECT_NE(mqtt_get_status(mqtt), MqttStatusConnectedNotLinked);
        // Same URL and same bundle; only the last argument changes, so the connection that follows
        // is owed to the switched-off check. The new settings take hold without a restart.
        ASSERT_TRUE(configure(mqtt, "mqtts://broker.test:8883", MqttClientCertTypeNone, true));
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedNotLinked; }, 40000));
    });
}

TEST_F(MqttLinkTest, TheDeviceKeyCannotAnswerAServerThatAsksForACertificateOverTls12) {
    run(
        broker_->mutual_port(), certs_->text("ca.crt"),
        [&](Mqtt* mqtt) {
            // Default makes the link offer the device's own certificate, hence the co-processor
            // that run() is told to start. The bundle holds ca.crt, so the check of the server is
            // not what fails.
            ASSERT_TRUE(configure(mqtt, "mqtts://broker.test:8883", MqttClientCertTypeDefault, false));
            wifi_up();
            ASSERT_TRUE(wait_until([&] { return logged().find("TLS handshake failed") != std::string::npos; }))
                << logged();
            // Both certificates came from the co-processor; the signature TLS 1.2 wants cannot.
            EXPECT_GE(sim_coprocessor_tls_requests(), 2u);
            // A server that fails verification logs the same general handshake message; this line
            // tells the two causes apart.
            EXPECT_NE(logged().find("the device key signs for TLS 1.3 only"), std::string::npos) << logged();
            EXPECT_NE(mqtt_get_status(mqtt), MqttStatusConnectedNotLinked);
        },
        true);
}

TEST_F(MqttLinkTest, TimerSnapshotsTravelBothWaysAndABurstFromTheCloudLeavesTheLinkAnswering) {
    // Linked already, and pointed at the plain listener.
    before_mqtt_ = [](Storage* storage) {
        // A complete saved session makes the link come up as linked, with no PIN or token
        // exchange. Its id, S1, sets the topics used below.
        write_file(storage, "/ext/apps_data/mqtt/state.json",
                   "{\"version\":1,\"values\":{\"client_id\":\"kestrin-0000000000000001\",\"session_id\":\"S1\","
                   "\"user_id\":\"U1\",\"email\":\"a@b.c\",\"token\":\"t\"}}");
        // Takes the place of a configure() call: the link finds its server when it starts.
        write_file(storage, "/ext/apps_data/mqtt/settings.json",
                   "{\"version\":1,\"values\":{\"config\":{\"server_url\":\"mqtt://broker.test:8883\","
                   "\"client_cert_type\":\"none\",\"ignore_server_cert\":false}}}");
    };
    run(broker_->plain_port(), "", [&](Mqtt* mqtt) {
        // A record needs some address, and the stubs at the top ignore the pointer they get, so a
        // plain int will do. All three records exist before the timer starts.
        int desktop = 0;
        teko_record_create(RECORD_DESKTOP, &desktop);
        int lights = 0;
        teko_record_create(RECORD_STATUS_LIGHTS, &lights);
        int matter = 0;
        teko_record_create(RECORD_MATTER, &matter);
        start_thread("VornTimer", "vorn_timer", 2048, vorn_timer_srv);
        auto* timer = static_cast<VornTimer*>(teko_record_open(RECORD_VORN_TIMER));
        cloud_->subscribe("sessions/S1/up/#");
        teko_delay_ms(300);
        wifi_up();
        ASSERT_TRUE(wait_until([&] { return mqtt_get_status(mqtt) == MqttStatusConnectedLinked; })) << logged();
        teko_delay_ms(300); // the timer's subscriptions are sent after the CONNACK

        vorn_timer_start(timer, VornTimerProfileIdVorn);
        ASSERT_TRUE(wait_until([&] {
            return cloud_->lines().find("sessions/S1/up/v1/vorn/snapshot {") != std::string::npos;
        })) << cloud_->lines();

        // A newer snapshot from the cloud moves the device's run: paused.
        VornTimerSnapshot snapshot;
        vorn_timer_get_snapshot(timer, &snapshot);
        // snapshot.interval has a meaning only for this type, so the test cannot go on with
        // another one.
        ASSERT_EQ(snapshot.type, VornTimerSnapshotTypeInterval);
        snapshot.interval.common.is_paused = true;
        // Moves the stamp 2000 ms past the one just read, which makes the cloud's copy the newer
        // of the two.
        snapshot.timestamp_ms += 2000;
        char* text = vorn_timer_snapshot_serialize(&snapshot);
        ASSERT_NE(text, nullptr);
        const std::string paused = text;
        // The serialized text is heap memory owned by the caller, hence the copy and the free.
        free(text);
        cloud_->publish("sessions/S1/down/v1/vorn/snapshot", paused);
        ASSERT_TRUE(wait_until([&] {
            VornTimerRunInfo info;
            vorn_timer_get_run_info(timer, &info);
            return !info.is_running;
        })) << logged();

        // A burst of 200 newer snapshots while the run publishes: the link still answers at once afterwards. Each
        // one stops and starts the run; their lines stay out of the log kept here.
        teko_log_set_level(TekoLogLevelWarn);
        std::string burst;
        for(int i = 1; i <= 200; i++) {
            // Odd steps run and even ones pause, so the last, 200, is a pause. The stamps rise by
            // 10 ms each, 2000 ms over the burst, so each message is newer than the one before.
            snapshot.interval.common.is_paused = i % 2 == 0;
            snapshot.timestamp_ms += 10;
            char* t = vorn_timer_snapshot_serialize(&snapshot);
            burst += std::string(t) + "\n";
            free(t);
        }
        ASSERT_TRUE(cloud_->publish_lines("sessions/S1/down/v1/vorn/snapshot", burst));
        teko_delay_ms(3000);
        // Times the call itself: a link still held up by the burst could report the right status
        // and yet answer late.
        const uint32_t asked = teko_get_tick();
        EXPECT_EQ(mqtt_get_status(mqtt), MqttStatusConnectedLinked);
        EXPECT_LT(teko_get_tick() - asked, 1000u);
        // The last of the burst (paused) is where the run ends.
        ASSERT_TRUE(wait_until([&] {
            VornTimerRunInfo info;
            vorn_timer_get_run_info(timer, &info);
            return !info.is_running;
        }));
        teko_log_set_level(TekoLogLevelDebug);
        teko_record_close(RECORD_VORN_TIMER);
    });
}

} // namespace
