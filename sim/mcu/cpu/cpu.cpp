#include "sim_cpu.h"
#include "sim_cpu_internal.hpp"
#include "sim_context.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <iterator>

namespace {

thread_local SimContext t_context = SimContextHost;

constexpr uint32_t kThreadModePriority = 256;
constexpr uint64_t kRealTimeSlackNs = 200'000;

struct Line {
    bool enabled = false;
    bool pending = false;
    uint8_t priority = 0;
};

struct Event {
    uint64_t at_ns;
    uint64_t id;
    SimEventCallback callback;
    void* context;
    SimEventQuiet quiet; // null for an event the host always wakes for
    bool after(const Event& other) const { return at_ns != other.at_ns ? at_ns > other.at_ns : id > other.id; }
};

// Scheduled device events, latest first so that the next one is at the back. A board has a handful pending at
// a time: a sorted array costs no allocation per event, where a tree and an index cost two.
struct EventQueue {
    std::vector<Event> latest_first;
    bool empty() const { return latest_first.empty(); }
    const Event& next() const { return latest_first.back(); }
    void pop_next() { latest_first.pop_back(); }
    void insert(const Event& event) {
        auto position = std::lower_bound(latest_first.begin(), latest_first.end(), event,
                                         [](const Event& a, const Event& b) { return a.after(b); });
        latest_first.insert(position, event);
    }
    // The first event a sleeping CPU must wake the host for in real time (the others fire when it next wakes).
    const Event* next_needed() const {
        for(auto it = latest_first.rbegin(); it != latest_first.rend(); ++it) {
            if(!it->quiet || !it->quiet(it->context)) return &*it;
        }
        return nullptr;
    }
    bool cancel(uint64_t id) {
        for(auto it = latest_first.begin(); it != latest_first.end(); ++it) {
            if(it->id == id) {
                latest_first.erase(it);
                return true;
            }
        }
        return false;
    }
};

// The sleeping CPU's wake-up: a word every notice bumps while someone sleeps, and a futex wait on it. The state
// a notice is about changes under the CPU lock, which the sleeper holds from its last look until it counts
// itself, so a notice finds it counted or it saw the change. A condition variable cost each of the CPU's timed
// sleeps in real time a mutex hand-back and its bookkeeping besides.
struct WakeSignal {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> sleepers{0};

    void notify_all() {
        if(sleepers.load() == 0) return;
        sequence.fetch_add(1);
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Gives the lock up until a notice or `until` on the steady clock; the lock is held again on return.
    void wait_until(sim_cpu::Lock& lock, std::chrono::steady_clock::time_point until) {
        const auto since_epoch = until.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
        timespec deadline{};
        deadline.tv_sec = time_t(seconds.count());
        deadline.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
        sleepers.fetch_add(1);
        const uint32_t seen = sequence.load();
        lock.unlock();
        // The steady clock is the monotonic one, which FUTEX_WAIT_BITSET's absolute time is on.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence), FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline, nullptr,
                FUTEX_BITSET_MATCH_ANY);
        sleepers.fetch_sub(1);
        lock.lock();
    }
};

struct Cpu {
    sim_cpu::CpuMutex mutex;
    WakeSignal wake;

    SimClockMode mode = SimClockModeVirtual;
    uint64_t now_ns = 0;
    uint32_t quantum_ns = 1000;
    std::chrono::steady_clock::time_point wall_origin = std::chrono::steady_clock::now();
    uint64_t wall_offset_ns = 0;

    uint32_t core_hz = 4000000;
    uint64_t cycle_base_ns = 0;
    uint64_t cycle_base = 0;

    uint64_t wake_deadline = UINT64_MAX;
    uint64_t quiet_until = 0; // before this, with no line pending and no PendSV, the preemption hook has no work
    bool sleeping = false; // in WFI: the clock moves only from one event or the deadline to the next

