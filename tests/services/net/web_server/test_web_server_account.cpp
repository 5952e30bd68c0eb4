// The account routes over the real cloud link, in real time: the web server on the device's stack (USB
// interface 10.0.2.1), the cloud link reaching Debian's mosquitto as broker.test through the test's relay and
// name server, and the cloud's side a shell script over mosquitto_sub and mosquitto_pub that answers the link
// request with a PIN. Configure, connect, link with the PIN and the token, see the link, end it.

#include <api_tokens.h>
#include <ca_storage.h>
#include <device_info.h>
#include <device_name.h>
#include <discovery.h>
#include <mqtt.h>
#include <network.h>
#include <sysctl.h>
#include <web_server.h>
#include <wifi.h>

#include <host_relay.h>
#include <http_loop.h>
#include <mqtt_broker.h>
#include <settings_stand_ins.h>
#include <storage_board.h>
#include <tcp_loop.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>
#include <teko_hal_random.h>
#include <teko_hal_version.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// The cloud link runs for the whole process over a real broker and is never stopped: at exit it holds whatever
// connection its reconnect loop made last, which the leak checker would count as lost.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

using namespace sim_test::http;

struct netif g_usb;
constexpr uint16_t kBrokerPort = 8883;

Reply over_usb(const std::string& text, uint32_t settle_ms = 600) {
    return request(&g_usb, "10.0.2.1", 80, text, settle_ms);
}

std::string device_serial() {
    std::string out;
    char hex[3];
    for(size_t i = 0; i < teko_hal_version_uid_size(); i++) {
        std::snprintf(hex, sizeof(hex), "%02x", teko_hal_version_uid()[i]);
        out += hex;
    }
    return out;
}

bool wait_until(const std::function<bool()>& done, uint32_t limit_ms = 30000) {
    const uint32_t start = teko_get_tick();
    while(!done()) {
        if(teko_get_tick() - start > limit_ms) return false;
        teko_delay_ms(20);
    }
    return true;
}

// A shell script of the cloud's side, run in the background until it ends or the test ends.
class CloudScript {
  public:
    explicit CloudScript(const std::string& script) {
        pid_ = fork();
        if(pid_ == 0) {
            execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
            _exit(127);
        }
    }
    ~CloudScript() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    CloudScript(const CloudScript&) = delete;
    CloudScript& operator=(const CloudScript&) = delete;

  private:
    pid_t pid_;
};

class AccountOverTheLink : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        if(!sim_test::MosquittoBroker::available()) GTEST_SKIP() << "needs mosquitto and openssl";
        sim_test::sysctl_flags() = {};
        certs_ = std::make_unique<sim_test::TestCertificates>();
        ASSERT_TRUE(certs_->ok());
        broker_ = std::make_unique<sim_test::MosquittoBroker>(*certs_);
        cloud_ = std::make_unique<sim_test::HostMqtt>(broker_->plain_port());
        clock_ = SimClockModeReal;
        attach();
    }

    static void start(const char* name, const char* appid, TekoThreadCallback body, uint32_t stack = 4096) {
        // Services are never freed; kept here they stay reachable to the leak checker.
        static auto* services = new std::vector<TekoThread*>();
        TekoThread* thread = teko_thread_alloc_service(name, stack, body, nullptr);
        services->push_back(thread);
        teko_thread_set_appid(thread, appid);
        teko_thread_start(thread);
    }

    // The card with the test CA as the bundle; the services the server and the link open, the relay to the
    // broker's TLS port and the name server; then `body`.
    void run(const std::function<void()>& body) {
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            for(const char* folder : {"/ext/apps_assets", "/ext/apps_assets/shared", "/ext/apps_assets/shared/ca"}) {
                storage_common_mkdir(storage, folder);
            }
            const std::string ca = certs_->text("ca.crt");
            File* file = storage_file_alloc(storage);
            ASSERT_TRUE(
                storage_file_open(file, "/ext/apps_assets/shared/ca/cacert.pem", FSAM_WRITE, FSOM_CREATE_ALWAYS));
            storage_file_write(file, ca.data(), ca.size());
            storage_file_close(file);
            storage_file_free(file);

            teko_hal_random_init();
            start("WifiSrv", "wifi", wifi_srv);
            network_on_system_start();
            network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
            sysctl_on_system_start();
            ca_storage_on_system_start();
            sim_test::HostRelay relay("127.0.0.1", kBrokerPort, broker_->tls_port());
            sim_test::NameServer names("127.0.0.1", {{"broker.test", "127.0.0.1"}});
            start("MqttSrv", "mqtt", mqtt_srv, 8192);
            start("DeviceNameSrv", "device_name", device_name_srv);
            start("DiscoverySrv", "discovery", discovery_srv, 2048);
            device_info_on_system_start();
            api_tokens_start();
            LOCK_TCPIP_CORE();
            sim_test::loop_add_interface(&g_usb, "10.0.2.1", NetworkNetifUsb);
            UNLOCK_TCPIP_CORE();
            start("WebSrv", "web_server", web_srv_start, 8192);
            teko_delay_ms(100);
            body();
            teko_delay_ms(300);
        });
    }

    // Wi-Fi joined, with the test's name server.
    static void wifi_up() {
        auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
        WifiInfo info = {};
        info.state = WifiStateConnected;
        info.ip_config.ip4.dns = {{127, 0, 0, 1}};
        teko_state_set(wifi_get_state(wifi), &info);
        teko_record_close(RECORD_WIFI);
    }

    std::string status() { return over_usb(get("/api/account/status")).body; }

    std::string state_file() const { return sim_test::read_text_file(host_path(2, "apps_data/mqtt/state.json")); }

    std::unique_ptr<sim_test::TestCertificates> certs_;
    std::unique_ptr<sim_test::MosquittoBroker> broker_;
    std::unique_ptr<sim_test::HostMqtt> cloud_;
};

