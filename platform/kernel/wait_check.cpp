// The wait checker. Each wait says what it waits for (kernel_internal.hpp). A cycle is made of waits without
// limit for a mutex, on a full queue or for an answer only: a task waiting for work (a receive, a notification,
// a flag set before) may be served by a task not seen yet, and a cycle of such waits is an idle system. Call sites are
// taken only for a report: the blocked tasks' threads are parked in the kernel, so each is asked by a signal for its
// own backtrace, cut at the return address of its kernel call.

#include "call_sites.hpp"
#include "kernel_internal.hpp"
#include "sim_context.h"
#include "sim_kernel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kernel {
namespace {

// One task's taking of mutex `second` while it held `first`.
struct Order {
    uint32_t task;
    std::string task_name;
    const void* first;
    const void* second;
    Frames frames;
};

// The tasks seen taking one pair in this order, a few of them.
struct OrderEdge {
    static constexpr size_t kTasks = 4;
    std::vector<Order> orders;
    bool has(uint32_t task) const {
        for(const Order& order : orders) {
            if(order.task == task) return true;
        }
        return false;
    }
    // The order of a task other than `task`, if any.
    const Order* other_than(uint32_t task) const {
        for(const Order& order : orders) {
            if(order.task != task) return &order;
        }
        return nullptr;
    }
};

struct Checker {
    uint32_t next_mutex_id = 0;
    std::vector<std::string> allowed;
    std::set<std::vector<uintptr_t>> reported_cycles;
    // Lock order: an edge a -> b for mutex b taken while a was held.
    std::unordered_map<uint64_t, OrderEdge> edges;
    std::unordered_map<uint32_t, std::vector<uint32_t>> after;
    std::unordered_map<uint32_t, std::vector<uint32_t>> before;
    std::set<uint64_t> reported_pairs;
};

Checker& checker() {
    static Checker* instance = [] {
        SimContextScope host(SimContextHost);
        return new Checker();
    }();
    return *instance;
}

std::atomic<SimKernelWaitReportHook> g_hook{nullptr};
std::atomic<uint32_t> g_limit_ms{10000};

uint64_t edge_key(uint32_t a, uint32_t b) {
    return (uint64_t(a) << 32) | b;
}

bool is_hard(WaitKind kind) {
    return kind == WaitKind::Mutex || kind == WaitKind::QueueSend;
}

// A wait for an answer: the wait call right after a request to a queue, on a completion that nobody has set,
// given or notified before (made for this call). It waits for that queue's receivers, and like a mutex or a full
// queue it is no idle wait for work.
bool waits_for_answer(const WaitInfo& wait) {
    const bool completion = wait.kind == WaitKind::EventGroup || wait.kind == WaitKind::SemaphoreTake ||
                            wait.kind == WaitKind::Notification;
    return completion && wait.peers && wait.peers->count == 0 && !wait.peers->anyone && wait.request.count > 0;
}

bool is_hard(const Tcb* task) {
    return is_hard(task->wait.kind) || task->wait_answer;
}

const char* wait_name(WaitKind kind) {
    switch(kind) {
    case WaitKind::Mutex:
        return "mutex";
    case WaitKind::QueueSend:
        return "queue send";
    case WaitKind::QueueReceive:
        return "queue receive";
    case WaitKind::SemaphoreTake:
        return "semaphore";
    case WaitKind::Notification:
        return "notification";
    case WaitKind::EventGroup:
        return "event group";
    case WaitKind::None:
        break;
    }
    return "wait";
}

// ---- reports ----

struct Link {
    std::string task;
    WaitKind kind = WaitKind::None;
    const void* object = nullptr;
    const void* other = nullptr;
    std::string peers;
    Frames frames;
};

bool allowed(const std::vector<Link>& links) {
    for(const Link& link : links) {
        for(const std::string& name : checker().allowed) {
            if(link.task == name) return true;
        }
    }
    return false;
}

void deliver(SimKernelWaitReportKind kind, const std::vector<Link>& links, const std::string& text) {
    if(allowed(links)) return;
    std::vector<SimKernelWaitLink> out;
    for(const Link& link : links) {
        out.push_back({link.task.c_str(), link.other ? "mutex" : wait_name(link.kind), link.object, link.other,
                       link.peers.c_str(), link.frames.data(), link.frames.size()});
    }
    const SimKernelWaitReport report{kind, sim_cpu::now_locked(), out.data(), out.size(), text.c_str()};
    if(SimKernelWaitReportHook hook = g_hook.load()) {
        hook(&report);
    } else {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

std::string time_text() {
    char text[64];
    const uint64_t now = sim_cpu::now_locked();
    std::snprintf(text, sizeof(text), "%llu.%03llu s", static_cast<unsigned long long>(now / 1000000000u),
                  static_cast<unsigned long long>(now / 1000000u % 1000u));
    return text;
}

std::string quoted(const Tcb* task) {
    return std::string("\"") + task->name + "\"";
}

// The live tasks a blocked task waits for; false when it may be served by anyone (an interrupt, a task not seen
// yet) or by nobody known.
bool successors(const Tcb* task, std::vector<Tcb*>& out) {
    out.clear();
    const WaitInfo& wait = task->wait;
    if(wait.kind == WaitKind::Mutex) {
        Tcb* holder = wait.holder && *wait.holder ? task_by_number(*wait.holder) : nullptr;
        if(!holder) return false;
        out.push_back(holder);
        return true;
    }
    const WaitPeers* peers = task->wait_answer ? &task->answer_from : wait.peers;
    if(!peers || peers->anyone) return false;
    for(int i = 0; i < peers->count; i++) {
        Tcb* peer = task_by_number(peers->task[i]);
        // A task cannot serve its own wait.
        if(peer && peer != task) out.push_back(peer);
    }
    return !out.empty();
}

std::string peers_text(const Tcb* task) {
    std::vector<Tcb*> peers;
    if(!successors(task, peers)) return task->wait.kind == WaitKind::Mutex ? "" : "anyone";
    std::string text;
    for(const Tcb* peer : peers) text += (text.empty() ? "" : " or ") + quoted(peer);
    return text;
}

std::string link_line(const Link& link) {
    char object[64];
    std::snprintf(object, sizeof(object), "%p", link.object);
    std::string line = "  \"" + link.task + "\" waits ";
    switch(link.kind) {
    case WaitKind::Mutex:
        line += std::string("for mutex ") + object + " held by " + link.peers;
        break;
    case WaitKind::QueueSend:
        line += std::string("to send to full queue ") + object + " received by " + link.peers;
        break;
    case WaitKind::Notification:
        line += "for a notification from " + link.peers;
        break;
    default:
        line += std::string("on ") + wait_name(link.kind) + " " + object + " for " + link.peers;
        break;
    }
    return line + "\n    at " + describe_frames(link.frames) + "\n";
}

Link link_of(const Tcb* task, const Tcb* self) {
    Link link;
    link.task = task->name;
    link.kind = task->wait.kind;
    link.object = task->wait.object;
    link.peers = peers_text(task);
    link.frames = task == self ? frames_here(task->wait.caller) : frames_of(task);
    return link;
}

// ---- cycles ----

// A wait that only this wait's peers can end: a task waiting for work (a receive, a notification, a flag that
// was set before) may be served by a task not seen yet, so it ends no cycle.
bool stuck_candidate(const Tcb* task, const Tcb* self) {
    if(!is_hard(task)) return false;
    return task == self || (task->state == TaskState::Blocked && task->wait_forever);
}

// A cycle through `self` of tasks that all wait without limit for each other only (their every peer is in it or
// as stuck), from `self`; empty when there is none.
std::vector<Tcb*> find_cycle(Tcb* self) {
    std::vector<Tcb*> nodes{self};
    std::vector<std::vector<int>> next;
    std::vector<bool> alive;
    std::vector<Tcb*> peers;
    for(size_t at = 0; at < nodes.size(); at++) {
        next.emplace_back();
        Tcb* node = nodes[at];
        const bool stuck = stuck_candidate(node, self) && successors(node, peers);
        alive.push_back(!stuck);
        if(!stuck) continue;
        for(Tcb* peer : peers) {
            size_t index = std::find(nodes.begin(), nodes.end(), peer) - nodes.begin();
            if(index == nodes.size()) nodes.push_back(peer);
            next[at].push_back(int(index));
        }
    }
    // A task that waits for any task that can still run may run again.
    for(bool changed = true; changed;) {
        changed = false;
        for(size_t n = 0; n < nodes.size(); n++) {
            if(alive[n]) continue;
            for(int s : next[n]) {
                if(alive[size_t(s)]) {
                    alive[n] = changed = true;
                    break;
                }
            }
        }
    }
    if(alive[0]) return {};
    // Breadth first back to `self`.
    std::vector<int> parent(nodes.size(), -1);
    std::vector<size_t> queue{0};
    for(size_t at = 0; at < queue.size(); at++) {
        const size_t n = queue[at];
        for(int s : next[n]) {
            if(s == 0) {
                std::vector<Tcb*> cycle;
                for(int back = int(n); back != -1; back = parent[size_t(back)]) cycle.push_back(nodes[size_t(back)]);
                std::reverse(cycle.begin(), cycle.end());
                return cycle;
            }
            if(parent[size_t(s)] != -1) continue;
            parent[size_t(s)] = int(n);
            queue.push_back(size_t(s));
        }
    }
    return {};
}

// Whether every task the wait waits for is itself waiting without limit for a mutex, a full queue or an answer:
// the one case that needs the search, which runs on the alternate stack (the task's own stack depth is counted
// against it).
bool may_close_cycle(const Tcb* self) {
    if(self->wait.kind == WaitKind::Mutex) {
        const Tcb* holder = self->wait.holder && *self->wait.holder ? task_by_number(*self->wait.holder) : nullptr;
        return holder && stuck_candidate(holder, self);
    }
    const WaitPeers* peers = self->wait_answer ? &self->answer_from : self->wait.peers;
    if(!peers || peers->anyone) return false;
    bool any = false;
    for(int i = 0; i < peers->count; i++) {
        const Tcb* peer = task_by_number(peers->task[i]);
        if(!peer || peer == self) continue;
        if(!stuck_candidate(peer, self)) return false;
        any = true;
    }
    return any;
}

void report_cycle(void* context) {
    SimContextScope host(SimContextHost);
    Tcb* self = static_cast<Tcb*>(context);
    std::vector<Tcb*> cycle = find_cycle(self);
    if(cycle.empty()) return;
    std::vector<uintptr_t> signature;
    for(const Tcb* task : cycle) {
        signature.push_back(task->number);
        signature.push_back(reinterpret_cast<uintptr_t>(task->wait.object));
    }
    std::sort(signature.begin(), signature.end());
    if(!checker().reported_cycles.insert(signature).second) return;
    std::vector<Link> links;
    std::string text = "kernel: wait cycle at " + time_text() + ":\n";
    for(Tcb* task : cycle) {
        links.push_back(link_of(task, self));
        text += link_line(links.back());
        // Its send will not end either: this report says it.
        task->send_reported = true;
        if(task->watch_node.linked()) task->watch_node.unlink();
    }
    deliver(SimKernelWaitCycle, links, text);
}

// ---- lock order ----

// A path of edges from `from` to `to` in the order graph (empty when there is none).
std::vector<uint64_t> order_path(uint32_t from, uint32_t to) {
    Checker& c = checker();
    std::unordered_map<uint32_t, uint32_t> parent;
    std::vector<uint32_t> queue{from};
    parent[from] = from;
    for(size_t at = 0; at < queue.size(); at++) {
        const uint32_t node = queue[at];
        auto found = c.after.find(node);
        if(found == c.after.end()) continue;
        for(uint32_t next : found->second) {
            if(parent.count(next)) continue;
            parent[next] = node;
            if(next == to) {
                std::vector<uint64_t> path;
                for(uint32_t back = to; back != from; back = parent[back]) path.push_back(edge_key(parent[back], back));
                std::reverse(path.begin(), path.end());
                return path;
            }
            queue.push_back(next);
        }
    }
    return {};
}

// A task's take of `mutex` while it holds `held`.
struct OrderTaken {
    Tcb* self;
    const HeldMutex* held;
    const void* mutex;
    uint32_t id;
    void* caller;
};

// This task has taken this pair in this order before (or enough tasks have).
bool order_known(const Tcb* self, uint32_t held, uint32_t id) {
    const Checker& c = checker();
    auto found = c.edges.find(edge_key(held, id));
    return found != c.edges.end() &&
           (found->second.has(uint32_t(self->number)) || found->second.orders.size() >= OrderEdge::kTasks);
}

void record_order(void* context) {
    SimContextScope host(SimContextHost);
    const OrderTaken& taken = *static_cast<const OrderTaken*>(context);
    Tcb* self = taken.self;
    const HeldMutex& held = *taken.held;
    const void* mutex = taken.mutex;
    const uint32_t id = taken.id;
    void* caller = taken.caller;
    Checker& c = checker();
    const uint64_t key = edge_key(held.id, id);
    const uint32_t task = uint32_t(self->number);
    auto found = c.edges.find(key);
    if(found == c.edges.end()) {
        c.after[held.id].push_back(id);
        c.before[id].push_back(held.id);
        found = c.edges.emplace(key, OrderEdge{}).first;
    } else if(found->second.has(task) || found->second.orders.size() >= OrderEdge::kTasks) {
        return;
    }
    found->second.orders.push_back({task, self->name, held.mutex, mutex, frames_here(caller)});
    const Order added = found->second.orders.back();
    // The other way round, in another task.
    std::vector<uint64_t> path = order_path(id, held.id);
    if(path.empty()) return;
    bool other_task = false;
    for(uint64_t step : path) other_task = other_task || c.edges[step].other_than(task);
    if(!other_task || !c.reported_pairs.insert(edge_key(std::min(held.id, id), std::max(held.id, id))).second) return;
    std::vector<Link> links;
    std::string text = "kernel: lock order inversion at " + time_text() + ":\n";
    auto add = [&](const Order& order) {
        Link link;
        link.task = order.task_name;
        link.kind = WaitKind::Mutex;
        link.object = order.first;
        link.other = order.second;
        link.frames = order.frames;
        char line[160];
        std::snprintf(line, sizeof(line), "  \"%s\" took mutex %p, then mutex %p\n    at ", order.task_name.c_str(),
                      order.first, order.second);
        text += line + describe_frames(order.frames) + "\n";
        links.push_back(std::move(link));
    };
    add(added);
    for(uint64_t step : path) {
        const OrderEdge& edge = c.edges[step];
        add(edge.other_than(task) ? *edge.other_than(task) : edge.orders.front());
    }
    deliver(SimKernelWaitLockOrder, links, text);
}

void erase_from(std::vector<uint32_t>& list, uint32_t id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void report_overdue(void* context) {
    SimContextScope host(SimContextHost);
    const uint64_t now = *static_cast<const uint64_t*>(context);
    List& watched = watched_sends();
    while(ListNode* node = watched.first()) {
        if(node->key > now) break;
        Tcb* task = node->owner;
        node->unlink();
        task->send_reported = true;
        std::vector<Link> links{link_of(task, nullptr)};
        char head[160];
        std::snprintf(head, sizeof(head), "kernel: \"%s\" has waited %llu ms to send to a full queue, at %s:\n",
                      task->name,
                      static_cast<unsigned long long>((now - task->send_since_tick) * 1000u / configTICK_RATE_HZ),
                      time_text().c_str());
        deliver(SimKernelWaitTooLong, links, head + link_line(links.back()));
    }
}

uint64_t limit_ticks() {
    return uint64_t(g_limit_ms.load()) * configTICK_RATE_HZ / 1000u;
}

} // namespace

void wait_check_block(Lock&, Tcb* self, const WaitInfo& info, TickType_t ticks) {
    self->wait = info;
    self->wait_forever = ticks == portMAX_DELAY;
    self->wait_answer = waits_for_answer(info);
    if(self->wait_answer) self->answer_from = info.request;
    if(info.kind == WaitKind::QueueSend) {
        // Retries of the same send count as one wait.
        const uint64_t now = tick64();
        if(self->send_object != info.object) {
            self->send_object = info.object;
            self->send_since_tick = now;
            self->send_reported = false;
        }
        const uint64_t limit = limit_ticks();
        const uint64_t due = self->send_since_tick + limit;
        if(limit && !self->send_reported && (self->wait_forever || now + ticks > due)) {
            self->watch_node.key = due;
            watched_sends().insert_sorted(&self->watch_node);
        }
    } else {
        self->send_object = nullptr;
    }
    if(self->wait_forever && is_hard(self) && may_close_cycle(self)) run_on_signal_stack(report_cycle, self);
}

void wait_check_unblock(Tcb* self) {
    if(self->watch_node.linked()) self->watch_node.unlink();
    self->wait.kind = WaitKind::None;
}

void wait_check_abandon(Tcb* task) {
    wait_check_unblock(task);
    task->send_object = nullptr;
}

void wait_check_overdue(uint64_t now) {
    run_on_signal_stack(report_overdue, &now);
}

void wait_check_mutex_taken(Tcb* self, const void* mutex, uint32_t id, bool blocking, void* caller) {
    if(!self) return;
    if(blocking) {
        for(int i = 0; i < self->held_count; i++) {
            if(self->held[i].id == id || order_known(self, self->held[i].id, id)) continue;
            OrderTaken taken{self, &self->held[i], mutex, id, caller};
            run_on_signal_stack(record_order, &taken);
        }
    }
    if(self->held_count < Tcb::kHeldSize) self->held[self->held_count++] = {mutex, id};
}

void wait_check_mutex_given(Tcb* self, const void* mutex) {
    if(!self) return;
    for(int i = self->held_count - 1; i >= 0; i--) {
        if(self->held[i].mutex != mutex) continue;
        std::memmove(&self->held[i], &self->held[i + 1], sizeof(HeldMutex) * size_t(self->held_count - i - 1));
        self->held_count--;
        return;
    }
}

uint32_t wait_check_new_mutex_id() {
    return ++checker().next_mutex_id;
}

void wait_check_mutex_deleted(uint32_t id) {
    SimContextScope host(SimContextHost);
    Checker& c = checker();
    if(auto found = c.after.find(id); found != c.after.end()) {
        for(uint32_t next : found->second) {
            c.edges.erase(edge_key(id, next));
            erase_from(c.before[next], id);
        }
        c.after.erase(found);
    }
    if(auto found = c.before.find(id); found != c.before.end()) {
        for(uint32_t previous : found->second) {
            c.edges.erase(edge_key(previous, id));
            erase_from(c.after[previous], id);
        }
        c.before.erase(found);
    }
}

void wait_check_reset() {
    SimContextScope host(SimContextHost);
    Checker& c = checker();
    c.reported_cycles.clear();
}

} // namespace kernel

using namespace kernel;

extern "C" {

SimKernelWaitReportHook sim_kernel_set_wait_report_hook(SimKernelWaitReportHook hook) {
    return g_hook.exchange(hook);
}

void sim_kernel_wait_check_allow(const char* task_name) {
    Lock lock = lock_kernel();
    SimContextScope host(SimContextHost);
    checker().allowed.emplace_back(task_name);
}

void sim_kernel_set_wait_limit_ms(uint32_t ms) {
    g_limit_ms.store(ms);
}

uint32_t sim_kernel_get_wait_limit_ms(void) {
    return g_limit_ms.load();
}

} // extern "C"
