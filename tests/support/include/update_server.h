#pragma once

// The update server of a test: python3's http.server (servers/update_server.py) on a free loopback port, serving
// a folder, with the fault modes of the script (/status/N, /close/N, /nolength/N, /stall, /echo); with a
// certificate and key it speaks HTTPS. Stopped with the object.

#include <mqtt_broker.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace sim_test {

class UpdateServer {
  public:
    explicit UpdateServer(const std::string& root, const std::string& cert = "", const std::string& key = "") {
        port_ = free_loopback_port();
        const std::string script = std::string(TEKO_TEST_SERVERS_DIR) + "/update_server.py";
        const std::string port = std::to_string(port_);
        pid_ = fork();
        if(pid_ == 0) {
            // A test that is killed must not leave its server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if(cert.empty()) {
                execlp("python3", "python3", script.c_str(), port.c_str(), root.c_str(), nullptr);
            } else {
                execlp("python3", "python3", script.c_str(), port.c_str(), root.c_str(), cert.c_str(), key.c_str(),
                       nullptr);
            }
            _exit(127);
        }
        for(int i = 0; i < 500 && !ready_; i++) {
            ready_ = port_open();
            if(!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~UpdateServer() {
        if(pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    bool ready() const { return ready_; }
    uint16_t port() const { return port_; }

  private:
    bool port_open() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port_);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool open = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0;
        close(fd);
        return open;
    }
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace sim_test
