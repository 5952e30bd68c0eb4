// Both servers of the device under attack in virtual time: request heads a byte every few seconds on port 80,
// and floods of connections that say nothing on port 23 and on port 80. Meanwhile a normal request on each port
// is answered within a second, and once the attacker has gone the heap is back where it was.

#include <api_tokens.h>
#include <cli_socket.h>
#include <device_info.h>
#include <device_name.h>
#include <discovery.h>
#include <mqtt.h>
#include <network.h>
#include <sysctl.h>
#include <sysctl_settings.h>
#include <web_server.h>
#include <wifi.h>

#include <storage_board.h>
#include <tcp_attacks.h>
#include <tcp_peer.h>

#include <cli/cli.h>

#include <core/kernel.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

SysctlSettingsV1 g_flags = {};

} // namespace

extern "C" void sysctl_settings_load(SysctlSettingsV1* settings) {
    *settings = g_flags;
}

extern "C" bool sysctl_settings_save(const SysctlSettingsV1* settings) {
    g_flags = *settings;
    return true;
}

namespace {

constexpr uint16_t kCli = 23;
constexpr uint16_t kHttp = 80;
const char kHttpProbe[] = "GET /api/version HTTP/1.1\r\nHost: d\r\nConnection: close\r\n\r\n";
const char kHttpAnswer[] = "{\"api_semver\":";
// The registry here has no commands: the shell's own answer is the reply.
const char kCliProbe[] = "x\r";
const char kCliAnswer[] = "could not find command `x`";
const char kCliRefusal[] = "Network stack overloaded. Close some connections (HTTP, CLI) and try again later.";

class ServerFloods : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
    }

    static void start(const char* name, const char* appid, TekoThreadCallback body, uint32_t stack) {
        // Services are never freed; kept here they stay reachable to the leak checker.
        static auto* services = new std::vector<TekoThread*>();
        TekoThread* thread = teko_thread_alloc_service(name, stack, body, nullptr);
        services->push_back(thread);
        teko_thread_set_appid(thread, appid);
        teko_thread_start(thread);
    }

    // The services and hooks the two servers need, in start-up order, with the attacker and the normal user on
    // one host of the USB network; `body` gets the host.
    void run(const std::function<void(sim_test::TcpPeer&)>& body) {
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            teko_hal_random_init();
            start("WifiSrv", "wifi", wifi_srv, 4096);
            network_on_system_start();
            sysctl_on_system_start();
            teko_record_create(RECORD_CLI, cli_registry_alloc());
            start("MqttSrv", "mqtt", mqtt_srv, 8192);
            start("DeviceNameSrv", "device_name", device_name_srv, 2048);
            start("DiscoverySrv", "discovery", discovery_srv, 2048);
            device_info_on_system_start();
            api_tokens_start();
            cli_socket_on_system_start();
            start("WebSrv", "web_server", web_srv_start, 8192);
            teko_delay_ms(100);
            sim_test::TcpPeer host(NetworkNetifUsb, "10.0.4.20", "10.0.4.21");
            body(host);
            teko_delay_ms(500);
        });
    }

    // Every probe answered within a second; with `refusals`, a refusal counts as an answer.
    static void expect_answered(const sim_test::ProbeReport& report, const char* what, bool refusals = false) {
        EXPECT_GT(report.probes, 0u) << what;
        EXPECT_EQ(report.unanswered, 0u) << what << ": " << report.first_failure;
        if(!refusals) {
            EXPECT_EQ(report.refused, 0u) << what;
        }
        EXPECT_LE(report.worst_ms, 1000u) << what;
    }

    // One request on each port, so that what the first connection of each sets up for good is in the figure.
    static size_t warm_heap(sim_test::Probe& http, sim_test::Probe& cli) {
        for(sim_test::Probe* probe : {&http, &cli}) {
            probe->start();
            while(!probe->poll(2000)) teko_delay_tick(1);
            EXPECT_TRUE(probe->answered()) << probe->received();
        }
        teko_delay_ms(1000);
        return memmgr_get_free_heap();
    }

    static void expect_heap_back(size_t before) {
#if !defined(TEKO_LIBC_HEAP)
        const size_t after = memmgr_get_free_heap();
        EXPECT_LE(before - std::min(before, after), before / 100) << before << " before, " << after << " after";
#else
        (void)before;
#endif
    }
};

TEST_F(ServerFloods, SlowRequestHeadsOnTheWebServer) {
    run([](sim_test::TcpPeer& host) {
        sim_test::Probe http(host, kHttp, kHttpProbe, kHttpAnswer);
        sim_test::Probe cli(host, kCli, kCliProbe, kCliAnswer);
        const size_t before = warm_heap(http, cli);
        // 200 connections, each sending its head a byte every 2.5 s and never ending it.
        const std::string head = "GET /index.html HTTP/1.1\r\nHost: d\r\nX-Padding: ";
        std::vector<sim_test::TcpPeer::Id> slow;
        std::vector<size_t> sent;
        const std::vector<sim_test::ProbeReport> reports = sim_test::run_attack(
            [&](uint32_t ms) {
                if(ms % 5 == 0 && slow.size() < 200) {
                    slow.push_back(host.connect(kHttp, false));
                    sent.push_back(0);
                }
                for(size_t i = 0; i < slow.size(); i++) {
                    if((ms + i * 13) % 2500 != 0) continue;
                    host.send(slow[i], std::string(1, sent[i] < head.size() ? head[sent[i]] : 'x'));
                    sent[i]++;
                }
            },
            {&http, &cli}, 20000, 250);
        expect_answered(reports[0], "port 80");
        expect_answered(reports[1], "port 23");
        host.close_all();
        teko_delay_ms(5000);
        expect_heap_back(before);
    });
}

