// The wait checker: cycles of waits without limit, sends to full queues that last too long, lock-order inversions.

#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <event_groups.h>
#include <queue.h>
#include <semphr.h>
#include <task.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <string>
#include <vector>

// The call sites a report must name; exported from the program (it is linked with its symbols) so that their
// names can be looked up. The volatile result keeps each call from becoming a jump.
extern "C" {
// Each role has its own function, so the name found for a link's first frame tells which task's
// call is meant. Merging the identical bodies would make the reports' sites indistinguishable.
__attribute__((noinline)) void alpha_takes(SemaphoreHandle_t mutex) {
    volatile BaseType_t taken = xSemaphoreTake(mutex, portMAX_DELAY);
    (void)taken;
}
__attribute__((noinline)) void beta_takes(SemaphoreHandle_t mutex) {
    volatile BaseType_t taken = xSemaphoreTake(mutex, portMAX_DELAY);
    (void)taken;
}
__attribute__((noinline)) void alpha_sends(QueueHandle_t queue, uint32_t value) {
    volatile BaseType_t sent = xQueueSend(queue, &value, portMAX_DELAY);
    (void)sent;
}
__attribute__((noinline)) void beta_sends(QueueHandle_t queue, uint32_t value) {
    volatile BaseType_t sent = xQueueSend(queue, &value, portMAX_DELAY);
    (void)sent;
}
__attribute__((noinline)) void one_takes(SemaphoreHandle_t mutex) {
    volatile BaseType_t taken = xSemaphoreTake(mutex, portMAX_DELAY);
    (void)taken;
}
__attribute__((noinline)) void two_takes(SemaphoreHandle_t mutex) {
    volatile BaseType_t taken = xSemaphoreTake(mutex, portMAX_DELAY);
    (void)taken;
}
}

