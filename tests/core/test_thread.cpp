/*
 * Tests the TekoThread API inside a simulated FreeRTOS kernel, from a thread's life cycle and
 * application id to its output, input, flags, signals and heap balance. A typical test hands a
 * body to run(), which executes it as a simulated task; there the body starts the reaper, then
 * allocates, starts, joins and frees threads. The reaper matters because an ended thread stays in
 * the Stopping state until the reaper has handled it. Thread bodies and callbacks pass results
 * back through a context pointer to the test's local variables, so a thread has to be joined
 * before those variables are read or go away. Misuse tests instead expect the simulation to die
 * with a given message.
 */
#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <FreeRTOS.h>
#include <task.h>
#include <timers.h>

#include <core_test.h>
#include <sim_test.h>

#include <crash_test.h>
#include <log_capture.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// in_interrupt installs its routine on this line and clears it again, so one number serves all its
// calls.
constexpr uint32_t kLine = 9;

// A null handle means the calling task in FreeRTOS, so a callback that calls this learns which
// task it is running on.
std::string current_task_name() {
    return pcTaskGetName(nullptr);
}

// Runs the routine in interrupt context and returns once it is done: callers read the variables it
// wrote straight afterwards. Clearing the line last matters because the routines capture
// references to the caller's locals, which must not stay installed.
void in_interrupt(std::function<void()> routine) {
    sim_test::set_irq(kLine, std::move(routine));
    sim_test::raise_irq(kLine);
    sim_test::clear_irq(kLine);
}

using sim_test::start_reaper;

// The default task name is what the tests compare against when they check that a callback ran on
// the starter. The priority stays at the simulator's default, which equals that of a new thread,
// so starting such a thread does not preempt the body.
void run(std::function<void()> body, const char* name = "Starter") {
    sim_test::Options options;
    options.name = name;
    sim_test::run(std::move(body), options);
}

class Thread : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
    }
    // In the "threadsafe" style GoogleTest runs the test program again for a death test instead of
    // carrying on in a forked copy, so the suite setup above also takes place in that new process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Pairs a state with the name of the task that reported it. The defaulted equality lets a test
// compare whole vectors, so a missing, extra or reordered transition fails as well as a wrong one.
struct Transition {
    TekoThreadState state;
    std::string on;
    bool operator==(const Transition&) const = default;
};

// Gives GoogleTest a readable form for mismatches, for example "2@Starter" for Starting reported
// by the starter.
std::ostream& operator<<(std::ostream& os, const Transition& t) {
    return os << int(t.state) << "@" << t.on;
}

// The context must be a vector of Transition that outlives the thread's last state change. The
// task name is taken inside the callback, so it identifies whoever delivers the change, not the
// thread concerned.
void record_transition(TekoThread*, TekoThreadState state, void* context) {
    static_cast<std::vector<Transition>*>(context)->push_back({state, current_task_name()});
}

// The value is not zero, so a check of the return code cannot pass on a field that was merely
// cleared.
int32_t return_seven(void*) {
    return 7;
}

TEST_F(Thread, StateCallbacksRunOnTheStarterTheThreadAndTheReaper) {
    run([] {
        start_reaper();
        std::vector<Transition> seen;
        TekoThread* thread = teko_thread_alloc_ex("Worker", 1024, return_seven, nullptr);
        // Callback and context go in before the start, both to catch the Starting state and
        // because setters on a running thread are fatal.
        teko_thread_set_state_callback(thread, record_transition);
        teko_thread_set_state_context(thread, &seen);

        teko_thread_start(thread);
        EXPECT_EQ(TekoThreadStateStarting, teko_thread_get_state(thread)) << "same priority: not run yet";
        EXPECT_TRUE(teko_thread_join(thread));
        const std::vector<Transition> once = {{TekoThreadStateStarting, "Starter"},
                                              {TekoThreadStateRunning, "Worker"},
                                              {TekoThreadStateStopping, "Worker"},
                                              {TekoThreadStateStopped, "Init"}};
        EXPECT_EQ(once, seen);
        EXPECT_EQ(7, teko_thread_get_return_code(thread));

        // A stopped thread starts again; one of higher priority than its starter has ended before start returns.
        seen.clear();
        // Allowed again because the thread is Stopped. At 20 it outranks the starter, so its body
        // and the reaper's work are over when the start returns, and no join is needed before
        // comparing.
        teko_thread_set_priority(thread, TekoThreadPriority(20));
        teko_thread_start(thread);
        EXPECT_EQ(once, seen);
        EXPECT_EQ(TekoThreadStateStopped, teko_thread_get_state(thread));
        teko_thread_free(thread);
    });
}

// Waits for Stopped because freeing a thread that is still running is fatal. The pointer is dead
// once this returns, so whoever invokes the callback must not touch the thread afterwards; the
// counter is the proof that the free took place.
void free_when_stopped(TekoThread* thread, TekoThreadState state, void* context) {
    if(state != TekoThreadStateStopped) return;
    teko_thread_free(thread);
    ++*static_cast<int*>(context);
}

