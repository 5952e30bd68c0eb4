// The TCP/IP stack's OS layer on the simulated kernel, in virtual time. The stack keeps process-wide state, so
// every case runs in a process of its own (as ctest runs them).

#include <crash_test.h>
#include <log_capture.h>
#include <gtest/gtest.h>

#include <sim_cpu.h>
#include <sim_test.h>

#include <lwip/sockets.h>
#include <lwip/stats.h>
#include <lwip/sys.h>
#include <lwip/tcpip.h>
#include <lwip/udp.h>
#include <lwip_glue.h>

#include <core/log.h>
#include <core/semaphore.h>
#include <core/thread.h>

#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the lwIP port calls for semaphores, mailboxes, mutexes, protection, threads and the
// core lock, then the socket layer on top of them. Bodies run as a task inside sim_test::run, with
// spawned peers that preempt them, so wake-up order and elapsed milliseconds can be compared
// exactly. Tests that need the stack's own thread call start_stack first; the others use the port
// calls directly. Rows that expect a fatal stop run in a death-test child and match the crash
// text. Handles are marked invalid before they are created, since creating into a slot in use is
// fatal for a mutex.
constexpr UBaseType_t peer_priority = 20; // above the test body, so a spawned peer runs at once

// Returns only when the stack is ready: tcpip_init starts the stack's thread, which runs the
// callback after its initialisation, and the callback signals the semaphore this function waits
// on. Core and socket calls made earlier would find the stack not set up.
void start_stack() {
    static sys_sem_t done;
    sys_sem_set_invalid(&done);
    ASSERT_EQ(sys_sem_new(&done, 0), ERR_OK);
    tcpip_init([](void* arg) { sys_sem_signal(static_cast<sys_sem_t*>(arg)); }, &done);
    // A timeout of 0 waits without limit. The semaphore may be freed only after this returns,
    // because the stack's thread still has to signal it.
    sys_arch_sem_wait(&done, 0);
    sys_sem_free(&done);
}

// ---- Semaphores and mailboxes ----

struct SemWaitCase {
    const char* name;
    uint32_t timeout;
    int signal_after_ms; // -1: never signalled
    // 1 when the semaphore was taken, whatever the wait took, or SYS_ARCH_TIMEOUT.
    uint32_t result;
    // Virtual milliseconds between calling the wait and its return, compared exactly.
    uint32_t elapsed_ms;
    friend void PrintTo(const SemWaitCase& c, std::ostream* os) { *os << c.name; }
};

class SemWait : public ::testing::TestWithParam<SemWaitCase> {};

// Each row creates an empty semaphore, optionally spawns a peer that signals it after a delay, and
// checks both the return value and how long the wait blocked.
TEST_P(SemWait, ReturnsOneOrTheTimeoutMarker) {
    const SemWaitCase& c = GetParam();
    sim_test::run([&] {
        sys_sem_t sem;
        sys_sem_set_invalid(&sem);
        ASSERT_EQ(sys_sem_new(&sem, 0), ERR_OK);
        if(c.signal_after_ms >= 0) {
            // The peer outranks the test body, so it runs inside this call until it blocks in its
            // delay. With a delay of 0 it does not block, and the signal is already there when the
            // wait begins.
            sim_test::spawn("Signaller", peer_priority, [&] {
                vTaskDelay(static_cast<TickType_t>(c.signal_after_ms));
                sys_sem_signal(&sem);
            });
        }
        // Taken after the peer has entered its delay, so a signal due after 30 ticks is seen as 30
        // ms of waiting.
        u32_t start = sys_now();
        EXPECT_EQ(sys_arch_sem_wait(&sem, c.timeout), c.result);
        EXPECT_EQ(sys_now() - start, c.elapsed_ms);
        sys_sem_free(&sem);
        // Freeing also marks the handle invalid, so the same variable could be given to
        // sys_sem_new again.
        EXPECT_FALSE(sys_sem_valid(&sem));
    });
}

