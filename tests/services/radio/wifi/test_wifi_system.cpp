// Wi-Fi in the simulator program, as a person uses it: the status bar as the radio joins and loses the network
// (virtual time, a script), and in real time the API over the forwarded ports of both networks with curl, the
// device found by dig with legacy unicast queries on either network, a silent co-processor and a restart.

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

// Pixels taken from the right edge of the back display. The golden images are of this width, so
// changing it means making them again.
constexpr uint32_t kBackStatusBarWidth = 12;
// One access point per line with tabs between the fields. The 52 comes back from the API as an
// rssi of -52, and the password has to match the one in the saved settings and in the connect
// requests.
constexpr const char* kAccessPoints = "Office\twpa2\tsecret\t52\t1\n";
constexpr const char* kSavedOffice =
    "{\"version\":1,\"values\":{\"credentials\":{\"ssid\":\"Office\",\"passphrase\":\"secret\",\"security\":\"wpa2\"},"
    "\"ip_config\":{\"management\":\"dhcp\",\"type\":\"v4\",\"ipv4\":{\"address\":\"0.0.0.0\",\"mask\":\"0.0.0.0\","
    "\"gateway\":\"0.0.0.0\"},\"ipv6\":{\"local\":\"::\",\"global\":\"::\",\"gateway\":\"::\"}}}}";

