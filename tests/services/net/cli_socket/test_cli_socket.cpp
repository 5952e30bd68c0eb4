// The command line over TCP port 23 in virtual time: the device's own stack with two looped-back interfaces,
// "WL" and "EX", and a raw-TCP client in the test.

#include <cli_socket.h>
#include <sysctl.h>
#include <sysctl_settings.h>

#include <cli_commands.h>
#include <network.h>
#include <wifi.h>

#include <cli_test.h>
#include <core_test.h>
#include <settings_stand_ins.h>
#include <hal_test.h>
#include <tcp_loop.h>
#include <tcp_peer.h>

#include <core/log.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <core/thread_list.h>
#include <sim_bkpsram.h>
#include <teko_hal_nvm.h>

#include <lwip/memp.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The overload cases compare only the last 40 characters of this text through banner_tail(), so a
// change to its beginning goes unnoticed there, while a change to its end fails them.
const char kOverloadEnd[] =
    "\e[91mNetwork stack overloaded. Close some connections (HTTP, CLI) and try again later.\e[0m\r\n";
// Five characters long, which is why the tests cut `size() - 5` to look at the end of an output.
// It begins with its own line break, so a command's output may end without one.
const char kPrompt[] = "\r\n>: ";

// Both outlive every test and are registered anew in each run(). Clients pick one of them as the
// way in, independently of the address they connect to.
struct netif g_wifi;
struct netif g_usb;

// The command line's end of the shared client.
class Client : public sim_test::TcpClient {
  public:
    Client(struct netif* via, const char* address) : TcpClient(via, address, CLI_SOCKET_PORT) {}
};

// Reads 20 KiB from standard input after a pause, so the paste has to wait for room, then reports what came.
constexpr size_t kPasteSize = 20 * 1024;

// Runs as a shell command, registered by run(). It never asks for more than is left of kPasteSize,
// so anything typed after the paste stays for the shell.
void slurp(PipeSide*, TekoString*, void*) {
    teko_delay_ms(500);
    std::string got;
    char buffer[512];
    while(got.size() < kPasteSize) {
        const size_t n = teko_thread_stdin_read(buffer, std::min(sizeof(buffer), kPasteSize - got.size()), 0);
        // An empty read ends the loop early, so a lost part of the paste shows up as a smaller
        // count in the report instead of a command that never returns.
        if(n == 0) break;
        got.append(buffer, n);
    }
    uint32_t sum = 0;
    // Has to stay the same formula as sum_of(), which computes the expected value. It depends on
    // order: "ab" gives 97 * 31 + 98 = 3105, "ba" gives 98 * 31 + 97 = 3135. The unsigned sum
    // simply wraps, and the cast keeps the result independent of whether char is signed.
    for(size_t i = 0; i < got.size(); i++) sum = sum * 31 + uint8_t(got[i]);
    printf("got %zu sum %lu", got.size(), (unsigned long)sum);
}

uint32_t sum_of(const std::string& text) {
    uint32_t sum = 0;
    for(char c : text) sum = sum * 31 + uint8_t(c);
    return sum;
}

// A text of 40 characters or fewer comes back whole, so a short or empty answer yields a readable
// mismatch instead of an exception from substr().
std::string banner_tail(const std::string& text) {
    return text.size() > 40 ? text.substr(text.size() - 40) : text;
}

