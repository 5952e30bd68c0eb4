// Kernel objects: queues, mutexes, semaphores, notifications, event groups, stream buffers, software timers.

#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <event_groups.h>
#include <queue.h>
#include <semphr.h>
#include <stream_buffer.h>
#include <task.h>
#include <timers.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// The queue lives inside this object: handle is built from record and storage, so those two must
// be declared before it. Don't copy an instance, since the copy's handle would still refer to the
// first one's memory, and keep it alive as long as a task uses the queue.
template <size_t Length> struct IntQueue {
    StaticQueue_t record;
    uint32_t storage[Length];
    QueueHandle_t handle = xQueueCreateStatic(Length, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
};

TEST(KernelQueue, FrontBackOverwriteAndPeekKeepTheirOrder) {
    sim_test::run([] {
        IntQueue<3> q;
        uint32_t values[] = {1, 2, 3};
        EXPECT_EQ(xQueueSendToBack(q.handle, &values[0], 0), pdPASS);
        EXPECT_EQ(xQueueSendToBack(q.handle, &values[1], 0), pdPASS);
        // Going to the front places 3 ahead of 1 and 2, which gives the order 3, 1, 2. The queue
        // now holds its full length of three, so the next send with no wait is refused.
        EXPECT_EQ(xQueueSendToFront(q.handle, &values[2], 0), pdPASS);
        EXPECT_EQ(xQueueSend(q.handle, &values[0], 0), errQUEUE_FULL);
        EXPECT_EQ(uxQueueSpacesAvailable(q.handle), 0u);
        uint32_t out = 0;
        // Peeking copies the front item without removing it, so the 3 still comes first in the
        // drain below.
        EXPECT_EQ(xQueuePeek(q.handle, &out, 0), pdPASS);
        EXPECT_EQ(out, 3u);
        std::vector<uint32_t> order;
        while(xQueueReceive(q.handle, &out, 0) == pdPASS) order.push_back(out);
        EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 2}));

        // xQueueOverwrite is meant for queues of length one. The second call replaces the unread 1
        // with 3 instead of failing, so the count stays at one.
        IntQueue<1> mailbox;
        EXPECT_EQ(xQueueOverwrite(mailbox.handle, &values[0]), pdPASS);
        EXPECT_EQ(xQueueOverwrite(mailbox.handle, &values[2]), pdPASS);
        EXPECT_EQ(uxQueueMessagesWaiting(mailbox.handle), 1u);
        EXPECT_EQ(xQueueReceive(mailbox.handle, &out, 0), pdPASS);
        EXPECT_EQ(out, 3u);
    });
}

TEST(KernelQueue, WaitersAreServedMostUrgentFirstThenInArrivalOrder) {
    Trace trace;
    sim_test::run(
        [&] {
            IntQueue<4> q;
            for(auto [name, priority] : {std::pair{"low-a", 5}, std::pair{"high", 9}, std::pair{"low-b", 5}}) {
                // The loop ends before the tasks do, so name and priority are captured by value,
                // with name turned into an owned string. The queue and trace are captured by
                // reference and outlive the waits.
                sim_test::spawn(name, priority, [&, name = std::string(name), priority] {
                    if(priority > 5) vTaskDelay(1); // the urgent one arrives last
                    uint32_t value;
                    xQueueReceive(q.handle, &value, portMAX_DELAY);
                    trace.push_back(name + "=" + std::to_string(value));
                });
            }
            // The test task runs at 12, above the three receivers, so they get the CPU while it
            // waits here. After five ticks both low tasks and then the high one are blocked, and
            // the sends start with the waiting list complete.
            sim_test::advance_ms(5);
            for(uint32_t i = 1; i <= 3; i++) {
                xQueueSend(q.handle, &i, 0); // wakes one waiter, which takes the item when it runs
                sim_test::run_until_idle();
            }
        },
        {.priority = 12});
    EXPECT_EQ(trace, (Trace{"high=1", "low-a=2", "low-b=3"}));
}