namespace {

std::string function_of(void* frame) {
    // A frame is a return address, the byte after the call. When the call ends its function, that
    // byte can belong to the next one, so one is subtracted to land inside the call. Without an
    // exported symbol the answer is "?".
    Dl_info info;
    if(!dladdr(static_cast<char*>(frame) - 1, &info) || !info.dli_sname) return "?";
    return info.dli_sname;
}

// The part of a report's link that the tests compare: who waits, on which object, and from which
// function.
struct Seen {
    std::string task;
    const void* object;
    std::string site;
    // Orders by task alone, so a set keeps one entry per task and silently drops a second link of
    // the same task. Comparing two sets uses the full equality below, so a wrong object or site is
    // still noticed.
    bool operator<(const Seen& other) const { return task < other.task; }
    bool operator==(const Seen& other) const {
        return task == other.task && object == other.object && site == other.site;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.task << " on " << seen.object << " at " << seen.site;
}

// A set, because a cycle has no first task: the checks must not depend on where the report starts.
std::set<Seen> seen_in(const sim_test::WaitReport& report) {
    std::set<Seen> seen;
    for(const sim_test::WaitLink& link : report.links) {
        seen.insert({link.task, link.object, link.frames.empty() ? "?" : function_of(link.frames[0])});
    }
    return seen;
}

// Static objects: the tasks still wait on them when the scheduler ends.
struct Mutex {
    // Must stay declared before handle: members are initialised in this order, and the handle is
    // made from the record. The same holds for IntQueue. Neither should be copied, as the copy's
    // handle would still refer to the original's record.
    StaticSemaphore_t record;
    SemaphoreHandle_t handle = xSemaphoreCreateMutexStatic(&record);
};

// With a single slot, one send fills the queue and the next one has to wait.
struct IntQueue {
    StaticQueue_t record;
    uint32_t storage[1];
    QueueHandle_t handle = xQueueCreateStatic(1, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
};

TEST(KernelWaitCheck, TwoTasksHoldingTheMutexTheOtherWantsAreReportedOnce) {
    // While this object lives, reports are collected here; without it a report fails the test. It
    // is therefore made before the run starts.
    sim_test::WaitReports reports;
    Mutex mutexes[2];
    SemaphoreHandle_t first = mutexes[0].handle;
    SemaphoreHandle_t second = mutexes[1].handle;
    sim_test::run([&] {
        sim_test::spawn("Alpha", 10, [&] {
            alpha_takes(first);
            // Both tasks sleep while each holds its first mutex. At 5 ms Alpha waits for the
            // second one, which Beta holds while merely delayed, so there is no cycle yet. Beta's
            // wait for the first, in the same tick, closes it.
            vTaskDelay(5);
            alpha_takes(second);
        });
        sim_test::spawn("Beta", 10, [&] {
            beta_takes(second);
            vTaskDelay(5);
            beta_takes(first);
        });
        // Runs far beyond the 5 ms, so that a report repeated while the deadlock lasts would be
        // counted.
        sim_test::advance_ms(100);
        EXPECT_EQ(eTaskGetState(xTaskGetHandle("Alpha")), eBlocked);
        EXPECT_EQ(eTaskGetState(xTaskGetHandle("Beta")), eBlocked);
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, SimKernelWaitCycle);
    EXPECT_EQ(seen_in(all[0]), (std::set<Seen>{{"Alpha", second, "alpha_takes"}, {"Beta", first, "beta_takes"}}))
        << all[0].text;
    EXPECT_EQ(all[0].time_ns / 1000000u, 5u) << "reported when the second wait closed the cycle";
    EXPECT_NE(all[0].text.find("\"Beta\" waits for mutex"), std::string::npos) << all[0].text;
    EXPECT_NE(all[0].text.find("held by \"Alpha\""), std::string::npos) << all[0].text;
}

TEST(KernelWaitCheck, TwoTasksSendingToEachOthersFullQueueAreReported) {
    sim_test::WaitReports reports;
    QueueHandle_t to_alpha = nullptr;
    QueueHandle_t to_beta = nullptr;
    sim_test::run([&] {
        IntQueue a, b;
        // The queues live in the body and are gone after the run. The handles are kept only to be
        // compared with the addresses in the report.
        to_alpha = a.handle;
        to_beta = b.handle;
        uint32_t value = 1;
        // Each has received from its own queue before, so the checker knows who drains it.
        sim_test::spawn("Alpha", 10, [&] {
            uint32_t got;
            xQueueReceive(a.handle, &got, portMAX_DELAY);
            vTaskDelay(10);
            alpha_sends(b.handle, 2);
        });
        sim_test::spawn("Beta", 10, [&] {
            uint32_t got;
            xQueueReceive(b.handle, &got, portMAX_DELAY);
            vTaskDelay(20);
            beta_sends(a.handle, 3);
        });
        xQueueSend(a.handle, &value, 0);
        xQueueSend(b.handle, &value, 0);
        // Lets both tasks take their first message and enter their delays without moving time. The
        // sends after it then fill the emptied slots again, and nobody drains them: Alpha blocks
        // at 10 ms, and Beta at 20 ms closes the cycle.
        sim_test::run_until_idle();
        xQueueSend(a.handle, &value, 0);
        xQueueSend(b.handle, &value, 0);
        sim_test::advance_ms(100);
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, SimKernelWaitCycle);
    EXPECT_EQ(seen_in(all[0]), (std::set<Seen>{{"Alpha", to_beta, "alpha_sends"}, {"Beta", to_alpha, "beta_sends"}}))
        << all[0].text;
    EXPECT_NE(all[0].text.find("\"Beta\" waits to send to full queue"), std::string::npos) << all[0].text;
}

// A service that posts into its client's full queue while the client waits for the service's answer, on a
// completion flag made for each call (which nobody has set before): the wait for the answer is neither a mutex
// nor a full queue, but it closes the cycle.
TEST(KernelWaitCheck, AServicePostingIntoTheFullQueueOfAClientThatWaitsForItsAnswerIsReported) {
    // The first event is drained by the client and the second stays in the slot, so the freeze
    // comes with the third call: Service waits to send event 2 while Client waits for the answer
    // to that same request.
    sim_test::WaitReports reports;
    sim_test::run([&] {
        StaticQueue_t requests_record;
        EventGroupHandle_t requests_storage[1];
        QueueHandle_t requests = xQueueCreateStatic(1, sizeof(EventGroupHandle_t),
                                                    reinterpret_cast<uint8_t*>(requests_storage), &requests_record);
        IntQueue events;
        sim_test::spawn("Service", 12, [&] {
            for(uint32_t n = 0;; n++) {
                EventGroupHandle_t answer;
                xQueueReceive(requests, &answer, portMAX_DELAY);
                // Comes before the answer is set, so a full queue here also holds back the client
                // that could empty it.
                xQueueSend(events.handle, &n, portMAX_DELAY); // the client's queue, full after the first
                xEventGroupSetBits(answer, 1);
            }
        });
        sim_test::spawn("Client", 11, [&] {
            for(uint32_t n = 0;; n++) {
                StaticEventGroup_t record;
                EventGroupHandle_t answer = xEventGroupCreateStatic(&record);
                xQueueSend(requests, &answer, portMAX_DELAY);
                xEventGroupWaitBits(answer, 1, pdTRUE, pdFALSE, portMAX_DELAY);
                if(n == 0) {
                    uint32_t event;
                    // This one receive also makes Client the known receiver of the queue, so the
                    // report can name it as the task Service is waiting for.
                    xQueueReceive(events.handle, &event, portMAX_DELAY); // drains once, then never again
                }
            }
        });
        sim_test::advance_ms(100);
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u) << (all.empty() ? "" : all[0].text);
    std::set<std::string> tasks;
    // Builds lines such as "Service: queue send for "Client"", where peers already brings its own
    // quotes. Checking both lines proves that the event group and the queue are linked to the
    // right tasks.
    for(const sim_test::WaitLink& link : all[0].links)
        tasks.insert(link.task + ": " + link.wait + " for " + link.peers);
    EXPECT_EQ(tasks,
              (std::set<std::string>{"Client: event group for \"Service\"", "Service: queue send for \"Client\""}))
        << all[0].text;
}

// Two services calling each other at the same time, each answering only when its own call returns.
TEST(KernelWaitCheck, TwoCallsCrossingEachOtherAreReported) {
    sim_test::WaitReports reports;
    sim_test::run([&] {
        // Two slots, so neither request can meet a full queue. Both tasks end up waiting for an
        // answer, and the cycle consists of semaphores alone.
        struct Requests {
            StaticQueue_t record;
            SemaphoreHandle_t storage[2];
            QueueHandle_t handle =
                xQueueCreateStatic(2, sizeof(SemaphoreHandle_t), reinterpret_cast<uint8_t*>(storage), &record);
        } to_alpha, to_beta;
        auto service = [](QueueHandle_t own, QueueHandle_t other) {
            SemaphoreHandle_t request;
            xQueueReceive(own, &request, portMAX_DELAY); // the first request, served
            // Both sleep the same 5 ms, so each sends its request while the other is past its only
            // receive. No one is left to read the requests, and neither answer is ever given.
            vTaskDelay(5);
            StaticSemaphore_t record;
            SemaphoreHandle_t answer = xSemaphoreCreateBinaryStatic(&record);
            xQueueSend(other, &answer, portMAX_DELAY);
            xSemaphoreTake(answer, portMAX_DELAY);
        };
        sim_test::spawn("Alpha", 10, [&] { service(to_alpha.handle, to_beta.handle); });
        sim_test::spawn("Beta", 10, [&] { service(to_beta.handle, to_alpha.handle); });
        // The first request only sets the services going. Its content is never used, so a null
        // handle will do.
        SemaphoreHandle_t none = nullptr;
        xQueueSend(to_alpha.handle, &none, 0);
        xQueueSend(to_beta.handle, &none, 0);
        sim_test::advance_ms(100);
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    std::set<std::string> tasks;
    for(const sim_test::WaitLink& link : all[0].links)
        tasks.insert(link.task + ": " + link.wait + " for " + link.peers);
    EXPECT_EQ(tasks, (std::set<std::string>{"Alpha: semaphore for \"Beta\"", "Beta: semaphore for \"Alpha\""}))
        << all[0].text;
}

// Waits that are served by whoever comes next are no freeze: two idle services that have only ever heard from
// each other, and a mutex holder waiting for an interrupt.
TEST(KernelWaitCheck, WaitsThatAnyoneMayServeAreNotReported) {
    // Alpha and Beta exchange one message each way and then both wait on their own queues. This
    // looks like a cycle, since each has only the other as a known sender, but any task could
    // still send to them.
    sim_test::WaitReports reports;
    sim_test::run([&] {
        IntQueue to_alpha, to_beta, from_irq;
        Mutex held;
        SemaphoreHandle_t mutex = held.handle;
        sim_test::set_irq(3, [&] {
            uint32_t value = 7;
            xQueueSendFromISR(from_irq.handle, &value, nullptr);
        });
        sim_test::spawn("Alpha", 10, [&] {
            uint32_t got, value = 1;
            xQueueSend(to_beta.handle, &value, portMAX_DELAY);
            for(;;) xQueueReceive(to_alpha.handle, &got, portMAX_DELAY);
        });
        sim_test::spawn("Beta", 10, [&] {
            uint32_t got, value = 1;
            xQueueReceive(to_beta.handle, &got, portMAX_DELAY);
            xQueueSend(to_alpha.handle, &value, portMAX_DELAY);
            for(;;) xQueueReceive(to_beta.handle, &got, portMAX_DELAY);
        });
        sim_test::spawn("Holder", 9, [&] {
            uint32_t got;
            xSemaphoreTake(mutex, portMAX_DELAY);
            xQueueReceive(from_irq.handle, &got, portMAX_DELAY);
            // The interrupt raised below happens before Holder first runs, so its value satisfies
            // the first receive at once. This second one blocks with the mutex held and with an
            // interrupt routine as the only sender so far.
            xQueueReceive(from_irq.handle, &got, portMAX_DELAY);
        });
        sim_test::raise_irq(3);
        sim_test::spawn("Waiter", 8, [&] { xSemaphoreTake(mutex, portMAX_DELAY); });
        sim_test::advance_ms(100);
        // Confirms that the chain from Waiter through the mutex to Holder really formed; otherwise
        // the lack of reports would prove nothing.
        EXPECT_EQ(eTaskGetState(xTaskGetHandle("Waiter")), eBlocked);
    });
    for(const sim_test::WaitReport& report : reports.all()) ADD_FAILURE() << report.text;
}

TEST(KernelWaitCheck, MutexesTakenInOppositeOrdersByTwoTasksAreReportedWithoutADeadlock) {
    sim_test::WaitReports reports;
    Mutex mutexes[2];
    SemaphoreHandle_t a = mutexes[0].handle;
    SemaphoreHandle_t b = mutexes[1].handle;
    sim_test::run([&] {
        sim_test::spawn("One", 10, [&] {
            // The second round repeats a known order, which must change nothing.
            for(int round = 0; round < 2; round++) {
                one_takes(a);
                one_takes(b);
                xSemaphoreGive(b);
                xSemaphoreGive(a);
            }
            // The same task in the other order is no inversion by itself.
            one_takes(b);
            one_takes(a);
            xSemaphoreGive(a);
            xSemaphoreGive(b);
        });
        // One is completely done before Two starts, so the two can never block each other. The
        // report must come from the remembered orders, not from a wait.
        sim_test::run_until_idle();
        EXPECT_TRUE(reports.all().empty());
        sim_test::spawn("Two", 10, [&] {
            // A try-take cannot wait, so it orders nothing.
            two_takes(b);
            // Taken with b held, this would already be the opposite order if it counted. The take
            // with a timeout further down is the one that must report.
            EXPECT_EQ(xSemaphoreTake(a, 0), pdPASS);
            xSemaphoreGive(a);
            xSemaphoreGive(b);
            two_takes(b);
            two_takes(a);
            xSemaphoreGive(a);
            // The same inversion once more; a single report is expected for the pair.
            two_takes(a);
            xSemaphoreGive(a);
            xSemaphoreGive(b);
        });
        sim_test::run_until_idle();
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, SimKernelWaitLockOrder);
    ASSERT_EQ(all[0].links.size(), 2u) << all[0].text;
    EXPECT_EQ(all[0].links[0].task, "Two");
    // In each link, object is the mutex already held and other the one taken on top of it. Two's
    // order, which completed the inversion, comes first, followed by the earlier one it
    // contradicts.
    EXPECT_EQ(all[0].links[0].object, b);
    EXPECT_EQ(all[0].links[0].other, a);
    EXPECT_EQ(function_of(all[0].links[0].frames.at(0)), "two_takes");
    EXPECT_EQ(all[0].links[1].task, "One");
    EXPECT_EQ(all[0].links[1].object, a);
    EXPECT_EQ(all[0].links[1].other, b);
    EXPECT_EQ(function_of(all[0].links[1].frames.at(0)), "one_takes");
}

// No two tasks disagree about a pair here: the orders are 0 before 1, 1 before 2 and 2 before 0.
// Only the chain of all three is a contradiction, so comparing single pairs would miss it.
TEST(KernelWaitCheck, AnOrderAcrossThreeMutexesIsAnInversionToo) {
    sim_test::WaitReports reports;
    sim_test::run([&] {
        Mutex mutexes[3];
        SemaphoreHandle_t m[3] = {mutexes[0].handle, mutexes[1].handle, mutexes[2].handle};
        auto pair = [&](int first, int second) {
            xSemaphoreTake(m[first], portMAX_DELAY);
            xSemaphoreTake(m[second], portMAX_DELAY);
            xSemaphoreGive(m[second]);
            xSemaphoreGive(m[first]);
        };
        sim_test::spawn("One", 10, [&] { pair(0, 1); });
        sim_test::spawn("Two", 10, [&] { pair(1, 2); });
        sim_test::run_until_idle();
        EXPECT_TRUE(reports.all().empty());
        sim_test::spawn("Three", 10, [&] { pair(2, 0); });
        sim_test::run_until_idle();
    });
    std::vector<sim_test::WaitReport> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, SimKernelWaitLockOrder);
    std::vector<std::string> tasks;
    for(const sim_test::WaitLink& link : all[0].links) tasks.push_back(link.task);
    // A vector this time, since the order matters: the task that closed the chain comes first,
    // then the others along it, starting from the mutex it took last.
    EXPECT_EQ(tasks, (std::vector<std::string>{"Three", "One", "Two"})) << all[0].text;
}

TEST(KernelWaitCheck, TasksAllowedByNameBlockWithoutAReport) {
    // No capture here: a report would fail this test.
    sim_test::allow_blocking("Gamma");
    sim_test::run([&] {
        Mutex mutexes[2];
        SemaphoreHandle_t first = mutexes[0].handle;
        SemaphoreHandle_t second = mutexes[1].handle;
        sim_test::spawn("Gamma", 10, [&] {
            xSemaphoreTake(first, portMAX_DELAY);
            vTaskDelay(5);
            xSemaphoreTake(second, portMAX_DELAY);
        });
        sim_test::spawn("Delta", 10, [&] {
            xSemaphoreTake(second, portMAX_DELAY);
            vTaskDelay(5);
            xSemaphoreTake(first, portMAX_DELAY);
        });
        sim_test::advance_ms(100);
        // The deadlock must really exist, or the silence would say nothing about the allowance.
        EXPECT_EQ(eTaskGetState(xTaskGetHandle("Gamma")), eBlocked);
        EXPECT_EQ(eTaskGetState(xTaskGetHandle("Delta")), eBlocked);
    });
}

// One row of the table: how Sender waits, when it is helped, and when the checker has to speak up.
// A limit_ms of 0 turns the check off.
struct LongSend {
    const char* name;
    TickType_t step; // each attempt's wait, retried until it goes through
    uint32_t drained_at_ms; // when the receiver frees a slot (0: never)
    uint32_t limit_ms;
    uint64_t reported_at_ms; // 0: no report
};

class KernelLongSend : public ::testing::TestWithParam<LongSend> {};

TEST_P(KernelLongSend, ASendToAFullQueueIsReportedOnceAtTheLimit) {
    const LongSend& c = GetParam();
    sim_test::WaitReports reports;
    sim_test::Options options;
    options.wait_limit_ms = c.limit_ms;
    sim_test::run(
        [&] {
            IntQueue queue;
            uint32_t value = 1;
            xQueueSend(queue.handle, &value, 0);
            sim_test::spawn("Receiver", 9, [&] {
                uint32_t got;
                // Empties the slot once at the very start, which makes this task the queue's known
                // receiver before the real wait begins.
                xQueueReceive(queue.handle, &got, portMAX_DELAY);
                if(c.drained_at_ms) vTaskDelay(c.drained_at_ms);
                // With drained_at_ms at 0 this runs right after the first receive, while the queue
                // is still empty, and returns at once without a message. So it never frees the
                // slot that is filled later.
                xQueueReceive(queue.handle, &got, c.drained_at_ms ? portMAX_DELAY : 0);
                ulTaskNotifyTake(pdTRUE, portMAX_DELAY); // stays, as the queue's known receiver
            });
            sim_test::run_until_idle();
            // Fills the slot again while Receiver is delayed or parked, so Sender blocks from its
            // first attempt at time 0.
            xQueueSend(queue.handle, &value, 0);
            sim_test::spawn("Sender", 10, [&] {
                uint32_t more = 2;
                // With a step of 1000 each attempt fails after a second, and ten of them reach the
                // limit of 10000. The checker must add up the attempts: a clock restarted by each
                // retry would never get there.
                while(xQueueSend(queue.handle, &more, c.step) != pdPASS) {
                }
            });
            // Three times the longest limit, so a second report at 20000 or 30000 would break the
            // count of one.
            sim_test::advance_ms(30000);
        },
        options);
    std::vector<sim_test::WaitReport> all = reports.all();
    if(c.reported_at_ms == 0) {
        for(const sim_test::WaitReport& report : all) ADD_FAILURE() << report.text;
        return;
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, SimKernelWaitTooLong);
    EXPECT_EQ(all[0].time_ns / 1000000u, c.reported_at_ms) << all[0].text;
    // A wait that is too long is no cycle, so there is only the waiting sender, with the receiver
    // it depends on named as its peer.
    ASSERT_EQ(all[0].links.size(), 1u);
    EXPECT_EQ(all[0].links[0].task, "Sender");
    EXPECT_EQ(all[0].links[0].wait, "queue send");
    EXPECT_EQ(all[0].links[0].peers, "\"Receiver\"");
}

// Draining at 9000 comes in time for a limit of 10000 but too late for one of 2000, which is
// reported at 2000 even though the send later succeeds. With the limit off, even an endless wait
// stays silent.
INSTANTIATE_TEST_SUITE_P(Table, KernelLongSend,
                         ::testing::Values(LongSend{"Forever", portMAX_DELAY, 0, 10000, 10000},
                                           LongSend{"RetriedEverySecond", 1000, 0, 10000, 10000},
                                           LongSend{"DrainedInTime", portMAX_DELAY, 9000, 10000, 0},
                                           LongSend{"ShorterLimit", portMAX_DELAY, 9000, 2000, 2000},
                                           LongSend{"LimitOff", portMAX_DELAY, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
