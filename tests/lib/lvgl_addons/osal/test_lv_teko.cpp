// The graphics layer's OS port: thread priorities, the GUI lock, thread sync and the stops.

#include <lv_teko.h>
#include <lvgl.h>

#include <core/kernel.h>
#include <core/mutex.h>
#include <core/thread.h>
#include <core/thread_reaper.h>
#include <core_test.h>
#include <crash_test.h>
#include <sim_test.h>

#include <gtest/gtest.h>

namespace {

class LvTeko : public sim_test::CoreTest {};

// Filled in by the worker. Idle is not among the expected priorities, so a worker that never ran
// cannot pass by chance.
struct Seen {
    TekoThreadPriority priority = TekoThreadPriorityIdle;
    void* user_data = nullptr;
    bool ran = false;
};

// Runs on the new thread, the only place where its current priority can be read this way.
void thread_cb(void* user_data) {
    Seen* seen = static_cast<Seen*>(user_data);
    seen->priority = teko_thread_get_current_priority();
    seen->user_data = user_data;
    seen->ran = true;
}

TEST_F(LvTeko, ThreadsRunAtTheMappedPriority) {
    const struct {
        lv_thread_prio_t prio;
        TekoThreadPriority expected;
    } cases[] = {{LV_THREAD_PRIO_LOWEST, TekoThreadPriorityLowest},
                 {LV_THREAD_PRIO_LOW, TekoThreadPriorityLow},
                 {LV_THREAD_PRIO_MID, TekoThreadPriorityNormal},
                 {LV_THREAD_PRIO_HIGH, TekoThreadPriorityHigh},
                 {LV_THREAD_PRIO_HIGHEST, TekoThreadPriorityHighest}};
    for(const auto& c : cases) {
        SCOPED_TRACE(int(c.prio));
        // The table is indexed directly by the layer's priority value, so its order must follow
        // that enumeration.
        EXPECT_EQ(lv_prio_map[c.prio], c.expected);
        sim_test::run([&] {
            // The start-up's reaper collects finished threads.
            sim_test::spawn("Init", TekoThreadPriorityHighest, [] {
                for(;;) teko_thread_scrub_one(TekoWaitForever);
            });
            Seen seen;
            lv_thread_t thread;
            EXPECT_EQ(lv_thread_init(&thread, "LvWorker", c.prio, thread_cb, 4096, &seen), LV_RESULT_OK);
            // Both `seen` and `thread` live on this stack, so the worker has to finish before the
            // scope ends; the 10 ms give even the lowest priority its turn.
            sim_test::advance_ms(10);
            EXPECT_TRUE(seen.ran);
            EXPECT_EQ(seen.priority, c.expected);
            EXPECT_EQ(seen.user_data, &seen);
            // The layer's own delete call stops the system, so the test goes to the underlying
            // thread: first join, then free.
            teko_thread_join(static_cast<TekoThread*>(thread.thread));
            teko_thread_free(static_cast<TekoThread*>(thread.thread));
        });
    }
}

// lv_lock_isr() tries the lock without waiting, so a refusal means that somebody holds it. The
// answer goes to the bool passed as the timer's user data.
void owner_check_cb(lv_timer_t* t) {
    *static_cast<bool*>(lv_timer_get_user_data(t)) = lv_lock_isr() != LV_RESULT_OK;
}

TEST_F(LvTeko, GlobalLockIsOneNonRecursiveMutex) {
    sim_test::run([] {
        lv_init();
        lv_tick_set_cb(teko_get_tick);
        lv_lock();
        // Not recursive: the holder cannot take it again.
        EXPECT_EQ(lv_lock_isr(), LV_RESULT_INVALID);
        bool taken = false;
        // Uses the waiting lv_lock(), so this thread blocks until the holder lets go, instead of
        // failing as the try above does.
        sim_test::spawn("Other", 20, [&] {
            lv_lock();
            taken = true;
            lv_unlock();
        });
        EXPECT_FALSE(taken); // waits while we hold it
        lv_unlock();
        // Lets the other thread take the lock and give it back; the timer handler below needs it
        // free.
        sim_test::run_until_idle();
        EXPECT_TRUE(taken);
        // The timer handler holds the lock while callbacks run.
        bool held_in_callback = false;
        // A period of 0 makes the timer due at the first call of the handler.
        lv_timer_t* t = lv_timer_create(owner_check_cb, 0, &held_in_callback);
        lv_timer_handler();
        EXPECT_TRUE(held_in_callback);
        lv_timer_delete(t);
        lv_deinit();
    });
}

TEST_F(LvTeko, ThreadSyncRemembersOneSignal) {
    sim_test::run([] {
        lv_thread_sync_t sync;
        lv_thread_sync_init(&sync);
        // Signalled before anybody waits: the signal has to be kept for the wait that follows.
        lv_thread_sync_signal(&sync);
        EXPECT_EQ(lv_thread_sync_wait(&sync), LV_RESULT_OK); // at once
        bool woken = false;
        sim_test::spawn("Waiter", 20, [&] {
            lv_thread_sync_wait(&sync);
            woken = true;
        });
        // Time passes with no new signal; if the first wait had not consumed the old one, the
        // waiter would wake here.
        sim_test::advance_ms(100);
        EXPECT_FALSE(woken); // the signal was used up
        // This time the waiter is already blocked, so the signal must wake it and not just be
        // stored.
        lv_thread_sync_signal(&sync);
        sim_test::run_until_idle();
        EXPECT_TRUE(woken);
        EXPECT_EQ(lv_thread_sync_delete(&sync), LV_RESULT_OK);
    });
}

TEST_F(LvTeko, ThreadDeletionAndAssertionsStopTheSystem) {
    EXPECT_CRASH(sim_test::run([] {
                     // An empty handle will do, because the port refuses to delete threads at all.
                     lv_thread_t thread = {};
                     lv_thread_delete(&thread);
                 }),
                 "TekoOsal: Cannot delete threads");
    EXPECT_CRASH(sim_test::run([] {
                     lv_init();
                     // Shows that a failed assertion inside the layer ends in the system's crash
                     // path with its own message.
                     lv_obj_delete(nullptr);
                 }),
                 "LVGL Assert");
}

} // namespace