TEST(KernelQueue, FullQueueBlocksTheSenderUntilSpaceAppears) {
    Trace trace;
    sim_test::run([&] {
        IntQueue<1> q;
        uint32_t one = 1;
        xQueueSend(q.handle, &one, 0);
        // Sender outranks the test task, finds the single slot taken and blocks with a timeout of
        // 50 ticks. The 20 ticks that pass below are well inside that limit.
        sim_test::spawn("Sender", 20, [&] {
            uint32_t two = 2;
            trace.push_back(xQueueSend(q.handle, &two, 50) == pdPASS ? "sent" : "timeout");
        });
        sim_test::advance_ms(20);
        uint32_t out;
        // Taking the 1 frees the slot and readies Sender, which preempts before this call returns
        // to the test. That is why "sent" precedes "received 1" in the trace.
        xQueueReceive(q.handle, &out, 0);
        trace.push_back("received " + std::to_string(out));
        xQueueReceive(q.handle, &out, 0);
        trace.push_back("received " + std::to_string(out));
    });
    EXPECT_EQ(trace, (Trace{"sent", "received 1", "received 2"}));
}

TEST(KernelMutex, HolderQueryRecursionAndWrongGiver) {
    sim_test::run([] {
        StaticSemaphore_t normal_record, recursive_record;
        SemaphoreHandle_t normal = xSemaphoreCreateMutexStatic(&normal_record);
        SemaphoreHandle_t recursive = xSemaphoreCreateRecursiveMutexStatic(&recursive_record);
        TaskHandle_t self = xTaskGetCurrentTaskHandle();
        EXPECT_EQ(xSemaphoreGetMutexHolder(normal), nullptr);
        EXPECT_EQ(xSemaphoreTake(normal, 0), pdPASS);
        EXPECT_EQ(xSemaphoreGetMutexHolder(normal), self);
        EXPECT_EQ(xSemaphoreTake(normal, 0), pdFAIL) << "a normal mutex is not taken twice";

        EXPECT_EQ(xSemaphoreTakeRecursive(recursive, 0), pdPASS);
        EXPECT_EQ(xSemaphoreTakeRecursive(recursive, 0), pdPASS);
        // Both results start as pdPASS, so the pdFAIL checks hold only if the other task really
        // ran and stored its own results.
        BaseType_t other_take = pdPASS, other_give = pdPASS;
        // Other runs at once when spawned: its give is refused because it does not hold the mutex,
        // and it then blocks for up to 5 ticks on the recursive one. The 10 ticks that follow let
        // this timeout expire before other_take is read.
        sim_test::spawn("Other", 20, [&] {
            other_give = xSemaphoreGive(normal);
            other_take = xSemaphoreTakeRecursive(recursive, 5);
        });
        EXPECT_EQ(other_give, pdFAIL) << "only the holder gives";
        sim_test::advance_ms(10);
        EXPECT_EQ(other_take, pdFAIL) << "held twice while the other waited";
        // Each recursive take needs its own give. Two takes and one give leave the mutex held, the
        // second give frees it, and a third fails because the caller is no longer the holder.
        EXPECT_EQ(xSemaphoreGiveRecursive(recursive), pdPASS);
        EXPECT_EQ(xSemaphoreGetMutexHolder(recursive), self) << "one take still outstanding";
        EXPECT_EQ(xSemaphoreGiveRecursive(recursive), pdPASS);
        EXPECT_EQ(xSemaphoreGetMutexHolder(recursive), nullptr);
        EXPECT_EQ(xSemaphoreGiveRecursive(recursive), pdFAIL);
        EXPECT_EQ(xSemaphoreGive(normal), pdPASS);
    });
}