TEST_F(Thread, AThreadMayBeFreedFromItsStoppedCallbackBeforeItsStartReturns) {
    int freed = 0;
    sim_test::Options options;
    // The count checked right after each start is right only if the new thread and the reaper both
    // finish their work before the start returns to this starter, so the starter's priority is
    // part of the test.
    options.priority = TekoThreadPriorityInit;
    sim_test::run(
        [&] {
            start_reaper();
            for(int i = 0; i < 3; i++) {
                TekoThread* hook = teko_thread_alloc_ex("Hook thread", 1024, return_seven, nullptr);
                teko_thread_set_state_callback(hook, free_when_stopped);
                teko_thread_set_state_context(hook, &freed);
                // The hook is already freed when this returns. Neither the loop nor the end of the
                // start routine itself may use the object after the new thread has had its turn.
                teko_thread_start(hook);
                EXPECT_EQ(i + 1, freed);
            }
        },
        options);
    EXPECT_EQ(3, freed);
}

// Runs on the child and copies the id into a std::string, so the text stays valid after the child
// has been freed.
int32_t report_own_appid(void* out) {
    *static_cast<std::string*>(out) = teko_thread_get_appid(teko_thread_get_current_id());
    return 0;
}

// Carries one child from create_child to finish_child. The child writes into child_appid while it
// runs, so the struct must stay in place until finish_child has joined it.
struct Creator {
    std::string child_appid;
    TekoThread* child = nullptr;
};

// Creates and starts a child that reports its application id; the id is fixed when the child is allocated.
void create_child(Creator* creator) {
    creator->child = teko_thread_alloc_ex("Child", 1024, report_own_appid, &creator->child_appid);
    teko_thread_start(creator->child);
}

// Kept apart from create_child because creation may happen in the timer service task, whose
// callbacks must not block; the join is then done by the starter. Joining first is required, as a
// running thread cannot be freed.
void finish_child(Creator* creator) {
    teko_thread_join(creator->child);
    teko_thread_free(creator->child);
}

// Creates the child from inside a TekoThread, so that the child takes over this thread's
// application id. The child is finished before its creator returns.
int32_t create_child_body(void* creator) {
    create_child(static_cast<Creator*>(creator));
    finish_child(static_cast<Creator*>(creator));
    return 0;
}

TEST_F(Thread, ApplicationIdComesFromTheCreator) {
    Creator before_scheduler, loader, unnamed, plain_task, timer_service;
    // Allocated before the simulation starts, when no thread or task exists that could pass on an
    // id; such a child gets "driver". It can be started later without the id changing.
    before_scheduler.child = teko_thread_alloc_ex("Child", 1024, report_own_appid, &before_scheduler.child_appid);
    const char* idle = nullptr;
    const char* none = nullptr;
    const char* in_isr = nullptr;
    // Starts as non-null, so the null check at the end passes only if the interrupt routine really
    // stored a null.
    const char* name_in_isr = "x";
    run([&] {
        start_reaper();
        teko_thread_start(before_scheduler.child);
        finish_child(&before_scheduler);

        // The first creator has an id, which its child inherits as "loader". The second has its id
        // set to null, and its child falls back to "unknown".
        for(auto [creator, appid] : {std::pair{&loader, "loader"}, std::pair{&unnamed, (const char*)nullptr}}) {
            TekoThread* thread = teko_thread_alloc_ex("Creator", 1024, create_child_body, creator);
            // Has to precede the start: the creator's body allocates the child, and the id is read
            // at that moment.
            teko_thread_set_appid(thread, appid);
            teko_thread_start(thread);
            teko_thread_join(thread);
            teko_thread_free(thread);
        }

        // The starter is a plain FreeRTOS task rather than a TekoThread, so it has no id to hand
        // down and the child reports "unknown".
        create_child(&plain_task);
        finish_child(&plain_task);

        xTimerPendFunctionCall([](void* creator, uint32_t) { create_child(static_cast<Creator*>(creator)); },
                               &timer_service, 0, TekoWaitForever);
        // Lets the timer service task run the pended function. Until it has, timer_service.child
        // is still null, so finish_child must come after this step.
        sim_test::advance_ms(1);
        finish_child(&timer_service);

        idle = teko_thread_get_appid(xTaskGetIdleTaskHandle());
        none = teko_thread_get_appid(nullptr);
        TekoThreadId self = xTaskGetCurrentTaskHandle();
        // The handle is valid, yet inside an interrupt the id query answers "system" and the name
        // query answers null.
        in_interrupt([&] {
            in_isr = teko_thread_get_appid(self);
            name_in_isr = teko_thread_get_name(self);
        });
    });
    EXPECT_EQ("driver", before_scheduler.child_appid);
    EXPECT_EQ("loader", loader.child_appid);
    EXPECT_EQ("unknown", unnamed.child_appid);
    EXPECT_EQ("unknown", plain_task.child_appid);
    EXPECT_EQ("unknown", timer_service.child_appid);
    EXPECT_STREQ("system", idle);
    EXPECT_STREQ("system", none);
    EXPECT_STREQ("system", in_isr);
    EXPECT_EQ(nullptr, name_in_isr);
}

