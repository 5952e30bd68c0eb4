// Tasks and the scheduler of the simulated uniprocessor. Every task is a host thread; only the holder of the
// CPU token (`current`) runs, the others sleep on their own futex word. Switches happen inside kernel calls,
// at reads of the clock and when masks drop.

#include "kernel_internal.hpp"
#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_kernel.h"
#include "timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <malloc.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kernel {
namespace {

constexpr uint32_t kRecordMagic = 0x7A5C0DE5;
constexpr uint8_t kStackFill = 0xA5;
constexpr size_t kAltStackBytes = 64 * 1024; // the fault handler's report runs on it
constexpr int kMadviseGuardInstall = 102; // MADV_GUARD_INSTALL, newer than the C library's headers
constexpr UBaseType_t kCriticalMask = configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY;

struct TaskRecord {
    Tcb* tcb;
    uint32_t magic;
};
static_assert(sizeof(TaskRecord) <= sizeof(StaticTask_t));

enum class Scheduler { NotStarted, Running, Ending };

struct Kernel {
    Tcb* current = nullptr;
    List ready[configMAX_PRIORITIES];
    // Bit p: ready[p] may hold a task. Set whenever one is added; cleared when a look finds the list empty.
    uint32_t ready_hint = 0;
    List delayed;
    List watched; // sends the wait checker reports once they have lasted too long
    List suspended;
    List all;
    List idle_waiters;
    // Written under the lock, read without it by the scheduler-state query, which the core asks at every tick
    // reading and critical section.
    std::atomic<Scheduler> scheduler{Scheduler::NotStarted};
    std::atomic<UBaseType_t> suspend_count{0};
    UBaseType_t critical_nesting = 0;
    uint64_t start_ns = 0;
    // The tick of the last clock reading and the span of clock values it covers, so that most readings cost a
    // comparison instead of a division.
    uint64_t tick_cached = 0;
    uint64_t tick_from_ns = 0;
    uint64_t tick_until_ns = 0;
    uint32_t initial_tick = 0;
    uint64_t last_tick_seen = 0;
    UBaseType_t task_count = 0;
    UBaseType_t next_number = 1;
    Tcb* idle = nullptr;
    int live_threads = 0;
    std::condition_variable_any main_cv; // rare waits (start, end, the monitor): any lock type will do
    std::vector<Tcb*> graveyard; // threads that ended, to be joined
    std::vector<void*> to_free; // dynamic records and stacks of self-deleted tasks
    bool monitor_running = false;
    uint64_t switches = 0;
    bool idle_pass_hands_over = false; // idle's own switches return to the pass instead of parking
    bool idle_borrowed = false; // idle's pass runs on a task's thread
};

std::atomic<Kernel*> g_kernel{nullptr};

// Made on first use, whichever thread comes first. The state is reached at every step of every kernel call, so
// the common case is one load instead of a call past a first-use guard.
__attribute__((noinline)) Kernel& make_kernel() {
    static Kernel* instance = [] {
        SimContextScope host(SimContextHost);
        return new Kernel();
    }();
    g_kernel.store(instance, std::memory_order_release);
    return *instance;
}

inline Kernel& k() {
    Kernel* kernel = g_kernel.load(std::memory_order_acquire);
    return kernel ? *kernel : make_kernel();
}

thread_local Tcb* t_self = nullptr;
thread_local int t_pinned_cpu = -1;
std::atomic<uint64_t> g_activity{0};

// Counted under the lock, so a plain read and write cannot lose a step: a locked add at every kernel call would
// cost as much as the lock itself. The stall monitor only reads it.
void note_activity() {
    g_activity.store(g_activity.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
std::atomic<int> g_affinity{-2}; // -2: not decided yet
std::atomic<size_t> g_min_host_stack{512 * 1024};
std::atomic<SimKernelFaultHandler> g_fault_handler{nullptr};

TaskRecord* record_of(TaskHandle_t handle) {
    return reinterpret_cast<TaskRecord*>(handle);
}

void account_switch_out(Tcb* task) {
    uint32_t now = sim_cpu::cycles_locked();
    task->run_time += now - task->switched_in_at;
}

// Wakes the thread of `task` (any thread, lock held or not); a thread that was not asleep finds the signal.
void signal_thread(Tcb* task) {
    if(task->wake_word.exchange(1) == 2) {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&task->wake_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

// Sleeps until the thread of `self` is signalled (lock not held).
void wait_for_signal(Tcb* self) {
    for(;;) {
        uint32_t expected = 0;
        if(!self->wake_word.compare_exchange_strong(expected, 2)) {
            if(expected == 1) {
                self->wake_word.store(0);
                return;
            }
        }
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&self->wake_word), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
    }
}

// Gives the token to `task`; its thread still has to be signalled.
void run_in(Tcb* task) {
    Kernel& kn = k();
    kn.current = task;
    kn.switches++;
    task->state = TaskState::Running;
    task->switched_in_at = sim_cpu::cycles_locked();
    task->slice_tick = tick64();
    vPortStackGuardHook(task->stack);
}

void add_ready(Tcb* task, bool front = false) {
    task->state = TaskState::Ready;
    task->waiting_for = nullptr;
    k().ready_hint |= uint32_t(1) << task->priority;
    if(front) {
        k().ready[task->priority].push_front(&task->state_node);
    } else {
        k().ready[task->priority].push_back(&task->state_node);
    }
}

Tcb* highest_ready() {
    // Once, not per level: the accessor's first-use guard cannot be hoisted by the compiler.
    Kernel& kn = k();
    while(kn.ready_hint != 0) {
        const int p = 31 - __builtin_clz(kn.ready_hint);
        if(ListNode* node = kn.ready[p].first()) return node->owner;
        kn.ready_hint &= ~(uint32_t(1) << p);
    }
    return nullptr;
}

// Takes the next task to run off the ready lists; idle is given up for tasks waiting for idleness.
Tcb* pick_next() {
    Kernel& kn = k();
    Tcb* next = highest_ready();
    if(next == kn.idle && !kn.idle_waiters.empty()) {
        while(ListNode* node = kn.idle_waiters.first()) {
            node->unlink();
            add_ready(node->owner);
        }
        next = highest_ready();
    }
    if(next) next->state_node.unlink();
    return next;
}

// Leaves the thread of `self`; `next`, when given, is the new token holder, signalled once the lock is free.
[[noreturn]] void exit_thread(Lock& lock, Tcb* self, Tcb* next = nullptr) {
    lock.unlock();
    lock.release();
    if(next) signal_thread(next);
    std::longjmp(self->exit_jump, 1);
}

// Waits until the token comes back to `self` (or the task is deleted).
void take_injected_fault(Lock& lock);

// A task's thread may be doing idle's work when the idle thread first gets here (a new thread starts late):
// that token is not the idle thread's own.
bool holds_token(const Tcb* self) {
    const Kernel& kn = k();
    return kn.current == self && !(self == kn.idle && kn.idle_borrowed);
}

void park(Lock& lock, Tcb* self) {
    while(!holds_token(self) && !self->delete_requested) {
        lock.unlock();
        wait_for_signal(self);
        lock.lock();
    }
    if(self->delete_requested) exit_thread(lock, self);
    take_injected_fault(lock);
}

Tcb* idle_run(Lock& lock);

// Gives the token back to `self` once `next` (already running) has it; `self` sleeps meanwhile.
void hand_over(Lock& lock, Tcb* self, Tcb* next) {
    if(next != self) {
        lock.unlock();
        signal_thread(next);
        wait_for_signal(self);
        lock.lock();
    }
    park(lock, self);
}

// Hands the token from `self` (already placed in its new list) to `next`. The lock is given up before `next`
// is woken, so the host switches once to it and `next` takes the lock without waiting.
// A task that gives the CPU to idle does idle's work on its own thread: a task that blocks until a timeout
// and is the next to run then costs the host no switch at all, where handing over to the idle thread and
// back costs two. Idle's work keeps no state between its passes, so either thread can do it.
void switch_to(Lock& lock, Tcb* self, Tcb* next) {
    if(next == self) {
        self->state = TaskState::Running;
        return;
    }
    Kernel& kn = k();
    account_switch_out(self);
    run_in(next);
    if(self == kn.idle && kn.idle_pass_hands_over) return; // the pass returns `next` to its runner
    if(self == kn.idle && kn.idle_borrowed) fatal(lock, "Kernel: the idle hook gave the CPU away");
    if(next == kn.idle && kn.to_free.empty() && !kn.idle_borrowed) {
        kn.idle_borrowed = true;
        t_self = kn.idle;
        struct IdleWork {
            Lock* lock;
            Tcb* after;
        } work{&lock, nullptr};
        sim_cpu_run_on_host_stack(
            [](void* pass) {
                auto* w = static_cast<IdleWork*>(pass);
                w->after = idle_run(*w->lock);
            },
            &work);
        Tcb* after = work.after;
        t_self = self;
        kn.idle_borrowed = false;
        hand_over(lock, self, after);
        return;
    }
    hand_over(lock, self, next);
}

bool can_switch() {
    Kernel& kn = k();
    return kn.scheduler == Scheduler::Running && kn.suspend_count == 0 && kn.critical_nesting == 0 &&
           sim_cpu_get_ipsr() == 0 && !sim_cpu_get_primask() && sim_cpu_get_basepri() == 0 && t_self != nullptr &&
           t_self == kn.current;
}

void process_timeouts() {
    Kernel& kn = k();
    uint64_t now = tick64();
    if(const ListNode* watched = kn.watched.first(); watched && watched->key <= now) wait_check_overdue(now);
    while(ListNode* node = kn.delayed.first()) {
        if(node->key > now) break;
        Tcb* task = node->owner;
        wake_task(task);
        task->timed_out = true;
    }
}

void take_interrupts(Lock& lock) {
    for(int round = 0; round < 1000 && sim_cpu::deliverable_locked(); round++) {
        lock.unlock();
        sim_cpu_take_interrupts();
        lock.lock();
    }
}

enum class Preempt { Always, OnRequest };

// Gives the CPU away when a more urgent task is ready. With OnRequest (asynchronous points: clock reads,
// masks dropping) only a switch request from a routine or a tick boundary (the tick interrupt's own check)
// lets it happen, as on the device.
void preempt(Lock& lock, Preempt mode) {
    Kernel& kn = k();
    bool requested = sim_cpu_take_pendsv();
    uint64_t now = tick64();
    bool tick_passed = now != kn.last_tick_seen;
    kn.last_tick_seen = now;
    // Timeouts and time slices fall on tick boundaries, and this check has just seen the current tick.
    sim_cpu::set_quiet_until_locked(tick_to_ns(now + 1));
    // The common case of a spin on the clock: nothing to decide.
    if(mode == Preempt::OnRequest && !requested && !tick_passed) return;
    if(!can_switch()) {
        if(requested) sim_cpu_set_pendsv();
        return;
    }
    Tcb* self = kn.current;
    Tcb* best = highest_ready();
    if(!best) return;
    if(best->priority > self->priority) {
        add_ready(self, true);
        switch_to(lock, self, pick_next());
    } else if(configUSE_TIME_SLICING && best->priority == self->priority && now > self->slice_tick) {
        add_ready(self);
        switch_to(lock, self, pick_next());
    }
}

void checkpoint_with(Lock& lock, Preempt mode) {
    Kernel& kn = k();
    if(kn.scheduler != Scheduler::Running) {
        take_interrupts(lock);
        return;
    }
    // A clock reading or a mask dropping within the tick of the last check, with nothing pending and no timeout
    // due in that tick, has nothing to decide: the full check would change nothing.
    if(mode == Preempt::OnRequest && sim_cpu::quiet_locked()) {
        const ListNode* next = kn.delayed.first();
        const ListNode* watched = kn.watched.first();
        if((!next || next->key > kn.last_tick_seen) && (!watched || watched->key > kn.last_tick_seen)) {
            take_injected_fault(lock);
            return;
        }
    }
    for(int round = 0; round < 1000; round++) {
        process_timeouts();
        if(!sim_cpu::deliverable_locked()) break;
        take_interrupts(lock);
    }
    if(sim_cpu_get_ipsr() != 0) return;
    preempt(lock, mode);
    take_injected_fault(lock);
}

// The fault leaves with the handler: the task's frames below stay as they were, as on a device that crashed or
// hung there.
void take_injected_fault(Lock& lock) {
    Tcb* self = t_self;
    if(!self || self->injected_fault == 0) return;
    SimKernelFaultHandler handler = g_fault_handler.load();
    if(!handler || !can_switch()) return;
    const SimKernelFault fault = SimKernelFault(self->injected_fault);
    self->injected_fault = 0;
    lock.unlock();
    sim_context_set(SimContextTask);
    handler(fault);
    std::fprintf(stderr, "sim: the fault handler returned\n");
    std::abort();
}

bool on_cpu_thread() {
    SimContext context = sim_context_get();
    if(context == SimContextDevice) return false;
    if(k().scheduler == Scheduler::NotStarted) return true;
    return t_self != nullptr && t_self == k().current;
}

void on_preemption_point() {
    if(!on_cpu_thread()) return;
    Lock lock = lock_kernel();
    note_activity();
    checkpoint_with(lock, Preempt::OnRequest);
}

const char* state_name(const Tcb* task) {
    switch(task->state) {
    case TaskState::Running:
        return "running";
    case TaskState::Ready:
        return "ready";
    case TaskState::Blocked:
        return "blocked";
    case TaskState::Suspended:
        return "suspended";
    case TaskState::Deleted:
        return "deleted";
    }
    return "?";
}

void print_tasks_locked() {
    for(ListNode* node = k().all.head.next; node != &k().all.head; node = node->next) {
        Tcb* task = node->owner;
        std::fprintf(stderr, "  task \"%s\" priority %lu %s%s%s\n", task->name, task->priority, state_name(task),
                     task->waiting_for ? " on " : "", task->waiting_for ? task->waiting_for : "");
    }
}

void on_stall(const char* reason) {
    std::fprintf(stderr, "\nsim: stalled: %s\n", reason);
    // Other host threads (the monitor, device models) hold the lock only for short spells; one that never
    // lets go must not hang the report, so the wait is bounded.
    Lock lock(sim_cpu::cpu_mutex(), std::defer_lock);
    for(int attempt = 0; attempt < 200 && !lock.try_lock(); attempt++) usleep(1000);
    if(lock.owns_lock()) print_tasks_locked();
    std::fflush(stderr);
}

// Reports a task that keeps the CPU for a long stretch without any kernel call instead of hanging.
void monitor_thread() {
    using namespace std::chrono;
    uint64_t seen = g_activity.load();
    auto since = steady_clock::now();
    for(;;) {
        char name[configMAX_TASK_NAME_LEN] = {};
        {
            Lock lock(sim_cpu::cpu_mutex());
            k().main_cv.wait_for(lock, milliseconds(100), [] { return k().scheduler != Scheduler::Running; });
            if(k().scheduler != Scheduler::Running) {
                k().monitor_running = false;
                k().main_cv.notify_all();
                return;
            }
            if(k().current && k().current != k().idle) std::memcpy(name, k().current->name, sizeof(name));
        }
        uint64_t now = g_activity.load();
        if(now != seen || name[0] == 0) {
            seen = now;
            since = steady_clock::now();
            continue;
        }
        if(steady_clock::now() - since > seconds(sim_cpu_get_stall_seconds())) {
            if(sim_cpu_debugger_attached()) {
                since = steady_clock::now(); // a debugger holding the task is no stall
                continue;
            }
            char reason[128];
            std::snprintf(reason, sizeof(reason), "task \"%s\" ran for %u s without a kernel call", name,
                          sim_cpu_get_stall_seconds());
            sim_cpu_stall(reason);
        }
    }
}

int affinity() {
    int value = g_affinity.load();
    if(value != -2) return value;
    const char* env = std::getenv("SIM_CPU_AFFINITY");
    if(env && std::strcmp(env, "none") == 0) {
        value = -1;
    } else if(env && *env) {
        value = std::atoi(env);
    } else {
        value = sched_getcpu();
    }
    int expected = -2;
    g_affinity.compare_exchange_strong(expected, value);
    return g_affinity.load();
}

__attribute__((no_sanitize("address", "hwaddress"))) uintptr_t deepest_touched(const Tcb* task) {
    // Fresh stack pages read as zero and are not resident until touched: the lowest non-zero byte is the
    // deepest the host thread ever went.
    long page = sysconf(_SC_PAGESIZE);
    auto base = reinterpret_cast<uintptr_t>(task->host_stack) + uintptr_t(page); // above the guard page
    uintptr_t top = task->host_stack_top;
    for(uintptr_t p = base; p < top; p += uintptr_t(page)) {
        unsigned char resident = 0;
        if(mincore(reinterpret_cast<void*>(p), size_t(page), &resident) == 0 && !(resident & 1)) continue;
        const volatile unsigned char* bytes = reinterpret_cast<const volatile unsigned char*>(p);
        for(long i = 0; i < page && p + uintptr_t(i) < top; i++) {
            if(bytes[i] != 0) return p + uintptr_t(i);
        }
    }
    return top;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t kHostFrameRatio = 4; // sanitizer redzones double the frames again
#else
constexpr uintptr_t kHostFrameRatio = 2; // 64-bit host frames against 32-bit target frames
#endif
constexpr uintptr_t kScrubMargin = 256; // below the scrubbing frame itself, red zone included

// Clears what the thread's start-up wrote below its entry frame, so that only the task's own use shows later.
// What the start-up left just below the entry frame stays and counts as used until the task goes deeper.
__attribute__((noinline, no_sanitize("address", "hwaddress"))) void scrub_stack_below(Tcb* task, uintptr_t entry) {
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t base = reinterpret_cast<uintptr_t>(task->host_stack) + page;
    uintptr_t end = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - kScrubMargin;
    uintptr_t whole = end & ~(page - 1);
    if(whole > base) madvise(reinterpret_cast<void*>(base), whole - base, MADV_DONTNEED);
    // A word at a time from a page boundary.
    for(uintptr_t p = whole > base ? whole : base; p < end; p += sizeof(uint64_t)) {
        *reinterpret_cast<volatile uint64_t*>(p) = 0;
    }
    task->host_stack_top = entry;
}

// Words of the firmware stack never used. The task runs on its own host stack, so the depth it reached below
// its entry frame is measured there and scaled to the 32-bit target.
UBaseType_t high_water_mark(const Tcb* task) {
    if(!task->host_stack || !task->host_stack_top) return task->stack_depth;
    uintptr_t deepest = deepest_touched(task);
    uintptr_t used_host = deepest < task->host_stack_top ? task->host_stack_top - deepest : 0;
    uint64_t used_words = (uint64_t(used_host) / kHostFrameRatio + 3) / 4;
    return used_words >= task->stack_depth ? 0 : UBaseType_t(task->stack_depth - used_words);
}

// Device models, routines and idle's work on a task's thread use this stack: on the device none of them touches
// the task's stack (routines run on the main stack), and counted there they showed 0 bytes left for a third of the
// threads. Reserved, not committed: only pages touched cost.
constexpr size_t kWorkStackBytes = 1024 * 1024;

void reap(std::vector<Tcb*>& graveyard) {
    SimContextScope host(SimContextHost);
    for(Tcb* task : graveyard) {
        pthread_join(task->thread, nullptr);
        munmap(task->host_stack, task->host_stack_size);
        munmap(task->work_stack, kWorkStackBytes);
        delete task;
    }
    graveyard.clear();
}

void* thread_main(void* argument) {
    Tcb* task = static_cast<Tcb*>(argument);
    t_self = task;
    int cpu = affinity();
    // A thread inherits its creator's affinity: only threads made by an unpinned one need the call.
    if(cpu >= 0 && task->creator_cpu != cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    }
    t_pinned_cpu = cpu;
    sim_cpu_prepare_thread_for_faults(static_cast<char*>(task->host_stack) + task->host_stack_size - kAltStackBytes,
                                      kAltStackBytes);
    sim_cpu_set_host_work_stack(static_cast<char*>(task->work_stack) + sysconf(_SC_PAGESIZE),
                                kWorkStackBytes - size_t(sysconf(_SC_PAGESIZE)));
    if(setjmp(task->exit_jump) == 0) {
        {
            Lock lock = lock_kernel();
            park(lock, task);
        }
        scrub_stack_below(task, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        sim_context_set(SimContextTask);
        task->function(task->argument);
        vPortAssertFailed("Task function returned");
    }
    sim_context_set(SimContextHost);
    Lock lock = lock_kernel();
    k().graveyard.push_back(t_self);
    k().live_threads--;
    k().main_cv.notify_all();
    return nullptr;
}

size_t host_stack_bytes(uint32_t depth_words) {
    size_t firmware = size_t(depth_words) * 4;
    size_t bytes = std::max<size_t>(g_min_host_stack.load(), firmware * 16);
#if defined(__SANITIZE_ADDRESS__)
    bytes *= 2;
#endif
    long page = sysconf(_SC_PAGESIZE);
    return (bytes + size_t(page) - 1) / size_t(page) * size_t(page) + size_t(page);
}

// One mapping a thread: the guard page, the stack, then the alternate signal stack (untouched until a fault).
void start_thread(Tcb* task) {
    SimContextScope host(SimContextHost);
    // Task threads run one at a time, so one malloc arena serves them all: a thread's first allocation then
    // costs no arena of its own (a mapping and its page faults), a good part of a task's start-up.
    static const bool one_arena = mallopt(M_ARENA_MAX, 1) != 0;
    (void)one_arena;
    const size_t stack_bytes = host_stack_bytes(task->stack_depth);
    task->host_stack_size = stack_bytes + kAltStackBytes;
    void* stack = mmap(nullptr, task->host_stack_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if(stack == MAP_FAILED) vPortAssertFailed("Kernel: no host memory for a task stack");
    // A guard marker faults like a page without access but leaves the mapping whole, which is cheaper than
    // splitting it; kernels before 6.13 refuse it.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if(madvise(stack, page, kMadviseGuardInstall) != 0 && mprotect(stack, page, PROT_NONE) != 0) {
        vPortAssertFailed("Kernel: no guard page for a task stack");
    }
    task->host_stack = stack;
    void* work = mmap(nullptr, kWorkStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if(work == MAP_FAILED) vPortAssertFailed("Kernel: no host memory for a task stack");
    if(madvise(work, page, kMadviseGuardInstall) != 0 && mprotect(work, page, PROT_NONE) != 0) {
        vPortAssertFailed("Kernel: no guard page for a task stack");
    }
    task->work_stack = work;
    task->creator_cpu = t_pinned_cpu;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, stack_bytes);
    int error = pthread_create(&task->thread, &attributes, thread_main, task);
    pthread_attr_destroy(&attributes);
    if(error != 0) vPortAssertFailed("Kernel: cannot create a host thread");
}

Tcb* require_task(Lock& lock, TaskHandle_t handle) {
    Tcb* task = handle ? tcb_of(handle) : k().current;
    if(!task) fatal(lock, "FreeRTOS Assert");
    return task;
}

// Idle's work until some task is ready, run with idle holding the token by the idle thread or by the thread
// of the task that has just given the CPU to idle (lock held, `t_self` is idle). Returns the task the CPU
// went to, already holding the token.
Tcb* idle_run(Lock& lock) {
    Kernel& kn = k();
    for(;;) {
        if(!kn.to_free.empty()) {
            std::vector<void*> blocks;
            blocks.swap(kn.to_free);
            lock.unlock();
            for(void* block : blocks) vPortFree(block);
            lock.lock();
        }
        note_activity();
        kn.idle_pass_hands_over = true;
        checkpoint_with(lock, Preempt::Always);
        if(kn.current == kn.idle && configIDLE_SHOULD_YIELD && !kn.ready[0].empty() && can_switch()) {
            add_ready(kn.idle);
            switch_to(lock, kn.idle, pick_next());
        }
        kn.idle_pass_hands_over = false;
        if(kn.current != kn.idle) return kn.current;
        TickType_t expected = portMAX_DELAY;
        uint64_t deadline = UINT64_MAX;
        uint64_t due = UINT64_MAX;
        if(const ListNode* node = kn.delayed.first()) due = node->key;
        if(const ListNode* node = kn.watched.first()) due = std::min(due, node->key);
        if(due != UINT64_MAX) {
            deadline = tick_to_ns(due);
            expected = TickType_t(std::min<uint64_t>(due - tick64(), portMAX_DELAY - 1));
        }
        sim_cpu::set_wake_deadline_locked(deadline);
        lock.unlock();
        vPortSuppressTicksAndSleep(expected);
        lock.lock();
    }
}

void idle_task_body(void*) {
    Lock lock = lock_kernel();
    for(;;) {
        Tcb* idle = k().idle;
        hand_over(lock, idle, idle_run(lock));
    }
}

void reset_kernel_state() {
    Kernel& kn = k();
    kn.current = nullptr;
    for(auto& list : kn.ready) list.head.prev = list.head.next = &list.head;
    kn.ready_hint = 0;
    kn.tick_from_ns = kn.tick_until_ns = 0;
    for(List* list : {&kn.delayed, &kn.watched, &kn.suspended, &kn.all, &kn.idle_waiters}) {
        list->head.prev = list->head.next = &list->head;
    }
    kn.scheduler = Scheduler::NotStarted;
    kn.suspend_count = 0;
    kn.critical_nesting = 0;
    kn.task_count = 0;
    kn.idle = nullptr;
    kn.initial_tick = 0;
    kn.last_tick_seen = 0;
    kn.idle_pass_hands_over = false;
    kn.idle_borrowed = false;
    sim_cpu::set_basepri_raw(0);
    sim_cpu::set_wake_deadline_locked(UINT64_MAX);
    sim_cpu::set_quiet_until_locked(0);
    timers_reset();
    wait_check_reset();
}

Tcb* create_task(TaskFunction_t function, const char* name, uint32_t depth, void* argument, UBaseType_t priority,
                 StackType_t* stack, StaticTask_t* record, bool dynamic) {
    configASSERT(function != nullptr && stack != nullptr && record != nullptr && depth > 0);
    if(priority >= configMAX_PRIORITIES) priority = configMAX_PRIORITIES - 1;
    std::vector<Tcb*> graveyard;
    {
        Lock lock = lock_kernel();
        graveyard.swap(k().graveyard);
    }
    reap(graveyard);

    Tcb* task;
    {
        SimContextScope host(SimContextHost);
        task = new Tcb();
    }
    task->state_node.owner = task->event_node.owner = task->all_node.owner = task->watch_node.owner = task;
    task->record = record;
    if(name) std::strncpy(task->name, name, sizeof(task->name) - 1);
    task->priority = task->base_priority = priority;
    task->stack = stack;
    task->stack_depth = depth;
    task->function = function;
    task->argument = argument;
    task->dynamic = dynamic;
    std::memset(stack, kStackFill, size_t(depth) * sizeof(StackType_t));
    start_thread(task);

    Lock lock = lock_kernel();
    Kernel& kn = k();
    if(kn.scheduler == Scheduler::Running) enter_task_api(lock);
    task->number = kn.next_number++;
    auto* r = reinterpret_cast<TaskRecord*>(record);
    r->tcb = task;
    r->magic = kRecordMagic;
    kn.all.push_back(&task->all_node);
    kn.task_count++;
    kn.live_threads++;
    add_ready(task);
    if(kn.scheduler == Scheduler::Running) checkpoint(lock);
    return task;
}

} // namespace

// ---- shared helpers ----

Lock lock_kernel() {
    return Lock(sim_cpu::cpu_mutex());
}

void fatal(Lock& lock, const char* message) {
    if(lock.owns_lock()) lock.unlock();
    vPortAssertFailed(message);
}

void enter_task_api(Lock& lock) {
    note_activity();
    if(sim_context_get() == SimContextDevice) fatal(lock, "Kernel call from a device model");
    Kernel& kn = k();
    if(kn.scheduler == Scheduler::Running && t_self != kn.current) {
        fatal(lock, "Kernel call from a thread that is not the running task");
    }
    sim_cpu::charge_locked();
    take_injected_fault(lock);
}

void enter_isr_api(Lock& lock) {
    note_activity();
    if(sim_context_get() == SimContextDevice) fatal(lock, "Kernel call from a device model");
}

void checkpoint(Lock& lock) {
    checkpoint_with(lock, Preempt::Always);
}

bool block_current(Lock& lock, List* wait_list, TickType_t ticks, const char* what, const WaitInfo& info) {
    Kernel& kn = k();
    if(kn.scheduler != Scheduler::Running) fatal(lock, "Kernel: blocking call before the scheduler runs");
    if(sim_cpu_get_ipsr() != 0) fatal(lock, "Kernel: blocking call in an interrupt");
    if(kn.critical_nesting != 0) fatal(lock, "Kernel: blocking call in a critical section");
    if(kn.suspend_count != 0) fatal(lock, "Kernel: blocking call with the scheduler suspended");
    if(sim_cpu_get_primask() || sim_cpu_get_basepri() != 0) fatal(lock, "Kernel: blocking call with interrupts masked");
    if(t_self != kn.current) fatal(lock, "Kernel call from a thread that is not the running task");
    Tcb* self = kn.current;
    wait_check_block(lock, self, info, ticks);
    if(wait_list) {
        self->event_node.key = configMAX_PRIORITIES - 1 - self->priority;
        wait_list->insert_sorted(&self->event_node);
    }
    self->timed_out = false;
    self->waiting_for = what;
    if(ticks != portMAX_DELAY) {
        self->state_node.key = tick64() + ticks;
        kn.delayed.insert_sorted(&self->state_node);
    }
    self->state = TaskState::Blocked;
    switch_to(lock, self, pick_next());
    wait_check_unblock(self);
    return !self->timed_out;
}

void wake_task(Tcb* task) {
    if(task->event_node.linked()) task->event_node.unlink();
    if(task->state_node.linked()) task->state_node.unlink();
    task->timed_out = false;
    add_ready(task);
}

Tcb* wake_first(List& wait_list) {
    ListNode* node = wait_list.first();
    if(!node) return nullptr;
    Tcb* task = node->owner;
    wake_task(task);
    return task;
}

bool outranks_current(const Tcb* task) {
    Tcb* running = k().current;
    return running && task->priority > running->priority;
}

void set_effective_priority(Tcb* task, UBaseType_t priority) {
    if(task->priority == priority) return;
    bool ready = task->state == TaskState::Ready;
    if(ready) task->state_node.unlink();
    task->priority = priority;
    if(ready) add_ready(task);
    if(task->event_node.linked()) {
        // Keep wait lists in priority order.
        ListNode* node = &task->event_node;
        ListNode* head = node->next;
        while(head->owner != nullptr) head = head->next; // find the sentinel
        node->unlink();
        node->key = configMAX_PRIORITIES - 1 - priority;
        reinterpret_cast<List*>(head)->insert_sorted(node);
    }
}

Tcb* current_task() {
    return k().current;
}

Tcb* tcb_of(TaskHandle_t handle) {
    if(!handle) return nullptr;
    TaskRecord* r = record_of(handle);
    return r->magic == kRecordMagic ? r->tcb : nullptr;
}

TaskHandle_t handle_of(Tcb* task) {
    return task ? reinterpret_cast<TaskHandle_t>(task->record) : nullptr;
}

uint64_t tick64() {
    Kernel& kn = k();
    if(kn.scheduler == Scheduler::NotStarted) return 0;
    const uint64_t now = sim_cpu::now_locked();
    if(now < kn.tick_from_ns || now >= kn.tick_until_ns) {
        kn.tick_cached = (now - kn.start_ns) / 1000000u;
        kn.tick_from_ns = kn.start_ns + kn.tick_cached * 1000000u;
        kn.tick_until_ns = kn.tick_from_ns + 1000000u;
    }
    return kn.tick_cached;
}

uint64_t tick_to_ns(uint64_t tick) {
    return k().start_ns + tick * 1000000u;
}

uint32_t tick_offset() {
    return k().initial_tick;
}

bool scheduler_running() {
    return k().scheduler == Scheduler::Running;
}

bool in_interrupt() {
    return sim_cpu_get_ipsr() != 0;
}

Tcb* acting_task() {
    Kernel& kn = k();
    if(kn.scheduler != Scheduler::Running || in_interrupt() || t_self == nullptr || t_self != kn.current)
        return nullptr;
    return kn.current == kn.idle ? nullptr : kn.current;
}

Tcb* task_by_number(uint32_t number) {
    Kernel& kn = k();
    for(ListNode* node = kn.all.head.next; node != &kn.all.head; node = node->next) {
        if(node->owner->number == number) return node->owner;
    }
    return nullptr;
}

List& watched_sends() {
    return k().watched;
}

} // namespace kernel

using namespace kernel;

extern "C" {

// ---- weak defaults the board or the core runtime replace ----

__attribute__((weak)) void vPortAssertFailed(const char* message) {
    std::fprintf(stderr, "\r\nkernel: %s\r\n", message);
    std::fflush(stderr);
    std::abort();
}

__attribute__((weak)) void vPortSuppressTicksAndSleep(TickType_t) {
    sim_cpu_wfi();
}

__attribute__((weak)) void vPortStackGuardHook(StackType_t*) {}

// Memory of the kernel's own tasks until the core runtime gives it from its pool.
__attribute__((weak)) void vApplicationGetIdleTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth) {
    static StaticTask_t idle_record;
    static StackType_t idle_stack[configMINIMAL_STACK_SIZE];
    *record = &idle_record;
    *stack = idle_stack;
    *depth = configMINIMAL_STACK_SIZE;
}

__attribute__((weak)) void vApplicationGetTimerTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth) {
    static StaticTask_t timer_record;
    static StackType_t timer_stack[configTIMER_TASK_STACK_DEPTH];
    *record = &timer_record;
    *stack = timer_stack;
    *depth = configTIMER_TASK_STACK_DEPTH;
}

__attribute__((weak)) void* pvPortMalloc(size_t size) {
    return std::malloc(size);
}

__attribute__((weak)) void vPortFree(void* block) {
    std::free(block);
}

// ---- creation ----

TaskHandle_t xTaskCreateStatic(TaskFunction_t pxTaskCode, const char* pcName, uint32_t ulStackDepth, void* pvParameters,
                               UBaseType_t uxPriority, StackType_t* puxStackBuffer, StaticTask_t* pxTaskBuffer) {
    Tcb* task =
        create_task(pxTaskCode, pcName, ulStackDepth, pvParameters, uxPriority, puxStackBuffer, pxTaskBuffer, false);
    return reinterpret_cast<TaskHandle_t>(task ? pxTaskBuffer : nullptr);
}

BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char* pcName, configSTACK_DEPTH_TYPE usStackDepth,
                       void* pvParameters, UBaseType_t uxPriority, TaskHandle_t* pxCreatedTask) {
    auto* stack = static_cast<StackType_t*>(pvPortMalloc(size_t(usStackDepth) * sizeof(StackType_t)));
    auto* record = static_cast<StaticTask_t*>(pvPortMalloc(sizeof(StaticTask_t)));
    if(!stack || !record) {
        vPortFree(stack);
        vPortFree(record);
        return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;
    }
    create_task(pxTaskCode, pcName, usStackDepth, pvParameters, uxPriority, stack, record, true);
    if(pxCreatedTask) *pxCreatedTask = reinterpret_cast<TaskHandle_t>(record);
    return pdPASS;
}

void vTaskDelete(TaskHandle_t xTaskToDelete) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Kernel& kn = k();
    Tcb* task = require_task(lock, xTaskToDelete);
    if(task == kn.idle) fatal(lock, "Kernel: the idle task cannot be deleted");
    wait_check_abandon(task);
    if(task->state_node.linked()) task->state_node.unlink();
    if(task->event_node.linked()) task->event_node.unlink();
    task->all_node.unlink();
    task->state = TaskState::Deleted;
    task->delete_requested = true;
    auto* r = reinterpret_cast<TaskRecord*>(task->record);
    r->tcb = nullptr;
    r->magic = 0;
    kn.task_count--;
    void* stack = task->dynamic ? task->stack : nullptr;
    void* record = task->dynamic ? task->record : nullptr;
    if(task == kn.current) {
        if(kn.scheduler == Scheduler::Running) {
            if(kn.suspend_count != 0 || kn.critical_nesting != 0) fatal(lock, "FreeRTOS Assert");
            if(stack) {
                SimContextScope host(SimContextHost);
                kn.to_free.push_back(stack);
                kn.to_free.push_back(record);
            }
            account_switch_out(task);
            Tcb* next = pick_next();
            run_in(next);
            exit_thread(lock, task, next);
        }
        fatal(lock, "FreeRTOS Assert");
    }
    signal_thread(task);
    checkpoint(lock);
    lock.unlock();
    if(stack) {
        vPortFree(stack);
        vPortFree(record);
    }
}

// ---- scheduler ----

void vTaskStartScheduler(void) {
    sim_cpu_set_preemption_hook(on_preemption_point);
    sim_cpu_set_stall_hook(on_stall);

    StaticTask_t* idle_record = nullptr;
    StackType_t* idle_stack = nullptr;
    uint32_t idle_depth = 0;
    vApplicationGetIdleTaskMemory(&idle_record, &idle_stack, &idle_depth);
    Tcb* idle = create_task(idle_task_body, configIDLE_TASK_NAME, idle_depth, nullptr, tskIDLE_PRIORITY, idle_stack,
                            idle_record, false);
    {
        Lock lock = lock_kernel();
        k().idle = idle;
    }
    timers_create_service_task();

    Lock lock = lock_kernel();
    Kernel& kn = k();
    kn.start_ns = sim_cpu::now_locked();
    kn.tick_from_ns = kn.tick_until_ns = 0;
    kn.last_tick_seen = 0;
    kn.scheduler = Scheduler::Running;
    if(sim_cpu_get_stall_seconds() > 0) {
        kn.monitor_running = true;
        SimContextScope host(SimContextHost);
        std::thread(monitor_thread).detach();
    }
    Tcb* first = pick_next();
    run_in(first);
    signal_thread(first);
    kn.main_cv.wait(lock,
                    [&] { return kn.scheduler == Scheduler::Ending && kn.live_threads == 0 && !kn.monitor_running; });
    std::vector<Tcb*> graveyard;
    graveyard.swap(kn.graveyard);
    std::vector<void*> blocks;
    blocks.swap(kn.to_free);
    reset_kernel_state();
    lock.unlock();
    reap(graveyard);
    for(void* block : blocks) vPortFree(block);
}

void vTaskEndScheduler(void) {
    Lock lock = lock_kernel();
    Kernel& kn = k();
    if(kn.scheduler != Scheduler::Running) return;
    kn.scheduler = Scheduler::Ending;
    Tcb* self = t_self;
    for(ListNode* node = kn.all.head.next; node != &kn.all.head;) {
        Tcb* task = node->owner;
        node = node->next;
        task->all_node.unlink();
        wait_check_abandon(task);
        if(task->state_node.linked()) task->state_node.unlink();
        if(task->event_node.linked()) task->event_node.unlink();
        if(task->record) {
            auto* r = reinterpret_cast<TaskRecord*>(task->record);
            r->tcb = nullptr;
            r->magic = 0;
        }
        task->state = TaskState::Deleted;
        task->delete_requested = true;
        signal_thread(task);
    }
    kn.current = nullptr;
    kn.main_cv.notify_all();
    if(self) exit_thread(lock, self);
}

void vTaskSuspendAll(void) {
    Lock lock = lock_kernel();
    k().suspend_count++;
}

BaseType_t xTaskResumeAll(void) {
    Lock lock = lock_kernel();
    Kernel& kn = k();
    configASSERT(kn.suspend_count > 0);
    if(--kn.suspend_count != 0) return pdFALSE;
    if(kn.scheduler != Scheduler::Running || sim_cpu_get_ipsr() != 0) return pdFALSE;
    uint64_t switches = kn.switches;
    checkpoint(lock);
    return kn.switches != switches ? pdTRUE : pdFALSE;
}

BaseType_t xTaskGetSchedulerState(void) {
    Kernel& kn = k();
    if(kn.scheduler == Scheduler::NotStarted) return taskSCHEDULER_NOT_STARTED;
    return kn.suspend_count ? taskSCHEDULER_SUSPENDED : taskSCHEDULER_RUNNING;
}

void vTaskDelay(TickType_t xTicksToDelay) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(xTicksToDelay == 0) {
        if(!can_switch()) {
            checkpoint(lock);
            return;
        }
        Tcb* self = k().current;
        add_ready(self);
        switch_to(lock, self, pick_next());
        checkpoint(lock);
        return;
    }
    block_current(lock, nullptr, xTicksToDelay, "a delay");
    checkpoint(lock);
}