TEST(KernelMutex, HolderInheritsTheWaitersPriorityUntilItGives) {
    Trace trace;
    sim_test::run(
        [&] {
            StaticSemaphore_t record;
            SemaphoreHandle_t mutex = xSemaphoreCreateMutexStatic(&record);
            TaskHandle_t low = sim_test::spawn("Low", 3, [&] {
                xSemaphoreTake(mutex, portMAX_DELAY);
                trace.push_back("low holds");
                vTaskDelay(10);
                trace.push_back("low gives at " + std::to_string(uxTaskPriorityGet(nullptr)));
                xSemaphoreGive(mutex);
                trace.push_back("low after give at " + std::to_string(uxTaskPriorityGet(nullptr)));
            });
            // Low must own the mutex and be in its delay before the others exist; otherwise High
            // could take it first and there would be nothing to inherit.
            sim_test::run_until_idle();
            sim_test::spawn("Medium", 6, [&] {
                vTaskDelay(2);
                TickType_t start = xTaskGetTickCount();
                // This loop keeps the CPU busy at priority 6 for 20 ticks. Low's delay ends during
                // it, so at its own priority of 3 Low could not run to give the mutex. The
                // unsigned subtraction also stays correct if the tick count wraps.
                while(xTaskGetTickCount() - start < 20) {
                }
                trace.push_back("medium done");
            });
            sim_test::spawn("High", 9, [&] {
                vTaskDelay(1);
                xSemaphoreTake(mutex, portMAX_DELAY);
                trace.push_back("high holds");
                xSemaphoreGive(mutex);
            });
            // High has been spawned but has not run yet, because the test task at 12 still holds
            // the CPU. After the wait below High has blocked on the mutex and Low has risen to 9.
            EXPECT_EQ(uxTaskPriorityGet(low), 3u);
            sim_test::advance_ms(5);
            EXPECT_EQ(uxTaskPriorityGet(low), 9u);
            sim_test::advance_ms(100);
        },
        {.priority = 12});
    // Low wakes at 9 and preempts Medium to give the mutex. High then takes over, and Low is back
    // at 3, so its last entry has to wait until Medium has finished spinning.
    EXPECT_EQ(trace, (Trace{"low holds", "low gives at 9", "high holds", "medium done", "low after give at 3"}));
}

TEST(KernelSemaphore, CountingAndBinaryLimits) {
    sim_test::run([] {
        StaticSemaphore_t counting_record, binary_record;
        SemaphoreHandle_t counting = xSemaphoreCreateCountingStatic(3, 2, &counting_record);
        SemaphoreHandle_t binary = xSemaphoreCreateBinaryStatic(&binary_record);
        EXPECT_EQ(uxSemaphoreGetCount(counting), 2u);
        // A semaphore is a queue underneath, so the free spaces are the maximum less the count: 3
        // - 2 = 1. One give fills it and the next is refused.
        EXPECT_EQ(uxQueueSpacesAvailable(counting), 1u);
        EXPECT_EQ(xSemaphoreGive(counting), pdPASS);
        EXPECT_EQ(xSemaphoreGive(counting), pdFAIL) << "at its maximum";
        for(int i = 0; i < 3; i++) EXPECT_EQ(xSemaphoreTake(counting, 0), pdPASS);
        EXPECT_EQ(xSemaphoreTake(counting, 0), pdFAIL);
        EXPECT_EQ(xSemaphoreTake(binary, 0), pdFAIL) << "a binary semaphore starts empty";
        EXPECT_EQ(xSemaphoreGive(binary), pdPASS);
        EXPECT_EQ(xSemaphoreGive(binary), pdFAIL);
        EXPECT_EQ(xSemaphoreTake(binary, 0), pdPASS);
    });
}

// One notification applied to a slot with a known starting state. The expected value is read even
// when the call fails, which shows that a refused notification leaves the slot as it was.
struct NotifyCase {
    const char* name;
    eNotifyAction action;
    uint32_t initial; // value before the notification (set with overwrite)
    bool initial_pending; // leave the initial notification pending
    uint32_t value;
    BaseType_t expected_result;
    uint32_t expected_value;
};