class CliSocket : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        hal_test::power_on_models();
        // The backup memory is reset before the NVM layer starts on it, so that no test begins
        // with what an earlier one left there.
        sim_bkpsram_reset();
        teko_hal_nvm_init_early();
        // Back to the defaults for each test, since the Wi-Fi cases change cli_wifi_enabled. A
        // test that needs another value sets it after SetUp() and before run().
        sim_test::sysctl_flags() = {};
    }

    // The services start before the hooks: the network hook waits for the Wi-Fi record. Then the hooks in
    // start-up order, both interfaces up, then `body`.
    static void run(const std::function<void()>& body) {
        cli_test::run_on_thread([&] {
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            network_on_system_start();
            sysctl_on_system_start();
            cli_on_system_start();
            // Opened after cli_on_system_start() and closed again at once; the command stays
            // registered for the shells that the connections start later.
            auto* registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
            cli_registry_add_command(registry, "slurp", CliCommandFlagDefault, slurp, nullptr);
            teko_record_close(RECORD_CLI);
            // lwIP's interface list belongs to its own thread, so any other thread has to hold the
            // core lock while it adds to it. The same goes for the pool allocations and frees in
            // the tests below.
            LOCK_TCPIP_CORE();
            sim_test::loop_add_interface(&g_wifi, "10.0.1.1", NetworkNetifWifi);
            sim_test::loop_add_interface(&g_usb, "10.0.2.1", NetworkNetifUsb);
            UNLOCK_TCPIP_CORE();
            cli_socket_on_system_start();
            body();
            // Connections end and their threads go before the stack is torn down with the scheduler.
            teko_delay_ms(500);
        });
    }
};

TEST_F(CliSocket, ShellOverTheUsbNetwork) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        ASSERT_TRUE(client.connected());
        const std::string banner = client.take();
        EXPECT_NE(banner.find("Welcome to Kestrin"), std::string::npos);
        EXPECT_EQ(banner.substr(banner.size() - 5), kPrompt);
        // rfind(..., 0) == 0 is a prefix test: whatever follows the seconds is not compared. The
        // figure is exact because virtual time has moved by well under a second since start-up.
        EXPECT_EQ(client.exchange("uptime\r").rfind("uptime\r\nUptime: 00d 00h 00m 00s", 0), 0u);
        EXPECT_EQ(client.exchange("frob\r"),
                  std::string("frob\r\n\e[31mcould not find command `frob`, try `help`\e[0m") + kPrompt);
        // The echo is all that comes back: no prompt follows, because the shell is already ending.
        EXPECT_EQ(client.exchange("exit\r"), "exit\r\n");
        EXPECT_TRUE(client.closed_by_peer());
    });
}

// A terminal client that waits on its own input (nc) ends on a reset, not on an end of stream; the shell's last
// words arrive before it.
TEST_F(CliSocket, LeavingTheShellResetsTheConnectionAfterItsLastWords) {
    run([] {
        // Two ways out of the shell: the command, and Ctrl-D (0x04), which is echoed as ^D without
        // a line break. Each turn opens a connection of its own, as the previous one is gone by
        // then.
        for(const auto& [typed, last_words] : {std::pair{"exit\r", "exit\r\n"}, std::pair{"\x04", "^D"}}) {
            Client client(&g_usb, "10.0.2.1");
            teko_delay_ms(100);
            ASSERT_TRUE(client.connected());
            client.take();
            EXPECT_EQ(client.exchange(typed), last_words);
            EXPECT_TRUE(client.reset()) << typed;
        }
    });
}

// Typed before the handshake is over, so it arrives before the connection's thread exists.
TEST_F(CliSocket, InputBeforeTheShellStartsIsKept) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        // No delay after the constructor, unlike the other tests: the text is handed over while
        // the connection is still being set up. The empty callback means nothing else is to happen
        // after the send.
        client.send_and_then("echo early\r", [] {});
        teko_delay_ms(600);
        const std::string got = client.take();
        // The echo is expected behind the first prompt, not before the banner: the early bytes
        // wait until the shell reads them and are then handled like any typed line.
        EXPECT_NE(got.find(std::string(kPrompt) + "echo early\r\nearly\r\n" + kPrompt), std::string::npos) << got;
    });
}

