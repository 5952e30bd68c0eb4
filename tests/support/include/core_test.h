#pragma once

// The core runtime's pre-scheduler set-up for test programs, a fixture base that uses it, and running code on a
// thread of the core runtime.

#include <sim_test.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <gtest/gtest.h>

#include <functional>

namespace sim_test {

/** The log, the reaper queue and the record registry, once per process, whichever suite or benchmark comes
 * first (each test case runs in its own process under ctest, several in one when run by hand). */
inline void init_core_once() {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
    }
    initialised = true;
}

/** A suite on the core runtime; death tests re-execute, since forking a process with task threads hangs. */
class CoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_core_once(); }
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

/** Inside sim_test::run: a stand-in for the start-up thread "Init", which reaps ended threads (at the top
 * priority of the services unless told otherwise). */
inline TaskHandle_t start_reaper(UBaseType_t priority = TekoThreadPriorityHighest) {
    return spawn("Init", priority, [] {
        for(;;) teko_thread_scrub_one(TekoWaitForever);
    });
}

/** Inside sim_test::run: runs `body` on a TekoThread (stdio, event loops and records need one) and returns when
 * it has ended. */
inline void run_as_thread(const std::function<void()>& body, const char* name = "Test", size_t stack_size = 16384,
                          const char* appid = nullptr) {
    TekoThread* thread = teko_thread_alloc_ex(
        name, stack_size,
        [](void* context) -> int32_t {
            (*static_cast<const std::function<void()>*>(context))();
            return 0;
        },
        const_cast<std::function<void()>*>(&body));
    if(appid) teko_thread_set_appid(thread, appid);
    teko_thread_start(thread);
    teko_thread_join(thread);
    teko_thread_free(thread);
}

/** A fresh scheduler in virtual time with a reaper, and `body` on a TekoThread named `name`. */
inline void run_on_thread(const std::function<void()>& body, const char* name = "Test", size_t stack_size = 16384) {
    run([&] {
        start_reaper();
        run_as_thread(body, name, stack_size);
    });
}

} // namespace sim_test