TEST_F(Thread, StackSizeLimits) {
    struct Case {
        size_t size;
        bool accepted;
    };
    // Accepted sizes are non-zero multiples of 4 up to 262140, which is 65535 words of 4 bytes.
    // One word more, 262144, is refused, as are 1022, which leaves a remainder of 2, and 0.
    const Case cases[] = {{4, true}, {1024, true}, {262140, true}, {262144, false}, {1022, false}, {0, false}};
    for(const auto& c : cases) {
        auto set = [&] {
            // A fresh simulation per case, since a refused size brings the whole simulation down.
            run([&] {
                TekoThread* thread = teko_thread_alloc();
                teko_thread_set_stack_size(thread, c.size);
                teko_thread_free(thread);
            });
        };
        if(c.accepted) {
            set();
        } else {
            EXPECT_CRASH(set(), "teko_check failed") << c.size;
        }
    }
}

// Polls with a delay of one tick, so the thread sits blocked most of the time and lets others run.
// The argument points to a plain bool despite its name, and volatile forces a new read on each
// turn.
int32_t wait_for_release(void* semaphore_flag) {
    while(!*static_cast<volatile bool*>(semaphore_flag)) teko_delay_tick(1);
    return 0;
}

// Loops forever because a service thread that returns stops the system.
int32_t service_body(void*) {
    for(;;) teko_delay_tick(1000);
}

TEST_F(Thread, MisuseIsFatal) {
    // Each case gets a thread that is running (blocked in its body) and a service thread.
    struct Case {
        const char* what;
        // Receives both prepared threads, though a case may ignore them and build its own. It runs
        // on the starter, a plain task, which is what makes the stdout and stdin cases misuse.
        std::function<void(TekoThread* running, TekoThread* service)> misuse;
    };
    const Case cases[] = {
        {"return code while running", [](TekoThread* t, TekoThread*) { teko_thread_get_return_code(t); }},
        {"freeing a running thread", [](TekoThread* t, TekoThread*) { teko_thread_free(t); }},
        {"starting twice", [](TekoThread* t, TekoThread*) { teko_thread_start(t); }},
        {"a setter while running", [](TekoThread* t, TekoThread*) { teko_thread_set_name(t, "x"); }},
        {"another's signal callback while running",
         [](TekoThread* t, TekoThread*) { teko_thread_set_signal_callback(t, nullptr, nullptr); }},
        {"freeing a service", [](TekoThread*, TekoThread* s) { teko_thread_free(s); }},
        {"joining a service", [](TekoThread*, TekoThread* s) { teko_thread_join(s); }},
        {"stack size of a service", [](TekoThread*, TekoThread* s) { teko_thread_set_stack_size(s, 1024); }},
        {"priority above 31",
         [](TekoThread*, TekoThread*) { teko_thread_set_priority(teko_thread_alloc(), TekoThreadPriority(32)); }},
        {"current priority above 31",
         [](TekoThread*, TekoThread*) { teko_thread_set_current_priority(TekoThreadPriority(32)); }},
        {"starting without a body", [](TekoThread*, TekoThread*) { teko_thread_start(teko_thread_alloc()); }},
        {"starting without a stack",
         [](TekoThread*, TekoThread*) {
             // Unlike the case before, this thread has a body, so the absent stack size is the one
             // thing left to trip the check.
             TekoThread* t = teko_thread_alloc();
             teko_thread_set_callback(t, return_seven);
             teko_thread_start(t);
         }},
        {"thread-local slot 1",
         [](TekoThread* t, TekoThread*) { teko_thread_local_storage_pointer_get(teko_thread_get_id(t), 1); }},
        {"stdout of a plain task", [](TekoThread*, TekoThread*) { teko_thread_stdout_write("x", 1); }},
        {"stdin callback of a plain task",
         [](TekoThread*, TekoThread*) { teko_thread_set_stdin_callback(nullptr, nullptr); }},
        {"null thread", [](TekoThread*, TekoThread*) { teko_thread_get_state(nullptr); }},
        {"yield in an interrupt", [](TekoThread*, TekoThread*) { in_interrupt([] { teko_thread_yield(); }); }},
    };
    for(const auto& c : cases) {
        EXPECT_CRASH(run([&] {
                         // Nothing sets this flag, so the thread cannot end by itself before the
                         // misuse happens. Being static, it also stays valid for as long as the
                         // thread polls it.
                         static bool release = false;
                         TekoThread* running = teko_thread_alloc_ex("Running", 1024, wait_for_release, &release);
                         teko_thread_start(running);
                         TekoThread* service = teko_thread_alloc_service("Service", 1024, service_body, nullptr);
                         teko_thread_start(service);
                         // Both threads have only been started so far. This lets them reach the
                         // delays in their bodies, so the misuse meets threads that are really
                         // running.
                         sim_test::advance_ms(1);
                         c.misuse(running, service);
                     }),
                     "teko_check failed")
            << c.what;
    }
}