TEST_F(CliSocket, ClosingTheConnectionEndsTheShell) {
    run([] {
        int threads_before = 0;
        {
            Client client(&g_usb, "10.0.2.1");
            teko_delay_ms(100);
            ASSERT_TRUE(client.connected());
            // Keeps a command running in the shell, so that closing has to end three threads: the
            // connection's, the shell's and the command's own.
            client.exchange("log info\r");
            TekoThreadList* list = teko_thread_list_alloc();
            teko_thread_enumerate(list);
            for(size_t i = 0; i < teko_thread_list_size(list); i++) {
                const std::string name = teko_thread_list_get_at(list, i)->name;
                threads_before += name == "CliShell" || name == "CliSocketClient" || name == "log";
            }
            teko_thread_list_free(list);
        }
        // Counted inside the block above while the client was still connected. Leaving the block
        // destroyed the client, and the second listing has to find none of the three.
        EXPECT_EQ(threads_before, 3);
        teko_delay_ms(500);
        TekoThreadList* list = teko_thread_list_alloc();
        teko_thread_enumerate(list);
        for(size_t i = 0; i < teko_thread_list_size(list); i++) {
            const std::string name = teko_thread_list_get_at(list, i)->name;
            EXPECT_TRUE(name != "CliShell" && name != "CliSocketClient" && name != "log") << name;
        }
        teko_thread_list_free(list);
    });
}

// Counts the threads a connection brings along, with "top" as the command: 3 while a shell runs
// it, 0 once every connection is gone. Each comparison adds 0 or 1.
int cli_threads() {
    TekoThreadList* list = teko_thread_list_alloc();
    teko_thread_enumerate(list);
    int count = 0;
    for(size_t i = 0; i < teko_thread_list_size(list); i++) {
        const std::string name = teko_thread_list_get_at(list, i)->name;
        count += name == "CliShell" || name == "CliSocketClient" || name == "top";
    }
    teko_thread_list_free(list);
    return count;
}

TEST_F(CliSocket, ResetWhileOutputIsPendingEndsTheConnection) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        client.exchange("top 50\r", 300);
        EXPECT_EQ(cli_threads(), 3);
        client.abort();
        teko_delay_ms(500);
        EXPECT_EQ(cli_threads(), 0);
        // A fresh connection has to reach a prompt, which shows that the listener survived the
        // reset of the one before.
        Client next(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        EXPECT_NE(next.take().find(">: "), std::string::npos);
    });
}

// Resets that come right after the handshake, before the connection's shell has run: each connection's
// thread, pipe and shell go with it.
TEST_F(CliSocket, ConnectAndResetLeavesTheHeapWhereItWas) {
    run([] {
        sim_test::TcpPeer peer(NetworkNetifUsb, "10.0.5.1", "10.0.5.2");
        // One whole session first, so that what the first connection sets up for good is in the figure.
        const sim_test::TcpPeer::Id first = peer.connect(CLI_SOCKET_PORT);
        teko_delay_ms(200);
        EXPECT_NE(peer.take(first).find(kPrompt), std::string::npos);
        peer.close(first);
        teko_delay_ms(500);
        // Read only in the heap comparison below, which is compiled out with TEKO_LIBC_HEAP; the
        // attribute keeps that build free of an unused-variable warning.
        [[maybe_unused]] const size_t before = memmgr_get_free_heap();
        for(int i = 0; i < 200; i++) {
            peer.reset(peer.connect(CLI_SOCKET_PORT));
            teko_delay_ms(5);
        }
        teko_delay_ms(1000);
        EXPECT_EQ(cli_threads(), 0);
#if !defined(TEKO_LIBC_HEAP)
        const size_t after = memmgr_get_free_heap();
        // The sizes are unsigned, so min() turns a heap that grew into a loss of 0 instead of a
        // huge number. One percent is tolerated: 100000 before and 99500 after is a loss of 500
        // against a limit of 1000. A leak per connection would count 200 times.
        EXPECT_LE(before - std::min(before, after), before / 100) << before << " before, " << after << " after";
#endif
    });
}

