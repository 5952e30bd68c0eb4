// Network bring-up: the stack's start, the record "network", the per-thread registration and the interface names.
// The stack keeps process-wide state, so every case runs in a process of its own (as ctest runs them).

#include <crash_test.h>
#include <gtest/gtest.h>

#include <sim_test.h>

#include <network.h>

#include <lwip/netif.h>
#include <lwip/sys.h>
#include <lwip/tcpip.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// netif_add wants an init function. This one succeeds and sets nothing, so the interface has no
// name until a test assigns one.
err_t plain_init(struct netif*) {
    return ERR_OK;
}

class NetworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
    }

    // Runs the start-up hook, then `body` with the record "network" open.
    static void run(const std::function<void(Network*)>& body) {
        // The hook must run before the record is opened, as it is what publishes it. The record is
        // closed only after `body` has finished with the handle.
        sim_test::run([&] {
            network_on_system_start();
            auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
            body(network);
            teko_record_close(RECORD_NETWORK);
        });
    }
};

TEST_F(NetworkTest, HookPublishesTheMarkerAndRegistersThreads) {
    run([](Network* network) {
        // The handle is a fixed number used as a token, not the address of an object, so it must
        // never be dereferenced.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(network), 0xD00DADu);
        // lwIP's blocking calls use a semaphore kept per thread. It is null before registration,
        // exists between init and deinit, and is gone again afterwards.
        EXPECT_EQ(sys_arch_netconn_sem_get(), nullptr);
        network_init_current_thread(network);
        EXPECT_NE(sys_arch_netconn_sem_get(), nullptr);
        network_deinit_current_thread(network);
        EXPECT_EQ(sys_arch_netconn_sem_get(), nullptr);
    });
}

TEST_F(NetworkTest, InterfaceIsFoundOnlyOnceNamed) {
    run([](Network*) {
        // Static, since the stack links the structure itself into its interface list, and zeroed,
        // so it starts without a name.
        static struct netif wifi;
        ip4_addr_t any;
        ip4_addr_set_zero(&any);
        // Held for the whole sequence, because adding, finding, naming and removing interfaces
        // touch lists that the stack's own thread uses.
        LOCK_TCPIP_CORE();
        netif_add(&wifi, &any, &any, &any, nullptr, plain_init, tcpip_input);
        EXPECT_EQ(network_find_netif(NetworkNetifWifi), nullptr);
        network_netif_assign_name(&wifi, NetworkNetifWifi);
        // The name is two characters without a terminator, hence the explicit length.
        EXPECT_EQ(std::string(wifi.name, 2), "WL");
        EXPECT_EQ(network_find_netif(NetworkNetifWifi), &wifi);
        EXPECT_EQ(network_find_netif(NetworkNetifUsb), nullptr);
        // A new name replaces the old one, so the same interface is then found as USB and no
        // longer as WiFi.
        network_netif_assign_name(&wifi, NetworkNetifUsb);
        EXPECT_EQ(std::string(wifi.name, 2), "EX");
        EXPECT_EQ(network_find_netif(NetworkNetifUsb), &wifi);
        EXPECT_EQ(network_find_netif(NetworkNetifWifi), nullptr);
        netif_remove(&wifi);
        UNLOCK_TCPIP_CORE();
    });
}

struct MisuseCase {
    const char* name;
    void (*misuse)(Network* network);
    // GoogleTest finds this by argument lookup and prints the case's name in place of its raw
    // bytes.
    friend void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }
};

class NetworkMisuse : public NetworkTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(NetworkMisuse, IsFatal) {
    // In this style the child process starts the test binary afresh and does not continue from a
    // bare fork, which matters for code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(run([](Network* network) { GetParam().misuse(network); }), "CRASH.*teko_check failed");
}

INSTANTIATE_TEST_SUITE_P(
    Network, NetworkMisuse,
    ::testing::Values(MisuseCase{"InitWithAnotherHandle",
                                 [](Network* network) {
                                     // One more than the token: not null, yet still refused, so
                                     // the check compares the value and does not merely test for
                                     // null.
                                     network_init_current_thread(
                                         reinterpret_cast<Network*>(reinterpret_cast<uintptr_t>(network) + 1));
                                 }},
                      MisuseCase{"DeinitWithNull", [](Network*) { network_deinit_current_thread(nullptr); }},
                      MisuseCase{"NameOnNullInterface",
                                 [](Network*) { network_netif_assign_name(nullptr, NetworkNetifUsb); }},
                      MisuseCase{"NameOutOfRange",
                                 [](Network*) {
                                     static struct netif nif;
                                     // NetworkNetifCount is one past the last interface, the
                                     // smallest index that must be refused.
                                     network_netif_assign_name(&nif, NetworkNetifCount);
                                 }},
                      MisuseCase{"FindOutOfRange",
                                 [](Network*) {
                                     // Taken as in any proper lookup, so that the index is the
                                     // only thing wrong. No unlock follows because the call must
                                     // not return.
                                     LOCK_TCPIP_CORE();
                                     network_find_netif(NetworkNetifCount);
                                 }}),
    [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

} // namespace