TEST_F(Thread, JoiningItselfIsFatal) {
    EXPECT_CRASH(run([] {
                     TekoThread* thread = teko_thread_alloc_ex(
                         "Self", 1024,
                         [](void*) -> int32_t {
                             // The wait could not end: the thread stops only after its body
                             // returns, and the body would be stuck here.
                             teko_thread_join(teko_thread_get_current());
                             return 0;
                         },
                         nullptr);
                     teko_thread_start(thread);
                     // The crash comes from the new thread, which needs the starter to give up the
                     // processor first.
                     sim_test::advance_ms(10);
                 }),
                 "teko_check failed");
}

// An ordinary body serves here, since returning at all is what a service thread may not do. The
// expected text is a regular expression, hence the escaped brackets around the thread's name.
TEST_F(Thread, AServiceThreadThatReturnsStopsTheSystem) {
    EXPECT_CRASH(run([] {
                     TekoThread* service = teko_thread_alloc_service("Service", 1024, return_seven, nullptr);
                     teko_thread_start(service);
                     sim_test::advance_ms(10);
                 }),
                 "\\[Service\\] Service threads MUST NOT return");
}

TEST_F(Thread, AnEndedThreadThatIsResumedStopsTheSystem) {
    EXPECT_CRASH(run([] {
                     // No reaper runs: the ended thread stays suspended in the queue until it is resumed.
                     TekoThread* thread = teko_thread_alloc_ex("Ended", 1024, return_seven, nullptr);
                     teko_thread_start(thread);
                     sim_test::advance_ms(10);
                     EXPECT_EQ(TekoThreadStateStopping, teko_thread_get_state(thread));
                     // Wakes the task past the point where it suspended itself for good. Its body
                     // is over and it has nowhere to return to, so the kernel is expected to halt
                     // with the thread's name.
                     vTaskResume(static_cast<TaskHandle_t>(teko_thread_get_id(thread)));
                     sim_test::advance_ms(10);
                 }),
                 "\\[Ended\\] You are doing it wrong");
}

TEST_F(Thread, EndedThreadsWaitWhileTheReaperQueueIsFull) {
    run([] {
        std::vector<TekoThread*> threads;
        for(int i = 0; i < 9; i++) {
            TekoThread* thread = teko_thread_alloc_ex("Short", 1024, return_seven, nullptr);
            // Above the starter's priority, so each start lets the thread run until it suspends or
            // blocks. When the loop ends, all nine have already tried to enter the queue, with no
            // need to advance time.
            teko_thread_set_priority(thread, TekoThreadPriority(20));
            teko_thread_start(thread);
            threads.push_back(thread);
        }
        // Eight fit in the queue and suspend themselves; the ninth waits to be queued.
        for(int i = 0; i < 9; i++) {
            EXPECT_EQ(TekoThreadStateStopping, teko_thread_get_state(threads[i])) << i;
            // Threads 0 to 7 found a place and are suspended; thread 8 is blocked, waiting for a
            // free one.
            eTaskState expected = i < 8 ? eSuspended : eBlocked;
            EXPECT_EQ(expected, eTaskGetState(static_cast<TaskHandle_t>(teko_thread_get_id(threads[i])))) << i;
        }
        // The reaper empties the queue, which also makes room for the ninth thread. All nine are
        // Stopped when this returns, so the loop below frees them without a join.
        start_reaper();
        for(TekoThread* thread : threads) {
            EXPECT_EQ(TekoThreadStateStopped, teko_thread_get_state(thread));
            teko_thread_free(thread);
        }
    });
}

// ---- standard output and input ----

struct Output {
    // One entry for each call of the output callback, so a test sees where the text was cut and
    // not just what it adds up to.
    std::vector<std::string> chunks;
    // Writes and state changes in one sequence, for tests that care about the order between the
    // two.
    std::vector<std::string> events;
};

// Builds the string from pointer and size, so the data needs no terminator and is not referred to
// after the call.
void collect(const char* data, size_t size, void* context) {
    auto* out = static_cast<Output*>(context);
    out->chunks.emplace_back(data, size);
    out->events.push_back("write " + std::string(data, size));
}

void note_state(TekoThread*, TekoThreadState state, void* context) {
    static_cast<Output*>(context)->events.push_back("state " + std::to_string(int(state)));
}