// Returns what the command wrote to its standard output, and an empty string if it could not be
// started. The exit status is discarded, so callers judge by the text alone.
std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if(!pipe) return out;
    char buffer[4096];
    size_t got;
    while((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A state folder with a card, the access point in range and, when `saved`, the network saved to join.
void prepare(const std::string& state, bool saved) {
    // The first short run has to finish before the files are written: it creates the state folder
    // they go into, and the next start is the one meant to find them.
    const sim_program::Result first = sim_program::boot(state, 500);
    ASSERT_EQ(0, first.exit_code) << first.output;
    sim_program::write_file(state + "/wifi-access-points.txt", kAccessPoints);
    if(saved) {
        std::filesystem::create_directories(state + "/fat/part2/apps_data/wifi");
        sim_program::write_file(state + "/fat/part2/apps_data/wifi/settings.json", kSavedOffice);
    }
}

// Cuts the right-hand column out of the screenshot, so the golden comparison does not depend on
// the rest of the screen.
sim_png::Image back_status_bar(const std::string& state) {
    sim_png::Image back;
    std::string error;
    EXPECT_TRUE(sim_png::read_file(state + "/display-back.png", back, error)) << error;
    sim_png::Image column{kBackStatusBarWidth, back.height, back.channels, {}};
    for(uint32_t y = 0; y < back.height; y++) {
        // Start of the column in row y, counted in bytes. With an image 160 wide and 4 channels,
        // for example, row 2 starts at (2 * 160 + 160 - 12) * 4 = 1872, and the 48 bytes from
        // there are copied.
        const auto row = back.pixels.begin() + (y * back.width + back.width - kBackStatusBarWidth) * back.channels;
        column.pixels.insert(column.pixels.end(), row, row + kBackStatusBarWidth * back.channels);
    }
    return column;
}

class WifiSystem : public sim_program::Folders {};

TEST_F(WifiSystem, TheStatusBarShowsTheRadioJoinedAndRejoining) {
    struct Case {
        const char* name;
        const char* script;
        const char* golden;
    };
    // Both screenshots are taken at 3000, just before the run ends at 3010. In the second case the
    // access point goes away at 2500, late enough for the join to be over and early enough for the
    // icon to have changed.
    const Case cases[] = {
        {"joined", "@3000 screenshot\n", "sim_status_bar_back_wifi"},
        {"rejoining", "@2500 wifi ap drop\n@3000 screenshot\n", "sim_status_bar_back_wifi_rejoining"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a state folder of its own, so the second does not start from what the
        // first left behind.
        const std::string state = folder(c.name);
        prepare(state, true);
        sim_program::write_file(folder(std::string(c.name) + ".script"), c.script);
        const sim_program::Result run =
            sim_program::boot(state, 3010, {"--script", folder(std::string(c.name) + ".script")});
        EXPECT_EQ(0, run.exit_code) << run.output;
        // Required in the rejoining case too: it shows that the radio had joined before the drop,
        // so the icon is not that of a first attempt.
        EXPECT_NE(std::string::npos, run.output.find("Connection success")) << run.output;
        EXPECT_TRUE(golden::matches(c.golden, back_status_bar(state)));
    }
}

// A simulator in real time with the API and mDNS forwarded on both networks.
class WifiRealTime : public sim_program::Folders {
  protected:
    // A skip here keeps the test body from running, but TearDown() is still called. The state is
    // prepared without a saved network, so each test begins disconnected.
    void SetUp() override {
        Folders::SetUp();
        if(!installed("curl")) GTEST_SKIP() << "curl is not installed (bash scripts/setup.sh installs it)";
        state_ = folder("state");
        prepare(state_, false);
    }

    // Starts the simulator; a port found free may be taken by another program before it binds it: it then ends
    // at once and is started again on others.
    void start() {
        up_ = false;
        for(int attempt = 0; attempt < 3 && !up_; attempt++) {
            // All five ports are picked anew on each attempt, because it is not known which of
            // them was taken.
            usb_ = sim_program::free_port();
            usb_cli_ = sim_program::free_port();
            usb_mdns_ = sim_program::free_port();
            wifi_ = sim_program::free_port();
            wifi_mdns_ = sim_program::free_port();
            started_ = sim_program::start({"--state", state_, "--time", "real", "--run-for", "300000", "--forward",
                                           std::to_string(usb_) + ":80", "--forward", std::to_string(usb_cli_) + ":23",
                                           "--forward", std::to_string(usb_mdns_) + ":5353/udp", "--wifi-forward",
                                           std::to_string(wifi_) + ":80", "--wifi-forward",
                                           std::to_string(wifi_mdns_) + ":5353/udp"});
            // Cleared for the new process; a value left from the previous attempt would make
            // running() report it as gone.
            exited_ = false;
            // Its output is read as it comes: a full pipe would hold the simulator.
            reader_ = std::thread([this] {
                char buffer[4096];
                ssize_t got;
                // Ends when the simulator closes its end of the pipe or on a real read error; an
                // interrupted read is tried again. stop() relies on this end to join the thread.
                while((got = read(started_.output, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
                    std::lock_guard lock(output_mutex_);
                    if(got > 0) output_.append(buffer, size_t(got));
                }
            });
            // Up to 600 tries with 100 ms between them, so at least a minute before giving up. If
            // the process has ended, running() stops the wait at once and the next attempt begins.
            for(int i = 0; i < 600 && !up_ && running(); i++) {
                up_ = curl("-o /dev/null -w '%{http_code}' " + url(usb_, "/api/version")) == "200";
                if(!up_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if(!up_) stop();
        }
        ASSERT_TRUE(up_) << output_.substr(output_.size() > 4000 ? output_.size() - 4000 : 0);
    }
    // With WNOHANG, waitpid() returns 0 while the process is alive. Any other result is remembered
    // in `exited_`, because a process that has been reaped must not be waited for or signalled
    // again: its number may already belong to another.
    bool running() {
        exited_ = exited_ || waitpid(started_.pid, nullptr, WNOHANG) != 0;
        return !exited_;
    }
    // The order matters. The signal makes the simulator end, which closes the pipe and lets the
    // reader finish; only then is the descriptor closed, so it is not pulled from under a read.
    // Setting the pid to -1 makes a second call harmless, as when a test stops the simulator
    // before TearDown() does.
    void stop() {
        if(started_.pid <= 0) return;
        if(!exited_) kill(started_.pid, SIGINT);
        reader_.join();
        close(started_.output);
        if(!exited_) waitpid(started_.pid, nullptr, 0);
        std::erase(sim_program::unfinished(), started_.pid);
        started_.pid = -1;
    }
    void TearDown() override {
        // Stopped before the output is printed: once the reader is joined the text is complete and
        // can be read without the lock.
        stop();
        if(HasFailure())
            std::fprintf(stderr, "%s\n", output_.substr(output_.size() > 6000 ? output_.size() - 6000 : 0).c_str());
        Folders::TearDown();
    }

    // The single quotes are for the shell that runs curl, so the path must not contain one.
    static std::string url(uint16_t port, const std::string& path) {
        return "'http://127.0.0.1:" + std::to_string(port) + path + "'";
    }
    // The limit of 40 seconds has to stay above the service's own answer timeout, or the silent
    // radio test would see an empty reply instead of the error.
    static std::string curl(const std::string& arguments) { return shell("curl -s --max-time 40 " + arguments); }
    // The body and, after a blank, the status code.
    std::string api(const std::string& method, const std::string& path, const std::string& body = "") {
        // The body goes to the shell in single quotes and so must not contain any. A success reads
        // as {"result":"OK"}, a line break, a blank and 200.
        return curl("-X " + method + (body.empty() ? "" : " -d '" + body + "'") + " -w ' %{http_code}' " +
                    url(usb_, "/api/" + path));
    }
    std::string control(const std::string& line) { return sim_program::control(state_, line + "\n"); }
    // Asks over the USB port, so it works whatever the radio is doing. Without a usable reply, as
    // during a restart, it returns an empty string, which the waiting loops take as "not yet".
    std::string state() {
        const std::smatch found = match(api("GET", "wifi/status"), "\"state\":\\s*\"([a-z]+)\"");
        return found.empty() ? "" : found[1].str();
    }
    // Waits (real time) until the state is `wanted`.
    bool wait_for(const std::string& wanted) {
        // 300 tries with 100 ms between them: at least 30 seconds, plus the time the requests
        // take.
        for(int i = 0; i < 300; i++) {
            if(state() == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static std::smatch match(const std::string& text, const std::string& pattern) {
        // A match result only points into the text it was searched in, so that text has to outlive
        // the call. The next call overwrites it, so a result must be used before match() or
        // state() is called again.
        static std::string kept;
        kept = text;
        std::smatch found;
        std::regex_search(kept, found, std::regex(pattern));
        return found;
    }
    std::string dig(uint16_t port, const std::string& arguments) {
        return shell("dig +time=2 +tries=3 @127.0.0.1 -p " + std::to_string(port) + " " + arguments);
    }
    // A restart typed on the command line, once its shell has greeted (what comes before is not read).
    void reboot() {
        // The second pause keeps the connection open after the command, so the shell has time to
        // take it.
        shell("(sleep 1; printf 'power reboot\\r'; sleep 1) | nc -q 1 127.0.0.1 " + std::to_string(usb_cli_) +
              " >/dev/null");
    }
    std::string settings_file() { return sim_program::read_file(state_ + "/fat/part2/apps_data/wifi/settings.json"); }
    // `ip_config` is put in as it is and must be a complete JSON object; the SSID is always that
    // of the prepared access point.
    static std::string connect_body(const std::string& password, const std::string& ip_config) {
        return "{\"ssid\":\"Office\",\"password\":\"" + password +
               "\",\"security\":\"WPA2\",\"ip_config\":" + ip_config + "}";
    }

    std::string state_;
    uint16_t usb_ = 0, usb_cli_ = 0, usb_mdns_ = 0, wifi_ = 0, wifi_mdns_ = 0;
    sim_program::Started started_;
    bool up_ = false;
    // True once the process has been reaped; running() sets it and stop() reads it.
    bool exited_ = false;
    std::thread reader_;
    std::mutex output_mutex_;
    std::string output_;
};

TEST_F(WifiRealTime, JoinsThroughTheApiIsFoundOnBothNetworksAndFollowsTheAccessPoint) {
    start();
    control("wifi ap add 100%_free open");
    EXPECT_EQ("disconnected", state());
    // The scan has to come before the join, as it is refused once connected. It finds two
    // networks, the prepared one and the one just added.
    const std::string networks = api("GET", "wifi/networks");
    EXPECT_NE(std::string::npos, networks.find("\"count\":\t2")) << networks;
    EXPECT_NE(std::string::npos, networks.find("\"ssid\":\t\"100%_free\"")) << networks;
    EXPECT_NE(std::string::npos, networks.find("\"rssi\":\t-52")) << networks;

    // Kept to compare with after the wrong password, so a failed join that saved its credentials
    // would show.
    const std::string before = settings_file();
    EXPECT_EQ("{\"error\":\"Authentication failed\"}\n 400",
              api("POST", "wifi/connect", connect_body("wrong", "{\"ip_method\":\"dhcp\"}")));
    EXPECT_EQ(before, settings_file()) << "a failed join changes nothing";
    EXPECT_EQ("{\"result\":\"OK\"}\n 200",
              api("POST", "wifi/connect", connect_body("secret", "{\"ip_method\":\"dhcp\"}")));
    const std::string status = api("GET", "wifi/status");
    for(const char* part : {"\"state\":\t\"connected\"", "\"ssid\":\t\"Office\"", "\"security\":\t\"WPA2\"",
                            "\"rssi\":\t-52", "\"ip_method\":\t\"dhcp\"", "\"address\":\t\"192.168.50.100\""}) {
        EXPECT_NE(std::string::npos, status.find(part)) << part << " in " << status;
    }
    // A first byte of 02 marks a locally administered address, one that belongs to no
    // manufacturer.
    EXPECT_FALSE(match(status, "\"bssid\":\\s*\"02(:[0-9A-F]{2}){5}\"").empty()) << status;
    // The comma ends the number: without it, channel 12 would pass as 1.
    EXPECT_FALSE(match(status, "\"channel\":\\s*([1-9]|1[01]),").empty()) << status;
    EXPECT_EQ(std::string::npos, status.find("secret"));
    EXPECT_EQ("{\"error\":\"Scan not possible when connected\"}\n 400", api("GET", "wifi/networks"));
    // The same request through the two forwarded ports: the answer depends on the network it came
    // in on.
    EXPECT_EQ("{\"type\":\"wifi\"}\n", curl(url(wifi_, "/api/transport")));
    EXPECT_EQ("{\"type\":\"usb\"}\n", curl(url(usb_, "/api/transport")));
    // Sent while connected, yet the answer is about the mask and not about being connected
    // already: the addresses are parsed before the state is looked at.
    EXPECT_EQ("{\"error\":\"Unable to parse 255.255.255 as a valid ip\"}\n 400",
              api("POST", "wifi/connect",
                  connect_body("secret", "{\"ip_method\":\"static\",\"address\":\"192.168.50.7\",\"mask\":"
                                         "\"255.255.255\",\"gateway\":\"192.168.50.1\"}")));
    // The radio's BLE and Matter answer over Wi-Fi too; a refused body is still read first.
    EXPECT_EQ("{\"result\":\"OK\"}\n 200", api("POST", "ble/enable"));
    EXPECT_EQ("{\"error\":\"Bad Request\"}\n 400", api("POST", "smart_home/switch", "{}"));
    EXPECT_EQ("{\"error\":\"Smart home unavailable\"}\n 503",
              api("POST", "smart_home/switch", "{\"startup\":\"sometimes\"}"));

    // Without dig only the discovery checks are left out; the rest of the test still runs.
    if(installed("dig")) {
        for(const uint16_t port : {usb_mdns_, wifi_mdns_}) {
            SCOPED_TRACE(port == usb_mdns_ ? "over USB" : "over Wi-Fi");
            const std::string ptr = dig(port, "_http._tcp.local PTR");
            EXPECT_FALSE(match(ptr, "PTR\\s+kestrin-[0-9a-f]{12}\\._http\\._tcp\\.local\\.").empty()) << ptr;
            EXPECT_FALSE(match(ptr, "TXT\\s+\"path=/\" \"name=Kestrin\"").empty()) << ptr;
            const std::string a = dig(port, "kestrin.local A");
            // The same name has a different address on each network: the device answers with the
            // one that can be reached from where the question came.
            EXPECT_NE(std::string::npos, a.find(port == usb_mdns_ ? "10.0.4.20" : "192.168.50.100")) << a;
        }
    }

    // A dropped access point keeps the service trying until it is restored, whereas a removed one
    // ends in disconnected. Each change takes a while to be noticed, hence the waits.
    control("wifi ap drop");
    EXPECT_TRUE(wait_for("reconnecting"));
    control("wifi ap restore");
    EXPECT_TRUE(wait_for("connected"));
    control("wifi ap remove");
    EXPECT_TRUE(wait_for("disconnected"));
}

TEST_F(WifiRealTime, ASilentRadioAndARestart) {
    start();
    EXPECT_EQ("{\"result\":\"OK\"}\n 200",
              api("POST", "wifi/connect", connect_body("secret", "{\"ip_method\":\"dhcp\"}")));
    // The saved network is joined at the next start by itself.
    reboot();
    // The flag is used again here for the result of the wait. While the simulator restarts,
    // state() is empty and the loop simply goes on.
    up_ = false;
    for(int i = 0; i < 300 && !up_; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up_ = state() == "connected";
    }
    EXPECT_TRUE(up_) << "joined again after the restart";
    // Leaving through the API forgets it.
    EXPECT_EQ("{\"result\":\"OK\"}\n 200", api("POST", "wifi/disconnect"));
    // The second request finds the service already disconnected, which shows that the first had
    // taken full effect before it was answered.
    EXPECT_EQ("{\"error\":\"Already disconnected\"}\n 400", api("POST", "wifi/disconnect"));

    control("wifi silent");
    // The service's answer timeout ends the wait (its length is checked in virtual time).
    EXPECT_EQ("{\"error\":\"Generic error\"}\n 503",
              api("POST", "wifi/connect", connect_body("secret", "{\"ip_method\":\"dhcp\"}")));
    EXPECT_EQ("disconnected", state());
    // The radio has to answer again before the restart; otherwise it would stay disconnected for
    // that reason and not because the network was forgotten.
    control("wifi silent off");
    reboot();
    // The state is "disconnected" before the restart as well, so without this pause the wait could
    // succeed on the old run.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(wait_for("disconnected"));
    // Stopping joins the reader thread, so the whole output is there before it is counted and
    // searched.
    stop();
    // At the first start, none saved; after the restart that joined, none; after the one that follows the leave.
    EXPECT_EQ(2u, sim_program::count(output_, "No SSID specified")) << "the forgotten network is not joined";
    EXPECT_EQ(std::string::npos, output_.find("secret")) << "the passphrase is never logged";
}

} // namespace