// The stack has no segment to spare while the shell answers, so the first write of a batch fails. Nothing is
// then in flight, and no acknowledgement would ever end the batch: the next output must still go out, the
// bytes of the failed batch first.
TEST_F(CliSocket, OutputGoesOnAfterAFailedFirstWrite) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        // Every batch of the banner acknowledged: nothing is in flight.
        teko_delay_ms(2000);
        const std::string banner = client.take();
        EXPECT_EQ(banner.substr(banner.size() - 5), kPrompt);
        std::vector<void*> held;
        // The command has to leave first and the pool be emptied after it: client and device share
        // one lwIP stack, so without segments the client could not send either.
        client.send_and_then("echo hi\r", [&] {
            while(void* seg = memp_malloc(MEMP_TCP_SEG)) held.push_back(seg);
        });
        teko_delay_ms(600);
        // Proves that the write really failed; otherwise the check at the end would pass without
        // testing anything.
        EXPECT_EQ(client.take(), "");
        LOCK_TCPIP_CORE();
        for(void* seg : held) memp_free(MEMP_TCP_SEG, seg);
        UNLOCK_TCPIP_CORE();
        // The "x" gives the shell something new to output. The reply held back since the failed
        // write has to come out ahead of its echo, complete and once.
        EXPECT_EQ(client.exchange("x"), std::string("echo hi\r\nhi\r\n") + kPrompt + "x");
    });
}

// One connection attempt. Interface and address are separate fields so that a case can come in
// over one network and ask for the other's address.
struct WifiCase {
    const char* name;
    bool wifi_enabled;
    bool over_wifi;
    const char* address; // the connection's local address at the device
    bool served;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures,
    // rather than the raw bytes of the struct.
    friend void PrintTo(const WifiCase& c, std::ostream* os) { *os << c.name; }
};

class CliSocketWifi : public CliSocket, public ::testing::WithParamInterface<WifiCase> {};

TEST_P(CliSocketWifi, RefusedByTheInterfaceItCameIn) {
    const WifiCase& c = GetParam();
    // Set before run(), so the flag already holds when the services start.
    sim_test::sysctl_flags().cli_wifi_enabled = c.wifi_enabled;
    sim_test::LogCapture log;
    run([&] {
        Client client(c.over_wifi ? &g_wifi : &g_usb, c.address);
        teko_delay_ms(200);
        const std::string got = client.take();
        EXPECT_EQ(!got.empty() && got.find(">: ") != std::string::npos, c.served) << got;
        EXPECT_EQ(client.reset(), !c.served);
    });
    EXPECT_EQ(log.text().find("Rejected WiFi CLI from 10.0.1.1:") != std::string::npos, !c.served) << log.text();
}

INSTANTIATE_TEST_SUITE_P(CliSocket, CliSocketWifi,
                         ::testing::Values(WifiCase{"WifiAddressRefused", false, true, "10.0.1.1", false},
                                           WifiCase{"UsbAddressOverWifiRefused", false, true, "10.0.2.1", false},
                                           WifiCase{"WifiServedWhenEnabled", true, true, "10.0.1.1", true},
                                           WifiCase{"UsbServed", false, false, "10.0.2.1", true}),
                         [](const ::testing::TestParamInfo<WifiCase>& info) { return std::string(info.param.name); });

struct OverloadCase {
    int pool_buffers_used;
    bool served;
};

class CliSocketOverload : public CliSocket, public ::testing::WithParamInterface<OverloadCase> {};

TEST_P(CliSocketOverload, BannerAndCloseAtEightyFivePercent) {
    const OverloadCase& c = GetParam();
    run([&] {
        std::vector<struct pbuf*> held;
        LOCK_TCPIP_CORE();
        // Each 64-byte request takes one buffer from the pool, so the loop count is the number of
        // buffers in use. The check after it makes sure that the pool gave all of them.
        for(int i = 0; i < c.pool_buffers_used; i++) held.push_back(pbuf_alloc(PBUF_RAW, 64, PBUF_POOL));
        UNLOCK_TCPIP_CORE();
        for(struct pbuf* p : held) ASSERT_NE(p, nullptr);
        {
            // The block ends the client before the held buffers go back, so the whole life of the
            // connection falls under the load.
            Client client(&g_usb, "10.0.2.1");
            teko_delay_ms(200);
            const std::string got = client.take();
            if(c.served) {
                EXPECT_NE(got.find("Welcome to Kestrin"), std::string::npos);
                EXPECT_FALSE(client.closed_by_peer());
            } else {
                EXPECT_EQ(banner_tail(got), banner_tail(kOverloadEnd));
                EXPECT_NE(got.find("\e[38;2;255;130;0m"), std::string::npos);
                EXPECT_EQ(got.find("Welcome"), std::string::npos);
                EXPECT_TRUE(client.closed_by_peer());
            }
        }
        LOCK_TCPIP_CORE();
        for(struct pbuf* p : held) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
    });
}