void PrintTo(const NotifyCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelNotifyActions : public testing::TestWithParam<NotifyCase> {};

TEST_P(KernelNotifyActions, ApplyToTheChosenSlotOnly) {
    const NotifyCase& c = GetParam();
    sim_test::run([&] {
        TaskHandle_t self = xTaskGetCurrentTaskHandle();
        // Overwriting succeeds whatever the slot holds, so it can seed the value, but it also
        // marks the slot pending. Clearing the state on the next line removes that mark and keeps
        // the value.
        xTaskNotifyIndexed(self, 2, c.initial, eSetValueWithOverwrite);
        if(!c.initial_pending) xTaskNotifyStateClearIndexed(self, 2);
        EXPECT_EQ(xTaskNotifyIndexed(self, 2, c.value, c.action), c.expected_result);
        // A clear mask of 0 makes this a plain read, because the call returns the value from
        // before the clear. The same read on slots 0 and 1 shows that the notification did not
        // leak into them.
        EXPECT_EQ(ulTaskNotifyValueClearIndexed(self, 2, 0), c.expected_value);
        EXPECT_EQ(ulTaskNotifyValueClearIndexed(self, 0, 0), 0u);
        EXPECT_EQ(ulTaskNotifyValueClearIndexed(self, 1, 0), 0u);
    });
}

// SetBitsOrs expects 0x10 | 0x3 = 0x13. Increment and no-action ignore the value argument, giving
// 41 + 1 = 42 and an unchanged 5. The two no-overwrite rows differ just in the pending flag:
// pending keeps 5 and fails, not pending writes 9.
INSTANTIATE_TEST_SUITE_P(Table, KernelNotifyActions,
                         testing::Values(NotifyCase{"SetBitsOrs", eSetBits, 0x10, false, 0x3, pdPASS, 0x13},
                                         NotifyCase{"IncrementCounts", eIncrement, 41, false, 0, pdPASS, 42},
                                         NotifyCase{"OverwriteReplaces", eSetValueWithOverwrite, 5, true, 9, pdPASS, 9},
                                         NotifyCase{"NoOverwriteKeepsAPendingValue", eSetValueWithoutOverwrite, 5, true,
                                                    9, pdFAIL, 5},
                                         NotifyCase{"NoOverwriteWritesWhenNothingPending", eSetValueWithoutOverwrite, 5,
                                                    false, 9, pdPASS, 9},
                                         NotifyCase{"NoActionOnlyMarks", eNoAction, 5, false, 9, pdPASS, 5}),
                         [](const testing::TestParamInfo<NotifyCase>& info) { return info.param.name; });

TEST(KernelNotify, WaitClearsOnEntryAndExitAndTimesOut) {
    sim_test::run([] {
        TaskHandle_t self = xTaskGetCurrentTaskHandle();
        uint32_t value = 0;
        // Nothing pending: a zero wait fails at once, a timed wait expires.
        EXPECT_EQ(xTaskNotifyWaitIndexed(1, 0, 0, &value, 0), pdFALSE);
        uint64_t start = sim_kernel_get_tick64();
        EXPECT_EQ(xTaskNotifyWaitIndexed(1, 0, 0, &value, 15), pdFALSE);
        EXPECT_EQ(sim_kernel_get_tick64() - start, 15u);

        // Bits left from before: cleared on entry only when no notification is pending.
        xTaskNotifyIndexed(self, 1, 0xF0, eSetBits);
        // This leaves 0xF0 in the slot with nothing pending, the state in which the entry mask of
        // the wait below applies.
        xTaskNotifyStateClearIndexed(self, 1);
        // Notifier outranks the waiting test task, so both of its calls finish before the wait
        // returns. The second one leaves a 1 in slot 2 for the counting checks further down.
        sim_test::spawn("Notifier", 20, [&] {
            vTaskDelay(3);
            xTaskNotifyIndexed(self, 1, 0x0C, eSetBits);
            xTaskNotifyIndexed(self, 2, 0x1, eSetBits); // another slot does not wake the waiter
        });
        start = sim_kernel_get_tick64();
        // Entry turns 0xF0 into 0xC0, and the notifier's 0x0C makes it 0xCC. That is copied to
        // value before the exit mask removes 0x04, so the slot keeps 0xC8.
        EXPECT_EQ(xTaskNotifyWaitIndexed(1, 0x30, 0x04, &value, portMAX_DELAY), pdTRUE);
        EXPECT_EQ(sim_kernel_get_tick64() - start, 3u);
        EXPECT_EQ(value, 0xCCu) << "entry cleared 0x30, the notifier added 0x0C";
        EXPECT_EQ(ulTaskNotifyValueClearIndexed(self, 1, 0xFFFFFFFF), 0xC8u) << "exit cleared 0x04";
        EXPECT_EQ(ulTaskNotifyValueClearIndexed(self, 1, 0), 0u) << "drained";

        // A pending notification returns at once even with entry bits to clear.
        xTaskNotifyIndexed(self, 0, 0x1, eSetBits);
        EXPECT_EQ(xTaskNotifyWaitIndexed(0, 0xFFFFFFFF, 0, &value, portMAX_DELAY), pdTRUE);
        EXPECT_EQ(value, 0x1u);

        // Counting use of a slot.
        xTaskNotifyGiveIndexed(self, 2);
        // A take returns the count from before it changes it. With pdFALSE it counts down from 2
        // to 1; with pdTRUE it returns that 1 and resets the slot to zero, so the last take finds
        // nothing.
        EXPECT_EQ(ulTaskNotifyTakeIndexed(2, pdFALSE, 0), 2u) << "one from the notifier, one given";
        EXPECT_EQ(ulTaskNotifyTakeIndexed(2, pdTRUE, 0), 1u);
        EXPECT_EQ(ulTaskNotifyTakeIndexed(2, pdTRUE, 0), 0u);
    });
}

// One wait against a scripted series of sets. The expected result holds all bits of the group at
// the moment of release or timeout, including ones that were not waited for, and from before any
// clearing.
struct GroupCase {
    const char* name;
    EventBits_t wait;
    bool all;
    bool clear;
    std::vector<EventBits_t> sets; // one set per ms, by another task
    EventBits_t expected; // result of the wait (100 ms timeout)
    EventBits_t remaining; // bits of the group afterwards
    uint64_t expected_elapsed;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelEventGroupWait : public testing::TestWithParam<GroupCase> {};

TEST_P(KernelEventGroupWait, AnyOrAllWithOrWithoutClear) {
    const GroupCase& c = GetParam();
    sim_test::run([&] {
        StaticEventGroup_t record;
        EventGroupHandle_t group = xEventGroupCreateStatic(&record);
        sim_test::spawn("Setter", 20, [&] {
            for(EventBits_t bits : c.sets) {
                vTaskDelay(1);
                xEventGroupSetBits(group, bits);
            }
        });
        uint64_t start = sim_kernel_get_tick64();
        // The kernel takes clear-on-exit before wait-for-all, the reverse of the field order in
        // GroupCase. Both are flags, so swapping them would still compile.
        EXPECT_EQ(xEventGroupWaitBits(group, c.wait, c.clear, c.all, 100), c.expected);
        EXPECT_EQ(sim_kernel_get_tick64() - start, c.expected_elapsed);
        sim_test::run_until_idle();
        EXPECT_EQ(xEventGroupGetBits(group), c.remaining);
    });
}

// AnyWithClear sets 0x1, which does not match 0x6, then 0x4 at tick 2: the result is 0x5, and
// clearing the waited bits leaves 0x1. A timeout clears nothing, so that row keeps its 0x1. Bit 23
// is the highest usable bit with 32-bit ticks, as the kernel reserves the top byte.
INSTANTIATE_TEST_SUITE_P(
    Table, KernelEventGroupWait,
    testing::Values(GroupCase{"AnyWithClear", 0x6, false, true, {0x1, 0x4}, 0x5, 0x1, 2},
                    GroupCase{"AnyWithoutClear", 0x6, false, false, {0x4}, 0x4, 0x4, 1},
                    GroupCase{"AllWithClearWaitsForTheLastBit", 0x3, true, true, {0x1, 0x8, 0x2}, 0xB, 0x8, 3},
                    GroupCase{"AllWithoutClear", 0x3, true, false, {0x3}, 0x3, 0x3, 1},
                    GroupCase{"AllTimesOutWithThePartialBits", 0x3, true, true, {0x1}, 0x1, 0x1, 100},
                    GroupCase{"TopBitOfTheUsableRange", 0x800000, false, true, {0x800000}, 0x800000, 0, 1}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

TEST(KernelEventGroup, OneSetReleasesEveryMatchingWaiterAndSyncMeetsAtTheBarrier) {
    Trace trace;
    sim_test::run([&] {
        StaticEventGroup_t record;
        EventGroupHandle_t group = xEventGroupCreateStatic(&record);
        for(const char* name : {"a", "b"}) {
            sim_test::spawn(name, 20, [&, name] {
                EventBits_t bits = xEventGroupWaitBits(group, 0x1, pdTRUE, pdFALSE, portMAX_DELAY);
                trace.push_back(std::string(name) + " " + std::to_string(bits));
            });
        }
        // The set checks every waiter before it clears anything, so both see 0x1 | 0x10 = 17
        // although each asked to clear bit 0. The clearing is done before the call returns, so the
        // result is 0x10.
        EXPECT_EQ(xEventGroupSetBits(group, 0x1 | 0x10), 0x10u) << "the waiters consumed bit 0";

        EventBits_t peer_result = 0;
        sim_test::spawn("Peer", 20, [&] { peer_result = xEventGroupSync(group, 0x100, 0x300, portMAX_DELAY); });
        // Peer has set 0x100 and is blocked, so adding 0x200 completes the barrier. Meeting it
        // clears both sync bits and leaves the earlier 0x10, which is also why the results are
        // masked with 0x300 before comparing.
        EventBits_t mine = xEventGroupSync(group, 0x200, 0x300, portMAX_DELAY);
        EXPECT_EQ(mine & 0x300, 0x300u);
        sim_test::run_until_idle();
        EXPECT_EQ(peer_result & 0x300, 0x300u);
        EXPECT_EQ(xEventGroupGetBits(group), 0x10u);
    });
    EXPECT_EQ(trace, (Trace{"a 17", "b 17"}));
}

// Keeps the control block and the bytes of a stream buffer together with its handle. They must
// outlive every task that uses the handle, and an instance should not be copied, for the handle
// would still refer to the first one's memory.
struct StreamFixture {
    static constexpr size_t kSize = 16;
    StaticStreamBuffer_t record;
    uint8_t storage[kSize + 1];
    StreamBufferHandle_t handle;
    explicit StreamFixture(size_t trigger) { handle = xStreamBufferCreateStatic(kSize, trigger, storage, &record); }
};

TEST(KernelStreamBuffer, BlockedReceiverWakesAtTheTriggerLevel) {
    Trace trace;
    sim_test::run([&] {
        StreamFixture stream(4);
        sim_test::spawn("Reader", 20, [&] {
            char buffer[16] = {};
            size_t n = xStreamBufferReceive(stream.handle, buffer, sizeof(buffer), portMAX_DELAY);
            trace.push_back("read " + std::string(buffer, n));
        });
        // Three bytes are below the trigger level of 4, so Reader stays blocked. The fourth byte
        // releases it inside the next send, and as it outranks the test task it empties the buffer
        // before "sent 4" is recorded.
        xStreamBufferSend(stream.handle, "abc", 3, 0);
        trace.push_back("sent 3");
        xStreamBufferSend(stream.handle, "d", 1, 0);
        trace.push_back("sent 4");
        EXPECT_EQ(xStreamBufferBytesAvailable(stream.handle), 0u);
    });
    EXPECT_EQ(trace, (Trace{"sent 3", "read abcd", "sent 4"}));
}

TEST(KernelStreamBuffer, BelowTriggerTimeoutReturnsWhatIsThereAndFullBuffersCutWrites) {
    sim_test::run([] {
        StreamFixture stream(8);
        char buffer[32];
        xStreamBufferSend(stream.handle, "xy", 2, 0);
        // The trigger level matters just to a receiver that has blocked. With two bytes already
        // present the call returns them at once, although the level is 8.
        EXPECT_EQ(xStreamBufferReceive(stream.handle, buffer, sizeof(buffer), 10), 2u) << "data already there";
        sim_test::spawn("Writer", 20, [&] {
            vTaskDelay(5);
            xStreamBufferSend(stream.handle, "12", 2, 0);
        });
        uint64_t start = sim_kernel_get_tick64();
        EXPECT_EQ(xStreamBufferReceive(stream.handle, buffer, sizeof(buffer), 30), 2u);
        EXPECT_EQ(sim_kernel_get_tick64() - start, 30u) << "two bytes never reach the trigger level";
        EXPECT_EQ(xStreamBufferReceive(stream.handle, buffer, sizeof(buffer), 0), 0u);

        char data[20];
        std::memset(data, 'z', sizeof(data));
        // Nobody reads during the three ticks, so 16 of the 20 bytes are stored and the return
        // value tells the caller how many.
        EXPECT_EQ(xStreamBufferSend(stream.handle, data, sizeof(data), 3), 16u) << "exactly the capacity fits";
        EXPECT_EQ(xStreamBufferIsFull(stream.handle), pdTRUE);
        EXPECT_EQ(xStreamBufferSend(stream.handle, data, 1, 0), 0u);
        // Wrap-around keeps the byte order.
        EXPECT_EQ(xStreamBufferReceive(stream.handle, buffer, 10, 0), 10u);
        EXPECT_EQ(xStreamBufferSend(stream.handle, "0123456789", 10, 0), 10u);
        // Six of the old bytes are left after reading 10 of 16. The ten digits then fill the freed
        // space across the end of the storage, and the read returns 6 + 10 = 16 bytes, oldest
        // first.
        EXPECT_EQ(xStreamBufferReceive(stream.handle, buffer, 32, 0), 16u);
        EXPECT_EQ(std::string(buffer, 16), "zzzzzz0123456789");
    });
}

TEST(KernelStreamBuffer, ResetIsRefusedWhileATaskIsBlockedOnIt) {
    sim_test::run([] {
        StreamFixture stream(1);
        xStreamBufferSend(stream.handle, "abc", 3, 0);
        EXPECT_EQ(xStreamBufferReset(stream.handle), pdPASS);
        EXPECT_EQ(xStreamBufferBytesAvailable(stream.handle), 0u);
        sim_test::spawn("Reader", 20, [&] {
            char buffer[4];
            xStreamBufferReceive(stream.handle, buffer, sizeof(buffer), 50);
        });
        // Reader went straight into its wait on the emptied buffer when it was spawned. The 60
        // ticks below outlast its timeout of 50, after which a reset is accepted again.
        EXPECT_EQ(xStreamBufferReset(stream.handle), pdFAIL);
        sim_test::advance_ms(60);
        EXPECT_EQ(xStreamBufferReset(stream.handle), pdPASS);
        // A trigger level above the capacity of 16 could not be reached, so 17 is refused while 16
        // is still allowed.
        EXPECT_EQ(xStreamBufferSetTriggerLevel(stream.handle, 17), pdFALSE);
        EXPECT_EQ(xStreamBufferSetTriggerLevel(stream.handle, 16), pdTRUE);
    });
}

// Collects entries prefixed with the current tick, so one comparison checks order and timing
// together.
struct TimerTrace {
    Trace entries;
    void add(const std::string& what) { entries.push_back(std::to_string(sim_kernel_get_tick64()) + " " + what); }
};

// Timer and pended callbacks are plain functions without captures, so they find the trace here.
// Each timer test must point it at its own local trace before it starts the kernel, and it is not
// valid once that test has returned.
TimerTrace* g_timer_trace;

void record_call(void* what, uint32_t) {
    g_timer_trace->add(static_cast<const char*>(what));
}

void record_timer(TimerHandle_t timer) {
    g_timer_trace->add(pcTimerGetName(timer));
}

TEST(KernelTimers, CommandsAndPendedCallsRunInQueueOrderOnTheServiceTask) {
    TimerTrace trace;
    g_timer_trace = &trace;
    sim_test::run([&] {
        StaticTimer_t once_record, periodic_record;
        TimerHandle_t once = xTimerCreateStatic("once", 5, pdFALSE, nullptr, record_timer, &once_record);
        TimerHandle_t periodic = xTimerCreateStatic("periodic", 4, pdTRUE, nullptr, record_timer, &periodic_record);
        xTimerPendFunctionCall(record_call, const_cast<char*>("first"), 0, 0);
        xTimerStart(once, 0);
        // The service task does not outrank the test task, so commands pile up in its queue until
        // the test waits. The run_until_idle below drains all four at tick 0, in the order they
        // were sent.
        EXPECT_EQ(xTimerIsTimerActive(once), pdFALSE) << "the command is still queued";
        xTimerStart(periodic, 0);
        xTimerPendFunctionCall(record_call, const_cast<char*>("second"), 0, 0);
        sim_test::run_until_idle();
        EXPECT_EQ(xTimerIsTimerActive(once), pdTRUE);
        EXPECT_STREQ(pcTaskGetName(xTimerGetTimerDaemonTaskHandle()), "TimersSrv");
        // Nine ticks cover the one-shot expiry at 5 and the periodic ones at 4 and 8. The stop at
        // 9 comes before the next one would be due at 12.
        sim_test::advance_ms(9);
        // Stop, then a flush through the queue: after it no callback of the timer can come.
        xTimerStop(periodic, 0);
        xTimerPendFunctionCall(record_call, const_cast<char*>("flushed"), 0, 0);
        sim_test::advance_ms(20);
        // Changing the period also starts a dormant timer. The clock stands at 9 + 20 = 29, so
        // with a period of 3 it expires at 32.
        xTimerChangePeriod(once, 3, 0);
        sim_test::advance_ms(10);
    });
    EXPECT_EQ(trace.entries,
              (Trace{"0 first", "0 second", "4 periodic", "5 once", "8 periodic", "9 flushed", "32 once"}));
}

TEST(KernelTimers, RestartingARunningTimerMovesItsExpiry) {
    TimerTrace trace;
    g_timer_trace = &trace;
    sim_test::run([&] {
        StaticTimer_t record;
        TimerHandle_t timer = xTimerCreateStatic("t", 10, pdFALSE, nullptr, record_timer, &record);
        xTimerStart(timer, 0);
        sim_test::advance_ms(6);
        // The reset at tick 6 counts the full period again, so the timer expires at 6 + 10 = 16
        // instead of 10.
        xTimerReset(timer, 0);
        sim_test::advance_ms(20);
        EXPECT_EQ(xTimerIsTimerActive(timer), pdFALSE) << "a one-shot timer stays dormant";
        xTimerDelete(timer, 0);
        // The delete is another queued command. The service task has to handle it while record
        // still exists, because record is a local of this lambda.
        sim_test::run_until_idle();
    });
    EXPECT_EQ(trace.entries, (Trace{"16 t"}));
}

} // namespace
