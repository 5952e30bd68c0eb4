#include <core/api_lock.h>
#include <core/critical.h>
#include <core/event_flag.h>
#include "event_flag_i.h"
#include <core/event_loop.h>
#include <core/message_queue.h>
#include "message_queue_i.h"
#include <core/mutex.h>
#include <core/semaphore.h>
#include "semaphore_i.h"
#include <core/teko_stream_buffer.h>
#include "stream_buffer_i.h"
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <FreeRTOS.h>
#include <task.h>

#include <sim_cpu.h>
#include <core_test.h>
#include <sim_test.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kLine = 7;

void run(std::function<void()> body) {
    sim_test::run(std::move(body));
}

// Runs `routine` in interrupt context on the calling task.
void in_interrupt(std::function<void()> routine) {
    sim_test::set_irq(kLine, std::move(routine));
    sim_test::raise_irq(kLine);
    sim_test::clear_irq(kLine);
}

// The thread-side interrupt mask, which counts as interrupt context for the message queue.
void with_interrupts_masked(const std::function<void()>& code) {
    sim_cpu_disable_irq();
    code();
    sim_cpu_enable_irq();
}

uint32_t ticks_taken(const std::function<void()>& code) {
    const TickType_t start = xTaskGetTickCount();
    code();
    return xTaskGetTickCount() - start;
}

class Sync : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// ---- message queue ----

struct QueueCase {
    const char* what;
    uint32_t filled; // of 2 slots
    std::function<TekoStatus(TekoMessageQueue*, uint32_t*, uint32_t)> op;
    uint32_t timeout;
    TekoStatus expected;
    uint32_t ticks;
};

TEST_F(Sync, QueueResultsAndTimeoutsInAThread) {
    auto put = [](TekoMessageQueue* q, uint32_t* m, uint32_t t) { return teko_message_queue_put(q, m, t); };
    auto get = [](TekoMessageQueue* q, uint32_t* m, uint32_t t) { return teko_message_queue_get(q, m, t); };
    auto peek = [](TekoMessageQueue* q, uint32_t* m, uint32_t t) { return teko_message_queue_peek(q, m, t); };
    auto put_null = [](TekoMessageQueue* q, uint32_t*, uint32_t t) { return teko_message_queue_put(q, nullptr, t); };
    auto get_null = [](TekoMessageQueue* q, uint32_t*, uint32_t t) { return teko_message_queue_get(q, nullptr, t); };
    const QueueCase cases[] = {
        {"put on a full queue, no wait", 2, put, 0, TekoStatusErrorResource, 0},
        {"put on a full queue, 5 ticks", 2, put, 5, TekoStatusErrorTimeout, 5},
        {"put with room", 1, put, 5, TekoStatusOk, 0},
        {"get on an empty queue, no wait", 0, get, 0, TekoStatusErrorResource, 0},
        {"get on an empty queue, 5 ticks", 0, get, 5, TekoStatusErrorTimeout, 5},
        {"peek on an empty queue, no wait", 0, peek, 0, TekoStatusErrorResource, 0},
        {"peek on an empty queue, 3 ticks", 0, peek, 3, TekoStatusErrorTimeout, 3},
        {"get with a message", 1, get, 0, TekoStatusOk, 0},
        {"put of no message", 0, put_null, 0, TekoStatusErrorParameter, 0},
        {"get into no buffer", 1, get_null, 5, TekoStatusErrorParameter, 0},
    };
    run([&] {
        for(const auto& c : cases) {
            TekoMessageQueue* queue = teko_message_queue_alloc(2, sizeof(uint32_t));
            for(uint32_t i = 0; i < c.filled; i++) {
                uint32_t v = i;
                ASSERT_EQ(TekoStatusOk, teko_message_queue_put(queue, &v, 0));
            }
            uint32_t message = 42;
            TekoStatus status = TekoStatusReserved;
            const uint32_t ticks = ticks_taken([&] { status = c.op(queue, &message, c.timeout); });
            EXPECT_EQ(c.expected, status) << c.what;
            EXPECT_EQ(c.ticks, ticks) << c.what;
            teko_message_queue_free(queue);
        }
    });
}

TEST_F(Sync, QueueKeepsOrderPeeksWithoutTakingAndResets) {
    run([] {
        TekoMessageQueue* queue = teko_message_queue_alloc(3, sizeof(uint32_t));
        for(uint32_t v : {10u, 20u, 30u}) ASSERT_EQ(TekoStatusOk, teko_message_queue_put(queue, &v, 0));
        EXPECT_EQ(3u, teko_message_queue_get_count(queue));
        EXPECT_EQ(0u, teko_message_queue_get_space(queue));
        uint32_t out = 0;
        ASSERT_EQ(TekoStatusOk, teko_message_queue_peek(queue, &out, 0));
        EXPECT_EQ(10u, out);
        EXPECT_EQ(3u, teko_message_queue_get_count(queue));
        ASSERT_EQ(TekoStatusOk, teko_message_queue_get(queue, &out, 0));
        EXPECT_EQ(10u, out);
        ASSERT_EQ(TekoStatusOk, teko_message_queue_get(queue, &out, 0));
        EXPECT_EQ(20u, out);
        EXPECT_EQ(TekoStatusOk, teko_message_queue_reset(queue));
        EXPECT_EQ(0u, teko_message_queue_get_count(queue));
        EXPECT_EQ(3u, teko_message_queue_get_space(queue));
        teko_message_queue_free(queue);
    });
}