    Line lines[SIM_NVIC_LINES];
    uint32_t pending_count = 0; // lines with their pending bit set, so that the common case costs nothing
    // The same set as bits: a line that stays pending under a mask must not cost a walk of every line.
    uint64_t pending_bits[(SIM_NVIC_LINES + 63) / 64] = {};
    void mark_pending(uint32_t n, bool on) {
        if(lines[n].pending == on) return;
        lines[n].pending = on;
        if(on) {
            pending_count++;
            pending_bits[n / 64] |= uint64_t(1) << (n % 64);
        } else {
            pending_count--;
            pending_bits[n / 64] &= ~(uint64_t(1) << (n % 64));
        }
    }
    SimVector vectors[16 + SIM_NVIC_LINES] = {};
    // Execution priorities of the routines running, innermost last. Fixed storage: routines must never allocate
    // on behalf of the core (an allocation in interrupt context is fatal for the firmware heap).
    uint32_t active_priorities[64] = {};
    uint32_t active_depth = 0;

    EventQueue events;
    uint64_t next_event_id = 1;
};

std::atomic<Cpu*> g_cpu{nullptr};

// Made on first use, whichever thread comes first; afterwards one load, as for the kernel's state.
__attribute__((noinline)) Cpu& make_cpu() {
    static Cpu* instance = [] {
        SimContextScope host(SimContextHost);
        return new Cpu();
    }();
    g_cpu.store(instance, std::memory_order_release);
    return *instance;
}

inline Cpu& cpu() {
    Cpu* model = g_cpu.load(std::memory_order_acquire);
    return model ? *model : make_cpu();
}

std::atomic<bool> g_primask{false};
std::atomic<uint8_t> g_basepri{0};
std::atomic<uint32_t> g_ipsr{0};
std::atomic<bool> g_pendsv{false};
std::atomic<void (*)(void)> g_preemption_hook{nullptr};
std::atomic<void (*)(const char*)> g_stall_hook{nullptr};
std::atomic<SimFaultHandler> g_fault_handler{nullptr};
std::atomic<void (*)(void)> g_reset_handler{nullptr};
std::atomic<bool> g_interactive{false};
std::atomic<bool> g_halted{false};
std::atomic<void (*)(void)> g_power_off_hook{nullptr};

// floor(ns * hz / 1e9) without a 128-bit division: the counter is read in every spin loop.
uint64_t cycles_in(uint64_t ns, uint32_t hz) {
    uint64_t seconds = ns / 1000000000u;
    uint64_t rest = ns % 1000000000u;
    return seconds * hz + rest * hz / 1000000000u;
}

uint64_t wall_ns(const Cpu& c) {
    auto elapsed = std::chrono::steady_clock::now() - c.wall_origin;
    return c.wall_offset_ns + uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

uint32_t execution_priority(const Cpu& c) {
    return c.active_depth == 0 ? kThreadModePriority : c.active_priorities[c.active_depth - 1];
}

// Most urgent pending line that the masks let through, or -1. `ignore_primask` gives WFI's wake rule.
int find_deliverable(const Cpu& c, bool ignore_primask) {
    if(c.pending_count == 0) return -1;
    if(!ignore_primask && g_primask.load(std::memory_order_relaxed)) return -1;
    uint32_t limit = execution_priority(c);
    uint8_t basepri = g_basepri.load(std::memory_order_relaxed);
    if(basepri != 0) limit = std::min<uint32_t>(limit, basepri);
    int best = -1;
    uint32_t best_priority = limit;
    // Ascending line order, so that of equal priorities the lowest line wins.
    for(unsigned word = 0; word < std::size(c.pending_bits); word++) {
        for(uint64_t bits = c.pending_bits[word]; bits != 0; bits &= bits - 1) {
            const int n = int(word * 64 + unsigned(__builtin_ctzll(bits)));
            const Line& line = c.lines[n];
            if(line.enabled && line.priority < best_priority) {
                best = n;
                best_priority = line.priority;
            }
        }
    }
    return best;
}

bool valid_line(uint32_t irqn) {
    if(irqn >= SIM_NVIC_LINES) {
        std::fprintf(stderr, "sim_cpu: interrupt line %u out of range\n", irqn);
        std::abort();
    }
    return true;
}

void call_preemption_hook() {
    if(auto hook = g_preemption_hook.load()) hook();
}

} // namespace

namespace sim_cpu {

CpuMutex& cpu_mutex() {
    return cpu().mutex;
}

uint64_t now_locked() {
    Cpu& c = cpu();
    if(c.mode == SimClockModeReal && !c.mutex.clock_read) {
        c.now_ns = std::max(c.now_ns, wall_ns(c));
        c.mutex.clock_read = true;
    }
    return c.now_ns;
}

void charge_locked() {
    Cpu& c = cpu();
    if(c.mode == SimClockModeVirtual) c.now_ns += c.quantum_ns;
}

// Marks the events that are steps of a run; never called.
void run_step(void*) {}

void schedule_step_locked(SimEventRun* run, uint64_t at_ns) {
    Cpu& c = cpu();
    run->next_ns = at_ns;
    run->event = c.next_event_id++;
    c.events.insert(Event{at_ns, run->event, run_step, run, nullptr});
}

// In virtual time the clock meets the steps of runs that fall before `bound` one after the other, each at its due
// time, with nothing else due in between: they are counted at once instead of a queue turn each. A wake step and the
// last step of a run are left to fire as events.
void skip_steps_locked(uint64_t bound) {
    auto& queue = cpu().events.latest_first;
    while(!queue.empty()) {
        const Event step = queue.back();
        if(step.callback != run_step || step.at_ns >= bound) return;
        auto* run = static_cast<SimEventRun*>(step.context);
        uint64_t until = bound;
        if(queue.size() > 1) until = std::min(until, queue[queue.size() - 2].at_ns);
        if(until <= step.at_ns) return;
        uint64_t count = (until - 1 - step.at_ns) / run->period_ns + 1;
        const uint64_t left = run->steps - run->fired - 1;
        count = std::min(count, left);
        if(run->wake > run->fired) count = std::min(count, run->wake - run->fired - 1);
        if(count == 0) return;
        queue.pop_back();
        run->fired += count;
        run->last_ns = step.at_ns + (count - 1) * run->period_ns;
        schedule_step_locked(run, run->last_ns + run->period_ns);
    }
}

void fire_due_events(Lock& lock) {
    Cpu& c = cpu();
    for(;;) {
        uint64_t now = now_locked();
        if(c.events.empty() || c.events.next().at_ns > now) return;
        Event event = c.events.next();
        c.events.pop_next();
        if(event.callback == run_step) {
            // A step costs only the queue: the next one is due a period after this one fired, as for an event
            // that schedules itself again from its callback.
            auto* run = static_cast<SimEventRun*>(event.context);
            run->fired++;
            run->last_ns = now;
            run->event = 0;
            if(run->fired < run->steps) schedule_step_locked(run, now + run->period_ns);
            if(run->fired != run->wake || !run->callback) continue;
            event.callback = run->callback;
            event.context = run->context;
        }
        lock.unlock();
        {
            SimContextScope device(SimContextDevice);
            sim_cpu_run_on_host_stack(
                [](void* fired) {
                    auto* e = static_cast<Event*>(fired);
                    e->callback(e->context);
                },
                &event);
        }
        lock.lock();
    }
}

uint32_t cycles_locked() {
    Cpu& c = cpu();
    return uint32_t(c.cycle_base + cycles_in(now_locked() - c.cycle_base_ns, c.core_hz));
}

bool deliverable_locked() {
    return find_deliverable(cpu(), false) >= 0;
}

// The masks are written only by the thread that holds the CPU (routines run on it too), so plain stores do:
// a locked exchange at every critical section would cost as much as the kernel's lock.
void set_basepri_raw(uint8_t level) {
    g_basepri.store(level, std::memory_order_release);
}

void set_primask_raw(bool value) {
    g_primask.store(value, std::memory_order_release);
}

void set_wake_deadline_locked(uint64_t deadline_ns) {
    cpu().wake_deadline = deadline_ns;
}

void wake_cpu() {
    cpu().wake.notify_all();
}

void set_quiet_until_locked(uint64_t time_ns) {
    cpu().quiet_until = time_ns;
}

bool quiet_locked() {
    Cpu& c = cpu();
    return c.pending_count == 0 && !g_pendsv.load(std::memory_order_relaxed) && now_locked() < c.quiet_until;
}

} // namespace sim_cpu

using sim_cpu::Lock;

extern "C" {

SimContext sim_context_get(void) {
    return t_context;
}

SimContext sim_context_set(SimContext context) {
    SimContext previous = t_context;
    t_context = context;
    return previous;
}

void sim_clock_set_mode(SimClockMode mode) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    if(mode == c.mode) return;
    if(mode == SimClockModeReal) {
        // Real time continues from the current simulated instant.
        c.wall_origin = std::chrono::steady_clock::now();
        c.wall_offset_ns = c.now_ns;
    }
    c.mode = mode;
}

SimClockMode sim_clock_get_mode(void) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    return c.mode;
}

