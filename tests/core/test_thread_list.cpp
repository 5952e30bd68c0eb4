#include <core/kernel.h>
#include <core/thread.h>
#include <core/thread_reaper.h>
#include <core/thread_list.h>

#include <FreeRTOS.h>
#include <task.h>

#include <core_test.h>
#include <sim_test.h>
#include <teko_hal_interrupt.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TekoThread* task(uintptr_t n) {
    return reinterpret_cast<TekoThread*>(n * 0x100);
}

// One refresh as the enumeration makes it: every task seen gets its counter moved on.
void refresh(TekoThreadList* list, const std::map<uintptr_t, uint32_t>& counters, uint32_t runtime, uint32_t tick) {
    for(auto [n, counter] : counters) {
        TekoThreadListItem* item = teko_thread_list_get_or_insert(list, task(n));
        item->counter_previous = item->counter_current;
        item->counter_current = counter;
        item->tick = tick;
    }
    teko_thread_list_process(list, runtime, tick);
}

TekoThreadListItem* find(TekoThreadList* list, TekoThread* thread) {
    for(size_t i = 0; i < teko_thread_list_size(list); i++) {
        if(teko_thread_list_get_at(list, i)->thread == thread) return teko_thread_list_get_at(list, i);
    }
    return nullptr;
}

TEST(ThreadList, LoadBetweenTwoRefreshes) {
    struct Case {
        const char* what;
        uint32_t counter_before, counter_after;
        uint32_t runtime_before, runtime_after;
        float cpu;
    };
    const Case cases[] = {
        {"half of the time", 1000, 1500, 10000, 11000, 50.0f},
        {"idle since", 1000, 1000, 10000, 11000, 0.0f},
        {"first reading was 0", 0, 700, 10000, 11000, 0.0f},
        {"exactly 200 stays", 1000, 3000, 10000, 11000, 200.0f},
        {"above 200 is dropped", 1000, 3001, 10000, 11000, 0.0f},
        {"the counter wrapped", 0xFFFFFF00u, 0x100, 10000, 10100, 0.0f},
        {"the total wrapped", 100, 600, 0xFFFFFE00u, 0x1E8, 50.0f},
        {"no time passed", 100, 200, 5000, 5000, 0.0f},
    };
    for(const auto& c : cases) {
        TekoThreadList* list = teko_thread_list_alloc();
        refresh(list, {{1, c.counter_before}}, c.runtime_before, 1);
        EXPECT_EQ(0.0f, find(list, task(1))->cpu) << c.what << ": the first refresh has nothing to compare";
        refresh(list, {{1, c.counter_after}}, c.runtime_after, 2);
        EXPECT_FLOAT_EQ(c.cpu, find(list, task(1))->cpu) << c.what;
        teko_thread_list_free(list);
    }
}

TEST(ThreadList, DropsTasksThatAreGoneEvenWithinOneTick) {
    TekoThreadList* list = teko_thread_list_alloc();
    refresh(list, {{1, 10}, {2, 20}, {3, 30}}, 100, 7);
    ASSERT_EQ(3u, teko_thread_list_size(list));
    refresh(list, {{1, 11}, {3, 31}}, 110, 7);
    ASSERT_EQ(2u, teko_thread_list_size(list));
    EXPECT_EQ(task(1), teko_thread_list_get_at(list, 0)->thread);
    EXPECT_EQ(task(3), teko_thread_list_get_at(list, 1)->thread);
    // A task that comes back later is a new item at the end.
    refresh(list, {{1, 12}, {2, 5}, {3, 32}}, 120, 8);
    ASSERT_EQ(3u, teko_thread_list_size(list));
    EXPECT_EQ(task(2), teko_thread_list_get_at(list, 2)->thread);
    EXPECT_EQ(0.0f, teko_thread_list_get_at(list, 2)->cpu);
    teko_thread_list_free(list);
}