TEST_F(Sync, QueueInInterruptContextTakesNoWaitAndReportsAFullQueue) {
    run([] {
        TekoMessageQueue* queue = teko_message_queue_alloc(1, sizeof(uint32_t));
        uint32_t v = 7, out = 0;
        std::vector<TekoStatus> seen;
        seen.reserve(16); // nothing may allocate in an interrupt
        uint32_t count_inside = 99, space_inside = 99;
        in_interrupt([&] {
            seen.push_back(teko_message_queue_put(queue, &v, 5)); // a wait is refused
            seen.push_back(teko_message_queue_put(queue, nullptr, 0));
            seen.push_back(teko_message_queue_put(queue, &v, 0));
            seen.push_back(teko_message_queue_put(queue, &v, 0)); // full
            count_inside = teko_message_queue_get_count(queue);
            space_inside = teko_message_queue_get_space(queue);
            seen.push_back(teko_message_queue_peek(queue, &out, 1));
            seen.push_back(teko_message_queue_get(queue, &out, 1));
            seen.push_back(teko_message_queue_reset(queue));
            seen.push_back(teko_message_queue_get(queue, &out, 0));
            seen.push_back(teko_message_queue_get(queue, &out, 0)); // empty
        });
        const std::vector<TekoStatus> expected = {
            TekoStatusErrorParameter, TekoStatusErrorParameter, TekoStatusOk,       TekoStatusErrorResource,
            TekoStatusErrorParameter, TekoStatusErrorParameter, TekoStatusErrorISR, TekoStatusOk,
            TekoStatusErrorResource,
        };
        EXPECT_EQ(expected, seen);
        EXPECT_EQ(1u, count_inside);
        EXPECT_EQ(0u, space_inside);
        EXPECT_EQ(7u, out);

        // A thread with interrupts masked follows the interrupt rules.
        TekoStatus masked = TekoStatusReserved;
        with_interrupts_masked([&] { masked = teko_message_queue_put(queue, &v, 5); });
        EXPECT_EQ(TekoStatusErrorParameter, masked);
        EXPECT_EQ(0u, teko_message_queue_get_count(queue));
        teko_message_queue_free(queue);
    });
}

TEST_F(Sync, QueuePutFromInterruptSwitchesToTheWokenReceiverWhenTheRoutineEnds) {
    run([] {
        TekoMessageQueue* queue = teko_message_queue_alloc(1, sizeof(uint32_t));
        std::vector<std::string> order;
        order.reserve(4); // nothing may allocate in an interrupt
        sim_test::spawn("Receiver", 20, [&] {
            uint32_t v = 0;
            EXPECT_EQ(TekoStatusOk, teko_message_queue_get(queue, &v, TekoWaitForever));
            order.push_back("received " + std::to_string(v));
        });
        in_interrupt([&] {
            uint32_t v = 5;
            EXPECT_EQ(TekoStatusOk, teko_message_queue_put(queue, &v, 0));
            order.push_back("routine done");
        });
        order.push_back("interrupted task");
        EXPECT_EQ((std::vector<std::string>{"routine done", "received 5", "interrupted task"}), order);
        teko_message_queue_free(queue);
    });
}

TEST_F(Sync, QueueMisuseIsFatal) {
    EXPECT_CRASH(run([] { teko_message_queue_alloc(0, 4); }), "teko_check failed");
    EXPECT_CRASH(run([] { teko_message_queue_alloc(4, 0); }), "teko_check failed");
    EXPECT_CRASH(run([] { in_interrupt([] { teko_message_queue_alloc(1, 4); }); }), "teko_check failed");
    EXPECT_CRASH(run([] { teko_message_queue_put(nullptr, "x", 0); }), "teko_check failed");
}

// ---- mutex ----

TEST_F(Sync, MutexResults) {
    run([] {
        TekoMutex* mutex = teko_mutex_alloc(TekoMutexTypeNormal);
        TekoStatus in_isr_acquire = TekoStatusReserved, in_isr_release = TekoStatusReserved;
        TekoThreadId owner_in_isr = reinterpret_cast<TekoThreadId>(1);
        in_interrupt([&] {
            in_isr_acquire = teko_mutex_acquire(mutex, 0);
            in_isr_release = teko_mutex_release(mutex);
            owner_in_isr = teko_mutex_get_owner(mutex);
        });
        EXPECT_EQ(TekoStatusErrorISR, in_isr_acquire);
        EXPECT_EQ(TekoStatusErrorISR, in_isr_release);
        EXPECT_EQ(nullptr, owner_in_isr);

        EXPECT_EQ(TekoStatusErrorResource, teko_mutex_release(mutex)) << "released without holding it";

        TaskHandle_t peer = sim_test::spawn("Holder", 20, [&] {
            EXPECT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, 0));
            sim_test::advance_ms(100);
            EXPECT_EQ(TekoStatusOk, teko_mutex_release(mutex));
        });
        EXPECT_EQ(static_cast<TekoThreadId>(peer), teko_mutex_get_owner(mutex));
        in_interrupt([&] { owner_in_isr = teko_mutex_get_owner(mutex); });
        EXPECT_EQ(static_cast<TekoThreadId>(peer), owner_in_isr);
        EXPECT_EQ(TekoStatusErrorResource, teko_mutex_release(mutex)) << "released while another holds it";
        EXPECT_EQ(TekoStatusErrorResource, teko_mutex_acquire(mutex, 0));
        TekoStatus timed = TekoStatusReserved;
        EXPECT_EQ(5u, ticks_taken([&] { timed = teko_mutex_acquire(mutex, 5); }));
        EXPECT_EQ(TekoStatusErrorTimeout, timed);
        EXPECT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, TekoWaitForever));
        EXPECT_EQ(static_cast<TekoThreadId>(xTaskGetCurrentTaskHandle()), teko_mutex_get_owner(mutex));
        EXPECT_EQ(TekoStatusErrorResource, teko_mutex_acquire(mutex, 0)) << "a normal mutex is not taken twice";
        EXPECT_EQ(TekoStatusOk, teko_mutex_release(mutex));
        EXPECT_EQ(nullptr, teko_mutex_get_owner(mutex));
        teko_mutex_free(mutex);
    });
}