BaseType_t xTaskDelayUntil(TickType_t* pxPreviousWakeTime, TickType_t xTimeIncrement) {
    configASSERT(pxPreviousWakeTime != nullptr && xTimeIncrement > 0);
    Lock lock = lock_kernel();
    enter_task_api(lock);
    TickType_t now = TickType_t(tick64() + tick_offset());
    TickType_t previous = *pxPreviousWakeTime;
    TickType_t wake = previous + xTimeIncrement;
    bool should_delay;
    if(now < previous) {
        should_delay = wake < previous && wake > now;
    } else {
        should_delay = wake < previous || wake > now;
    }
    *pxPreviousWakeTime = wake;
    if(should_delay) {
        block_current(lock, nullptr, wake - now, "a delay");
    } else if(can_switch()) {
        Tcb* self = k().current;
        add_ready(self);
        switch_to(lock, self, pick_next());
    }
    checkpoint(lock);
    return should_delay ? pdTRUE : pdFALSE;
}

BaseType_t xTaskAbortDelay(TaskHandle_t xTask) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Tcb* task = require_task(lock, xTask);
    if(task->state != TaskState::Blocked) return pdFAIL;
    wake_task(task);
    task->timed_out = true;
    checkpoint(lock);
    return pdPASS;
}

UBaseType_t uxTaskPriorityGet(TaskHandle_t xTask) {
    Lock lock = lock_kernel();
    return require_task(lock, xTask)->priority;
}