TEST(ThreadList, KeepsItsOwnCopiesOfTheNames) {
    TekoThreadList* list = teko_thread_list_alloc();
    TekoThreadListItem* item = teko_thread_list_get_or_insert(list, task(1));
    char name[] = "Worker";
    char appid[] = "loader";
    teko_thread_list_item_set_names(item, appid, name);
    memset(name, 'x', sizeof(name) - 1);
    memset(appid, 'y', sizeof(appid) - 1);
    EXPECT_STREQ("Worker", item->name);
    EXPECT_STREQ("loader", item->app_id);
    teko_thread_list_item_set_names(item, nullptr, "Other");
    EXPECT_EQ(nullptr, item->app_id);
    EXPECT_STREQ("Other", item->name);
    teko_thread_list_free(list);
}

TEST(ThreadList, InterruptShareOfTheTime) {
    TekoThreadList* list = teko_thread_list_alloc();
    refresh(list, {}, 1000, 1);
    teko_hal_interrupt_account_time(250);
    refresh(list, {}, 2000, 2);
    EXPECT_FLOAT_EQ(0.25f, teko_thread_list_get_isr_time(list));
    refresh(list, {}, 2000, 3);
    EXPECT_FLOAT_EQ(0.0f, teko_thread_list_get_isr_time(list)) << "no time passed";
    teko_thread_list_free(list);
}

TEST(ThreadList, PositionBeyondTheEndIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(
        {
            TekoThreadList* list = teko_thread_list_alloc();
            teko_thread_list_get_or_insert(list, task(1));
            teko_thread_list_get_at(list, 1);
        },
        "teko_check failed");
}

int32_t wait_a_while(void*) {
    teko_delay_tick(20);
    return 0;
}

TEST(ThreadList, EnumerationSeesEveryTaskAndForgetsEndedOnes) {
    teko_thread_init();
    sim_test::run([] {
        sim_test::start_reaper();
        TekoThread* worker = teko_thread_alloc_ex("Worker", 2048, wait_a_while, nullptr);
        teko_thread_set_appid(worker, "loader");
        teko_thread_set_priority(worker, TekoThreadPriorityLow);
        teko_thread_start(worker);
        sim_test::advance_ms(1);

        TekoThreadList* list = teko_thread_list_alloc();
        ASSERT_TRUE(teko_thread_enumerate(list));
        std::map<std::string, TekoThreadListItem*> by_name;
        for(size_t i = 0; i < teko_thread_list_size(list); i++) {
            TekoThreadListItem* item = teko_thread_list_get_at(list, i);
            by_name[item->name] = item;
        }
        ASSERT_EQ(5u, by_name.size()) << "idle, timer service, reaper, test body, worker";
        ASSERT_TRUE(by_name.count("Worker"));
        TekoThreadListItem* item = by_name["Worker"];
        EXPECT_EQ(static_cast<TekoThread*>(teko_thread_get_id(worker)), item->thread);
        EXPECT_STREQ("loader", item->app_id);
        EXPECT_EQ(TekoThreadPriorityLow, item->priority);
        EXPECT_STREQ("Blocked", item->state);
        EXPECT_EQ(2048u, item->stack_size);
        EXPECT_LE(item->stack_min_free, 2048u);
        EXPECT_EQ(0u, item->heap);
        EXPECT_STREQ("system", by_name["(-_-)"]->app_id);
        EXPECT_STREQ("system", by_name["TimersSrv"]->app_id);
        EXPECT_STREQ("Running", by_name["Test"]->state);
        EXPECT_STREQ("Ready", by_name["(-_-)"]->state);
        EXPECT_STREQ("Blocked", by_name["Init"]->state);
        EXPECT_EQ(xTaskGetTickCount(), item->tick);

        // The worker ends and is freed; the list still holds its names until the next refresh drops it.
        teko_thread_join(worker);
        teko_thread_free(worker);
        EXPECT_STREQ("Worker", item->name);
        EXPECT_STREQ("loader", item->app_id);
        ASSERT_TRUE(teko_thread_enumerate(list));
        EXPECT_EQ(4u, teko_thread_list_size(list));
        for(size_t i = 0; i < teko_thread_list_size(list); i++) {
            EXPECT_STRNE("Worker", teko_thread_list_get_at(list, i)->name);
        }
        teko_thread_list_free(list);
    });
}

} // namespace
