// Throughput of the USB network as a person measures it: the simulator's stack in real time, the simulated
// computer with its forwarded loopback port, and Debian's iperf 2 client running a 10-second TCP test against
// the device's iperf server through 127.0.0.1.

#include <benchmark/benchmark.h>

#include <sim_test.h>
#include <sim_usb_host.h>
#include <sim_usb_network_peer.h>

#include "usb_network_i.h"

#include <network.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_version.h>
#include <usb_dcd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

extern "C" void usb_network_settings_load(UsbNetworkSettings* settings) {
    usb_network_settings_defaults(settings);
}

namespace {

constexpr uint16_t kHostPort = 15001; // apart from a simulator's default 5001 that may run alongside

// iperf's CSV report: the last field of the last line is bits per second.
double run_iperf(int seconds) {
    std::string command =
        "iperf -c 127.0.0.1 -p " + std::to_string(kHostPort) + " -t " + std::to_string(seconds) + " -y C 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if(pipe == nullptr) return -1;
    char line[512];
    std::string last;
    while(std::fgets(line, sizeof(line), pipe) != nullptr) last = line;
    pclose(pipe);
    size_t comma = last.rfind(',');
    return comma == std::string::npos ? -1 : std::stod(last.substr(comma + 1));
}

void BM_IperfTcpThroughForwardedPort(benchmark::State& state) {
    teko_log_init();
    teko_thread_init();
    teko_record_init();
    teko_hal_version_init();
    double bits_per_second = -1;
    for(auto _ : state) {
        sim_test::Options options;
        options.clock = SimClockModeReal;
        sim_test::run(
            [&] {
                static SimUsbLink link;
                usb_dcd_register(0, link.dcd());
                network_on_system_start();
                teko_thread_start(teko_thread_alloc_service("USBSrv", 4096, usb_srv, nullptr));
                SimUsbHost host(link);
                host.attach(UsbSpeedHigh);
                SimUsbNetworkPeer peer(host, {{kHostPort, 5001}});
                peer.start();
                for(int i = 0; i < 1000 && !peer.forwarding(); i++) vTaskDelay(pdMS_TO_TICKS(10));
                if(!peer.forwarding()) return;
                std::atomic<bool> done{false};
                std::thread client([&] {
                    bits_per_second = run_iperf(10);
                    done = true;
                });
                while(!done) vTaskDelay(pdMS_TO_TICKS(50));
                client.join();
                peer.stop();
            },
            options);
    }
    if(bits_per_second < 0) state.SkipWithError("iperf did not complete (is Debian's iperf installed?)");
    state.counters["Mbit/s"] = bits_per_second / 1e6;
}
BENCHMARK(BM_IperfTcpThroughForwardedPort)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