UBaseType_t uxTaskPriorityGetFromISR(TaskHandle_t xTask) {
    return uxTaskPriorityGet(xTask);
}

UBaseType_t uxTaskBasePriorityGet(TaskHandle_t xTask) {
    Lock lock = lock_kernel();
    return require_task(lock, xTask)->base_priority;
}

void vTaskPrioritySet(TaskHandle_t xTask, UBaseType_t uxNewPriority) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(uxNewPriority >= configMAX_PRIORITIES) uxNewPriority = configMAX_PRIORITIES - 1;
    Tcb* task = require_task(lock, xTask);
    // An inherited priority stays until the mutexes are given back.
    bool inherited = task->priority != task->base_priority;
    task->base_priority = uxNewPriority;
    if(!inherited || uxNewPriority > task->priority) set_effective_priority(task, uxNewPriority);
    // A running task lowered below a ready one gives the CPU away; a ready task raised above the caller takes it.
    checkpoint(lock);
}

void vTaskSuspend(TaskHandle_t xTaskToSuspend) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Kernel& kn = k();
    Tcb* task = require_task(lock, xTaskToSuspend);
    wait_check_abandon(task);
    if(task->state_node.linked()) task->state_node.unlink();
    if(task->event_node.linked()) task->event_node.unlink();
    for(int i = 0; i < configTASK_NOTIFICATION_ARRAY_ENTRIES; i++) {
        if(task->notify_state[i] == NotifyWaiting) task->notify_state[i] = NotifyIdle;
    }
    task->state = TaskState::Suspended;
    task->waiting_for = nullptr;
    kn.suspended.push_back(&task->state_node);
    if(task == kn.current && kn.scheduler == Scheduler::Running) {
        if(!can_switch()) fatal(lock, "Kernel: a task cannot suspend itself here");
        switch_to(lock, task, pick_next());
    }
    checkpoint(lock);
}