// The upload's time-out is the model: a connection whose request head has not come whole within it goes, and so
// does one that waits that long for its next request.
TEST_F(ServerFloods, ARequestHeadMustArriveWithinTheUploadTimeOut) {
    run([](sim_test::TcpPeer& host) {
        const sim_test::TcpPeer::Id partial = host.connect(kHttp);
        teko_delay_ms(10);
        host.send(partial, "GET /api/version HTTP/1.1\r\n");
        const sim_test::TcpPeer::Id kept = host.connect(kHttp);
        teko_delay_ms(1000);
        host.send(kept, "GET /api/version HTTP/1.1\r\nHost: d\r\n\r\n");
        teko_delay_ms(1900);
        EXPECT_NE(host.take(kept).find(kHttpAnswer), std::string::npos);
        EXPECT_FALSE(host.closed_by_device(partial));
        teko_delay_ms(200);
        EXPECT_TRUE(host.reset_by_device(partial)) << "3 s after the connection";
        EXPECT_FALSE(host.closed_by_device(kept)) << "a keep-alive connection waits 3 s from its last reply";
        teko_delay_ms(2000);
        EXPECT_TRUE(host.reset_by_device(kept));
    });
}

// Sessions that are being used are not taken away: past the cap the newcomer gets the banner and the close,
// and one that never said anything gives way to the next newcomer.
TEST_F(ServerFloods, CommandLineBannerAtItsLimit) {
    run([](sim_test::TcpPeer& host) {
        std::vector<sim_test::TcpPeer::Id> used;
        for(int i = 0; i < CLI_SOCKET_MAX_SESSIONS; i++) {
            used.push_back(host.connect(kCli));
            teko_delay_ms(50);
            host.send(used.back(), "\r");
        }
        teko_delay_ms(200);
        const sim_test::TcpPeer::Id refused = host.connect(kCli);
        teko_delay_ms(200);
        EXPECT_NE(host.take(refused).find("Network stack overloaded. Close some connections (HTTP, CLI) and try "
                                          "again later."),
                  std::string::npos);
        EXPECT_TRUE(host.closed_by_device(refused));
        for(sim_test::TcpPeer::Id id : used) EXPECT_FALSE(host.closed_by_device(id));
        host.close(used[0]);
        teko_delay_ms(200);
        const sim_test::TcpPeer::Id silent = host.connect(kCli);
        teko_delay_ms(200);
        EXPECT_FALSE(host.closed_by_device(silent));
        const sim_test::TcpPeer::Id next = host.connect(kCli);
        teko_delay_ms(200);
        EXPECT_TRUE(host.reset_by_device(silent));
        EXPECT_NE(host.take(next).find(">: "), std::string::npos);
        host.close_all();
    });
}

struct FloodCase {
    const char* name;
    uint16_t port;
    int per_ms; // connections a millisecond
    bool cli_may_refuse; // faster than the command line takes them: it may say no, but never nothing
};

void PrintTo(const FloodCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerConnectionFloods : public ServerFloods, public ::testing::WithParamInterface<FloodCase> {};

// 2000 connections, each of which says nothing, stays, and never closes its side when the device closes its own
// (a script that opens sockets and never reads them).
TEST_P(ServerConnectionFloods, NormalRequestsAreAnsweredThroughout) {
    run([](sim_test::TcpPeer& host) {
        const FloodCase& c = GetParam();
        sim_test::Probe http(host, kHttp, kHttpProbe, kHttpAnswer);
        sim_test::Probe cli(host, kCli, kCliProbe, kCliAnswer, kCliRefusal);
        const size_t before = warm_heap(http, cli);
        size_t opened = 0;
        const std::vector<sim_test::ProbeReport> reports = sim_test::run_attack(
            [&](uint32_t) {
                for(int burst = 0; burst < c.per_ms && opened < 2000; burst++, opened++) host.connect(c.port, false);
            },
            {&http, &cli}, 2500, 100);
        expect_answered(reports[0], "port 80");
        expect_answered(reports[1], "port 23", c.cli_may_refuse);
        host.close_all();
        teko_delay_ms(5000);
        expect_heap_back(before);
    });
}

// One a millisecond is twice what a script on the computer opens through the USB network; eight a millisecond is
// more than the command line can start and end sessions for, so the connections it refuses pile up half open.
INSTANTIATE_TEST_SUITE_P(Floods, ServerConnectionFloods,
                         ::testing::Values(FloodCase{"CommandLine", kCli, 1, false},
                                           FloodCase{"WebServer", kHttp, 1, false},
                                           FloodCase{"CommandLineFasterThanItTakesThem", kCli, 8, true}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

} // namespace