uint64_t sim_clock_now_ns(void) {
    Lock lock(cpu().mutex);
    return sim_cpu::now_locked();
}

void sim_clock_advance_ns(uint64_t delta_ns) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    if(c.mode != SimClockModeVirtual) return;
    uint64_t target = c.now_ns + delta_ns;
    for(;;) {
        sim_cpu::skip_steps_locked(target + 1);
        if(c.events.empty() || c.events.next().at_ns > target) break;
        c.now_ns = std::max(c.now_ns, c.events.next().at_ns);
        sim_cpu::fire_due_events(lock);
    }
    c.now_ns = std::max(c.now_ns, target);
}

void sim_clock_set_quantum_ns(uint32_t quantum_ns) {
    Lock lock(cpu().mutex);
    cpu().quantum_ns = quantum_ns;
}

uint32_t sim_cpu_get_cycle_count(void) {
    uint32_t value;
    bool quiet;
    {
        Cpu& c = cpu();
        Lock lock(c.mutex);
        sim_cpu::charge_locked();
        sim_cpu::fire_due_events(lock);
        value = sim_cpu::cycles_locked();
        quiet = c.pending_count == 0 && !g_pendsv.load() && c.now_ns < c.quiet_until;
    }
    // A spin on the counter mostly finds nothing to do: skipping the hook then halves its host cost.
    if(!quiet) call_preemption_hook();
    return value;
}