void vTaskResume(TaskHandle_t xTaskToResume) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Tcb* task = require_task(lock, xTaskToResume);
    if(task->state != TaskState::Suspended) return;
    task->state_node.unlink();
    add_ready(task);
    checkpoint(lock);
}

BaseType_t xTaskResumeFromISR(TaskHandle_t xTaskToResume) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Tcb* task = require_task(lock, xTaskToResume);
    if(task->state != TaskState::Suspended) return pdFALSE;
    task->state_node.unlink();
    add_ready(task);
    return outranks_current(task) ? pdTRUE : pdFALSE;
}

eTaskState eTaskGetState(TaskHandle_t xTask) {
    Lock lock = lock_kernel();
    Tcb* task = tcb_of(xTask);
    if(!task) return eDeleted;
    switch(task->state) {
    case TaskState::Running:
        return eRunning;
    case TaskState::Ready:
        return eReady;
    case TaskState::Blocked:
        return eBlocked;
    case TaskState::Suspended:
        return eSuspended;
    case TaskState::Deleted:
        return eDeleted;
    }
    return eInvalid;
}

TickType_t xTaskGetTickCount(void) {
    bool cpu = on_cpu_thread() && sim_cpu_get_ipsr() == 0;
    Lock lock = lock_kernel();
    note_activity();
    if(cpu) {
        // Reading the clock lets time move, so a task polling the tick makes progress.
        sim_cpu::charge_locked();
        sim_cpu::fire_due_events(lock);
        checkpoint_with(lock, Preempt::OnRequest);
    }
    return TickType_t(tick64() + tick_offset());
}

