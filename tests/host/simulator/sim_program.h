#pragma once

// Runs the simulator program itself on state folders of a temporary root, in virtual time unless told
// otherwise.

#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sim_program {

struct Result {
    std::string output; // standard output and standard error, interleaved
    int exit_code = -1;
};

// How long a real-time test waits for what it needs from a running simulator: generous, since a loaded machine
// may keep the program from running for seconds.
constexpr std::chrono::seconds kPatience{60};

/** A program started in the background: its output is read when it is finished. */
struct Started {
    pid_t pid = -1;
    int output = -1;
    int input = -1; // open only for a program started with `start_typing`
};

/** The programs started and not yet finished: a test that stops half-way must not leave a real-time simulator
 * running for ever. */
inline std::vector<pid_t>& unfinished() {
    static std::vector<pid_t> pids;
    return pids;
}

/** Ends the programs a test left running and waits for them. */
inline void end_unfinished() {
    for(const pid_t pid : unfinished()) {
        // Only a child still running: one reaped already may have passed its number on.
        if(waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    unfinished().clear();
}

/** Starts `prefix... velmora-sim arguments...` with `input` on its standard input (then closed). */
inline Started start(const std::vector<std::string>& arguments, const std::string& input = "",
                     const std::vector<std::string>& prefix = {}, bool keep_input = false) {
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
        // The goldens are the bare panels in a dark room: pictures a test reads are written at scale 1 and the room
        // has no light unless the test asks otherwise.
        for(const auto& [option, value] : {std::pair{"--view-scale", "1"}, std::pair{"--lux", "0"}}) {
            if(std::find(arguments.begin(), arguments.end(), option) == arguments.end()) {
                all.insert(all.end(), {option, value});
            }
        }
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
    if(keep_input) {
        started.input = in[1];
    } else {
        close(in[1]);
    }
    started.pid = pid;
    started.output = out[0];
    unfinished().push_back(pid);
    return started;
}

/** Starts the program with its standard input left open for `type`. */
inline Started start_typing(const std::vector<std::string>& arguments) {
    return start(arguments, "", {}, true);
}

/** Lines on the standard input of a program started with `start_typing`. */
inline void type(Started& started, const std::string& lines) {
    if(write(started.input, lines.data(), lines.size()) != ssize_t(lines.size())) ADD_FAILURE() << "short write";
}

/** Reads the program's output to its end and waits for it. */
inline Result finish(Started& started) {
    if(started.input >= 0) close(started.input);
    started.input = -1;
    Result result;
    char buffer[65536];
    ssize_t got;
    while((got = read(started.output, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
        if(got > 0) result.output.append(buffer, size_t(got));
    }
    close(started.output);
    int status = 0;
    waitpid(started.pid, &status, 0);
    std::erase(unfinished(), started.pid);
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

/** Marks the first start's welcome screen as seen on a state folder whose card exists, so that the next start
 * goes straight to the switch's app. */
inline void skip_welcome(const std::string& state) {
    const std::string folder = state + "/fat/part2/apps_data/power_on";
    if(std::system(("mkdir -p '" + folder + "'").c_str()) != 0) ADD_FAILURE() << "cannot create " << folder;
    write_file(folder + "/done.txt", "");
}

/** A state folder with its card made by a short first start and the welcome screen already seen. */
inline void make_card(const std::string& state) {
    const Result first = boot(state, 1000);
    EXPECT_EQ(first.exit_code, 0) << first.output;
    skip_welcome(state);
}

/** 127.0.0.1 at `port`; port 0 lets the system choose one when bound. */
inline sockaddr_in loopback(uint16_t port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

/** A loopback port nobody listens on, for the forwards of a real-time run. */
inline uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback();
    socklen_t size = sizeof(address);
    if(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "no free port";
    }
    close(fd);
    return ntohs(address.sin_port);
}

/** A connection to the control socket of a running simulator, or -1 when none can be made now. */
inline int connect_control(const std::string& state) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s/control", state.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if(fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if(fd >= 0) close(fd);
    return -1;
}

/** Everything the peer sends until it closes the connection, which is then closed here too. */
inline std::string read_until_closed(int fd) {
    std::string reply;
    char buffer[4096];
    ssize_t got;
    while((got = read(fd, buffer, sizeof(buffer))) > 0) reply.append(buffer, size_t(got));
    close(fd);
    return reply;
}

/** Sends lines to the control socket of a running simulator and returns what it answered (it closes the
 * connection once the lines are answered). Waits for the socket to appear. */
inline std::string control(const std::string& state, const std::string& lines) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    do {
        const int fd = connect_control(state);
        if(fd >= 0) {
            if(write(fd, lines.data(), lines.size()) != ssize_t(lines.size())) ADD_FAILURE() << "short write";
            return read_until_closed(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while(std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "no control socket at " << state << "/control";
    return "";
}

/** Waits until the firmware's first task exists, as the console's task list shows it: the control socket is
 * there before the board has started its kernel. */
inline bool wait_for_tasks(const std::string& state) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    do {
        if(control(state, "tasks\n").find("  Init (") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while(std::chrono::steady_clock::now() < end);
    return false;
}

/** The output of a running simulator as it comes: waits until it holds a text after what was found before. */
class Output {
  public:
    explicit Output(Started& device) : device_(device) {}

    bool wait_for(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        for(;;) {
            const size_t at = seen_.find(text, mark_);
            if(at != std::string::npos) {
                found_ = at;
                mark_ = at + text.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if(left.count() <= 0) return false;
            pollfd fd = {device_.output, POLLIN, 0};
            if(poll(&fd, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(device_.output, buffer, sizeof(buffer));
            if(got <= 0) return false;
            seen_.append(buffer, size_t(got));
        }
    }
    /** Waits until every one of `texts` shows after what was found before, in any order (lines of different
     * tasks may come either way round); then goes on after the last of them. */
    bool wait_for_all(const std::vector<std::string>& texts) {
        const size_t from = mark_;
        size_t end = from, last = found_;
        for(const std::string& text : texts) {
            mark_ = from;
            if(!wait_for(text)) return false;
            if(mark_ > end) end = mark_, last = found_;
        }
        mark_ = end;
        found_ = last;
        return true;
    }
    /** The simulated milliseconds of the log line in which `wait_for` found its text: the number before its
     * level's colour, since the program's own lines may come between a log line's parts. */
    uint64_t line_ms() const {
        const size_t colour = seen_.rfind(" \x1b[0;3", found_);
        if(colour == std::string::npos) return 0;
        size_t start = colour;
        while(start > 0 && seen_[start - 1] >= '0' && seen_[start - 1] <= '9') start--;
        return std::strtoull(seen_.c_str() + start, nullptr, 10);
    }
    /** Waits until the board's clock has passed `ms` simulated milliseconds since the start. */
    bool wait_until_ms(const std::string& state, uint64_t ms) {
        const std::string reply = control(state, "@" + std::to_string(ms) + " tasks\n");
        // A time already passed runs the word at once and answers on the socket; a later one answers on the
        // program's standard error when its time comes.
        return reply.rfind("at @", 0) != 0 || wait_for("tasks:\n");
    }
    const std::string& seen() const { return seen_; }
    /** Everything, once the program has ended. */
    Result finish() {
        Result rest = sim_program::finish(device_);
        rest.output = seen_ + rest.output;
        return rest;
    }

  private:
    Started& device_;
    std::string seen_;
    size_t mark_ = 0;
    size_t found_ = 0;
};

/** What a command prints on its standard output. */
inline std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if(!pipe) return out;
    char buffer[4096];
    size_t got;
    while((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

inline bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

/** curl with the given arguments, at most `seconds` long. */
inline std::string curl(const std::string& arguments, int seconds = 10) {
    return shell("curl -s --max-time " + std::to_string(seconds) + " " + arguments);
}

/** A simulator in real time whose web server answers on a forwarded loopback port, as curl reaches it. */
struct WebDevice {
    std::string state;
    uint16_t port = 0;
    uint16_t cli_port = 0;
    Started started;
    bool exited = false;
    int exit_code = -1;

    /** Starts on `state` and waits until "/api/version" answers. A port found free may be taken by another
     * program before the simulator binds it: it then ends at once and is started again on another. */
    bool start(const std::string& state_folder, const std::vector<std::string>& extra = {}) {
        state = state_folder;
        for(int attempt = 0; attempt < 3; attempt++) {
            port = free_port();
            cli_port = free_port();
            std::vector<std::string> arguments = {"--state",   state,
                                                  "--time",    "real",
                                                  "--run-for", "600000",
                                                  "--forward", std::to_string(port) + ":80",
                                                  "--forward", std::to_string(cli_port) + ":23"};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            started = sim_program::start(arguments);
            exited = false;
            // The forward listens once the device has leased its address and the server runs.
            for(int wait = 0; wait < 600 && running(); wait++) {
                if(curl("-o /dev/null -w '%{http_code}' " + url("/api/version")) == "200") return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            stop();
        }
        return false;
    }
    bool running() {
        int status = 0;
        if(!exited && waitpid(started.pid, &status, WNOHANG) == started.pid) {
            exited = true;
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !exited;
    }
    /** Waits for a program that is ending by itself (a power cut), at most `seconds`. */
    bool wait_for_exit(int seconds) {
        for(int wait = 0; wait < seconds * 10 && running(); wait++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return !running();
    }
    /** Interrupts the program, unless it ended by itself, and collects its output. */
    Result stop() {
        if(started.pid <= 0) return {};
        // An ended simulator was reaped already: its number may be another program's now.
        if(!exited) kill(started.pid, SIGINT);
        Result result = finish(started);
        if(exited) result.exit_code = exit_code;
        started.pid = -1;
        return result;
    }
    std::string url(const std::string& path) const { return "'http://127.0.0.1:" + std::to_string(port) + path + "'"; }
};

/** A terminal on a forwarded TCP port of a running simulator (the device's command line on port 23). */
struct TcpTerminal {
    int fd = -1;
    std::string seen;
    std::string skipped; // what came before the text the last read waited for

    explicit TcpTerminal(uint16_t port) {
        sockaddr_in address = loopback(port);
        // The forward listens once the device has leased its address, and takes a connection even before the
        // device's own server listens: that one is closed without a word, and the terminal connects again.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while(fd < 0 && std::chrono::steady_clock::now() < end) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            if(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && greeted(end)) break;
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        timeval limit{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    }
    ~TcpTerminal() {
        if(fd >= 0) close(fd);
    }
    // Reads until one of `texts` arrives and drops what came up to its end; its index, or -1.
    int read_until_one_of(const std::vector<std::string>& texts) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        for(;;) {
            size_t first = std::string::npos;
            int index = -1;
            for(size_t i = 0; i < texts.size(); i++) {
                const size_t at = seen.find(texts[i]);
                if(at < first) {
                    first = at;
                    index = int(i);
                }
            }
            if(index >= 0) {
                skipped = seen.substr(0, first);
                seen.erase(0, first + texts[size_t(index)].size());
                return index;
            }
            if(std::chrono::steady_clock::now() >= end) return -1;
            char buffer[1024];
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if(got == 0) return -1; // the device closed the connection
            if(got > 0) seen.append(buffer, size_t(got));
        }
    }
    bool read_until(const std::string& until) { return read_until_one_of({until}) == 0; }
    // Whether the device said something on the new connection before it closed or `end` came.
    bool greeted(std::chrono::steady_clock::time_point end) {
        for(;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd wait = {fd, POLLIN, 0};
            if(left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0) return false;
            char buffer[1024];
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if(got > 0) seen.append(buffer, size_t(got));
            if(got >= 0 || errno != EINTR) return got > 0;
        }
    }
    void type(const std::string& text) {
        if(write(fd, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "short write";
    }
};

/** A fresh temporary folder per test, removed afterwards. */
class Folders : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        end_unfinished();
        if(std::system(("chmod -R u+w '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'").c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << root_;
        }
    }
    std::string folder(const std::string& name) const { return root_ + "/" + name; }
    std::string root_;
};

} // namespace sim_program