TEST_F(Thread, UnfinishedLineReachesStdoutBeforeTheThreadStops) {
    Output out;
    run([&] {
        start_reaper();
        TekoThread* thread = teko_thread_alloc_ex(
            "Printer", 1024,
            [](void* context) -> int32_t {
                // The setter takes no thread argument and acts on the caller, so it has to be
                // called from within the body.
                teko_thread_set_stdout_callback(collect, context);
                // Without a line feed the text stays in the thread's buffer, and the body returns
                // without flushing it.
                teko_thread_stdout_write("abc", 3);
                return 0;
            },
            &out);
        teko_thread_set_state_callback(thread, note_state);
        teko_thread_set_state_context(thread, &out);
        teko_thread_start(thread);
        teko_thread_join(thread);
        teko_thread_free(thread);
    });
    // The numbers are Starting 2, Running 3, Stopping 1 and Stopped 0. The buffered text comes out
    // after the body has returned but before Stopping is reported, so a state callback can rely on
    // the output being complete by then.
    const std::vector<std::string> expected = {"state 2", "state 3", "write abc", "state 1", "state 0"};
    EXPECT_EQ(expected, out.events);
}

TEST_F(Thread, StdoutIsCutAtLineFeeds) {
    struct Case {
        std::vector<std::string> writes;
        std::vector<std::string> chunks; // before the final flush
        // Text still buffered after the last write, which the flush must deliver as one more
        // chunk; empty if the flush has nothing to deliver.
        std::string left;
    };
    // Take "ab" followed by "cd\n": the first write is held back, the second ends a line, so "ab"
    // is sent first and "cd\n" goes out as a chunk of its own. With "1\n2\n3" a single write gives
    // two chunks and leaves "3" in the buffer.
    const Case cases[] = {
        {{"a\nb"}, {"a\n"}, "b"},
        {{"1\n2\n3"}, {"1\n", "2\n"}, "3"},
        {{"ab", "cd\n"}, {"ab", "cd\n"}, ""}, // a write that ends a line goes in one piece
        {{"x", "\n"}, {"x", "\n"}, ""},
        {{"no end"}, {}, "no end"},
        {{"ab", ""}, {"ab"}, ""}, // an empty write flushes
    };
    run([&] {
        start_reaper();
        for(const auto& c : cases) {
            Output out;
            // The thread body is a plain function pointer and cannot capture, so all it needs
            // travels through this one context object.
            struct Job {
                const Case* c;
                Output* out;
                std::vector<std::string> before_flush;
            } job{&c, &out, {}};
            TekoThread* writer = teko_thread_alloc_ex(
                "Writer", 1024,
                [](void* context) -> int32_t {
                    auto* job = static_cast<Job*>(context);
                    teko_thread_set_stdout_callback(collect, job->out);
                    for(const auto& w : job->c->writes) {
                        // The full size is returned even when the text was only buffered and no
                        // callback has run.
                        EXPECT_EQ(w.size(), teko_thread_stdout_write(w.data(), w.size()));
                    }
                    // Copied before the flush, to tell chunks sent because of a line feed from the
                    // one sent by the flush.
                    job->before_flush = job->out->chunks;
                    EXPECT_EQ(0, teko_thread_stdout_flush());
                    return 0;
                },
                &job);
            teko_thread_start(writer);
            teko_thread_join(writer);
            teko_thread_free(writer);
            EXPECT_EQ(c.chunks, job.before_flush) << c.writes[0];
            std::vector<std::string> all = c.chunks;
            // Flushing an empty buffer must not call the callback, so an empty remainder adds no
            // chunk.
            if(!c.left.empty()) all.push_back(c.left);
            EXPECT_EQ(all, out.chunks) << c.writes[0];
        }
    });
}

// Runs `body` as the body of a TekoThread and waits for it to end.
void run_as_thread(const char* name, std::function<void()> body) {
    // The thread uses the caller's function object through its address, which holds because the
    // join below comes before this function returns. The reaper must already be running, or the
    // join has nothing to complete it.
    TekoThread* thread = teko_thread_alloc_ex(
        name, 2048,
        [](void* context) -> int32_t {
            (*static_cast<std::function<void()>*>(context))();
            return 0;
        },
        &body);
    teko_thread_start(thread);
    teko_thread_join(thread);
    teko_thread_free(thread);
}

TEST_F(Thread, NewStdoutDestinationGetsWhatFollowsAndStdinReadsFromItsCallback) {
    Output first, second;
    std::string read;
    // Any value but 0 will do, so that the expected 0 must come from the read.
    size_t without_callback = 99;
    run([&] {
        start_reaper();
        run_as_thread("Console", [&] {
            teko_thread_set_stdout_callback(collect, &first);
            teko_thread_stdout_write("pending", 7);
            // Switching the callback first sends the buffered "pending" to the old destination;
            // otherwise it would turn up in front of "next\n" in the second one.
            teko_thread_set_stdout_callback(collect, &second);
            teko_thread_stdout_write("next\n", 5);

            char buffer[8] = {};
            without_callback = teko_thread_stdin_read(buffer, sizeof(buffer), 0);
            teko_thread_set_stdin_callback(
                [](char* data, size_t size, uint32_t timeout, void*) -> size_t {
                    // Offers at most 3 bytes: with the buffer of 8 that is min(8, 3) = 3. They are
                    // reported only when the timeout is 10, which shows that the caller's size and
                    // timeout both reach the callback.
                    const size_t n = std::min<size_t>(size, 3);
                    memcpy(data, "key", n);
                    return timeout == 10 ? n : 0;
                },
                nullptr);
            const size_t n = teko_thread_stdin_read(buffer, sizeof(buffer), 10);
            read.assign(buffer, n);
        });
    });
    EXPECT_EQ((std::vector<std::string>{"pending"}), first.chunks);
    EXPECT_EQ((std::vector<std::string>{"next\n"}), second.chunks);
    EXPECT_EQ(0u, without_callback);
    EXPECT_EQ("key", read);
}