TickType_t xTaskGetTickCountFromISR(void) {
    Lock lock = lock_kernel();
    return TickType_t(tick64() + tick_offset());
}

TaskHandle_t xTaskGetCurrentTaskHandle(void) {
    Lock lock = lock_kernel();
    return handle_of(k().current);
}

TaskHandle_t xTaskGetIdleTaskHandle(void) {
    Lock lock = lock_kernel();
    return handle_of(k().idle);
}

TaskHandle_t xTaskGetHandle(const char* pcNameToQuery) {
    Lock lock = lock_kernel();
    for(ListNode* node = k().all.head.next; node != &k().all.head; node = node->next) {
        if(std::strncmp(node->owner->name, pcNameToQuery, configMAX_TASK_NAME_LEN - 1) == 0)
            return handle_of(node->owner);
    }
    return nullptr;
}

char* pcTaskGetName(TaskHandle_t xTaskToQuery) {
    Lock lock = lock_kernel();
    Tcb* task = xTaskToQuery ? tcb_of(xTaskToQuery) : k().current;
    return task ? task->name : nullptr;
}

UBaseType_t uxTaskGetNumberOfTasks(void) {
    Lock lock = lock_kernel();
    return k().task_count;
}

UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t xTask) {
    Lock lock = lock_kernel();
    Tcb* task = require_task(lock, xTask);
    return high_water_mark(task);
}

