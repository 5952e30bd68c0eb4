#include "control.h"

#include "sim_cpu.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim_host {

namespace {

// The board time of the boots before the last reset, handed on through the environment like the state lock.
constexpr const char* kOriginVariable = "VELMORA_SIM_ELAPSED_NS";
// A connection is answered and closed once its sender has been quiet this long: `echo LINE | nc -U` never
// says that it is done.
constexpr int kSocketQuietMs = 200;
// The first line is waited for longer: a loaded machine may keep a client from writing right after it connected.
constexpr int kSocketFirstLineMs = 10000;
// How often a line waiting for the board looks whether the board halted (a halted board takes nothing). A board
// that runs takes the line however long a loaded machine keeps it from running.
constexpr auto kHaltedCheck = std::chrono::milliseconds(100);
// Clients served at once, each on a thread of its own, so a silent one holds up nobody else; beyond, a client is
// told so and closed.
constexpr int kSocketClients = 256;
constexpr int kSocketBacklog = 256;

std::atomic<int> g_socket_clients{0};

std::vector<ControlWord>& words() {
    static std::vector<ControlWord> registry;
    return registry;
}

std::vector<ControlLine> g_script;
size_t g_script_next = 0;
std::atomic<bool> g_board_running{false};
std::mutex g_output_mutex;

std::vector<ControlWait>& waits() {
    static std::vector<ControlWait> registry;
    return registry;
}

const ControlWait* find_wait(const std::string& name) {
    for(const ControlWait& wait : waits()) {
        if(name == wait.name) return &wait;
    }
    return nullptr;
}

const ControlWord* find_word(const std::string& name) {
    for(const ControlWord& word : words()) {
        if(name == word.name) return &word;
    }
    return nullptr;
}

bool help(const std::vector<std::string>&, std::string& reply) {
    size_t width = 0;
    for(const ControlWord& word : words()) {
        width = std::max(width, std::strlen(word.name) + 1 + std::strlen(word.arguments));
    }
    reply = "words (a line may start with @MS, simulated milliseconds since the start):\n";
    for(const ControlWord& word : words()) {
        std::string usage = std::string(word.name) + (word.arguments[0] ? " " : "") + word.arguments;
        reply += "  " + usage + std::string(width + 2 - usage.size(), ' ') + word.help + "\n";
    }
    reply.pop_back();
    return true;
}

const bool g_help_registered = [] {
    control_register({"help", "", "lists these words", true, help});
    return true;
}();

struct Pending {
    std::vector<std::string> words;
    const ControlWord* word = nullptr;
    bool done = false;
    bool ok = false;
    std::string reply;
    std::mutex mutex;
    std::condition_variable cv;
};

void run_pending(void* context) {
    auto* pending = static_cast<Pending*>(context);
    std::string reply;
    const bool ok = pending->word->run(pending->words, reply);
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->ok = ok;
    pending->reply = reply;
    pending->done = true;
    pending->cv.notify_all();
}

void say(const std::string& text) {
    if(text.empty()) return;
    std::lock_guard<std::mutex> lock(g_output_mutex);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

bool after_reset() {
    return std::getenv(kOriginVariable) != nullptr;
}

// A line of the script, said on standard error when it has something to say.
void run_script_line(const ControlLine& line) {
    std::string reply;
    const ControlWord* word = find_word(line.words[0]);
    const bool ok = word->run(line.words, reply);
    if(!ok) reply = "velmora-sim: " + line.words[0] + ": " + reply;
    say(reply);
}

// The script in order: each line at its time, a wait holding the lines after it until it is over.
void script_continue(void*) {
    const uint64_t origin = control_origin_ns();
    while(g_script_next < g_script.size()) {
        const ControlLine& line = g_script[g_script_next];
        if(after_reset() && line.at_ns <= origin) {
            g_script_next++;
            continue;
        }
        const uint64_t at = line.at_ns > origin ? line.at_ns - origin : 0;
        if(at > sim_clock_now_ns()) {
            sim_event_schedule_at(at, script_continue, nullptr);
            return;
        }
        g_script_next++;
        if(const ControlWait* wait = find_wait(line.words[0])) {
            std::string reply;
            if(wait->start(line.words, reply, script_continue, nullptr)) return;
            say("velmora-sim: " + line.words[0] + ": " + reply);
            continue;
        }
        run_script_line(line);
    }
}

// A timed line of the console runs in its event and tells standard error what came of it.
void run_timed(void* context) {
    auto* line = static_cast<ControlLine*>(context);
    run_script_line(*line);
    delete line;
}

bool run_now(const ControlWord& word, const std::vector<std::string>& arguments, std::string& reply) {
    if(word.immediate || !g_board_running.load()) return word.run(arguments, reply);
    // Shared with the event, which may still come after the wait gave up.
    auto* pending = new Pending;
    pending->words = arguments;
    pending->word = &word;
    sim_event_schedule_at(sim_clock_now_ns(), run_pending, pending);
    std::unique_lock<std::mutex> lock(pending->mutex);
    while(!pending->cv.wait_for(lock, kHaltedCheck, [&] { return pending->done; })) {
        if(sim_cpu_halted()) {
            reply = "the board halted and takes no line";
            return false; // the pending record stays with the event
        }
    }
    const bool ok = pending->ok;
    reply = pending->reply;
    lock.unlock();
    delete pending;
    return ok;
}

bool parse_time(const std::string& text, uint64_t& at_ns, std::string& error) {
    const std::string digits = text.substr(1);
    if(digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        error = "a time is @ and a number of milliseconds: \"" + text + "\"";
        return false;
    }
    errno = 0;
    const unsigned long long ms = std::strtoull(digits.c_str(), nullptr, 10);
    if(errno == ERANGE || ms > UINT64_MAX / 1000000u) {
        error = "the time " + text + " is too far: its nanoseconds do not fit 64 bits";
        return false;
    }
    at_ns = uint64_t(ms) * 1000000u;
    return true;
}

// Schedules a timed line of the console on the board.
void schedule(const ControlLine& line) {
    const uint64_t origin = control_origin_ns();
    sim_event_schedule_at(line.at_ns > origin ? line.at_ns - origin : 0, run_timed, new ControlLine(line));
}

// Answers one line on the connection; false when the peer went away.
bool answer(int fd, const std::string& text) {
    std::string reply;
    if(!control_execute(text, reply)) reply = "error: " + reply;
    if(reply.empty()) return true;
    reply += "\n";
    return write(fd, reply.data(), reply.size()) == ssize_t(reply.size());
}

void serve_connection(int fd) {
    std::string buffer;
    bool open = true;
    bool heard = false;
    while(open) {
        pollfd wait = {fd, POLLIN, 0};
        if(poll(&wait, 1, heard ? kSocketQuietMs : kSocketFirstLineMs) <= 0) break;
        heard = true;
        char chunk[512];
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if(got <= 0) break;
        buffer.append(chunk, size_t(got));
        size_t end;
        while(open && (end = buffer.find('\n')) != std::string::npos) {
            open = answer(fd, buffer.substr(0, end));
            buffer.erase(0, end + 1);
        }
    }
    // A last line without its line feed.
    if(open && !buffer.empty()) answer(fd, buffer);
    close(fd);
}

void serve_socket(int listener) {
    for(;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if(fd < 0) {
            if(errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if(g_socket_clients.fetch_add(1) >= kSocketClients) {
            g_socket_clients--;
            static const char kBusy[] = "error: the console serves 256 clients at once; try again\n";
            const ssize_t written = write(fd, kBusy, sizeof(kBusy) - 1);
            (void)written;
            close(fd);
            continue;
        }
        std::thread([fd] {
            serve_connection(fd);
            g_socket_clients--;
        }).detach();
    }
}

} // namespace

void control_register(const ControlWord& word) {
    words().push_back(word);
}

void control_register_wait(const ControlWait& wait) {
    waits().push_back(wait);
}

bool control_parse(const std::string& text, ControlLine& line, std::string& error) {
    line = ControlLine{};
    std::vector<std::string> items;
    std::vector<bool> was_quoted; // a quoted item is never a time
    bool in_item = false, quoted = false;
    for(const char c : text) {
        if(quoted) {
            if(c == '"') {
                quoted = false;
            } else {
                items.back() += c;
            }
            continue;
        }
        if(c == '#') break;
        if(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            in_item = false;
            continue;
        }
        if(!in_item) {
            items.emplace_back();
            was_quoted.push_back(false);
        }
        in_item = true;
        if(c == '"') {
            quoted = true;
            was_quoted.back() = true;
        } else {
            items.back() += c;
        }
    }
    if(quoted) {
        error = "a quote is not closed";
        return false;
    }
    for(size_t i = 0; i < items.size(); i++) {
        const std::string& item = items[i];
        if(line.words.empty() && !line.timed && !was_quoted[i] && !item.empty() && item[0] == '@') {
            if(!parse_time(item, line.at_ns, error)) return false;
            line.timed = true;
            continue;
        }
        line.words.push_back(item);
    }
    if(line.timed && line.words.empty()) {
        error = "a time needs a word after it";
        return false;
    }
    return true;
}

bool control_execute(const std::string& text, std::string& reply) {
    reply.clear();
    ControlLine line;
    if(!control_parse(text, line, reply)) return false;
    if(line.words.empty()) return true;
    const ControlWord* word = find_word(line.words[0]);
    if(!word) {
        reply = "unknown word \"" + line.words[0] + "\" (help lists the words)";
        return false;
    }
    if(line.timed) {
        if(line.at_ns <= control_origin_ns() + sim_clock_now_ns()) return run_now(*word, line.words, reply);
        schedule(line);
        reply = "at @" + std::to_string(line.at_ns / 1000000u) + ": " + line.words[0];
        return true;
    }
    return run_now(*word, line.words, reply);
}

bool control_load_script(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if(!file) {
        error = "--script: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    uint64_t at_ns = 0;
    for(int row = 1; std::getline(file, text); row++) {
        ControlLine line;
        std::string problem;
        if(!control_parse(text, line, problem)) {
            error = path + ":" + std::to_string(row) + ": " + problem;
            return false;
        }
        if(line.words.empty()) continue;
        if(!find_word(line.words[0])) {
            error = path + ":" + std::to_string(row) + ": unknown word \"" + line.words[0] + "\"";
            return false;
        }
        if(line.timed) at_ns = line.at_ns;
        line.at_ns = at_ns;
        line.timed = true;
        g_script.push_back(line);
    }
    return true;
}

void control_start_script() {
    g_script_next = 0;
    while(!after_reset() && g_script_next < g_script.size() && g_script[g_script_next].at_ns == 0 &&
          !find_wait(g_script[g_script_next].words[0])) {
        run_script_line(g_script[g_script_next++]);
    }
    if(g_script_next < g_script.size()) sim_event_schedule_at(0, script_continue, nullptr);
}

bool control_start_console(const std::string& state_dir, std::string& error) {
    std::thread([] {
        std::string text;
        char chunk[256];
        for(;;) {
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
            if(got <= 0) return;
            text.append(chunk, size_t(got));
            size_t end;
            while((end = text.find('\n')) != std::string::npos) {
                std::string reply;
                const bool ok = control_execute(text.substr(0, end), reply);
                text.erase(0, end + 1);
                say(ok ? reply : "velmora-sim: " + reply);
            }
        }
    }).detach();

    const std::string path = state_dir + "/control";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if(path.size() >= sizeof(address.sun_path)) {
        error = "the control socket's path is too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The folder's lock is ours: a socket file left there is from a run that ended without removing it. It is
    // moved aside and removed off the start's path, since freeing a file's inode costs the filesystem a
    // journal entry (about half a millisecond here).
    const std::string stale = path + ".old";
    if(rename(path.c_str(), stale.c_str()) == 0) std::thread([stale] { unlink(stale.c_str()); }).detach();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if(listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
       listen(listener, kSocketBacklog) != 0) {
        error = "cannot make the control socket " + path + ": " + std::strerror(errno);
        if(listener >= 0) close(listener);
        return false;
    }
    std::thread(serve_socket, listener).detach();
    return true;
}

void control_board_started() {
    g_board_running.store(true);
}

uint64_t control_origin_ns() {
    static const uint64_t origin = [] {
        const char* text = std::getenv(kOriginVariable);
        return text ? uint64_t(std::strtoull(text, nullptr, 10)) : 0u;
    }();
    return origin;
}

void control_prepare_reset(uint64_t now_ns) {
    setenv(kOriginVariable, std::to_string(control_origin_ns() + now_ns).c_str(), 1);
}

} // namespace sim_host