TEST_F(Thread, StdoutWithoutACallbackGoesToTheLog) {
    std::string logged;
    run([&] {
        start_reaper();
        sim_test::LogCapture log;
        run_as_thread("Plain", [] {
            // Has no line feed, so it waits in the buffer and the log receives it together with
            // the rest of the line.
            teko_thread_stdout_write("one ", 4);
            teko_thread_stdout_write("line\n", 5);
        });
        logged = log.text();
    });
    EXPECT_EQ("one line\n", logged);
}

// ---- thread flags ----

TEST_F(Thread, FlagsSetRejectsBit31AndReturnsTheFlagsNowSet) {
    run([] {
        start_reaper();
        run_as_thread("Flags", [] {
            TekoThreadId self = teko_thread_get_current_id();
            // Bit 31 cannot be used as a flag, so 0x7FFFFFFF is the widest mask for both setting
            // and waiting.
            EXPECT_EQ(uint32_t(TekoFlagErrorParameter), teko_thread_flags_set(self, 0x80000000));
            EXPECT_EQ(uint32_t(TekoFlagErrorParameter), teko_thread_flags_set(nullptr, 0x1));
            EXPECT_EQ(uint32_t(TekoFlagErrorResource), teko_thread_flags_wait(0x7FFFFFFF, TekoFlagNoClear, 0))
                << "nothing was set";
            EXPECT_EQ(0x1u, teko_thread_flags_set(self, 0x1));
            // The result holds the flags set in total, not just the new one: 0x1 | 0x4 = 0x5.
            EXPECT_EQ(0x5u, teko_thread_flags_set(self, 0x4));
            EXPECT_EQ(uint32_t(TekoFlagErrorParameter), teko_thread_flags_wait(0x80000001, 0, 0));
            uint32_t in_isr = 0;
            // Waiting in an interrupt yields an error code, even with a timeout of 0, whereas
            // yielding there is fatal.
            in_interrupt([&] { in_isr = teko_thread_flags_wait(0x1, 0, 0); });
            EXPECT_EQ(uint32_t(TekoFlagErrorISR), in_isr);
        });
    });
}

// One wait: preset is set beforehand, result is the expected return value, either flags or an
// error code, and ticks is how long the wait has to take.
struct FlagCase {
    uint32_t preset;
    uint32_t flags;
    uint32_t options;
    uint32_t timeout;
    uint32_t result;
    uint32_t left; // flags still set afterwards
    uint32_t ticks;
};

TEST_F(Thread, FlagWaitsAnyAllAndNoClear) {
    const uint32_t all = TekoFlagWaitAll, keep = TekoFlagNoClear;
    // A successful wait returns the flags as they stood but clears just those asked for. With 0x6
    // set and 0x3 wanted, bit 1 matches, the result is 0x6 and 0x4 remains.
    const FlagCase cases[] = {
        {0x0, 0x1, 0, 0, TekoFlagErrorResource, 0x0, 0},
        {0x0, 0x1, 0, 5, TekoFlagErrorTimeout, 0x0, 5},
        {0x1, 0x1, 0, 0, 0x1, 0x0, 0},
        {0x6, 0x3, 0, 0, 0x6, 0x4, 0},
        {0x1, 0x1, keep, 0, 0x1, 0x1, 0},
        {0x3, 0x3, all, 0, 0x3, 0x0, 0},
        {0x7, 0x3, all | keep, 0, 0x7, 0x7, 0},
        // A wait for all that fails gives back what it took.
        {0x1, 0x3, all, 0, TekoFlagErrorResource, 0x1, 0},
        {0x5, 0x3, all, 5, TekoFlagErrorTimeout, 0x5, 5},
    };
    run([&] {
        start_reaper();
        run_as_thread("Flags", [&] {
            TekoThreadId self = teko_thread_get_current_id();
            for(const auto& c : cases) {
                if(c.preset) teko_thread_flags_set(self, c.preset);
                uint32_t result = 0;
                const TickType_t start = xTaskGetTickCount();
                result = teko_thread_flags_wait(c.flags, c.options, c.timeout);
                EXPECT_EQ(c.ticks, xTaskGetTickCount() - start) << std::hex << c.preset << " " << c.flags;
                EXPECT_EQ(c.result, result) << std::hex << c.preset << " " << c.flags << " " << c.options;
                // What is left, even bits a previous wait did not ask for, is seen at once.
                uint32_t left = teko_thread_flags_wait(0x7FFFFFFF, 0, 0);
                // An error here means that no flag was left. The wait above also cleared whatever
                // it found, so the next case starts with none set.
                if(left == uint32_t(TekoFlagErrorResource)) left = 0;
                EXPECT_EQ(c.left, left) << std::hex << c.preset << " " << c.flags << " " << c.options;
            }
        });
    });
}

