/*
 * Checks the simulated kernel's basics: a higher-priority task runs to its end inside the call
 * that spawns it, before its creator goes on, and a delay of 100 ticks moves the tick count by
 * exactly 100.
 */
#include "sim_test.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <semphr.h>
#include <task.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KernelSmoke, CreateAndDelay) {
    std::vector<std::string> trace;
    sim_test::run(
        [&] {
            trace.push_back("body");
            sim_test::spawn("High", 20, [&] { trace.push_back("high"); });
            trace.push_back("after");
            TickType_t start = xTaskGetTickCount();
            vTaskDelay(100);
            EXPECT_EQ(xTaskGetTickCount() - start, 100u);
        },
        {.priority = 4});
    EXPECT_EQ(trace, (std::vector<std::string>{"body", "high", "after"}));
}

} // namespace