TEST_F(Sync, RecursiveMutexNeedsOneReleasePerTake) {
    run([] {
        TekoMutex* mutex = teko_mutex_alloc(TekoMutexTypeRecursive);
        ASSERT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, 0));
        ASSERT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, 0));
        ASSERT_EQ(TekoStatusOk, teko_mutex_release(mutex));
        EXPECT_EQ(static_cast<TekoThreadId>(xTaskGetCurrentTaskHandle()), teko_mutex_get_owner(mutex));
        TekoStatus peer_result = TekoStatusReserved;
        sim_test::spawn("Peer", 20, [&] { peer_result = teko_mutex_acquire(mutex, 0); });
        EXPECT_EQ(TekoStatusErrorResource, peer_result);
        ASSERT_EQ(TekoStatusOk, teko_mutex_release(mutex));
        EXPECT_EQ(nullptr, teko_mutex_get_owner(mutex));
        EXPECT_EQ(TekoStatusErrorResource, teko_mutex_release(mutex));
        teko_mutex_free(mutex);
    });
}

TEST_F(Sync, MutexMisuseIsFatal) {
    EXPECT_CRASH(run([] { teko_mutex_alloc(TekoMutexType(2)); }), "teko_check failed");
    EXPECT_CRASH(run([] { in_interrupt([] { teko_mutex_alloc(TekoMutexTypeNormal); }); }), "teko_check failed");
}

// ---- semaphore ----

TEST_F(Sync, SemaphoreCountsFromItsInitialValue) {
    struct Case {
        uint32_t max, initial;
    };
    const Case cases[] = {{1, 0}, {1, 1}, {3, 0}, {3, 2}, {3, 3}};
    run([&] {
        for(const auto& c : cases) {
            TekoSemaphore* s = teko_semaphore_alloc(c.max, c.initial);
            EXPECT_EQ(c.initial, teko_semaphore_get_count(s)) << c.max << "/" << c.initial;
            EXPECT_EQ(c.max - c.initial, teko_semaphore_get_space(s)) << c.max << "/" << c.initial;
            // Releasing up to the maximum works, one more does not.
            for(uint32_t i = c.initial; i < c.max; i++) EXPECT_EQ(TekoStatusOk, teko_semaphore_release(s));
            EXPECT_EQ(TekoStatusErrorResource, teko_semaphore_release(s));
            EXPECT_EQ(c.max, teko_semaphore_get_count(s));
            teko_semaphore_free(s);
        }
    });
}

TEST_F(Sync, SemaphoreWaitsAndInterruptRules) {
    run([] {
        TekoSemaphore* s = teko_semaphore_alloc(2, 0);
        EXPECT_EQ(TekoStatusErrorResource, teko_semaphore_acquire(s, 0));
        TekoStatus timed = TekoStatusReserved;
        EXPECT_EQ(5u, ticks_taken([&] { timed = teko_semaphore_acquire(s, 5); }));
        EXPECT_EQ(TekoStatusErrorTimeout, timed);

        std::vector<std::string> order;
        order.reserve(4); // nothing may allocate in an interrupt
        sim_test::spawn("Waiter", 20, [&] {
            EXPECT_EQ(TekoStatusOk, teko_semaphore_acquire(s, TekoWaitForever));
            order.push_back("acquired");
        });
        std::vector<TekoStatus> seen;
        seen.reserve(16);
        in_interrupt([&] {
            seen.push_back(teko_semaphore_acquire(s, 1)); // a wait is refused
            seen.push_back(teko_semaphore_acquire(s, 0)); // empty
            seen.push_back(teko_semaphore_release(s));
            order.push_back("routine done");
            seen.push_back(teko_semaphore_release(s));
            seen.push_back(teko_semaphore_release(s)); // full: the waiter has not run yet
            seen.push_back(teko_semaphore_acquire(s, 0));
        });
        EXPECT_EQ((std::vector<TekoStatus>{TekoStatusErrorParameter, TekoStatusErrorResource, TekoStatusOk,
                                           TekoStatusOk, TekoStatusErrorResource, TekoStatusOk}),
                  seen);
        EXPECT_EQ((std::vector<std::string>{"routine done", "acquired"}), order);
        EXPECT_EQ(0u, teko_semaphore_get_count(s));
        teko_semaphore_free(s);
    });
}

