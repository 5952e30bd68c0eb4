#pragma once

// The core runtime's pre-scheduler set-up for test programs, and a fixture base that uses it.

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <gtest/gtest.h>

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
    static void SetUpTestSuite() {
        init_core_once();
    }
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

} // namespace sim_test
