// Faults injected into a named task: the task itself runs the handler, from whatever it was doing.

#include "sim_context.h"
#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <task.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Reached {
    std::string task;
    SimKernelFault fault;
    SimContext context;
};
// Global because the handler is a plain function with no context argument.
std::vector<Reached> g_reached;

// Runs on the faulted task itself, so asking for the current task's name gives the victim's. It
// must not return: a hang parks the task in a loop that suspends it again after any resume, and a
// crash deletes it.
void handler(SimKernelFault fault) {
    g_reached.push_back({pcTaskGetName(nullptr), fault, sim_context_get()});
    if(fault == SimKernelFaultHang) {
        for(;;) vTaskSuspend(nullptr);
    }
    vTaskDelete(nullptr);
}

void inject_hang(void*) {
    EXPECT_TRUE(sim_kernel_inject_fault("Victim", SimKernelFaultHang));
}

enum class Doing { WaitsForEver, Suspended, ReadyBelowTheInjector, Spinning };

struct Case {
    const char* name;
    Doing doing;
    bool from_device_event; // else from the body task
};

class KernelFaults : public testing::TestWithParam<Case> {
  protected:
    // Both the list and the handler outlive a single case, so each case starts with an empty list
    // and its own handler.
    void SetUp() override {
        g_reached.clear();
        sim_kernel_set_fault_handler(handler);
    }
    void TearDown() override { sim_kernel_set_fault_handler(nullptr); }
};

TEST_P(KernelFaults, TheNamedTaskRunsTheHandlerAndNeverReturnsFromWhatItDid) {
    const Case& c = GetParam();
    // Set only if the victim gets past its blocking call, which a faulted task must never do.
    bool returned = false;
    sim_test::run([&] {
        StaticQueue_t record;
        uint8_t storage[4];
        QueueHandle_t queue = xQueueCreateStatic(1, 4, storage, &record);
        // The body runs at 16. At 20 the victim runs as soon as it is spawned and is already
        // blocked or suspended when the fault comes; at 4 it is still ready and has not reached
        // its receive.
        const UBaseType_t priority = c.doing == Doing::ReadyBelowTheInjector ? 4 : 20;
        sim_test::spawn("Victim", priority, [&] {
            uint32_t value;
            switch(c.doing) {
            case Doing::WaitsForEver:
            case Doing::ReadyBelowTheInjector:
                xQueueReceive(queue, &value, portMAX_DELAY);
                break;
            case Doing::Suspended:
                vTaskSuspend(nullptr);
                break;
            case Doing::Spinning:
                for(;;) (void)xTaskGetTickCount();
            }
            returned = true;
        });
        if(c.from_device_event) {
            // The delay is 5 ms in nanoseconds, so the event falls halfway through the 10 ms that
            // follow and the fault comes from outside any task.
            sim_event_schedule_in(5000000, inject_hang, nullptr);
            sim_test::advance_ms(10);
        } else {
            EXPECT_TRUE(sim_kernel_inject_fault("Victim", SimKernelFaultHang));
            // A victim below the body runs its handler only once the body gives up the CPU.
            sim_test::run_until_idle();
        }
        ASSERT_EQ(g_reached.size(), 1u);
        EXPECT_EQ(g_reached[0].task, "Victim");
        EXPECT_EQ(g_reached[0].fault, SimKernelFaultHang);
        EXPECT_EQ(g_reached[0].context, SimContextTask);
        xQueueSend(queue, &priority, 0); // a hung task takes nothing any more
        sim_test::advance_ms(10);
        // Had the victim gone back to its receive, it would have taken the message; one still
        // waiting proves that it did not.
        EXPECT_EQ(uxQueueMessagesWaiting(queue), 1u);
    });
    EXPECT_FALSE(returned);
}

INSTANTIATE_TEST_SUITE_P(Table, KernelFaults,
                         testing::Values(Case{"WaitsForEverFromAnEvent", Doing::WaitsForEver, true},
                                         Case{"WaitsForEver", Doing::WaitsForEver, false},
                                         Case{"SuspendedFromAnEvent", Doing::Suspended, true},
                                         Case{"ReadyBelowTheInjector", Doing::ReadyBelowTheInjector, false}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(KernelFaultsRefused, UnknownTaskIdleTaskOrNoHandler) {
    g_reached.clear();
    sim_test::run([] {
        sim_kernel_set_fault_handler(nullptr);
        // The task exists here, so the refusal can only come from the missing handler. The two
        // below have a handler and fail on the name instead.
        EXPECT_FALSE(sim_kernel_inject_fault("Test", SimKernelFaultCrash));
        sim_kernel_set_fault_handler(handler);
        EXPECT_FALSE(sim_kernel_inject_fault("Nobody", SimKernelFaultCrash));
        EXPECT_FALSE(sim_kernel_inject_fault(configIDLE_TASK_NAME, SimKernelFaultCrash));
        std::vector<std::string> names;
        sim_kernel_for_each_task(
            [](const char* name, const char* state, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + " " + state);
            },
            &names);
        EXPECT_NE(std::find(names.begin(), names.end(), "Test running"), names.end());
        // The running task itself takes a crash at its next kernel call.
        sim_test::spawn("Self", 20, [] {
            // Injecting into oneself returns normally; the handler takes over in the delay that
            // follows, so the failure after it must stay unreached.
            EXPECT_TRUE(sim_kernel_inject_fault("Self", SimKernelFaultCrash));
            vTaskDelay(1);
            ADD_FAILURE() << "returned from the call after the crash";
        });
        sim_test::advance_ms(5);
    });
    sim_kernel_set_fault_handler(nullptr);
    // One entry in all: the three refused injections must not have reached the handler.
    ASSERT_EQ(g_reached.size(), 1u);
    EXPECT_EQ(g_reached[0].task, "Self");
    EXPECT_EQ(g_reached[0].fault, SimKernelFaultCrash);
}

} // namespace
