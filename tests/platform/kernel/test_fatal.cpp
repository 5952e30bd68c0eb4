// Misuse that stops the system, and the reports that replace a hang.

#include "sim_cpu.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <semphr.h>
#include <task.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

class KernelFatal : public testing::Test {
  protected:
    // The threadsafe style starts the test binary afresh for each death test, instead of forking a
    // process whose other threads would be missing in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct BlockingCase {
    const char* name;
    std::function<void(SemaphoreHandle_t)> misuse;
    const char* message;
};

void block_in_interrupt(SemaphoreHandle_t semaphore) {
    // The interrupt handler captures nothing, so the semaphore reaches it through a static.
    static SemaphoreHandle_t s;
    s = semaphore;
    sim_test::set_irq(9, [] { xSemaphoreTake(s, 10); });
    sim_test::raise_irq(9);
}

void block_in_critical_section(SemaphoreHandle_t semaphore) {
    taskENTER_CRITICAL();
    xSemaphoreTake(semaphore, 10);
}

void block_while_suspended(SemaphoreHandle_t) {
    vTaskSuspendAll();
    vTaskDelay(1);
}

void block_with_interrupts_masked(SemaphoreHandle_t semaphore) {
    sim_cpu_disable_irq();
    xSemaphoreTake(semaphore, portMAX_DELAY);
}

TEST_F(KernelFatal, BlockingWhereNothingMaySwitchStopsTheSystem) {
    const BlockingCase cases[] = {
        {"interrupt", block_in_interrupt, "blocking call in an interrupt"},
        {"critical", block_in_critical_section, "blocking call in a critical section"},
        {"suspended", block_while_suspended, "blocking call with the scheduler suspended"},
        {"masked", block_with_interrupts_masked, "blocking call with interrupts masked"},
    };
    for(const BlockingCase& c : cases) {
        // Each misuse ends the process, so each runs in a child of its own. The binary semaphore
        // is created empty, so a take with a timeout really has to wait.
        EXPECT_DEATH(sim_test::run([&] {
                         StaticSemaphore_t record;
                         c.misuse(xSemaphoreCreateBinaryStatic(&record));
                     }),
                     c.message)
            << c.name;
    }
}

// Only waiting is forbidden in these places: the take of an empty semaphore fails at once, and the
// give with the scheduler suspended succeeds.
TEST_F(KernelFatal, ZeroTimeoutsStayLegalWhereBlockingIsNot) {
    sim_test::run([] {
        StaticSemaphore_t record;
        SemaphoreHandle_t semaphore = xSemaphoreCreateBinaryStatic(&record);
        taskENTER_CRITICAL();
        EXPECT_EQ(xSemaphoreTake(semaphore, 0), pdFAIL);
        taskEXIT_CRITICAL();
        vTaskSuspendAll();
        EXPECT_EQ(xSemaphoreGive(semaphore), pdPASS);
        xTaskResumeAll();
    });
}

TEST_F(KernelFatal, ATaskThatNeverCallsTheKernelIsReportedByName) {
    EXPECT_EXIT(
        {
            setenv("SIM_STALL_SECONDS", "1", 1);
            sim_test::run([] {
                // At 20 the spinner outranks the body task at 16, which therefore never gets the
                // CPU back.
                sim_test::spawn("Spinner", 20, [] {
                    // Volatile keeps the compiler from dropping a loop that has no visible effect.
                    volatile uint64_t n = 0;
                    for(;;) n = n + 1;
                });
            });
        },
        testing::ExitedWithCode(SIM_EXIT_CODE_STALL), "task \"Spinner\" ran for 1 s without a kernel call");
}

TEST_F(KernelFatal, ASystemWhereEveryTaskWaitsForEverIsReported) {
    EXPECT_EXIT(
        {
            setenv("SIM_STALL_SECONDS", "1", 1);
            sim_test::run([] {
                StaticSemaphore_t record;
                SemaphoreHandle_t semaphore = xSemaphoreCreateBinaryStatic(&record);
                // FreeRTOS builds semaphores on queues, which is why the report speaks of a queue
                // receive. Nobody gives this one, so no task can ever run again.
                xSemaphoreTake(semaphore, portMAX_DELAY);
            });
        },
        testing::ExitedWithCode(SIM_EXIT_CODE_STALL),
        "every task waits for ever(.|\n)*task \"Test\" priority 16 blocked on a queue receive");
}

} // namespace