void vTaskGetInfo(TaskHandle_t xTask, TaskStatus_t* pxTaskStatus, BaseType_t xGetFreeStackSpace, eTaskState eState) {
    configASSERT(pxTaskStatus != nullptr);
    Lock lock = lock_kernel();
    Tcb* task = require_task(lock, xTask);
    pxTaskStatus->xHandle = handle_of(task);
    pxTaskStatus->pcTaskName = task->name;
    pxTaskStatus->xTaskNumber = task->number;
    switch(task->state) {
    case TaskState::Running:
        pxTaskStatus->eCurrentState = eRunning;
        break;
    case TaskState::Ready:
        pxTaskStatus->eCurrentState = eReady;
        break;
    case TaskState::Blocked:
        pxTaskStatus->eCurrentState = eBlocked;
        break;
    case TaskState::Suspended:
        pxTaskStatus->eCurrentState = eSuspended;
        break;
    case TaskState::Deleted:
        pxTaskStatus->eCurrentState = eDeleted;
        break;
    }
    if(eState != eInvalid) pxTaskStatus->eCurrentState = eState;
    pxTaskStatus->uxCurrentPriority = task->priority;
    pxTaskStatus->uxBasePriority = task->base_priority;
    uint32_t run_time = task->run_time;
    if(task == k().current) run_time += sim_cpu::cycles_locked() - task->switched_in_at;
    pxTaskStatus->ulRunTimeCounter = run_time;
    pxTaskStatus->pxStackBase = task->stack;
    pxTaskStatus->pxEndOfStack = task->stack + task->stack_depth - 1;
    UBaseType_t free_words = xGetFreeStackSpace ? high_water_mark(task) : 0;
    pxTaskStatus->usStackHighWaterMark = free_words;
    pxTaskStatus->pxTopOfStack = task->stack + free_words;
}