// Signal-and-free: a waiter of higher priority wakes inside the release and frees the object at once, so the
// release must not touch it afterwards (the sanitizer build reports such a read).
TEST_F(Sync, AWokenWaiterMayFreeTheObjectItWasReleasedBy) {
    run([] {
        TekoSemaphore* semaphore = teko_semaphore_alloc(1, 0);
        bool semaphore_freed = false;
        sim_test::spawn("Waiter", 20, [&] {
            EXPECT_EQ(TekoStatusOk, teko_semaphore_acquire(semaphore, TekoWaitForever));
            teko_semaphore_free(semaphore);
            semaphore_freed = true;
        });
        EXPECT_EQ(TekoStatusOk, teko_semaphore_release(semaphore));
        EXPECT_TRUE(semaphore_freed);

        TekoMutex* mutex = teko_mutex_alloc(TekoMutexTypeNormal);
        bool mutex_freed = false;
        ASSERT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, 0));
        sim_test::spawn("Taker", 20, [&] {
            EXPECT_EQ(TekoStatusOk, teko_mutex_acquire(mutex, TekoWaitForever));
            EXPECT_EQ(TekoStatusOk, teko_mutex_release(mutex));
            teko_mutex_free(mutex);
            mutex_freed = true;
        });
        EXPECT_EQ(TekoStatusOk, teko_mutex_release(mutex));
        EXPECT_TRUE(mutex_freed);
    });
}

TEST_F(Sync, SemaphoreMisuseIsFatal) {
    EXPECT_CRASH(run([] { teko_semaphore_alloc(3, 4); }), "teko_check failed");
    EXPECT_CRASH(run([] { teko_semaphore_alloc(0, 0); }), "teko_check failed");
    EXPECT_CRASH(run([] { in_interrupt([] { teko_semaphore_alloc(1, 0); }); }), "teko_check failed");
}

// ---- event flag ----

struct WaitCase {
    uint32_t initial;
    uint32_t flags;
    uint32_t options;
    uint32_t timeout;
    uint32_t result;
    uint32_t after;
    uint32_t ticks;
};

TEST_F(Sync, EventFlagWaits) {
    const uint32_t all = TekoFlagWaitAll, keep = TekoFlagNoClear;
    const WaitCase cases[] = {
        {0x1, 0x3, all, 0, TekoFlagErrorResource, 0x1, 0},
        {0x1, 0x3, all, 4, TekoFlagErrorTimeout, 0x1, 4},
        {0x0, 0x1, 0, 5, TekoFlagErrorTimeout, 0x0, 5},
        {0x4, 0x3, 0, 0, TekoFlagErrorResource, 0x4, 0},
        {0x1, 0x1, keep, TekoWaitForever, 0x1, 0x1, 0},
        {0x1, 0x1, 0, TekoWaitForever, 0x1, 0x0, 0},
        {0x5, 0x3, 0, 0, 0x5, 0x4, 0},
        {0x7, 0x3, all, 0, 0x7, 0x4, 0},
        {0x3, 0x3, all | keep, 0, 0x3, 0x3, 0},
        {0x800000, 0x800000, 0, 0, 0x800000, 0x0, 0},
    };
    run([&] {
        for(const auto& c : cases) {
            TekoEventFlag* flag = teko_event_flag_alloc();
            teko_event_flag_set(flag, c.initial);
            uint32_t result = 0;
            const uint32_t ticks =
                ticks_taken([&] { result = teko_event_flag_wait(flag, c.flags, c.options, c.timeout); });
            EXPECT_EQ(c.result, result) << std::hex << c.initial << " wait " << c.flags << " options " << c.options;
            EXPECT_EQ(c.after, teko_event_flag_get(flag)) << std::hex << c.initial << " wait " << c.flags;
            EXPECT_EQ(c.ticks, ticks) << std::hex << c.initial << " wait " << c.flags;
            teko_event_flag_free(flag);
        }
    });
}

TEST_F(Sync, EventFlagSetAndClearReportTheBits) {
    run([] {
        TekoEventFlag* flag = teko_event_flag_alloc();
        EXPECT_EQ(0x5u, teko_event_flag_set(flag, 0x5));
        EXPECT_EQ(0x7u, teko_event_flag_set(flag, 0x2));
        EXPECT_EQ(0x7u, teko_event_flag_clear(flag, 0x1)) << "clear returns the bits before";
        EXPECT_EQ(0x6u, teko_event_flag_get(flag));

        // A woken waiter consumes its bits before set returns.
        uint32_t woke_with = 0;
        sim_test::spawn("Waiter", 20,
                        [&] { woke_with = teko_event_flag_wait(flag, 0x18, TekoFlagWaitAll, TekoWaitForever); });
        EXPECT_EQ(0xEu, teko_event_flag_set(flag, 0x8)) << "one of two bits does not wake a wait for all";
        EXPECT_EQ(0u, woke_with);
        EXPECT_EQ(0x6u, teko_event_flag_set(flag, 0x10));
        EXPECT_EQ(0x1Eu, woke_with);
        teko_event_flag_free(flag);
    });
}

