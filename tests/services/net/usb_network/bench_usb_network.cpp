// Throughput of the USB network as a person measures it: the simulator's stack in real time, the simulated
// computer with its forwarded loopback port, and Debian's iperf 2 client running 10-second TCP tests against
// the device's iperf server through 127.0.0.1: one stream, then four in parallel, three times each (medians).

#include <benchmark/benchmark.h>

#include <iperf_client.h>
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kHostPort = 15001; // apart from a simulator's default 5001 that may run alongside

void BM_IperfTcpThroughForwardedPort(benchmark::State& state) {
    teko_log_init();
    teko_thread_init();
    teko_record_init();
    teko_hal_version_init();
    iperf_client::Result one, four;
    std::vector<double> fairness;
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
                    std::vector<iperf_client::Result> ones, fours;
                    for(int i = 0; i < 3; i++) ones.push_back(iperf_client::run(kHostPort, 10, 1));
                    for(int i = 0; i < 3; i++) fours.push_back(iperf_client::run(kHostPort, 10, 4));
                    one = iperf_client::median(ones);
                    four = iperf_client::median(fours);
                    for(const iperf_client::Result& run : fours) fairness.push_back(run.slowest() / run.fastest());
                    done = true;
                });
                while(!done) vTaskDelay(pdMS_TO_TICKS(50));
                client.join();
                peer.stop();
            },
            options);
    }
    if(one.total < 0 || four.total < 0) state.SkipWithError("iperf did not complete (is Debian's iperf installed?)");
    std::sort(fairness.begin(), fairness.end());
    state.counters["one_stream_Mbit/s"] = one.total / 1e6;
    state.counters["four_streams_Mbit/s"] = four.total / 1e6;
    // Of the median four-stream run; the slowest stream's share of the fastest, median of the three runs.
    state.counters["four_slowest_Mbit/s"] = four.slowest() / 1e6;
    state.counters["four_fastest_Mbit/s"] = four.fastest() / 1e6;
    state.counters["four_slowest_of_fastest"] = fairness.empty() ? -1 : fairness[fairness.size() / 2];
}
BENCHMARK(BM_IperfTcpThroughForwardedPort)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