void sim_cpu_reset_cycle_count(void) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    c.cycle_base_ns = sim_cpu::now_locked();
    c.cycle_base = 0;
}

uint32_t sim_cpu_get_core_clock_hz(void) {
    Lock lock(cpu().mutex);
    return cpu().core_hz;
}

void sim_cpu_set_core_clock_hz(uint32_t hz) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    uint64_t now = sim_cpu::now_locked();
    c.cycle_base += cycles_in(now - c.cycle_base_ns, c.core_hz);
    c.cycle_base_ns = now;
    c.core_hz = hz;
}

bool sim_cpu_get_primask(void) {
    return g_primask.load();
}

void sim_cpu_disable_irq(void) {
    g_primask.store(true, std::memory_order_release);
}

void sim_cpu_enable_irq(void) {
    bool was = g_primask.load(std::memory_order_relaxed);
    g_primask.store(false, std::memory_order_release);
    if(was) call_preemption_hook();
}

uint8_t sim_cpu_get_basepri(void) {
    return g_basepri.load();
}

void sim_cpu_set_basepri(uint8_t level) {
    uint8_t previous = g_basepri.load(std::memory_order_relaxed);
    g_basepri.store(level & 0x0F, std::memory_order_release);
    bool dropped = previous != 0 && (level == 0 || level > previous);
    if(dropped) call_preemption_hook();
}

uint32_t sim_cpu_get_ipsr(void) {
    return g_ipsr.load();
}

bool sim_cpu_debugger_attached(void) {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if(fd < 0) return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if(n <= 0) return false;
    buffer[n] = 0;
    const char* tracer = std::strstr(buffer, "TracerPid:");
    if(!tracer) return false;
    return std::atoi(tracer + 10) != 0;
}

void sim_nvic_set_vector(uint32_t exception_number, SimVector handler) {
    if(exception_number >= 16 + SIM_NVIC_LINES) return;
    Lock lock(cpu().mutex);
    cpu().vectors[exception_number] = handler;
}

SimVector sim_nvic_get_vector(uint32_t exception_number) {
    if(exception_number >= 16 + SIM_NVIC_LINES) return nullptr;
    Lock lock(cpu().mutex);
    return cpu().vectors[exception_number];
}

void sim_nvic_enable_irq(uint32_t irqn) {
    valid_line(irqn);
    {
        Lock lock(cpu().mutex);
        cpu().lines[irqn].enabled = true;
    }
    cpu().wake.notify_all();
}

void sim_nvic_disable_irq(uint32_t irqn) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    cpu().lines[irqn].enabled = false;
}

bool sim_nvic_is_enabled(uint32_t irqn) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    return cpu().lines[irqn].enabled;
}

void sim_nvic_set_pending(uint32_t irqn) {
    valid_line(irqn);
    {
        Lock lock(cpu().mutex);
        cpu().mark_pending(irqn, true);
    }
    cpu().wake.notify_all();
}