TEST_F(Sync, EventFlagChangesFromInterruptsRunLaterOnTheTimerService) {
    run([] {
        TekoEventFlag* flag = teko_event_flag_alloc();
        teko_event_flag_set(flag, 0x100);
        uint32_t set_result = 0, clear_result = 0, inside = 0;
        in_interrupt([&] {
            set_result = teko_event_flag_set(flag, 0x3);
            clear_result = teko_event_flag_clear(flag, 0x100);
            inside = teko_event_flag_get(flag);
        });
        EXPECT_EQ(0x3u, set_result);
        EXPECT_EQ(0x100u, clear_result) << "the bits before the clear";
        EXPECT_EQ(0x100u, inside) << "nothing changed yet";
        EXPECT_EQ(0x100u, teko_event_flag_get(flag)) << "the timer service has not run yet";
        sim_test::advance_ms(1);
        EXPECT_EQ(0x3u, teko_event_flag_get(flag));

        // A waiter wakes once the deferred set has run.
        uint32_t woke_with = 0;
        teko_event_flag_clear(flag, 0x3);
        sim_test::spawn("Waiter", 20, [&] { woke_with = teko_event_flag_wait(flag, 0x4, 0, TekoWaitForever); });
        in_interrupt([&] { teko_event_flag_set(flag, 0x4); });
        EXPECT_EQ(0u, woke_with);
        sim_test::advance_ms(1);
        EXPECT_EQ(0x4u, woke_with);
        EXPECT_EQ(0u, teko_event_flag_get(flag));
        teko_event_flag_free(flag);
    });
}

TEST_F(Sync, EventFlagMisuseIsFatal) {
    EXPECT_CRASH(run([] { teko_event_flag_set(teko_event_flag_alloc(), 0x1000000); }), "teko_check failed");
    EXPECT_CRASH(run([] { teko_event_flag_clear(teko_event_flag_alloc(), 0x80000000); }), "teko_check failed");
    EXPECT_CRASH(run([] { teko_event_flag_wait(teko_event_flag_alloc(), 0x1000000, 0, 0); }), "teko_check failed");
    EXPECT_CRASH(run([] {
                     TekoEventFlag* flag = teko_event_flag_alloc();
                     in_interrupt([&] { teko_event_flag_wait(flag, 1, 0, 0); });
                 }),
                 "teko_check failed");
}

// ---- stream buffer ----

TEST_F(Sync, StreamBufferHoldsExactlyItsSize) {
    run([] {
        TekoStreamBuffer* buffer = teko_stream_buffer_alloc(10, 1);
        const char data[] = "0123456789AB";
        EXPECT_EQ(10u, teko_stream_buffer_send(buffer, data, 12, 0));
        EXPECT_EQ(10u, teko_stream_buffer_bytes_available(buffer));
        EXPECT_EQ(0u, teko_stream_buffer_spaces_available(buffer));
        char out[16] = {};
        EXPECT_EQ(4u, teko_stream_buffer_receive(buffer, out, 4, 0));
        EXPECT_EQ(std::string("0123"), std::string(out, 4));
        EXPECT_EQ(4u, teko_stream_buffer_spaces_available(buffer));
        EXPECT_EQ(TekoStatusOk, teko_stream_buffer_reset(buffer));
        EXPECT_EQ(0u, teko_stream_buffer_bytes_available(buffer));
        uint32_t ticks = ticks_taken([&] { EXPECT_EQ(0u, teko_stream_buffer_receive(buffer, out, 4, 6)); });
        EXPECT_EQ(6u, ticks);
        teko_stream_buffer_free(buffer);
    });
}

TEST_F(Sync, StreamBufferWakesItsReaderAtTheTriggerLevel) {
    run([] {
        TekoStreamBuffer* buffer = teko_stream_buffer_alloc(10, 4);
        size_t received = 0;
        bool done = false;
        sim_test::spawn("Reader", 20, [&] {
            char out[10];
            received = teko_stream_buffer_receive(buffer, out, sizeof(out), TekoWaitForever);
            done = true;
        });
        EXPECT_EQ(TekoStatusError, teko_stream_buffer_reset(buffer)) << "refused while a reader waits";
        EXPECT_EQ(3u, teko_stream_buffer_send(buffer, "abc", 3, 0));
        EXPECT_FALSE(done);
        EXPECT_EQ(1u, teko_stream_buffer_send(buffer, "d", 1, 0));
        EXPECT_TRUE(done);
        EXPECT_EQ(4u, received);
        EXPECT_EQ(TekoStatusOk, teko_stream_buffer_reset(buffer));
        teko_stream_buffer_free(buffer);
    });
}

TEST_F(Sync, StreamBufferSendFromInterruptWritesWhatFitsWithoutWaiting) {
    run([] {
        TekoStreamBuffer* buffer = teko_stream_buffer_alloc(10, 1);
        teko_stream_buffer_send(buffer, "xyz", 3, 0);
        size_t sent = 0;
        in_interrupt([&] { sent = teko_stream_buffer_send(buffer, "0123456789", 10, 100); });
        EXPECT_EQ(7u, sent);
        EXPECT_EQ(10u, teko_stream_buffer_bytes_available(buffer));
        teko_stream_buffer_free(buffer);
    });
}

