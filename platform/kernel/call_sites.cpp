// A blocked task's thread is parked in the kernel, so a signal asks it for its own backtrace; the running task
// signals itself, and runs the checker's searches and reports the same way. The handler runs on the thread's
// alternate signal stack: the checker's and the unwinder's frames must not count against the task's stack,
// whose depth is measured. Names come from the program's own symbol table
// (static functions included), read once; the dynamic symbols of the libraries cover the rest.

#include "call_sites.hpp"

#include "sim_context.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kernel {
namespace {

constexpr int kCapturedFrames = 48;
constexpr int kShownFrames = 8;

// One request at a time (the kernel is locked): a backtrace, or a job for the thread's alternate stack. A handler
// acts only for the thread asked and only once it has claimed the request, so a signal that comes after its
// requester gave up (a thread not scheduled for a second) finds nothing to do.
struct SignalRequest {
    std::atomic<int> done{0};
    std::atomic<bool> armed{false};
    std::atomic<pthread_t> target{};
    void* frames[kCapturedFrames];
    int count = 0;
    void (*job)(void*) = nullptr;
    void* context = nullptr;
};

SignalRequest g_request;
int g_frame_signal = 0;
thread_local bool t_on_signal_stack = false;

void on_frame_signal(int) {
    const int saved = errno;
    bool expected = true;
    if(!pthread_equal(g_request.target.load(std::memory_order_acquire), pthread_self()) ||
       !g_request.armed.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) {
        errno = saved;
        return;
    }
    SimContextScope host(SimContextHost);
    t_on_signal_stack = true;
    if(g_request.job) {
        g_request.job(g_request.context);
    } else {
        g_request.count = backtrace(g_request.frames, kCapturedFrames);
    }
    t_on_signal_stack = false;
    g_request.done.store(1, std::memory_order_release);
    errno = saved;
}

void install_frame_signal() {
    if(g_frame_signal) return;
    // Loading the library allocates: on the host's heap, since the firmware's would wait for the kernel's lock.
    SimContextScope host(SimContextHost);
    // The unwinder loads its library at its first use, which must not happen in a signal handler.
    void* prime[2];
    backtrace(prime, 2);
    struct sigaction action = {};
    action.sa_handler = on_frame_signal;
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    const int signal_number = SIGRTMIN + 4;
    if(sigaction(signal_number, &action, nullptr) == 0) g_frame_signal = signal_number;
}

Frames cut_at(void* const* frames, int count, void* caller) {
    for(int i = 0; i < count; i++) {
        if(frames[i] == caller) return Frames(frames + i, frames + std::min(count, i + kShownFrames));
    }
    return Frames{caller};
}

struct Symbol {
    uintptr_t start;
    uintptr_t size;
    std::string name;
};

// Function symbols of one module's symbol table, by address as the file gives it.
struct SymbolTable {
    bool relative = true; // position-independent: addresses count from the load base
    std::vector<Symbol> symbols;
};

std::map<std::string, SymbolTable>& tables() {
    static auto* instance = new std::map<std::string, SymbolTable>();
    return *instance;
}

SymbolTable read_symbols(const char* path) {
    SymbolTable table;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if(fd < 0) return table;
    struct stat info;
    void* map = fstat(fd, &info) == 0 && size_t(info.st_size) >= sizeof(Elf64_Ehdr)
                    ? mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                    : MAP_FAILED;
    close(fd);
    if(map == MAP_FAILED) return table;
    const auto* base = static_cast<const uint8_t*>(map);
    const size_t size = size_t(info.st_size);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    const bool elf64 = std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64;
    if(elf64 && header->e_shoff + uint64_t(header->e_shnum) * sizeof(Elf64_Shdr) <= size) {
        table.relative = header->e_type == ET_DYN;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
        for(unsigned i = 0; i < header->e_shnum; i++) {
            const Elf64_Shdr& section = sections[i];
            if(section.sh_type != SHT_SYMTAB || section.sh_link >= header->e_shnum) continue;
            const Elf64_Shdr& strings = sections[section.sh_link];
            if(section.sh_offset + section.sh_size > size || strings.sh_offset + strings.sh_size > size) continue;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + section.sh_offset);
            const char* names = reinterpret_cast<const char*>(base + strings.sh_offset);
            for(size_t n = 0; n < section.sh_size / sizeof(Elf64_Sym); n++) {
                const Elf64_Sym& symbol = symbols[n];
                if(ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
                if(symbol.st_name >= strings.sh_size) continue;
                table.symbols.push_back(
                    {uintptr_t(symbol.st_value), uintptr_t(symbol.st_size), names + symbol.st_name});
            }
        }
        std::sort(table.symbols.begin(), table.symbols.end(),
                  [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    }
    munmap(map, size);
    return table;
}

// The function around `address` in the module loaded at `module_base` from `path`.
const Symbol* find_symbol(const char* path, uintptr_t module_base, uintptr_t address) {
    auto found = tables().find(path);
    if(found == tables().end()) found = tables().emplace(path, read_symbols(path)).first;
    const SymbolTable& table = found->second;
    const uintptr_t key = table.relative ? address - module_base : address;
    auto after = std::upper_bound(table.symbols.begin(), table.symbols.end(), key,
                                  [](uintptr_t value, const Symbol& symbol) { return value < symbol.start; });
    if(after == table.symbols.begin()) return nullptr;
    const Symbol& symbol = *(after - 1);
    return key < symbol.start + std::max<uintptr_t>(symbol.size, 1) ? &symbol : nullptr;
}

std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : name;
    std::free(text);
    // Parameter lists make a chain hard to read; the name says where.
    const std::string anonymous = "(anonymous namespace)::";
    for(size_t at; (at = out.find(anonymous)) != std::string::npos;) out.erase(at, anonymous.size());
    int depth = 0;
    for(size_t at = 0; at < out.size(); at++) {
        if(out[at] == '<') depth++;
        if(out[at] == '>') depth--;
        if(out[at] == '(' && depth == 0 && at > 0) return out.substr(0, at);
    }
    return out;
}

std::string describe_frame(void* frame) {
    char text[64];
    // A return address may be the first byte past its function: the call is the byte before.
    const uintptr_t call = reinterpret_cast<uintptr_t>(frame) - 1;
    Dl_info info;
    if(!dladdr(reinterpret_cast<void*>(call), &info) || !info.dli_fname) {
        std::snprintf(text, sizeof(text), "%p", frame);
        return text;
    }
    const auto module_base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    const char* path = info.dli_fname[0] ? info.dli_fname : "/proc/self/exe";
    if(const Symbol* symbol = find_symbol(path, module_base, call)) {
        const uintptr_t start = symbol->start + (tables()[path].relative ? module_base : 0);
        std::snprintf(text, sizeof(text), "+0x%zx", size_t(reinterpret_cast<uintptr_t>(frame) - start));
        return demangled(symbol->name.c_str()) + text;
    }
    if(info.dli_sname) {
        std::snprintf(text, sizeof(text), "+0x%zx",
                      size_t(reinterpret_cast<uintptr_t>(frame) - reinterpret_cast<uintptr_t>(info.dli_saddr)));
        return demangled(info.dli_sname) + text;
    }
    const char* file = std::strrchr(path, '/');
    std::snprintf(text, sizeof(text), "+0x%zx", size_t(reinterpret_cast<uintptr_t>(frame) - module_base));
    return std::string(file ? file + 1 : path) + text;
}

// Signals `thread` and waits (a second at most) for its handler to have run the request.
bool signal_and_wait(pthread_t thread) {
    install_frame_signal();
    if(!g_frame_signal) return false;
    g_request.done.store(0);
    g_request.target.store(thread, std::memory_order_release);
    g_request.armed.store(true, std::memory_order_release);
    if(pthread_kill(thread, g_frame_signal) != 0) {
        g_request.armed.store(false);
        return false;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while(!g_request.done.load(std::memory_order_acquire)) {
        // Not claimed yet: withdrawn. Claimed: the handler is at it and ends soon.
        if(std::chrono::steady_clock::now() > give_up && g_request.armed.exchange(false)) return false;
        std::this_thread::yield();
    }
    return true;
}

// The frames of `thread` from the return address `caller` on; a thread that does not answer leaves that address
// alone.
Frames capture(pthread_t thread, void* caller) {
    const bool here = pthread_equal(thread, pthread_self());
    if(here && t_on_signal_stack) {
        SimContextScope host(SimContextHost);
        void* frames[kCapturedFrames];
        return cut_at(frames, backtrace(frames, kCapturedFrames), caller);
    }
    g_request.job = nullptr;
    g_request.count = 0;
    if(!signal_and_wait(thread)) return Frames{caller};
    return cut_at(g_request.frames, g_request.count, caller);
}

} // namespace

Frames frames_here(void* caller) {
    return capture(pthread_self(), caller);
}

Frames frames_of(const Tcb* task) {
    return capture(task->thread, task->wait.caller);
}

void run_on_signal_stack(void (*job)(void*), void* context) {
    if(t_on_signal_stack) {
        job(context);
        return;
    }
    g_request.job = job;
    g_request.context = context;
    const bool ran = signal_and_wait(pthread_self());
    g_request.job = nullptr;
    if(!ran) job(context);
}

std::string describe_frames(const Frames& frames) {
    std::string text;
    for(void* frame : frames) text += (text.empty() ? "" : " < ") + describe_frame(frame);
    return text.empty() ? "?" : text;
}

} // namespace kernel