// The first row shows that timeout 0 means no limit and not a poll: the wait lasts the full 250 ms
// until the signal. With a limit of 100, a signal at 30 returns 1 after 30 ms, and no signal
// returns the marker after exactly 100 ms.
INSTANTIATE_TEST_SUITE_P(LwipPort, SemWait,
                         ::testing::Values(SemWaitCase{"ZeroWaitsUntilSignalled", 0, 250, 1, 250},
                                           SemWaitCase{"ExpiresAfterTimeout", 100, -1, SYS_ARCH_TIMEOUT, 100},
                                           SemWaitCase{"SignalWithinTimeout", 100, 30, 1, 30},
                                           SemWaitCase{"SignalledBeforeTheWait", 100, 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FetchCase {
    const char* name;
    bool posted; // a message waits in the mailbox before the fetch
    // Selects the non-blocking call, which takes no timeout; the timeout field is then unused.
    bool try_fetch;
    uint32_t timeout;
    // Passes null as the destination: the message must still be taken, and is simply dropped.
    bool null_target;
    uint32_t result;
    bool delivered; // the message reached the target
    friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }
};

class MboxFetch : public ::testing::TestWithParam<FetchCase> {};

// Posts at most one message, fetches once by the blocking or the non-blocking call, then checks
// the result, what was written to the target, and that the mailbox ends up empty.
TEST_P(MboxFetch, DeliversOrMarksEmpty) {
    const FetchCase& c = GetParam();
    sim_test::run([&] {
        sys_mbox_t mbox;
        sys_mbox_set_invalid(&mbox);
        ASSERT_EQ(sys_mbox_new(&mbox, 4), ERR_OK);
        int payload = 7;
        if(c.posted) sys_mbox_post(&mbox, &payload);

        // The mailbox's own address serves as a start value that is neither null nor the payload.
        // An empty fetch must therefore actively store null in the target; leaving it untouched
        // would fail the check.
        void* sentinel = &mbox;
        void* got = sentinel;
        void** target = c.null_target ? nullptr : &got;
        u32_t result =
            c.try_fetch ? sys_arch_mbox_tryfetch(&mbox, target) : sys_arch_mbox_fetch(&mbox, target, c.timeout);
        EXPECT_EQ(result, c.result);
        if(!c.null_target) {
            EXPECT_EQ(got, c.delivered ? static_cast<void*>(&payload) : nullptr);
        }
        // Whatever the target, a delivered message is gone from the mailbox.
        EXPECT_EQ(sys_arch_mbox_tryfetch(&mbox, nullptr), SYS_MBOX_EMPTY);
        sys_mbox_free(&mbox);
    });
}

// The two calls report success differently: the blocking fetch returns 1, the try variant 0. An
// empty mailbox gives SYS_ARCH_TIMEOUT for the first and SYS_MBOX_EMPTY for the second.
INSTANTIATE_TEST_SUITE_P(LwipPort, MboxFetch,
                         ::testing::Values(FetchCase{"Waiting", true, false, 100, false, 1, true},
                                           FetchCase{"WithoutTarget", true, false, 100, true, 1, true},
                                           FetchCase{"ForeverWithoutTarget", true, false, 0, true, 1, true},
                                           FetchCase{"Expired", false, false, 100, false, SYS_ARCH_TIMEOUT, false},
                                           FetchCase{"TryWaiting", true, true, 0, false, 0, true},
                                           FetchCase{"TryWithoutTarget", true, true, 0, true, 0, true},
                                           FetchCase{"TryEmpty", false, true, 0, false, SYS_MBOX_EMPTY, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mailbox counterpart of the unlimited semaphore wait: the fetch starts on an empty mailbox
// and has to block until the peer posts.
TEST(LwipPort, FetchWithoutLimitWaitsForThePost) {
    sim_test::run([] {
        sys_mbox_t mbox;
        sys_mbox_set_invalid(&mbox);
        ASSERT_EQ(sys_mbox_new(&mbox, 1), ERR_OK);
        int payload = 1;
        sim_test::spawn("Poster", peer_priority, [&] {
            vTaskDelay(40);
            sys_mbox_post(&mbox, &payload);
        });
        void* got = nullptr;
        u32_t start = sys_now();
        // Timeout 0 waits without limit, so this returns when the post arrives at 40 ms.
        EXPECT_EQ(sys_arch_mbox_fetch(&mbox, &got, 0), 1u);
        EXPECT_EQ(got, &payload);
        EXPECT_EQ(sys_now() - start, 40u);
        sys_mbox_free(&mbox);
    });
}

// A try-post must not block when there is no room: it returns ERR_MEM and adds to the stack's
// mailbox error counter.
TEST(LwipPort, TrypostOnFullMailboxCountsAnError) {
    sim_test::run([] {
        sys_mbox_t mbox;
        sys_mbox_set_invalid(&mbox);
        // Room for two messages, so the third post below is the one refused.
        ASSERT_EQ(sys_mbox_new(&mbox, 2), ERR_OK);
        int a = 1, b = 2, c = 3;
        // Read beforehand because the counter belongs to the process-wide statistics; only the
        // increase of one is checked.
        STAT_COUNTER errors = lwip_stats.sys.mbox.err;
        EXPECT_EQ(sys_mbox_trypost(&mbox, &a), ERR_OK);
        EXPECT_EQ(sys_mbox_trypost(&mbox, &b), ERR_OK);
        EXPECT_EQ(sys_mbox_trypost(&mbox, &c), ERR_MEM);
        EXPECT_EQ(lwip_stats.sys.mbox.err, errors + 1);
        // The refused message did not displace the queued ones, which come out in order.
        void* got = nullptr;
        EXPECT_EQ(sys_arch_mbox_tryfetch(&mbox, &got), 0u);
        EXPECT_EQ(got, &a);
        EXPECT_EQ(sys_arch_mbox_tryfetch(&mbox, &got), 0u);
        EXPECT_EQ(got, &b);
        EXPECT_EQ(sys_arch_mbox_tryfetch(&mbox, &got), SYS_MBOX_EMPTY);
        sys_mbox_free(&mbox);
    });
}

TEST(LwipPort, ObjectsAreCountedInTheStackStatistics) {
    sim_test::run([] {
        // Snapshot in the fixed order mutex, semaphore, mailbox, which the indices in the
        // comparison below rely on.
        auto used = [] {
            return std::vector<int>{lwip_stats.sys.mutex.used, lwip_stats.sys.sem.used, lwip_stats.sys.mbox.used};
        };
        std::vector<int> before = used();
        sys_mutex_t mutex;
        sys_sem_t sem;
        sys_mbox_t mbox;
        sys_mutex_set_invalid(&mutex);
        sys_sem_set_invalid(&sem);
        sys_mbox_set_invalid(&mbox);
        ASSERT_EQ(sys_mutex_new(&mutex), ERR_OK);
        ASSERT_EQ(sys_sem_new(&sem, 1), ERR_OK);
        ASSERT_EQ(sys_mbox_new(&mbox, 1), ERR_OK);
        // Each creation raises its own counter by one. After the frees the snapshot must equal the
        // first one, so every object is given back exactly once.
        EXPECT_EQ(used(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
        sys_mutex_free(&mutex);
        sys_sem_free(&sem);
        sys_mbox_free(&mbox);
        EXPECT_EQ(used(), before);
    });
}

// Takes the protection twice on one thread while a higher-priority peer tries to take it, and
// records the order in which things happen.
TEST(LwipPort, ProtectionNestsOnOneThreadAndExcludesOthers) {
    sim_test::run([] {
        // Called directly because the stack is not started here. tcpip_init would call it itself,
        // and a second call is fatal, as the SecondInit row below shows.
        sys_init();
        std::vector<std::string> order;
        sys_prot_t outer = sys_arch_protect();
        sys_prot_t inner = sys_arch_protect();
        EXPECT_EQ(outer, 1);
        EXPECT_EQ(inner, 1);
        // The peer preempts the test body at once and blocks in sys_arch_protect, so it is already
        // waiting when the levels are released.
        sim_test::spawn("Other", peer_priority, [&] {
            sys_prot_t level = sys_arch_protect();
            order.push_back("other");
            sys_arch_unprotect(level);
        });
        // Recorded before the release itself. If the inner release let the peer in, "other" would
        // be pushed right then and stand before "outer released".
        order.push_back("inner released");
        sys_arch_unprotect(inner);
        order.push_back("outer released");
        sys_arch_unprotect(outer);
        // Lets the peer finish before the order is compared.
        sim_test::run_until_idle();
        EXPECT_EQ(order, (std::vector<std::string>{"inner released", "outer released", "other"}));
    });
}

// ---- Misuse stops the system ----

struct FatalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the rows cannot capture anything and must create
    // their own objects.
    void (*misuse)();
    friend void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }
};

class PortMisuse : public ::testing::TestWithParam<FatalCase> {};

// Runs the row's misuse in a child process and expects it to die in a teko_check, not to return an
// error code.
TEST_P(PortMisuse, IsFatal) {
    // The threadsafe style starts the test program afresh for the child and runs only this test in
    // it, so the child does not inherit a half-used simulator from a forked process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(sim_test::run([] { GetParam().misuse(); }), "CRASH.*teko_check failed");
}

// These port calls treat misuse as fatal: a second sys_init, an initial semaphore count of 2 where
// the tests elsewhere use 0 or 1, a mailbox with no room, creating a mutex in a slot that still
// holds one, and unlocking a mutex nobody locked.
INSTANTIATE_TEST_SUITE_P(LwipPort, PortMisuse,
                         ::testing::Values(FatalCase{"SecondInit",
                                                     [] {
                                                         sys_init();
                                                         sys_init();
                                                     }},
                                           FatalCase{"SemaphoreCountTwo",
                                                     [] {
                                                         sys_sem_t s;
                                                         sys_sem_set_invalid(&s);
                                                         sys_sem_new(&s, 2);
                                                     }},
                                           FatalCase{"EmptyMailbox",
                                                     [] {
                                                         sys_mbox_t m;
                                                         sys_mbox_set_invalid(&m);
                                                         sys_mbox_new(&m, 0);
                                                     }},
                                           FatalCase{"MutexSlotInUse",
                                                     [] {
                                                         sys_mutex_t m;
                                                         sys_mutex_set_invalid(&m);
                                                         sys_mutex_new(&m);
                                                         sys_mutex_new(&m);
                                                     }},
                                           FatalCase{"UnlockingAMutexNotHeld",
                                                     [] {
                                                         sys_mutex_t m;
                                                         sys_mutex_set_invalid(&m);
                                                         sys_mutex_new(&m);
                                                         sys_mutex_unlock(&m);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The per-thread semaphore of the sequential interface ----

TEST(LwipPort, NetconnSemaphoreLivesInTheThreadSlot) {
    sim_test::run([] {
        start_stack();
        // The slot starts empty: get never creates the semaphore, so a thread must call alloc
        // first.
        EXPECT_EQ(sys_arch_netconn_sem_get(), nullptr);
        sys_arch_netconn_sem_alloc();
        sys_sem_t* first = sys_arch_netconn_sem_get();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(sys_sem_valid(first));
        sys_arch_netconn_sem_alloc(); // already there: kept
        EXPECT_EQ(sys_arch_netconn_sem_get(), first);
        EXPECT_EQ(sys_arch_sem_wait(first, 10), SYS_ARCH_TIMEOUT); // created empty

        sys_arch_netconn_sem_free();
        EXPECT_EQ(sys_arch_netconn_sem_get(), nullptr);
        sys_arch_netconn_sem_free(); // nothing left: no effect

        // After a free the slot can be filled again, and the new semaphore works: one signal
        // satisfies one wait.
        sys_arch_netconn_sem_alloc();
        sys_sem_t* second = sys_arch_netconn_sem_get();
        ASSERT_NE(second, nullptr);
        sys_sem_signal(second);
        EXPECT_EQ(sys_arch_sem_wait(second, 10), 1u);

        // Another thread has a slot of its own.
        sys_sem_t* peer = second;
        // The peer runs to its end inside this call because of its priority, so the result is
        // ready on the next line.
        sim_test::spawn("Peer", peer_priority, [&] { peer = sys_arch_netconn_sem_get(); });
        EXPECT_EQ(peer, nullptr);
        sys_arch_netconn_sem_free();
    });
}

// ---- Threads ----

TEST(LwipPort, ThreadRunsTheFunctionWithItsArgumentAtTheDefaultPriority) {
    sim_test::run([] {
        teko_thread_init();
        // Starts the reaper that the wait below relies on to stop the worker after its function
        // returns.
        sim_test::spawn("Init", TekoThreadPriorityHighest, [] { teko_thread_scrub(); });
        // Lives in the test body's frame and is filled by the worker, so it may be read only after
        // the run to idle. The defaults differ from the expected values, so a worker that never
        // ran would fail the checks.
        struct Seen {
            void* arg = nullptr;
            std::string name;
            TekoThreadPriority priority = TekoThreadPriorityIdle;
        } seen;
        // The arguments after the function are its parameter, the stack size and lwIP's priority
        // number.
        sys_thread_t record = sys_thread_new(
            "Worker",
            [](void* arg) {
                auto* s = static_cast<Seen*>(arg);
                s->arg = arg;
                s->name = teko_thread_get_name(teko_thread_get_current_id());
                s->priority = teko_thread_get_current_priority();
            },
            &seen, 2048, 30);
        EXPECT_NE(record, nullptr);
        sim_test::run_until_idle(); // the function returned and the reaper stopped the thread
        EXPECT_EQ(seen.arg, &seen);
        EXPECT_EQ(seen.name, "Worker");
        // The priority of 30 passed in has no influence: the thread runs at Normal.
        EXPECT_EQ(seen.priority, TekoThreadPriorityNormal);
    });
}

// ---- Core lock ----

struct LockCase {
    const char* name;
    void (*touch)(); // runs on the test thread once the stack is up
    // Pattern matched against the output of the dying child, which tells the two kinds of
    // violation apart.
    const char* message;
    friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

class CoreLockViolation : public ::testing::TestWithParam<LockCase> {};

// Brings the stack up in the child and then breaks the locking rule there. The core functions
// check the rule themselves, so the call must stop the system with the row's message.
TEST_P(CoreLockViolation, StopsTheSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(sim_test::run([] {
                     start_stack();
                     GetParam().touch();
                 }),
                 GetParam().message);
}

// Not holding the lock and being in interrupt context give different messages. In AfterUnlock the
// block is created properly under the lock and only udp_remove is at fault. In
// WithInterruptsMasked the lock is held, yet the call still dies: masked interrupts count as
// interrupt context, and that is refused even for the lock's holder.
INSTANTIATE_TEST_SUITE_P(LwipPort, CoreLockViolation,
                         ::testing::Values(LockCase{"WithoutLock", [] { udp_new(); },
                                                    "Function called without core lock"},
                                           LockCase{"AfterUnlock",
                                                    [] {
                                                        LOCK_TCPIP_CORE();
                                                        udp_pcb* pcb = udp_new();
                                                        UNLOCK_TCPIP_CORE();
                                                        udp_remove(pcb);
                                                    },
                                                    "Function called without core lock"},
                                           LockCase{"FromInterrupt",
                                                    [] {
                                                        sim_test::set_irq(
                                                            3, [] { udp_new(); }, 6);
                                                        // Runs the handler set above, so udp_new is called
                                                        // from interrupt context and not from the test
                                                        // thread.
                                                        sim_test::raise_irq(3);
                                                    },
                                                    "Function called from an ISR"},
                                           LockCase{"WithInterruptsMasked",
                                                    [] {
                                                        LOCK_TCPIP_CORE();
                                                        sim_cpu_disable_irq();
                                                        udp_new();
                                                    },
                                                    "Function called from an ISR"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The permitted counterpart of the rows above: create, bind and remove all happen within one hold
// of the lock, and nothing stops the system.
TEST(LwipPort, CoreFunctionsRunUnderTheLock) {
    sim_test::run([] {
        start_stack();
        LOCK_TCPIP_CORE();
        udp_pcb* pcb = udp_new();
        ASSERT_NE(pcb, nullptr);
        EXPECT_EQ(udp_bind(pcb, IP4_ADDR_ANY, 4000), ERR_OK);
        udp_remove(pcb);
        UNLOCK_TCPIP_CORE();
    });
}

// The sequential interface on two threads through the loopback interface: mailboxes, the per-thread semaphores,
// the core lock and the stack's timers all take part.
TEST(LwipPort, SocketsTalkOverLoopback) {
    sim_test::run([] {
        start_stack();
        // Gives this thread its semaphore for the socket calls. The slot is per thread, so the
        // client does the same for itself, and each thread cleans up its own at the end.
        lwip_socket_thread_init();
        int listener = lwip_socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Port and address are stored in network byte order, hence the conversions.
        addr.sin_port = lwip_htons(7000);
        addr.sin_addr.s_addr = lwip_htonl(INADDR_LOOPBACK);
        ASSERT_EQ(lwip_bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        // Must come before the client is spawned: the client outranks this thread and connects at
        // once, and without a listening socket the connection would be refused.
        ASSERT_EQ(lwip_listen(listener, 1), 0);

        sim_test::spawn("Client", peer_priority, [&] {
            lwip_socket_thread_init();
            int s = lwip_socket(AF_INET, SOCK_STREAM, 0);
            EXPECT_EQ(lwip_connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
            EXPECT_EQ(lwip_send(s, "ping", 4, 0), 4);
            // Zero-filled and larger than the four bytes expected, so the received text is
            // terminated and can be compared as a string.
            char reply[8] = {};
            EXPECT_EQ(lwip_recv(s, reply, sizeof(reply), 0), 4);
            EXPECT_STREQ(reply, "pong");
            lwip_close(s);
            lwip_socket_thread_cleanup();
        });

        // Blocks until the client's connection has been set up; the peer address is not wanted.
        int conn = lwip_accept(listener, nullptr, nullptr);
        ASSERT_GE(conn, 0);
        pollfd fd{conn, POLLIN, 0};
        // Waits at most 1000 ms for the request and must find exactly one ready descriptor.
        ASSERT_EQ(lwip_poll(&fd, 1, 1000), 1);
        char request[8] = {};
        EXPECT_EQ(lwip_recv(conn, request, sizeof(request), 0), 4);
        EXPECT_STREQ(request, "ping");

        // The client waits for the answer, so select sees nothing and gives up after its timeout.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(conn, &readable);
        // Zero seconds and 200000 microseconds, which is the 200 ms checked below.
        timeval wait{0, 200 * 1000};
        u32_t start = sys_now();
        // The first argument is the highest descriptor in the set plus one. A result of 0 means
        // the time ran out with nothing ready.
        EXPECT_EQ(lwip_select(conn + 1, &readable, nullptr, nullptr, &wait), 0);
        EXPECT_EQ(sys_now() - start, 200u);

        // Releases the client, which is blocked in its receive; it checks the answer and closes
        // its socket, which the next receive sees as end of stream.
        EXPECT_EQ(lwip_send(conn, "pong", 4, 0), 4);
        EXPECT_EQ(lwip_recv(conn, request, sizeof(request), 0), 0); // the client closed
        lwip_close(conn);
        lwip_close(listener);
        lwip_socket_thread_cleanup();
    });
}

// ---- Diagnostics ----

struct LogCase {
    const char* name;
    const char* format;
    // Passed in every row. Formats without a conversion ignore it, as printf-style calls do with
    // surplus arguments.
    int value;
    const char* line; // the message as logged; null: nothing logged
    friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
};

class GlueLog : public ::testing::TestWithParam<LogCase> {};

// Sends one formatted message through the glue and examines the captured log: either nothing at
// all, or a debug line under the LwipGlue tag that ends with the trimmed text.
TEST_P(GlueLog, TrimsLineBreaksAndLogsAtDebug) {
    const LogCase& c = GetParam();
    sim_test::run([&] {
        teko_log_init();
        // The message is logged at debug level, so a higher threshold would hide it and the rows
        // that expect a line would fail.
        teko_log_set_level(TekoLogLevelDebug);
        std::string out;
        {
            sim_test::LogCapture log;
            lwip_glue_log(c.format, c.value);
            // Copied out before the capture ends with this block.
            out = log.text();
        }
        if(!c.line) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find("[D][LwipGlue] "), std::string::npos) << out;
            // The logger ends its line with "\r\n". Only the tail is compared, which leaves out
            // whatever the logger puts in front, and a line break that was not trimmed would shift
            // the tail and fail.
            std::string tail = std::string(c.line) + "\r\n";
            ASSERT_GE(out.size(), tail.size());
            EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
        }
    });
}

// Breaks are removed at both ends but not inside. "\r\ntcp_slowtmr: %d\n" with 3 becomes
// "tcp_slowtmr: 3", while "a\nb\r\n" keeps its inner break. Text with nothing left after trimming
// is not logged at all.
INSTANTIATE_TEST_SUITE_P(LwipPort, GlueLog,
                         ::testing::Values(LogCase{"OnlyLineBreaks", "\r\n\n\r", 0, nullptr},
                                           LogCase{"Empty", "", 0, nullptr},
                                           LogCase{"BreaksAtBothEnds", "\r\ntcp_slowtmr: %d\n", 3, "tcp_slowtmr: 3"},
                                           LogCase{"InnerBreakKept", "a\nb\r\n", 0, "a\nb"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