TEST_F(Sync, StreamBufferOfNoSizeIsFatal) {
    EXPECT_CRASH(run([] { teko_stream_buffer_alloc(0, 1); }), "teko_check failed");
}

// ---- what an event loop sees ----

struct Watched {
    const char* name;
    const TekoEventLoopContract* contract;
    std::function<void*()> alloc;
    std::vector<std::function<void(void*)>> steps; // each step moves empty -> partly -> full
    std::function<void(void*)> free;
};

std::vector<Watched> watched_objects() {
    return {
        {"queue",
         &teko_message_queue_event_loop_contract,
         [] { return static_cast<void*>(teko_message_queue_alloc(2, 1)); },
         {[](void* o) { teko_message_queue_put(static_cast<TekoMessageQueue*>(o), "a", 0); },
          [](void* o) { teko_message_queue_put(static_cast<TekoMessageQueue*>(o), "b", 0); }},
         [](void* o) { teko_message_queue_free(static_cast<TekoMessageQueue*>(o)); }},
        {"semaphore",
         &teko_semaphore_event_loop_contract,
         [] { return static_cast<void*>(teko_semaphore_alloc(2, 0)); },
         {[](void* o) { teko_semaphore_release(static_cast<TekoSemaphore*>(o)); },
          [](void* o) { teko_semaphore_release(static_cast<TekoSemaphore*>(o)); }},
         [](void* o) { teko_semaphore_free(static_cast<TekoSemaphore*>(o)); }},
        {"event flag",
         &teko_event_flag_event_loop_contract,
         [] { return static_cast<void*>(teko_event_flag_alloc()); },
         {[](void* o) { teko_event_flag_set(static_cast<TekoEventFlag*>(o), 0x800000); },
          [](void* o) { teko_event_flag_set(static_cast<TekoEventFlag*>(o), 0x7FFFFF); }},
         [](void* o) { teko_event_flag_free(static_cast<TekoEventFlag*>(o)); }},
        {"stream buffer",
         &teko_stream_buffer_event_loop_contract,
         [] { return static_cast<void*>(teko_stream_buffer_alloc(4, 2)); },
         {[](void* o) { teko_stream_buffer_send(static_cast<TekoStreamBuffer*>(o), "a", 1, 0); },
          [](void* o) { teko_stream_buffer_send(static_cast<TekoStreamBuffer*>(o), "bcd", 3, 0); }},
         [](void* o) { teko_stream_buffer_free(static_cast<TekoStreamBuffer*>(o)); }},
    };
}

TEST_F(Sync, LevelsOfInAndOut) {
    // In holds from the first item on, Out until the object is full.
    const bool in_levels[] = {false, true, true};
    const bool out_levels[] = {true, true, false};
    run([&] {
        for(auto& w : watched_objects()) {
            void* object = w.alloc();
            for(size_t step = 0; step <= w.steps.size(); step++) {
                if(step > 0) w.steps[step - 1](object);
                EXPECT_EQ(in_levels[step], w.contract->get_level(object, TekoEventLoopEventIn)) << w.name << step;
                EXPECT_EQ(out_levels[step], w.contract->get_level(object, TekoEventLoopEventOut)) << w.name << step;
            }
            w.free(object);
        }
    });
}

TEST_F(Sync, AskingForAnotherLevelIsFatal) {
    for(auto& w : watched_objects()) {
        EXPECT_CRASH(run([&] { w.contract->get_level(w.alloc(), TekoEventLoopEventFlagEdge); }), "Fatal Error")
            << w.name;
    }
}

TEST_F(Sync, FreeingAWatchedObjectIsFatal) {
    auto* fake_item = reinterpret_cast<TekoEventLoopItem*>(uintptr_t(0x40));
    for(auto& w : watched_objects()) {
        EXPECT_CRASH(run([&] {
                         void* object = w.alloc();
                         w.contract->get_link(object)->item_in = fake_item;
                         w.free(object);
                     }),
                     "teko_check failed")
            << w.name;
        EXPECT_CRASH(run([&] {
                         void* object = w.alloc();
                         w.contract->get_link(object)->item_out = fake_item;
                         w.free(object);
                     }),
                     "teko_check failed")
            << w.name;
    }
    // Once nothing watches it any more, it may go.
    run([&] {
        for(auto& w : watched_objects()) {
            void* object = w.alloc();
            TekoEventLoopLink* link = w.contract->get_link(object);
            link->item_in = fake_item;
            link->item_in = nullptr;
            w.free(object);
        }
    });
}

// ---- notifications to a watching event loop ----

// An event loop on a thread of its own, above the test body, so each notification is dispatched before the
// operation that caused it returns.
struct Watcher {
    TekoEventLoopEvent event;
    std::function<void(TekoEventLoop*, void* object)> subscribe;
    void* object;
    std::function<void(void* object)> on_call; // what the callback does, if anything
    int calls = 0;
    TekoEventLoop* loop = nullptr;
};

void count_call(TekoEventLoopObject object, void* context) {
    auto* w = static_cast<Watcher*>(context);
    w->calls++;
    if(w->on_call) w->on_call(object);
}