void sim_nvic_clear_pending(uint32_t irqn) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    cpu().mark_pending(irqn, false);
}

bool sim_nvic_is_pending(uint32_t irqn) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    return cpu().lines[irqn].pending;
}

void sim_nvic_set_priority(uint32_t irqn, uint8_t priority) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    cpu().lines[irqn].priority = priority & 0x0F;
}

uint8_t sim_nvic_get_priority(uint32_t irqn) {
    valid_line(irqn);
    Lock lock(cpu().mutex);
    return cpu().lines[irqn].priority;
}

bool sim_cpu_interrupt_deliverable(void) {
    Lock lock(cpu().mutex);
    return find_deliverable(cpu(), false) >= 0;
}

bool sim_cpu_take_interrupts(void) {
    Cpu& c = cpu();
    bool any = false;
    for(;;) {
        SimVector handler;
        uint32_t previous_ipsr;
        int line;
        {
            Lock lock(c.mutex);
            line = find_deliverable(c, false);
            if(line < 0) break;
            c.mark_pending(uint32_t(line), false);
            {
                if(c.active_depth >= std::size(c.active_priorities)) {
                    std::fprintf(stderr, "sim_cpu: interrupts nested too deep\n");
                    std::abort();
                }
                c.active_priorities[c.active_depth++] = c.lines[line].priority;
            }
            handler = c.vectors[16 + line];
            previous_ipsr = g_ipsr.exchange(16 + uint32_t(line));
        }
        any = true;
        SimContext previous_context = sim_context_set(SimContextInterrupt);
        if(handler) {
            sim_cpu_run_on_host_stack([](void* routine) { (*static_cast<SimVector*>(routine))(); }, &handler);
        } else if(auto fault = g_fault_handler.load()) {
            // An interrupt without a routine is the hard fault of the default handler.
            fault(SimFaultHard, 0, nullptr);
        } else {
            std::fprintf(stderr, "sim_cpu: interrupt %d has no routine\n", line);
            std::abort();
        }
        sim_context_set(previous_context);
        {
            Lock lock(c.mutex);
            c.active_depth--;
            g_ipsr.store(previous_ipsr);
        }
    }
    return any;
}

void sim_cpu_set_pendsv(void) {
    g_pendsv.store(true);
}

bool sim_cpu_take_pendsv(void) {
    // Mostly clear: a plain load spares the locked exchange.
    return g_pendsv.load(std::memory_order_relaxed) && g_pendsv.exchange(false);
}

void sim_cpu_set_wake_deadline(uint64_t deadline_ns) {
    Lock lock(cpu().mutex);
    cpu().wake_deadline = deadline_ns;
}

void sim_cpu_wfi(void) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    struct Sleeping {
        Cpu& c;
        explicit Sleeping(Cpu& cpu) : c(cpu) { c.sleeping = true; }
        ~Sleeping() { c.sleeping = false; }
    } sleeping(c);
    auto idle_since = std::chrono::steady_clock::now();
    for(;;) {
        sim_cpu::fire_due_events(lock);
        if(find_deliverable(c, true) >= 0) return;
        uint64_t now = sim_cpu::now_locked();
        if(now >= c.wake_deadline) return;
        if(c.mode == SimClockModeVirtual) sim_cpu::skip_steps_locked(c.wake_deadline);
        uint64_t next = c.wake_deadline;
        if(c.mode == SimClockModeVirtual) {
            if(!c.events.empty()) next = std::min(next, c.events.next().at_ns);
        } else if(const Event* needed = c.events.next_needed()) {
            next = std::min(next, needed->at_ns);
        }
        // In virtual time the clock jumps to the next event. In real time an event this close is taken at once,
        // the clock running ahead of the host's by at most the slack: the bytes of a serial burst or a pulse and
        // its end then cost the host one wake-up, not one each. Events still fire one by one at their own times,
        // with the routines between them.
        if(next != UINT64_MAX && (c.mode == SimClockModeVirtual || next <= now + kRealTimeSlackNs)) {
            c.now_ns = std::max(c.now_ns, next);
            continue;
        }
        if(next == UINT64_MAX) {
            // Only a host thread can still raise a line.
            c.wake.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
            if(c.mode == SimClockModeVirtual &&
               std::chrono::steady_clock::now() - idle_since > std::chrono::seconds(sim_cpu_get_stall_seconds())) {
                lock.unlock();
                if(!sim_cpu_debugger_attached()) {
                    sim_cpu_stall("every task waits for ever and no event or interrupt is scheduled");
                }
                idle_since = std::chrono::steady_clock::now();
                lock.lock();
            }
            continue;
        }
        auto wall_target =
            c.wall_origin + std::chrono::nanoseconds(next > c.wall_offset_ns ? next - c.wall_offset_ns : 0);
        c.wake.wait_until(lock, wall_target);
    }
}
}