TEST_F(Thread, WaitForAllGathersBitsAcrossWakes) {
    std::vector<std::string> log;
    run([&] {
        start_reaper();
        TekoThreadId waiter_id = nullptr;
        TekoThread* waiter = teko_thread_alloc_ex(
            "Waiter", 1024,
            [](void* context) -> int32_t {
                auto* log = static_cast<std::vector<std::string>*>(context);
                // Bit 0 arrives 2 ticks after the start and bit 1 after 4. Neither wake alone is
                // enough before that, so the wait returns 3 at start + 4, within its limit of 10.
                uint32_t r = teko_thread_flags_wait(0x3, TekoFlagWaitAll, 10);
                log->push_back("first " + std::to_string(r) + " at " + std::to_string(xTaskGetTickCount()));
                r = teko_thread_flags_wait(0x3, TekoFlagWaitAll, 10);
                log->push_back(r == TekoFlagErrorTimeout ? "second timed out" : "second " + std::to_string(r));
                // The second wait took bit 0 and then timed out; with a timeout of 0 this succeeds
                // only if the bit was given back.
                r = teko_thread_flags_wait(0x1, TekoFlagWaitAny, 0);
                log->push_back("bit 0 kept: " + std::to_string(r));
                return 0;
            },
            &log);
        // Outranks the starter, so the waiter is already blocked in its first wait when the start
        // returns, and it reacts to a flag as soon as it is set.
        teko_thread_set_priority(waiter, TekoThreadPriority(20));
        teko_thread_start(waiter);
        waiter_id = teko_thread_get_id(waiter);
        const TickType_t start = xTaskGetTickCount();
        sim_test::advance_ms(2);
        teko_thread_flags_set(waiter_id, 0x1);
        sim_test::advance_ms(2);
        in_interrupt([&] { teko_thread_flags_set(waiter_id, 0x2); }); // the waiter runs when the routine ends
        // One entry shows that the waiter ran right after the interrupt and is now blocked in its
        // second wait.
        EXPECT_EQ(1u, log.size());
        sim_test::advance_ms(1);
        teko_thread_flags_set(waiter_id, 0x1); // bit 1 never comes this time
        teko_thread_join(waiter);
        teko_thread_free(waiter);
        EXPECT_EQ("first 3 at " + std::to_string(start + 4), log.at(0));
    });
    // Stops the test here on a wrong count, as the lines below index the vector.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("second timed out", log[1]);
    EXPECT_EQ("bit 0 kept: 1", log[2]);
}

// ---- signals, identity, memory ----

TEST_F(Thread, SignalsReachTheCallbackOnTheCallersThread) {
    struct Seen {
        uint32_t signal = 0;
        void* arg = nullptr;
        std::string on;
    } seen;
    run([&] {
        start_reaper();
        // The thread is not started at any point: a signal is a direct call of the handler on the
        // caller's task, so it needs no running thread.
        TekoThread* thread = teko_thread_alloc_ex("App", 1024, return_seven, nullptr);
        EXPECT_FALSE(teko_thread_signal(thread, 0, nullptr));
        EXPECT_EQ(nullptr, teko_thread_get_signal_callback(thread));
        auto handler = [](uint32_t signal, void* arg, void* context) -> bool {
            auto* s = static_cast<Seen*>(context);
            s->signal = signal;
            s->arg = arg;
            s->on = current_task_name();
            return signal == 1;
        };
        teko_thread_set_signal_callback(thread, handler, &seen);
        int arg = 0;
        EXPECT_TRUE(teko_thread_signal(thread, 1, &arg));
        EXPECT_FALSE(teko_thread_signal(thread, 2, &arg));
        // The handler is also called for the signal it declines, so the last value seen is 2. Its
        // return value is what teko_thread_signal returns.
        EXPECT_EQ(2u, seen.signal);
        EXPECT_EQ(&arg, seen.arg);
        EXPECT_EQ("Starter", seen.on);
        teko_thread_free(thread);

        // A running thread installs its own handler.
        run_as_thread("Self", [] {
            // The one setter shown here to work on a running thread, provided the caller is that
            // thread; doing this to another running thread is fatal.
            teko_thread_set_signal_callback(
                teko_thread_get_current(), [](uint32_t, void*, void*) { return true; }, nullptr);
            EXPECT_TRUE(teko_thread_signal(teko_thread_get_current(), 0, nullptr));
        });
    });
}