int32_t watch(void* context) {
    auto* w = static_cast<Watcher*>(context);
    w->loop = teko_event_loop_alloc();
    w->subscribe(w->loop, w->object);
    teko_event_loop_run(w->loop);
    teko_event_loop_unsubscribe(w->loop, w->object);
    teko_event_loop_free(w->loop);
    return 0;
}

TekoThread* start_watcher(Watcher* w) {
    TekoThread* thread = teko_thread_alloc_ex("Watcher", 4096, watch, w);
    teko_thread_set_priority(thread, TekoThreadPriority(20));
    teko_thread_start(thread);
    return thread;
}

void stop_watcher(Watcher* w, TekoThread* thread) {
    teko_event_loop_stop(w->loop);
    teko_thread_join(thread);
    teko_thread_free(thread);
}

void start_reaper() {
    static bool created = false;
    if(!created) {
        created = true;
        teko_thread_init();
    }
    sim_test::start_reaper(18);
}

const TekoEventLoopEvent kInEdge = TekoEventLoopEvent(TekoEventLoopEventIn | TekoEventLoopEventFlagEdge);
const TekoEventLoopEvent kOutEdge = TekoEventLoopEvent(TekoEventLoopEventOut | TekoEventLoopEventFlagEdge);

struct NotifyCase {
    const char* what;
    std::function<void*()> alloc;
    TekoEventLoopEvent event;
    std::function<void(void*)> operation;
    int calls;
};

TEST_F(Sync, OperationsNotifyTheWatchingLoop) {
    using Q = TekoMessageQueue;
    using S = TekoSemaphore;
    using E = TekoEventFlag;
    using B = TekoStreamBuffer;
    auto queue = [] { return static_cast<void*>(teko_message_queue_alloc(2, 1)); };
    auto full_queue = [] {
        auto* q = teko_message_queue_alloc(2, 1);
        teko_message_queue_put(q, "a", 0);
        return static_cast<void*>(q);
    };
    auto semaphore = [] { return static_cast<void*>(teko_semaphore_alloc(2, 1)); };
    auto flag = [] { return static_cast<void*>(teko_event_flag_alloc()); };
    auto flag_with_bit_0 = [] {
        auto* f = teko_event_flag_alloc();
        teko_event_flag_set(f, 0x1);
        return static_cast<void*>(f);
    };
    auto stream = [] { return static_cast<void*>(teko_stream_buffer_alloc(10, 4)); };
    auto stream_with_data = [] {
        auto* b = teko_stream_buffer_alloc(10, 4);
        teko_stream_buffer_send(b, "abcdef", 6, 0);
        return static_cast<void*>(b);
    };
    char byte = 0;
    const NotifyCase cases[] = {
        {"queue put", queue, kInEdge, [](void* o) { teko_message_queue_put(static_cast<Q*>(o), "x", 0); }, 1},
        {"queue put into a full queue", full_queue, kInEdge,
         [](void* o) {
             teko_message_queue_put(static_cast<Q*>(o), "x", 0);
             teko_message_queue_put(static_cast<Q*>(o), "y", 0); // refused
         },
         1},
        {"queue get", full_queue, kOutEdge, [&](void* o) { teko_message_queue_get(static_cast<Q*>(o), &byte, 0); }, 1},
        {"queue get from an empty queue", queue, kOutEdge,
         [&](void* o) { teko_message_queue_get(static_cast<Q*>(o), &byte, 0); }, 0},
        {"queue peek", full_queue, kOutEdge, [&](void* o) { teko_message_queue_peek(static_cast<Q*>(o), &byte, 0); },
         0},
        {"queue reset", full_queue, kOutEdge, [](void* o) { teko_message_queue_reset(static_cast<Q*>(o)); }, 1},
        {"queue get is not In", full_queue, kInEdge,
         [&](void* o) { teko_message_queue_get(static_cast<Q*>(o), &byte, 0); }, 0},
        {"semaphore release", semaphore, kInEdge, [](void* o) { teko_semaphore_release(static_cast<S*>(o)); }, 1},
        {"semaphore acquire", semaphore, kOutEdge, [](void* o) { teko_semaphore_acquire(static_cast<S*>(o), 0); }, 1},
        {"semaphore acquire of nothing", [] { return static_cast<void*>(teko_semaphore_alloc(2, 0)); }, kOutEdge,
         [](void* o) { teko_semaphore_acquire(static_cast<S*>(o), 0); }, 0},
        {"event flag set", flag, kInEdge, [](void* o) { teko_event_flag_set(static_cast<E*>(o), 0x2); }, 1},
        {"event flag clear of a set bit", flag_with_bit_0, kOutEdge,
         [](void* o) { teko_event_flag_clear(static_cast<E*>(o), 0x3); }, 1},
        {"event flag clear of clear bits", flag_with_bit_0, kOutEdge,
         [](void* o) { teko_event_flag_clear(static_cast<E*>(o), 0x6); }, 0},
        {"event flag wait that succeeds", flag_with_bit_0, kOutEdge,
         [](void* o) { teko_event_flag_wait(static_cast<E*>(o), 0x1, TekoFlagNoClear, 0); }, 1},
        {"event flag wait that fails", flag_with_bit_0, kOutEdge,
         [](void* o) { teko_event_flag_wait(static_cast<E*>(o), 0x2, 0, 0); }, 0},
        {"stream send below the trigger level", stream, kInEdge,
         [](void* o) { teko_stream_buffer_send(static_cast<B*>(o), "abc", 3, 0); }, 0},
        {"stream sends reaching the trigger level", stream, kInEdge,
         [](void* o) {
             teko_stream_buffer_send(static_cast<B*>(o), "abc", 3, 0);
             teko_stream_buffer_send(static_cast<B*>(o), "d", 1, 0);
             teko_stream_buffer_send(static_cast<B*>(o), "e", 1, 0);
         },
         2},
        {"stream receive", stream_with_data, kOutEdge,
         [&](void* o) { teko_stream_buffer_receive(static_cast<B*>(o), &byte, 1, 0); }, 1},
        {"stream reset", stream_with_data, kOutEdge, [](void* o) { teko_stream_buffer_reset(static_cast<B*>(o)); }, 1},
    };
    run([&] {
        start_reaper();
        for(const auto& c : cases) {
            Watcher w;
            w.event = c.event;
            w.object = c.alloc();
            const std::string what = c.what;
            w.subscribe = [&](TekoEventLoop* loop, void* object) {
                if(what.rfind("queue", 0) == 0) {
                    teko_event_loop_subscribe_message_queue(loop, static_cast<Q*>(object), w.event, count_call, &w);
                } else if(what.rfind("semaphore", 0) == 0) {
                    teko_event_loop_subscribe_semaphore(loop, static_cast<S*>(object), w.event, count_call, &w);
                } else if(what.rfind("event flag", 0) == 0) {
                    teko_event_loop_subscribe_event_flag(loop, static_cast<E*>(object), w.event, count_call, &w);
                } else {
                    teko_event_loop_subscribe_stream_buffer(loop, static_cast<B*>(object), w.event, count_call, &w);
                }
            };
            TekoThread* thread = start_watcher(&w);
            c.operation(w.object);
            EXPECT_EQ(c.calls, w.calls) << c.what;
            stop_watcher(&w, thread);
            if(what.rfind("queue", 0) == 0) teko_message_queue_free(static_cast<Q*>(w.object));
            if(what.rfind("semaphore", 0) == 0) teko_semaphore_free(static_cast<S*>(w.object));
            if(what.rfind("event flag", 0) == 0) teko_event_flag_free(static_cast<E*>(w.object));
            if(what.rfind("stream", 0) == 0) teko_stream_buffer_free(static_cast<B*>(w.object));
        }
    });
}