namespace {

// `relative`: at_ns counts from now, read under the same lock.
uint64_t schedule(uint64_t at_ns, bool relative, SimEventCallback callback, void* context,
                  SimEventQuiet quiet = nullptr) {
    SimContextScope host(SimContextHost);
    Cpu& c = cpu();
    uint64_t id;
    {
        Lock lock(c.mutex);
        if(relative) at_ns += sim_cpu::now_locked();
        id = c.next_event_id++;
        c.events.insert(Event{at_ns, id, callback, context, quiet});
    }
    c.wake.notify_all();
    return id;
}

} // namespace

extern "C" {

uint64_t sim_event_schedule_at(uint64_t at_ns, SimEventCallback callback, void* context) {
    return schedule(at_ns, false, callback, context);
}

uint64_t sim_event_schedule_in(uint64_t delay_ns, SimEventCallback callback, void* context) {
    return schedule(delay_ns, true, callback, context);
}

uint64_t sim_event_schedule_quiet_in(uint64_t delay_ns, SimEventCallback callback, void* context, SimEventQuiet quiet) {
    return schedule(delay_ns, true, callback, context, quiet);
}

bool sim_event_cancel(uint64_t id) {
    SimContextScope host(SimContextHost);
    Cpu& c = cpu();
    Lock lock(c.mutex);
    return c.events.cancel(id);
}

uint64_t sim_event_quiet_until_ns(void) {
    Cpu& c = cpu();
    Lock lock(c.mutex);
    if(!c.sleeping || find_deliverable(c, true) >= 0) return 0;
    uint64_t until = c.wake_deadline;
    if(!c.events.empty()) until = std::min(until, c.events.next().at_ns);
    return until;
}

void sim_event_run_start(SimEventRun* run, uint64_t first_in_ns, uint64_t period_ns, uint64_t steps, uint64_t wake,
                         SimEventCallback callback, void* context) {
    SimContextScope host(SimContextHost);
    Cpu& c = cpu();
    {
        Lock lock(c.mutex);
        if(run->event) c.events.cancel(run->event);
        run->period_ns = period_ns;
        run->steps = steps;
        run->fired = 0;
        run->last_ns = sim_cpu::now_locked();
        run->wake = wake;
        run->callback = callback;
        run->context = context;
        run->event = 0;
        run->next_ns = 0;
        if(steps) sim_cpu::schedule_step_locked(run, run->last_ns + first_in_ns);
    }
    c.wake.notify_all();
}

uint64_t sim_event_run_fired(const SimEventRun* run, uint64_t* last_ns) {
    Lock lock(cpu().mutex);
    if(last_ns) *last_ns = run->last_ns;
    return run->fired;
}

uint64_t sim_event_run_stop(SimEventRun* run) {
    SimContextScope host(SimContextHost);
    Lock lock(cpu().mutex);
    if(!run->event) return 0;
    cpu().events.cancel(run->event);
    run->event = 0;
    return run->next_ns;
}

void sim_cpu_set_preemption_hook(void (*hook)(void)) {
    g_preemption_hook.store(hook);
}

void sim_cpu_set_stall_hook(void (*hook)(const char* reason)) {
    g_stall_hook.store(hook);
}

uint32_t sim_cpu_get_stall_seconds(void) {
    static const uint32_t seconds = [] {
        const char* value = std::getenv("SIM_STALL_SECONDS");
        long parsed = value ? std::atol(value) : 0;
        return parsed > 0 ? uint32_t(parsed) : 20u;
    }();
    return seconds;
}

void sim_cpu_stall(const char* reason) {
    if(auto hook = g_stall_hook.load()) {
        hook(reason);
    } else {
        std::fprintf(stderr, "\nsim: stalled: %s\n", reason);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(SIM_EXIT_CODE_STALL);
}

} // extern "C"

namespace {

void on_fault_signal(int signal_number, siginfo_t* info, void*) {
    SimContext context = sim_context_get();
    SimFaultHandler handler = g_fault_handler.load();
    if(handler && (context == SimContextTask || context == SimContextInterrupt)) {
        SimFault fault = signal_number == SIGSEGV  ? SimFaultMemManage
                         : signal_number == SIGBUS ? SimFaultBus
                                                   : SimFaultUsage;
        {
            // The fault may have hit code that holds the lock: never wait for it here.
            sim_cpu::Lock lock(cpu().mutex, std::try_to_lock);
            Cpu& c = cpu();
            if(c.active_depth < std::size(c.active_priorities)) c.active_priorities[c.active_depth++] = 0;
        }
        g_ipsr.store(uint32_t(fault));
        sim_context_set(SimContextInterrupt);
        handler(fault, signal_number, info ? info->si_addr : nullptr);
    }
    // Not firmware code (or no handler): the host's default action.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void install_fault_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = on_fault_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for(int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &action, nullptr);
    });
}

} // namespace

