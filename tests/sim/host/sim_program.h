#pragma once

// Runs the simulator program itself on state folders of a temporary root, in virtual time unless told
// otherwise.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sim_program {

struct Result {
    std::string output; // standard output and standard error, interleaved
    int exit_code = -1;
};

/** A program started in the background: its output is read when it is finished. */
struct Started {
    pid_t pid = -1;
    int output = -1;
};

/** Starts `prefix... velmora-sim arguments...` with `input` on its standard input (then closed). */
inline Started start(const std::vector<std::string>& arguments, const std::string& input = "",
                     const std::vector<std::string>& prefix = {}) {
    Started started;
    int out[2], in[2];
    if(pipe(out) != 0 || pipe(in) != 0) return started;
    const pid_t pid = fork();
    if(pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(in[1]);
        close(out[0]);
        std::vector<std::string> all = prefix;
        all.push_back(VELMORA_SIM_PATH);
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for(std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if(!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    started.pid = pid;
    started.output = out[0];
    return started;
}

/** Reads the program's output to its end and waits for it. */
inline Result finish(Started& started) {
    Result result;
    char buffer[65536];
    ssize_t got;
    while((got = read(started.output, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
        if(got > 0) result.output.append(buffer, size_t(got));
    }
    close(started.output);
    int status = 0;
    waitpid(started.pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/** Runs the program to its end. */
inline Result run(const std::vector<std::string>& arguments, const std::string& input = "",
                  const std::vector<std::string>& prefix = {}) {
    Started started = start(arguments, input, prefix);
    return finish(started);
}

inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

/** A virtual-time run of `ms` on the state folder, with extra arguments. */
inline Result boot(const std::string& state, uint32_t ms, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--state", state, "--time", "virtual", "--run-for", std::to_string(ms)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
}

/** A loopback port nobody listens on, for the forwards of a real-time run. */
inline uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "no free port";
    }
    close(fd);
    return ntohs(address.sin_port);
}

/** A fresh temporary folder per test, removed afterwards. */
class Folders : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        if(std::system(("chmod -R u+w '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'").c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << root_;
        }
    }
    std::string folder(const std::string& name) const { return root_ + "/" + name; }
    std::string root_;
};

} // namespace sim_program