TEST_F(Sync, EventFlagSetFromAnInterruptReachesALevelWatcherOnceTheBitsAreSet) {
    run([] {
        start_reaper();
        Watcher w;
        w.event = TekoEventLoopEventIn;
        w.object = teko_event_flag_alloc();
        w.on_call = [](void* o) { teko_event_flag_clear(static_cast<TekoEventFlag*>(o), 0x1); };
        w.subscribe = [&](TekoEventLoop* loop, void* object) {
            teko_event_loop_subscribe_event_flag(loop, static_cast<TekoEventFlag*>(object), w.event, count_call, &w);
        };
        TekoThread* thread = start_watcher(&w);
        EXPECT_EQ(0, w.calls);
        in_interrupt([&] { teko_event_flag_set(static_cast<TekoEventFlag*>(w.object), 0x1); });
        sim_test::advance_ms(1);
        EXPECT_EQ(1, w.calls);
        EXPECT_EQ(0u, teko_event_flag_get(static_cast<TekoEventFlag*>(w.object)));
        stop_watcher(&w, thread);
        teko_event_flag_free(static_cast<TekoEventFlag*>(w.object));
    });
}

// ---- API lock ----

struct Request {
    TekoApiLock lock;
    int argument;
    int* result;
};

TEST_F(Sync, ApiLockReturnsOnlyOnceTheServiceHasAnswered) {
    run([] {
        TekoMessageQueue* inbox = teko_message_queue_alloc(1, sizeof(Request));
        std::vector<std::string> order;
        sim_test::spawn("Service", 10, [&] {
            for(int served = 0; served < 2; served++) {
                Request request;
                ASSERT_EQ(TekoStatusOk, teko_message_queue_get(inbox, &request, TekoWaitForever));
                sim_test::advance_ms(20); // the work takes a while
                if(request.result) *request.result = request.argument * 2;
                order.push_back(request.lock ? "answered" : "fire and forget");
                if(request.lock) api_lock_unlock(request.lock);
            }
        });

        int result = 0;
        Request request = {api_lock_alloc_locked(), 21, &result};
        ASSERT_EQ(TekoStatusOk, teko_message_queue_put(inbox, &request, TekoWaitForever));
        EXPECT_EQ(0, result);
        api_lock_wait_unlock_and_free(request.lock);
        order.push_back("client resumed");
        EXPECT_EQ(42, result);

        Request note = {nullptr, 1, nullptr};
        ASSERT_EQ(TekoStatusOk, teko_message_queue_put(inbox, &note, TekoWaitForever));
        sim_test::advance_ms(50);
        EXPECT_EQ((std::vector<std::string>{"answered", "client resumed", "fire and forget"}), order);
        teko_message_queue_free(inbox);
    });
}

} // namespace