TEST_F(AccountOverTheLink, ConfigureLinkShowAndEndTheLinkThroughTheApi) {
    const std::string serial = device_serial();
    const std::string device = "devices/" + serial;
    run([&] {
        cloud_->subscribe("devices/#");
        cloud_->subscribe("sessions/#");
        teko_delay_ms(300);
        wifi_up();
        const Reply put =
            over_usb(with_body("PUT", "/api/account/backend",
                               "{\"server_url\":\"mqtts://"
                               "broker.test:8883\",\"client_cert_type\":\"none\",\"ignore_server_cert\":false}"));
        EXPECT_EQ(put.body, "{\"result\":\"OK\"}\n");
        // The first connection may meet the back-off on a loaded machine (a handshake that times out, then 2, 4, 8
        // and 16 s), so the bound is wider than the others.
        ASSERT_TRUE(wait_until([&] { return status() == "{\"status\":\"connected\"}\n"; }, 90000)) << status();
        ASSERT_TRUE(wait_until([&] { return cloud_->lines().find(device + "/up/v1/presence ") != std::string::npos; }));
        EXPECT_NE(cloud_->lines().find("\"api_version\":\"27.15.0\",\"status\":\"online\"}"), std::string::npos);
        EXPECT_EQ(over_usb(get("/api/account/info")).body, "{\"linked\":false}\n");

        // The cloud answers the link request with a PIN; the request waits for it.
        const std::string port = std::to_string(broker_->plain_port());
        const std::string mqtt = "-h 127.0.0.1 -p " + port + " -V mqttv5 -q 2";
        CloudScript cloud("mosquitto_sub " + mqtt + " -C 1 -t " + device +
                          "/up/v1/link/request >/dev/null && mosquitto_pub " + mqtt + " -t " + device +
                          "/down/v1/link/otp -m '{\"code\":\"1234\",\"expires_at\":1798600000}'");
        teko_delay_ms(500);
        const Reply pin = over_usb(with_body("POST", "/api/account/link", ""), 3500);
        EXPECT_EQ(pin.status, 200) << pin.raw;
        EXPECT_EQ(pin.body, "{\"code\":\"1234\",\"expires_at\":1798600000}\n");

        // The token: linked, with the e-mail, and the device name's state goes out on the session.
        cloud_->publish(device + "/down/v1/link/token",
                        "{\"session_id\":\"S1\",\"token\":\"tok\",\"email\":\"a@b.c\",\"user_id\":\"U1\"}", 2);
        ASSERT_TRUE(wait_until([&] {
            return over_usb(get("/api/account/info")).body ==
                   "{\"linked\":true,\"id\":\"S1\",\"email\":\"a@b.c\",\"user_id\":\"U1\"}\n";
        }));
        ASSERT_TRUE(wait_until([&] {
            return cloud_->lines().find("sessions/S1/up/v1/state {\"name\":") != std::string::npos;
        })) << cloud_->lines();
        EXPECT_EQ(status(), "{\"status\":\"connected\"}\n");
        EXPECT_EQ(over_usb(with_body("POST", "/api/account/link", "")).body, "{\"error\":\"Already linked\"}\n");

        // Unlinked from the API: the cloud is told, and the device gets a new client id.
        const std::string linked = state_file();
        EXPECT_EQ(over_usb(with_body("DELETE", "/api/account", "")).body, "{\"result\":\"OK\"}\n");
        ASSERT_TRUE(
            wait_until([&] { return cloud_->lines().find("sessions/S1/up/v1/unlink {}") != std::string::npos; }));
        ASSERT_TRUE(wait_until([&] { return over_usb(get("/api/account/info")).body == "{\"linked\":false}\n"; }));
        const std::string after = state_file();
        EXPECT_EQ(after.find("\"tok\""), std::string::npos);
        EXPECT_NE(after.substr(after.find("kestrin-"), 24), linked.substr(linked.find("kestrin-"), 24));
        ASSERT_TRUE(wait_until([&] { return status() == "{\"status\":\"connected\"}\n"; }));
    });
}

} // namespace
