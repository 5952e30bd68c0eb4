// Throughput of the Wi-Fi network as a person measures it: the simulator program in real time joined to the
// access point, Debian's iperf 2 client through the Wi-Fi forward (slirp, the access point, the co-processor's
// channel 2 at 11,250,000 baud, the interface "WL" and lwIP's iperf server), one stream for 10 s three times.
// The reference is the same client through the USB forward of the same device in the same run; beside it, what
// the link's frames can carry of TCP payload.

#include <benchmark/benchmark.h>

#include <iperf_client.h>
#include <scratch_folder.h>

#include "sim_program.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kSavedOffice =
    "{\"version\":1,\"values\":{\"credentials\":{\"ssid\":\"Office\",\"passphrase\":\"secret\",\"security\":\"wpa2\"},"
    "\"ip_config\":{\"management\":\"dhcp\",\"type\":\"v4\",\"ipv4\":{\"address\":\"0.0.0.0\",\"mask\":\"0.0.0.0\","
    "\"gateway\":\"0.0.0.0\"},\"ipv6\":{\"local\":\"::\",\"global\":\"::\",\"gateway\":\"::\"}}}}";
// A link frame of 1024 bytes at 10 bits a byte carries one Ethernet frame of at most 1019 bytes: a TCP segment of
// the interface's MSS (1005 - 40) in each.
constexpr double kLinkPayloadMbit = 11.25e6 / 10.0 / 1024.0 * 965.0 * 8.0 / 1e6;

bool reachable(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = sim_program::loopback(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

void BM_IperfTcpOverWifi(benchmark::State& state) {
    const sim_test::ScratchFolder root("velmora-bench-wifi");
    if(root.path().empty()) {
        state.SkipWithError("cannot make a state folder");
        return;
    }
    const std::string folder = root.path() + "/state";
    sim_program::boot(folder, 500);
    sim_program::write_file(folder + "/wifi-access-points.txt", "Office\twpa2\tsecret\t52\t1\n");
    std::filesystem::create_directories(folder + "/fat/part2/apps_data/wifi");
    sim_program::write_file(folder + "/fat/part2/apps_data/wifi/settings.json", kSavedOffice);
    const uint16_t usb = sim_program::free_port(), wifi = sim_program::free_port();
    sim_program::Started sim =
        sim_program::start({"--state", folder, "--time", "real", "--forward", std::to_string(usb) + ":5001",
                            "--wifi-forward", std::to_string(wifi) + ":5001"});
    // Its output is read as it comes: a full pipe would hold the simulator.
    std::thread reader([&sim] {
        char buffer[4096];
        ssize_t got;
        while((got = read(sim.output, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
        }
    });
    bool up = false;
    for(int attempt = 0; attempt < 600 && !up; attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = reachable(wifi) && reachable(usb);
    }
    iperf_client::Result over_wifi, over_usb;
    for(auto _ : state) {
        if(!up) {
            state.SkipWithError("the simulator did not join the access point");
            break;
        }
        std::vector<iperf_client::Result> wifis, usbs;
        for(int i = 0; i < 3; i++) wifis.push_back(iperf_client::run(wifi, 10, 1));
        for(int i = 0; i < 3; i++) usbs.push_back(iperf_client::run(usb, 10, 1));
        over_wifi = iperf_client::median(wifis);
        over_usb = iperf_client::median(usbs);
    }
    kill(sim.pid, SIGINT);
    reader.join();
    close(sim.output);
    waitpid(sim.pid, nullptr, 0);
    std::erase(sim_program::unfinished(), sim.pid);
    if(up && (over_wifi.total < 0 || over_usb.total < 0))
        state.SkipWithError("iperf did not complete (is Debian's iperf installed?)");
    state.counters["wifi_Mbit/s"] = over_wifi.total / 1e6;
    state.counters["usb_Mbit/s"] = over_usb.total / 1e6;
    state.counters["link_payload_Mbit/s"] = kLinkPayloadMbit;
    std::printf("iperf over Wi-Fi: %.2f Mbit/s (%.2f of the link's TCP payload, %.2f Mbit/s); over USB %.1f Mbit/s\n",
                over_wifi.total / 1e6, over_wifi.total / 1e6 / kLinkPayloadMbit, kLinkPayloadMbit,
                over_usb.total / 1e6);
}
BENCHMARK(BM_IperfTcpOverWifi)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