UBaseType_t uxTaskGetSystemState(TaskStatus_t* pxTaskStatusArray, UBaseType_t uxArraySize,
                                 configRUN_TIME_COUNTER_TYPE* pulTotalRunTime) {
    std::vector<TaskHandle_t> handles;
    {
        Lock lock = lock_kernel();
        if(uxArraySize < k().task_count) return 0;
        SimContextScope host(SimContextHost);
        for(ListNode* node = k().all.head.next; node != &k().all.head; node = node->next) {
            handles.push_back(handle_of(node->owner));
        }
        if(pulTotalRunTime) *pulTotalRunTime = sim_cpu::cycles_locked();
    }
    UBaseType_t count = 0;
    for(TaskHandle_t handle : handles) vTaskGetInfo(handle, &pxTaskStatusArray[count++], pdTRUE, eInvalid);
    SimContextScope host(SimContextHost);
    std::vector<TaskHandle_t>().swap(handles);
    return count;
}

configRUN_TIME_COUNTER_TYPE ulTaskGetRunTimeCounter(TaskHandle_t xTask) {
    TaskStatus_t status;
    vTaskGetInfo(xTask, &status, pdFALSE, eInvalid);
    return status.ulRunTimeCounter;
}

configRUN_TIME_COUNTER_TYPE ulTaskGetIdleRunTimeCounter(void) {
    return ulTaskGetRunTimeCounter(xTaskGetIdleTaskHandle());
}

void vTaskSetTimeOutState(TimeOut_t* pxTimeOut) {
    Lock lock = lock_kernel();
    uint64_t now = tick64() + tick_offset();
    pxTimeOut->xOverflowCount = BaseType_t(now >> 32);
    pxTimeOut->xTimeOnEntering = TickType_t(now);
}

BaseType_t xTaskCheckForTimeOut(TimeOut_t* pxTimeOut, TickType_t* pxTicksToWait) {
    Lock lock = lock_kernel();
    if(*pxTicksToWait == portMAX_DELAY) return pdFALSE;
    uint64_t now = tick64() + tick_offset();
    uint64_t entered = (uint64_t(pxTimeOut->xOverflowCount) << 32) | pxTimeOut->xTimeOnEntering;
    uint64_t elapsed = now - entered;
    if(elapsed >= *pxTicksToWait) {
        *pxTicksToWait = 0;
        return pdTRUE;
    }
    *pxTicksToWait -= TickType_t(elapsed);
    pxTimeOut->xOverflowCount = BaseType_t(now >> 32);
    pxTimeOut->xTimeOnEntering = TickType_t(now);
    return pdFALSE;
}

void vTaskSetThreadLocalStoragePointer(TaskHandle_t xTaskToSet, BaseType_t xIndex, void* pvValue) {
    Lock lock = lock_kernel();
    if(xIndex < 0 || xIndex >= configNUM_THREAD_LOCAL_STORAGE_POINTERS) return;
    require_task(lock, xTaskToSet)->tls[xIndex] = pvValue;
}

void* pvTaskGetThreadLocalStoragePointer(TaskHandle_t xTaskToQuery, BaseType_t xIndex) {
    Lock lock = lock_kernel();
    if(xIndex < 0 || xIndex >= configNUM_THREAD_LOCAL_STORAGE_POINTERS) return nullptr;
    Tcb* task = xTaskToQuery ? tcb_of(xTaskToQuery) : k().current;
    return task ? task->tls[xIndex] : nullptr;
}

// ---- notifications ----

} // extern "C"

namespace {

WaitInfo notification_wait(Tcb* self, int index, void* caller, const WaitPeers& request) {
    WaitInfo info;
    info.request = request;
    info.kind = WaitKind::Notification;
    info.object = handle_of(self);
    info.peers = &self->notifiers[index];
    info.caller = caller;
    info.index = uint8_t(index);
    return info;
}

BaseType_t notify_locked(Tcb* task, UBaseType_t index, uint32_t value, eNotifyAction action, uint32_t* previous,
                         bool* woke) {
    *woke = false;
    if(previous) *previous = task->notify_value[index];
    uint8_t original = task->notify_state[index];
    task->notify_state[index] = NotifyReceived;
    BaseType_t result = pdPASS;
    switch(action) {
    case eSetBits:
        task->notify_value[index] |= value;
        break;
    case eIncrement:
        task->notify_value[index]++;
        break;
    case eSetValueWithOverwrite:
        task->notify_value[index] = value;
        break;
    case eSetValueWithoutOverwrite:
        if(original != NotifyReceived) {
            task->notify_value[index] = value;
        } else {
            result = pdFAIL;
        }
        break;
    case eNoAction:
        break;
    }
    if(original == NotifyWaiting && task->notify_wait_index == int(index)) {
        wake_task(task);
        *woke = true;
    }
    return result;
}

} // namespace

extern "C" {

BaseType_t xTaskGenericNotify(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify, uint32_t ulValue,
                              eNotifyAction eAction, uint32_t* pulPreviousNotificationValue) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(uxIndexToNotify >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* task = tcb_of(xTaskToNotify);
    if(!task) fatal(lock, "FreeRTOS Assert");
    task->notifiers[uxIndexToNotify].note(acting_task());
    bool woke;
    BaseType_t result = notify_locked(task, uxIndexToNotify, ulValue, eAction, pulPreviousNotificationValue, &woke);
    checkpoint(lock);
    return result;
}

BaseType_t xTaskGenericNotifyFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify, uint32_t ulValue,
                                     eNotifyAction eAction, uint32_t* pulPreviousNotificationValue,
                                     BaseType_t* pxHigherPriorityTaskWoken) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    if(uxIndexToNotify >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* task = tcb_of(xTaskToNotify);
    if(!task) fatal(lock, "FreeRTOS Assert");
    task->notifiers[uxIndexToNotify].note(nullptr);
    bool woke;
    BaseType_t result = notify_locked(task, uxIndexToNotify, ulValue, eAction, pulPreviousNotificationValue, &woke);
    if(woke && outranks_current(task) && pxHigherPriorityTaskWoken) *pxHigherPriorityTaskWoken = pdTRUE;
    return result;
}

void vTaskGenericNotifyGiveFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify,
                                   BaseType_t* pxHigherPriorityTaskWoken) {
    xTaskGenericNotifyFromISR(xTaskToNotify, uxIndexToNotify, 0, eIncrement, nullptr, pxHigherPriorityTaskWoken);
}

BaseType_t xTaskGenericNotifyWait(UBaseType_t uxIndexToWaitOn, uint32_t ulBitsToClearOnEntry,
                                  uint32_t ulBitsToClearOnExit, uint32_t* pulNotificationValue,
                                  TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(uxIndexToWaitOn >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* self = k().current;
    if(!self) fatal(lock, "Kernel: notification wait outside a task");
    const WaitPeers request = take_request(self);
    int i = int(uxIndexToWaitOn);
    if(self->notify_state[i] != NotifyReceived) {
        self->notify_value[i] &= ~ulBitsToClearOnEntry;
        if(xTicksToWait != 0) {
            self->notify_state[i] = NotifyWaiting;
            self->notify_wait_index = i;
            block_current(lock, nullptr, xTicksToWait, "a notification",
                          notification_wait(self, i, __builtin_return_address(0), request));
            self->notify_wait_index = -1;
        }
    }
    if(pulNotificationValue) *pulNotificationValue = self->notify_value[i];
    BaseType_t result = pdFALSE;
    if(self->notify_state[i] == NotifyReceived) {
        self->notify_value[i] &= ~ulBitsToClearOnExit;
        result = pdTRUE;
    }
    self->notify_state[i] = NotifyIdle;
    checkpoint(lock);
    return result;
}

uint32_t ulTaskGenericNotifyTake(UBaseType_t uxIndexToWaitOn, BaseType_t xClearCountOnExit, TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(uxIndexToWaitOn >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* self = k().current;
    if(!self) fatal(lock, "Kernel: notification wait outside a task");
    const WaitPeers request = take_request(self);
    int i = int(uxIndexToWaitOn);
    if(self->notify_value[i] == 0 && xTicksToWait != 0) {
        self->notify_state[i] = NotifyWaiting;
        self->notify_wait_index = i;
        block_current(lock, nullptr, xTicksToWait, "a notification",
                      notification_wait(self, i, __builtin_return_address(0), request));
        self->notify_wait_index = -1;
    }
    uint32_t value = self->notify_value[i];
    if(value != 0) self->notify_value[i] = xClearCountOnExit ? 0 : value - 1;
    self->notify_state[i] = NotifyIdle;
    checkpoint(lock);
    return value;
}

BaseType_t xTaskGenericNotifyStateClear(TaskHandle_t xTask, UBaseType_t uxIndexToClear) {
    Lock lock = lock_kernel();
    if(uxIndexToClear >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* task = require_task(lock, xTask);
    if(task->notify_state[uxIndexToClear] != NotifyReceived) return pdFAIL;
    task->notify_state[uxIndexToClear] = NotifyIdle;
    return pdPASS;
}

uint32_t ulTaskGenericNotifyValueClear(TaskHandle_t xTask, UBaseType_t uxIndexToClear, uint32_t ulBitsToClear) {
    Lock lock = lock_kernel();
    if(uxIndexToClear >= configTASK_NOTIFICATION_ARRAY_ENTRIES) fatal(lock, "FreeRTOS Assert");
    Tcb* task = require_task(lock, xTask);
    uint32_t value = task->notify_value[uxIndexToClear];
    task->notify_value[uxIndexToClear] &= ~ulBitsToClear;
    return value;
}

// ---- port ----

void vPortEnterCritical(void) {
    Lock lock = lock_kernel();
    Kernel& kn = k();
    if(kn.critical_nesting == 0 && sim_cpu_get_ipsr() != 0) fatal(lock, "FreeRTOS Assert");
    sim_cpu::set_basepri_raw(kCriticalMask);
    kn.critical_nesting++;
}

void vPortExitCritical(void) {
    Lock lock = lock_kernel();
    Kernel& kn = k();
    if(kn.critical_nesting == 0) fatal(lock, "FreeRTOS Assert");
    if(--kn.critical_nesting != 0) return;
    sim_cpu::set_basepri_raw(0);
    if(on_cpu_thread()) checkpoint(lock);
}

uint32_t ulSetInterruptMask(void) {
    uint8_t previous = sim_cpu_get_basepri();
    if(previous == 0 || previous > kCriticalMask) sim_cpu::set_basepri_raw(kCriticalMask);
    return previous;
}

void vClearInterruptMask(uint32_t ulMask) {
    uint8_t previous = sim_cpu_get_basepri();
    sim_cpu::set_basepri_raw(uint8_t(ulMask));
    if(previous != 0 && (ulMask == 0 || ulMask > previous)) on_preemption_point();
}

BaseType_t xPortIsInsideInterrupt(void) {
    return sim_cpu_get_ipsr() != 0 ? pdTRUE : pdFALSE;
}

void vPortYield(void) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    if(sim_cpu_get_ipsr() != 0) {
        sim_cpu_set_pendsv();
        return;
    }
    if(!can_switch()) {
        sim_cpu_set_pendsv();
        return;
    }
    Tcb* self = k().current;
    add_ready(self);
    switch_to(lock, self, pick_next());
    checkpoint(lock);
}

void vPortYieldFromISR(BaseType_t xSwitchRequired) {
    if(!xSwitchRequired) return;
    sim_cpu_set_pendsv();
    // In thread mode the request is served as soon as the masks allow; in a routine, on its return.
    if(sim_cpu_get_ipsr() == 0) on_preemption_point();
}

// ---- simulator controls ----

void sim_kernel_set_initial_tick(uint32_t tick) {
    Lock lock = lock_kernel();
    k().initial_tick = tick;
}

uint64_t sim_kernel_get_tick64(void) {
    Lock lock = lock_kernel();
    return tick64();
}

void sim_kernel_wait_until_idle(void) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    block_current(lock, &k().idle_waiters, portMAX_DELAY, "idleness");
    checkpoint(lock);
}

void sim_kernel_take_interrupts(void) {
    if(!on_cpu_thread()) return;
    Lock lock = lock_kernel();
    checkpoint_with(lock, Preempt::OnRequest);
}

void sim_kernel_set_cpu_affinity(int cpu) {
    g_affinity.store(cpu);
}

void sim_kernel_set_min_host_stack(size_t bytes) {
    g_min_host_stack.store(bytes);
}

void sim_kernel_print_tasks(void) {
    Lock lock = lock_kernel();
    print_tasks_locked();
}

void sim_kernel_set_fault_handler(SimKernelFaultHandler handler) {
    g_fault_handler.store(handler);
}

bool sim_kernel_inject_fault(const char* task_name, SimKernelFault fault) {
    using namespace kernel;
    if(!task_name || !g_fault_handler.load()) return false;
    Lock lock = lock_kernel();
    Kernel& kn = k();
    for(ListNode* node = kn.all.head.next; node != &kn.all.head; node = node->next) {
        Tcb* task = node->owner;
        if(task == kn.idle || task->state == TaskState::Deleted || std::strcmp(task->name, task_name) != 0) continue;
        task->injected_fault = uint8_t(fault);
        if(task->state == TaskState::Blocked || task->state == TaskState::Suspended) wake_task(task);
        // An idle CPU comes back to the scheduler, which hands it to the woken task.
        sim_cpu::set_wake_deadline_locked(0);
        sim_cpu::wake_cpu();
        return true;
    }
    return false;
}

void sim_kernel_for_each_task(void (*visit)(const char* name, const char* state, void* context), void* context) {
    using namespace kernel;
    Lock lock = lock_kernel();
    Kernel& kn = k();
    for(ListNode* node = kn.all.head.next; node != &kn.all.head; node = node->next) {
        visit(node->owner->name, state_name(node->owner), context);
    }
}

bool sim_kernel_is_task_thread(void) {
    return t_self != nullptr;
}

} // extern "C"