TEST_F(Thread, CallingThreadQueries) {
    run([] {
        start_reaper();
        EXPECT_EQ(nullptr, teko_thread_get_current()) << "a plain task is not a thread";
        run_as_thread("Query", [] {
            TekoThread* self = teko_thread_get_current();
            ASSERT_NE(nullptr, self);
            EXPECT_EQ(teko_thread_get_id(self), teko_thread_get_current_id());
            EXPECT_EQ(TekoThreadPriorityNormal, teko_thread_get_current_priority());
            teko_thread_set_current_priority(TekoThreadPriorityLow);
            EXPECT_EQ(TekoThreadPriorityLow, teko_thread_get_current_priority());
            int value = 0;
            // Slot 0 is free for the body to use. Slot 1 is refused by a check, as the misuse
            // cases show.
            teko_thread_local_storage_pointer_set(teko_thread_get_current_id(), 0, &value);
            EXPECT_EQ(&value, teko_thread_local_storage_pointer_get(teko_thread_get_current_id(), 0));
            EXPECT_EQ(self, teko_thread_get_current()) << "slot 0 leaves the thread's own slot alone";
            teko_thread_yield();
        });
        uint32_t space = 0;
        TekoThread* roomy = teko_thread_alloc_ex(
            "Roomy", 0x3FFFC,
            [](void* out) -> int32_t {
                *static_cast<uint32_t*>(out) = teko_thread_get_stack_space(teko_thread_get_current_id());
                return 0;
            },
            &space);
        teko_thread_start(roomy);
        teko_thread_join(roomy);
        teko_thread_free(roomy);
        // The stack is the largest size allowed, 0x3FFFC or 262140 bytes. The space is counted in
        // bytes: below the full size because the thread has used some, and a multiple of 4 because
        // stacks consist of words.
        EXPECT_GT(space, 0u);
        EXPECT_LT(space, 0x3FFFCu);
        EXPECT_EQ(0u, space % 4);
        uint32_t in_isr = 1;
        TekoThreadId self = teko_thread_get_current_id();
        in_interrupt([&] { in_isr = teko_thread_get_stack_space(self); });
        EXPECT_EQ(0u, in_isr);
        EXPECT_EQ(0u, teko_thread_get_stack_space(nullptr));
        EXPECT_EQ(nullptr, teko_thread_get_name(nullptr));
    });
}

#if !defined(TEKO_LIBC_HEAP)
TEST_F(Thread, MemoryComesBackAfterAThreadIsFreed) {
    run([] {
        start_reaper();
        // Measured after the reaper has started, so that its own memory does not count as lost.
        const size_t before = memmgr_get_free_heap();
        TekoThread* thread = teko_thread_alloc_ex("Temporary", 4096, return_seven, nullptr);
        teko_thread_set_appid(thread, "temporary");
        // The stack alone takes 4096 bytes, and the thread object comes on top, so the drop must
        // be larger than that.
        EXPECT_LT(memmgr_get_free_heap(), before - 4096);
        teko_thread_start(thread);
        teko_thread_join(thread);
        teko_thread_free(thread);
        // Exact equality: the stack, the object and the copied strings must all be back when the
        // free returns, not at some later moment.
        EXPECT_EQ(before, memmgr_get_free_heap());
    });
}

TEST_F(Thread, HeapTraceReportsWhatTheBodyKept) {
    std::string logged;
    // The second value starts at 1, so the expected 0 has to come from the heap trace.
    size_t kept = 0, clean = 1;
    run([&] {
        start_reaper();
        sim_test::LogCapture log;
        void* leak = nullptr;
        TekoThread* leaky = teko_thread_alloc_ex(
            "Leaky", 1024,
            [](void* out) -> int32_t {
                *static_cast<void**>(out) = malloc(100);
                return 0;
            },
            &leak);
        // Switched on before the start, so the balance covers the whole run of the body.
        teko_thread_enable_heap_trace(leaky);
        teko_thread_start(leaky);
        teko_thread_join(leaky);
        kept = teko_thread_get_heap_size(leaky);
        teko_thread_free(leaky);
        // The block outlives its thread and is released by the test, after the balance has been
        // read and so without changing it.
        free(leak);

        // A thread without a name appears in the log as "Thread".
        TekoThread* tidy = teko_thread_alloc_ex(nullptr, 1024, return_seven, nullptr);
        teko_thread_enable_heap_trace(tidy);
        teko_thread_start(tidy);
        teko_thread_join(tidy);
        clean = teko_thread_get_heap_size(tidy);
        teko_thread_free(tidy);
        logged = log.text();
    });
    EXPECT_EQ(112u, kept) << "100 bytes take a block of 112 with its header";
    EXPECT_EQ(0u, clean);
    // A balance other than zero is logged as an error, a zero balance as information. The escape
    // sequence between tag and text resets the terminal colour.
    EXPECT_NE(std::string::npos, logged.find("[E][TekoThread] \033[0mLeaky allocation balance: 112\r\n")) << logged;
    EXPECT_NE(std::string::npos, logged.find("[I][TekoThread] \033[0mThread allocation balance: 0\r\n")) << logged;
}
#endif

} // namespace