// 85 % of 32 buffers is 27.2, so 28 is the smallest count over the limit and 27 the largest below
// it.
INSTANTIATE_TEST_SUITE_P(CliSocket, CliSocketOverload,
                         ::testing::Values(OverloadCase{28, false}, OverloadCase{27, true}),
                         [](const ::testing::TestParamInfo<OverloadCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, hence "28of32" rather than a slash.
                             return std::to_string(info.param.pool_buffers_used) + "of32";
                         });

TEST_F(CliSocket, ExistingShellsKeepWorkingUnderOverload) {
    run([] {
        // Connected before the buffers are taken: the load turns away the second connection, and
        // this one has to go on with the four buffers left.
        Client first(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        first.take();
        std::vector<struct pbuf*> held;
        LOCK_TCPIP_CORE();
        for(int i = 0; i < 28; i++) held.push_back(pbuf_alloc(PBUF_RAW, 64, PBUF_POOL));
        UNLOCK_TCPIP_CORE();
        {
            Client second(&g_usb, "10.0.2.1");
            teko_delay_ms(200);
            EXPECT_TRUE(second.closed_by_peer());
        }
        EXPECT_EQ(first.exchange("echo still here\r"), std::string("echo still here\r\nstill here\r\n") + kPrompt);
        LOCK_TCPIP_CORE();
        for(struct pbuf* p : held) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
    });
}

TEST_F(CliSocket, PasteLargerThanThePipeArrivesWhole) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        client.take();
        // Waits only 10 ms, well within slurp's pause of 500 ms, so the paste starts arriving
        // while nobody reads it.
        client.exchange("slurp\r", 10);
        std::string paste;
        // Letters only, so no control character interferes. The i / 13 term shifts the pattern: at
        // i = 26 it gives 184 % 26 = 2, a 'c', where i * 7 alone would start over with 'a'. A
        // dropped or swapped block therefore changes the sum.
        for(size_t i = 0; i < kPasteSize; i++) paste.push_back(char('a' + (i * 7 + i / 13) % 26));
        client.send(paste, 1500);
        const std::string got = client.take();
        // The report is the whole output: what a running command reads from its input is not
        // echoed.
        EXPECT_EQ(got, "got " + std::to_string(kPasteSize) + " sum " + std::to_string(sum_of(paste)) + kPrompt);
    });
}

TEST_F(CliSocket, LargeOutputArrivesWholeAndInOrder) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        client.take();
        // A line of 3000 characters, echoed while typed and printed again by echo: both well beyond one
        // batch.
        std::string text;
        for(int i = 0; i < 300; i++) text += "word" + std::to_string(i % 10) + "_xx ";
        text.resize(1000);
        const std::string got = client.exchange("echo " + text + "\r", 500);
        // Compared as a whole, so a lost, doubled or swapped batch fails; the running digit makes
        // neighbouring words differ.
        EXPECT_EQ(got, "echo " + text + "\r\n" + text + "\r\n" + kPrompt);
    });
}