extern "C" {

void sim_cpu_set_fault_handler(SimFaultHandler handler) {
    g_fault_handler.store(handler);
    if(handler) install_fault_signals();
}

void sim_cpu_prepare_thread_for_faults(void* memory, size_t size) {
    // Unless someone (a sanitizer runtime) already gave the thread one.
    stack_t current;
    if(sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t stack;
    stack.ss_sp = memory;
    stack.ss_size = size;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

namespace {

thread_local uintptr_t t_work_stack_top = 0;
thread_local bool t_on_work_stack = false;

} // namespace

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
// sim_stack_call(argument, function, stack_top): calls function(argument) with the stack pointer at stack_top
// (16-byte aligned). The frame pointer keeps the caller's stack, so unwinders and debuggers walk back through it.
extern "C" void sim_stack_call(void* argument, void (*function)(void*), uintptr_t stack_top);
asm(R"(
    .text
    .globl sim_stack_call
    .hidden sim_stack_call
    .type sim_stack_call, @function
sim_stack_call:
    .cfi_startproc
    endbr64
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    mov %rdx, %rsp
    call *%rsi
    mov %rbp, %rsp
    pop %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size sim_stack_call, .-sim_stack_call
)");
constexpr bool kSwitchStacks = true;
#else
extern "C" void sim_stack_call(void* argument, void (*function)(void*), uintptr_t) {
    function(argument);
}
constexpr bool kSwitchStacks = true;
#endif

void sim_cpu_set_host_work_stack(void* memory, size_t size) {
    t_work_stack_top = (reinterpret_cast<uintptr_t>(memory) + size) & ~uintptr_t(15);
}

void sim_cpu_run_on_host_stack(void (*function)(void*), void* argument) {
    if(!kSwitchStacks || t_on_work_stack || !t_work_stack_top) {
        function(argument);
        return;
    }
    t_on_work_stack = true;
    sim_stack_call(argument, function, t_work_stack_top);
    t_on_work_stack = false;
}

void sim_cpu_set_reset_handler(void (*handler)(void)) {
    g_reset_handler.store(handler);
}

void sim_cpu_set_power_off_hook(void (*hook)(void)) {
    g_power_off_hook.store(hook);
}

void sim_cpu_reset(void) {
    if(auto hook = g_power_off_hook.load()) hook();
    std::fflush(stdout);
    std::fflush(stderr);
    if(auto handler = g_reset_handler.load()) handler();
    _exit(SIM_EXIT_CODE_RESET);
}

void sim_cpu_set_interactive(bool interactive) {
    g_interactive.store(interactive);
}

void sim_cpu_halt(void) {
    if(auto hook = g_power_off_hook.load()) hook();
    std::fflush(stdout);
    std::fflush(stderr);
    if(g_interactive.load()) {
        g_halted.store(true);
        for(;;) pause();
    }
    _exit(SIM_EXIT_CODE_HALT);
}

bool sim_cpu_halted(void) {
    return g_halted.load();
}

void sim_cpu_breakpoint(void) {
    if(sim_cpu_debugger_attached()) raise(SIGTRAP);
}

} // extern "C"
