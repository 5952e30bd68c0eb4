#pragma once

// The broker the cloud link's tests talk to: Debian's mosquitto on free loopback ports, from a config the test
// writes, with certificates made for the run by openssl: a CA, a server certificate for "broker.test" and a
// client certificate, all P-256. Listeners: plain MQTT, TLS, and TLS that requires a client certificate.
// A test without mosquitto or openssl skips (`available()`).

#include <temp_folder.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sim_test {

/** A TCP port on 127.0.0.1 that nothing listens on now. */
inline uint16_t free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(sin);
    uint16_t port = 0;
    if(bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0 &&
       getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &size) == 0) {
        port = ntohs(sin.sin_port);
    }
    close(fd);
    return port;
}

inline bool run_quiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** The run's certificates in a folder of their own: ca.crt, server.crt/key (CN and SAN broker.test),
 * client.crt/key, and other_ca.crt (a CA that signed nothing here). */
class TestCertificates {
  public:
    TestCertificates() : folder_("test_certs") {
        const std::string d = folder_.path();
        const std::string ec = "openssl ecparam -name prime256v1 -genkey -noout -out ";
        ok_ =
            run_quiet(ec + d + "/ca.key") && run_quiet(ec + d + "/other_ca.key") && run_quiet(ec + d + "/server.key") &&
            run_quiet(ec + d + "/client.key") &&
            run_quiet("openssl req -x509 -new -key " + d + "/ca.key -subj /CN=TestCA -days 2 -out " + d + "/ca.crt") &&
            run_quiet("openssl req -x509 -new -key " + d + "/other_ca.key -subj /CN=OtherCA -days 2 -out " + d +
                      "/other_ca.crt") &&
            sign("server", "broker.test", "subjectAltName=DNS:broker.test") && sign("client", "device", "");
    }
    bool ok() const { return ok_; }
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }
    std::string text(const std::string& name) const { return read_text_file(path(name)); }

  private:
    bool sign(const std::string& name, const std::string& cn, const std::string& ext) {
        const std::string d = folder_.path();
        std::string ext_file;
        if(!ext.empty()) {
            ext_file = d + "/" + name + ".ext";
            std::ofstream(ext_file) << ext << "\n";
        }
        return run_quiet("openssl req -new -key " + d + "/" + name + ".key -subj /CN=" + cn + " -out " + d + "/" +
                         name + ".csr") &&
               run_quiet("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.crt -CAkey " + d +
                         "/ca.key -CAcreateserial -days 2 -out " + d + "/" + name + ".crt" +
                         (ext_file.empty() ? "" : " -extfile " + ext_file));
    }
    TempFolder folder_;
    bool ok_ = false;
};

/** mosquitto with three listeners on 127.0.0.1; stopped (SIGTERM) with the object or by stop(). */
class MosquittoBroker {
  public:
    static bool available() { return run_quiet("command -v mosquitto") && run_quiet("command -v openssl"); }

    explicit MosquittoBroker(const TestCertificates& certs) : certs_(certs), folder_("mosquitto") {
        plain_port_ = free_loopback_port();
        tls_port_ = free_loopback_port();
        mutual_port_ = free_loopback_port();
        std::ofstream conf(folder_.path() + "/mosquitto.conf");
        // As root it would change to its own user, who cannot read the test's folders.
        if(geteuid() == 0) conf << "user root\n";
        conf << "allow_anonymous true\npersistence false\nlog_dest file " << folder_.path() << "/log.txt\n"
             << "log_type all\n"
             << "listener " << plain_port_ << " 127.0.0.1\n"
             << "listener " << tls_port_ << " 127.0.0.1\n"
             << tls_lines() << "listener " << mutual_port_ << " 127.0.0.1\n"
             << tls_lines() << "require_certificate true\n";
        conf.close();
        start();
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    /** Starts it (again, on the same ports) and waits until every port answers; a start that finds a port
     * still held by the last run is tried again. */
    bool start() {
        if(pid_ > 0) return true;
        for(int attempt = 0; attempt < 5; attempt++) {
            pid_ = fork();
            if(pid_ == 0) {
                execlp("mosquitto", "mosquitto", "-c", (folder_.path() + "/mosquitto.conf").c_str(), nullptr);
                _exit(127);
            }
            for(int i = 0; i < 200; i++) {
                // The TLS listeners open after the plain one, once their certificates are read.
                if(port_open(plain_port_) && port_open(tls_port_) && port_open(mutual_port_)) return true;
                if(waitpid(pid_, nullptr, WNOHANG) == pid_) break; // it gave up
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    void stop() {
        if(pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    uint16_t plain_port() const { return plain_port_; }
    uint16_t tls_port() const { return tls_port_; }
    uint16_t mutual_port() const { return mutual_port_; }
    std::string log() const { return read_text_file(folder_.path() + "/log.txt"); }

  private:
    std::string tls_lines() const {
        return "cafile " + certs_.path("ca.crt") + "\ncertfile " + certs_.path("server.crt") + "\nkeyfile " +
               certs_.path("server.key") + "\n";
    }
    static bool port_open(uint16_t port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool open = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0;
        close(fd);
        return open;
    }
    const TestCertificates& certs_;
    TempFolder folder_;
    uint16_t plain_port_ = 0, tls_port_ = 0, mutual_port_ = 0;
    pid_t pid_ = -1;
};

/** The cloud's side in a test: mosquitto_sub and mosquitto_pub (MQTT 5) on the broker's plain port. */
class HostMqtt {
  public:
    explicit HostMqtt(uint16_t port) : port_(port), folder_("host_mqtt") {}
    ~HostMqtt() {
        for(pid_t pid : subs_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    HostMqtt(const HostMqtt&) = delete;
    HostMqtt& operator=(const HostMqtt&) = delete;

    /** Subscribes to `filter` (the subscription is in place some 100 ms later); lines() then gives "topic payload"
     * per message. The waits are the caller's: a firmware task must wait through the kernel. */
    void subscribe(const std::string& filter) {
        const std::string out = folder_.path() + "/sub.txt";
        pid_t pid = fork();
        if(pid == 0) {
            freopen(out.c_str(), "a", stdout);
            setvbuf(stdout, nullptr, _IONBF, 0);
            const std::string port = std::to_string(port_);
            execlp("mosquitto_sub", "mosquitto_sub", "-h", "127.0.0.1", "-p", port.c_str(), "-V", "mqttv5", "-v", "-q",
                   "2", "-t", filter.c_str(), nullptr);
            _exit(127);
        }
        subs_.push_back(pid);
    }
    std::string lines() const { return read_text_file(folder_.path() + "/sub.txt"); }
    bool publish(const std::string& topic, const std::string& payload, int qos = 1) const {
        pid_t pid = fork();
        if(pid == 0) {
            const std::string port = std::to_string(port_), q = std::to_string(qos);
            execlp("mosquitto_pub", "mosquitto_pub", "-h", "127.0.0.1", "-p", port.c_str(), "-V", "mqttv5", "-q",
                   q.c_str(), "-t", topic.c_str(), "-m", payload.c_str(), nullptr);
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /** One message per line of `lines`, through one client. */
    bool publish_lines(const std::string& topic, const std::string& lines, int qos = 1) const {
        const std::string file = folder_.path() + "/lines.txt";
        std::ofstream(file) << lines;
        const std::string command = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port_) + " -V mqttv5 -q " +
                                    std::to_string(qos) + " -t '" + topic + "' -l < " + file;
        return run_quiet(command);
    }

  private:
    uint16_t port_;
    TempFolder folder_;
    std::vector<pid_t> subs_;
};

} // namespace sim_test
