// The web server as a client sees it: the simulator program in real time, its forwarded loopback port, and one
// keep-alive connection asking GET /api/version again and again, then a 1 MiB static file. The reference is the
// same client against a minimal HTTP server of this program on loopback that answers the same bytes.

#include <benchmark/benchmark.h>

#include "sim_program.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Each rate comes from one timed run of this many requests on a single connection, so the cost of
// connecting stays out of the figures.
constexpr int kVersionRequests = 2000;
constexpr int kFileRounds = 8;
constexpr size_t kFileSize = 1024 * 1024;
const char kVersionBody[] = "{\"api_semver\":\"27.15.0\"}\n";

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connect_to(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = sim_program::loopback(port);
    if(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // Without TCP_NODELAY a small request could be held back until earlier data is acknowledged,
    // and the rate would then show that wait instead of the server's speed.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// send() may take only part of the text, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL turns a connection closed by the peer into a false return; without it SIGPIPE would
// end the whole process.
bool send_all(int fd, const std::string& text) {
    for(size_t at = 0; at < text.size();) {
        const ssize_t sent = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if(sent <= 0) return false;
        at += size_t(sent);
    }
    return true;
}

// One reply on a keep-alive connection: its head, then Content-Length bytes of body; -1 on failure.
long read_reply(int fd, std::string& pending) {
    // pending carries over between calls on the same connection: bytes received beyond one reply
    // are the start of the next, so the caller must pass the same string each time. Offset 0 of it
    // is always the start of a reply.
    size_t head_end;
    char buffer[65536];
    while((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if(got <= 0) return -1;
        pending.append(buffer, size_t(got));
    }
    // The field is matched with exactly this spelling, and a match beyond the head is refused
    // because it would be body text. The 16 skipped below is the length of "Content-Length: ", and
    // stoul stops at the carriage return after the digits.
    const size_t field = pending.find("Content-Length: ");
    if(field == std::string::npos || field > head_end) return -1;
    const size_t length = std::stoul(pending.substr(field + 16));
    // The 4 is the blank line that ends the head. With head_end at 150 and a length of 25, the
    // reply takes 179 bytes, and byte 179 would belong to the next one.
    const size_t total = head_end + 4 + length;
    while(pending.size() < total) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if(got <= 0) return -1;
        pending.append(buffer, size_t(got));
    }
    pending.erase(0, total);
    return long(length);
}

struct Rates {
    double requests_per_s = 0;
    double file_MBps = 0;
};

// Runs both request series over one connection. A failure ends the run early and leaves the rates
// not yet reached at 0, which the report takes as no result.
Rates measure(uint16_t port) {
    Rates rates;
    const int fd = connect_to(port);
    if(fd < 0) return rates;
    std::string pending;
    const std::string version = "GET /api/version HTTP/1.1\r\nHost: bench\r\n\r\n";
    auto start = std::chrono::steady_clock::now();
    for(int i = 0; i < kVersionRequests; i++) {
        // The body length must equal that of kVersionBody, 25 bytes without the terminating null.
        // A server reporting a version text of another length therefore counts as failed, so the
        // two must be kept in step.
        if(!send_all(fd, version) || read_reply(fd, pending) != long(sizeof(kVersionBody) - 1)) {
            close(fd);
            return rates;
        }
    }
    rates.requests_per_s =
        kVersionRequests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // "identity" asks for the file uncompressed. A compressed body would have a length other than
    // kFileSize and end the run.
    const std::string file = "GET /big.bin HTTP/1.1\r\nHost: bench\r\nAccept-Encoding: identity\r\n\r\n";
    start = std::chrono::steady_clock::now();
    for(int i = 0; i < kFileRounds; i++) {
        if(!send_all(fd, file) || read_reply(fd, pending) != long(kFileSize)) {
            close(fd);
            return rates;
        }
    }
    // Megabytes are decimal here: 8 rounds of 1048576 bytes are 8.39 MB, so half a second gives
    // about 16.8 MB/s.
    rates.file_MBps = kFileRounds * double(kFileSize) / 1e6 /
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    return rates;
}

// The floor: answers each request at once from memory, one connection at a time.
class HostServer {
  public:
    HostServer() : file_(kFileSize, 'x') {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address = sim_program::loopback();
        socklen_t size = sizeof(address);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 4);
        // The port is read back from the bound socket, and size must hold the size of the address
        // beforehand. Since the socket already listens, a client can connect as soon as the
        // constructor returns, even before the thread reaches accept().
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Started last, because serve() uses listener_, file_ and stop_ from its first steps.
        thread_ = std::thread([this] { serve(); });
    }
    ~HostServer() {
        stop_ = true;
        // shutdown() wakes a thread blocked in accept(), which closing the descriptor alone need
        // not do. join() also waits for a connection still being served, so clients must have
        // closed theirs by now; measure() does so on every path.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

  private:
    void serve() {
        while(!stop_) {
            const int fd = accept(listener_, nullptr, nullptr);
            if(fd < 0) return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            std::string pending;
            char buffer[4096];
            for(;;) {
                // A request may arrive in pieces, or several in one read. Only a complete head is
                // answered, and what follows it stays in pending for the next turn. GET requests
                // have no body, so dropping the head drops the whole request.
                size_t end = pending.find("\r\n\r\n");
                if(end == std::string::npos) {
                    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
                    if(got <= 0) break;
                    pending.append(buffer, size_t(got));
                    continue;
                }
                const bool big = pending.compare(0, 12, "GET /big.bin") == 0;
                pending.erase(0, end + 4);
                const std::string body = big ? file_ : std::string(kVersionBody);
                std::string reply = "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-"
                                    "Headers: *\r\nContent-Type: application/json\r\nContent-Length: ";
                reply += std::to_string(body.size());
                reply += "\r\n\r\n";
                reply += body;
                // Head and body go out as one string, so a small reply isn't split into two
                // writes.
                if(!send_all(fd, reply)) break;
            }
            close(fd);
        }
    }

    std::string file_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_WebServerThroughForwardedPort(benchmark::State& state) {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char pattern[] = "/tmp/velmora-bench-web-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string www = root + "/state/fat/part2/apps_assets/web_server/www";
    const uint16_t port = sim_program::free_port();
    sim_program::Started sim =
        sim_program::start({"--state", root + "/state", "--time", "real", "--forward", std::to_string(port) + ":80"});
    bool up = false;
    // Waits for up to 600 pauses of 100 ms, about a minute, plus the time of the attempts. Each
    // attempt uses a new connection and an empty pending, so a half-read reply can't spoil the
    // next one.
    for(int attempt = 0; attempt < 600 && !up; attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = connect_to(port);
        std::string pending;
        up = fd >= 0 && send_all(fd, "GET /api/version HTTP/1.1\r\n\r\n") && read_reply(fd, pending) > 0;
        if(fd >= 0) close(fd);
    }
    std::filesystem::create_directories(www);
    sim_program::write_file(www + "/big.bin", std::string(kFileSize, 'x'));
    HostServer host;
    Rates ours, reference;
    for(auto _ : state) {
        // The loop is left with break, not return, so that the simulator is still stopped and its
        // directory removed below.
        if(!up) {
            state.SkipWithError("the simulator's server did not answer");
            break;
        }
        ours = measure(port);
        reference = measure(host.port());
    }
    // The state directory belongs to the running simulator, so it is removed only after the
    // process has been told to stop and finish() has returned.
    kill(sim.pid, SIGINT);
    sim_program::finish(sim);
    std::filesystem::remove_all(root);
    state.counters["version_req_per_s"] = ours.requests_per_s;
    state.counters["host_version_req_per_s"] = reference.requests_per_s;
    state.counters["static_MBps"] = ours.file_MBps;
    state.counters["host_static_MBps"] = reference.file_MBps;
    std::printf("GET /api/version keep-alive: %.0f requests/s, host server %.0f requests/s, ratio %.4f\n",
                ours.requests_per_s, reference.requests_per_s,
                reference.requests_per_s > 0 ? ours.requests_per_s / reference.requests_per_s : 0.0);
    std::printf("1 MiB static file: %.2f MB/s, host server %.2f MB/s, ratio %.4f\n", ours.file_MBps,
                reference.file_MBps, reference.file_MBps > 0 ? ours.file_MBps / reference.file_MBps : 0.0);
}
// One iteration is enough, as measure() repeats the requests itself. Real time is used because the
// work is done in another process and in the host server's thread, which this thread's CPU time
// would leave out.
BENCHMARK(BM_WebServerThroughForwardedPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