TEST_F(CliSocket, NetstatListsTheListenerAndTheConnection) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        client.take();
        const std::string got = client.exchange("netstat\r");
        EXPECT_NE(got.find("Proto  Recv-Q Send-Q Local Address          Foreign Address        State\e[0K\r\n"),
                  std::string::npos);
        EXPECT_NE(got.find("TCP    0      0      *:23                   *:*                    LISTEN"),
                  std::string::npos)
            << got;
        EXPECT_NE(got.find("10.0.2.1:23            10.0.2.1:"), std::string::npos) << got;
        EXPECT_NE(got.find("ESTABLISHED"), std::string::npos);
        const std::string stats = client.exchange("netstat -s\r");
        EXPECT_NE(stats.find("Pool                   Used  Total Watermark Errors  %Util\e[0K\r\n"), std::string::npos);
        EXPECT_NE(stats.find("PBUF_POOL                 0     32"), std::string::npos) << stats;
        const std::string help = client.exchange("netstat -x\r");
        EXPECT_EQ(help, std::string("netstat -x\r\nUnknown argument: -x\r\nUsage: netstat [options]\r\n"
                                    "Print network stack state.\r\nOptions:\r\n"
                                    "  -c, --continuous    Continuous output mode (refresh every 1s)\r\n"
                                    "  -s, --stats         Show lwIP buffer statistics\r\n"
                                    "  -h, --help          Show this help message\r\n") +
                            kPrompt);
    });
}

TEST_F(CliSocket, NetstatContinuousRedrawsEverySecondUntilCtrlC) {
    run([] {
        Client client(&g_usb, "10.0.2.1");
        teko_delay_ms(100);
        client.take();
        // In 2500 ms the table is drawn at about 0, 1 and 2 seconds, which makes the three passes
        // counted below.
        const std::string got = client.exchange("netstat -s -c\r", 2500);
        size_t passes = 0;
        for(size_t at = got.find("\e[1;1HPool"); at != std::string::npos; at = got.find("\e[1;1HPool", at + 1)) {
            passes++;
        }
        EXPECT_EQ(passes, 3u);
        // Ctrl-C, followed by a wait longer than one refresh period.
        const std::string rest = client.exchange("\x03", 1200);
        EXPECT_EQ(rest.substr(rest.size() - 5), kPrompt);
    });
}

struct PoolCase {
    int used;
    bool overloaded;
};

class NetstatOverload : public CliSocket, public ::testing::WithParamInterface<PoolCase> {};

// PBUF_POOL has 32 buffers: 28 is 87 %, 27 is 84 %.
TEST_P(NetstatOverload, ThresholdIsEightyFivePercent) {
    run([] {
        std::vector<struct pbuf*> held;
        LOCK_TCPIP_CORE();
        for(int i = 0; i < GetParam().used; i++) held.push_back(pbuf_alloc(PBUF_RAW, 64, PBUF_POOL));
        UNLOCK_TCPIP_CORE();
        // Created after start-up and inside the run, so the log holds only what the two calls
        // write. The silent call comes first, while the log can still be checked for being empty.
        sim_test::LogCapture log;
        EXPECT_EQ(netstat_is_overloaded(NetstatLogNever), GetParam().overloaded);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(netstat_is_overloaded(NetstatLogOnOverload), GetParam().overloaded);
        // 28 / 32 is 87.5 %, logged as 87: the fraction is cut off. The text fits this one case;
        // with 32 buffers the figures differ, so only the return value is checked there.
        EXPECT_EQ(log.text().find("Overload: pool PBUF_POOL: 28/32(87% >= 85%)") != std::string::npos,
                  GetParam().used == 28)
            << log.text();
        LOCK_TCPIP_CORE();
        for(struct pbuf* p : held) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
    });
}

// The ends of the range, nothing taken and the whole pool taken, next to the two counts around the
// threshold.
INSTANTIATE_TEST_SUITE_P(Netstat, NetstatOverload,
                         ::testing::Values(PoolCase{0, false}, PoolCase{27, false}, PoolCase{28, true},
                                           PoolCase{32, true}));

// Works on names alone, so it needs no run() and no network stack. The trailing space shows that a
// prefix match is not enough, and TCP_PCB that not every lwIP pool counts.
TEST_F(CliSocket, MonitoredPoolsByExactName) {
    EXPECT_TRUE(netstat_is_pool_monitored("NETCONN"));
    EXPECT_TRUE(netstat_is_pool_monitored("SYS_TIMEOUT"));
    EXPECT_TRUE(netstat_is_pool_monitored("PBUF_POOL"));
    EXPECT_FALSE(netstat_is_pool_monitored("PBUF_POOL "));
    EXPECT_FALSE(netstat_is_pool_monitored("TCP_PCB"));
}

} // namespace
