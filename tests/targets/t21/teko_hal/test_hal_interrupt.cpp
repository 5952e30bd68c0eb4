#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_cortex.h>
#include <teko_hal_interrupt.h>

#include <core/kernel.h>
#include <sim_kernel.h>
#include <sim_test.h>

#include <cstring>
#include <string>

namespace {

class Interrupt : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        hal_test::power_on_models();
        teko_hal_cortex_init_early();
        teko_hal_clock_init_early();
        teko_hal_bus_init_early();
        for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
            teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
        }
    }
};

TEST_F(Interrupt, ExceptionNames) {
    struct Case {
        uint8_t number;
        const char* name;
    };
    const Case cases[] = {
        {0, nullptr},
        {1, nullptr},
        {2, "NMI"},
        {4, "MemMgmt"},
        {7, "SecureFault"},
        {8, nullptr},
        {10, nullptr},
        {11, "SVC"},
        {13, nullptr},
        {15, "SysTick"},
        {16, "WWDG"},
        {26, "RCC_S"},
        {27, "EXTI0"},
        {42, "EXTI15"},
        {43, "IWDG"},
        {44, nullptr},
        {45, "GPDMA1_Channel0"},
        {77, "USART1"},
        {95, "SDMMC2"},
        {96, "GPDMA1_Channel8"},
        {108, "TSC"},
        {109, nullptr},
        {110, "RNG"},
        {113, nullptr},
        {114, "LPTIM3"},
        {123, "ICACHE"},
        {124, nullptr},
        {125, nullptr},
        {126, "LPTIM4"},
        {141, "LSECSSD"},
        {142, "USART6"},
        {147, "HSPI1"},
        {148, nullptr},
        {255, nullptr},
    };
    for(const Case& c : cases) {
        const char* name = teko_hal_interrupt_get_name(c.number);
        if(c.name) {
            ASSERT_NE(nullptr, name) << int(c.number);
            EXPECT_STREQ(c.name, name) << int(c.number);
        } else {
            EXPECT_EQ(nullptr, name) << int(c.number) << " " << name;
        }
    }
}

// Every slot with a vector: its line is the one whose vector name is the slot's, and raising it runs the slot.
TEST_F(Interrupt, EachSlotIsDispatchedFromItsOwnLine) {
    const char* const names[TekoHalInterruptIdMax] = {
        "SDMMC1",
        "GPDMA1_Channel0",
        "GPDMA1_Channel1",
        "GPDMA1_Channel2",
        "GPDMA1_Channel3",
        "GPDMA1_Channel4",
        "GPDMA1_Channel5",
        "GPDMA1_Channel6",
        "GPDMA1_Channel7",
        "GPDMA1_Channel8",
        "GPDMA1_Channel9",
        "GPDMA1_Channel10",
        "GPDMA1_Channel11",
        "GPDMA1_Channel12",
        "GPDMA1_Channel13",
        "GPDMA1_Channel14",
        "GPDMA1_Channel15",
        "LPDMA1_Channel0",
        "LPDMA1_Channel1",
        "LPDMA1_Channel2",
        "LPDMA1_Channel3",
        "DMA2D",
        nullptr,
        nullptr,
        "USART1",
        "USART2",
        "USART3",
        "USART6",
        "UART4",
        "UART5",
        "RCC",
        "LPUART1",
        "LPTIM1",
        "LPTIM2",
        "LPTIM3",
        "LPTIM4",
        "UCPD1",
        "OTG_HS",
    };
    static int ran = -1;
    for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
        if(!names[slot]) continue;
        uint32_t irqn = teko_hal_interrupt_irqn[slot];
        EXPECT_STREQ(names[slot], teko_hal_interrupt_get_name(uint8_t(irqn + 16))) << "slot " << slot;
        ran = -1;
        teko_hal_interrupt_set_isr(
            TekoHalInterruptId(slot), [](void* context) { ran = int(reinterpret_cast<intptr_t>(context)); },
            reinterpret_cast<void*>(intptr_t(slot)));
        EXPECT_TRUE(sim_nvic_is_enabled(irqn));
        sim_nvic_set_pending(irqn);
        sim_kernel_take_interrupts();
        EXPECT_EQ(slot, ran);
        teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
        EXPECT_FALSE(sim_nvic_is_enabled(irqn));
    }
}

TEST_F(Interrupt, ControllerPriorityFollowsTheLevelAndTheKernelState) {
    struct Case {
        TekoHalInterruptPriority priority;
        uint8_t level;
    };
    const Case cases[] = {{TekoHalInterruptPriorityLowest, 13},
                          {TekoHalInterruptPriorityLow, 11},
                          {TekoHalInterruptPriorityNormal, 10},
                          {TekoHalInterruptPriorityHighest, 7},
                          {TekoHalInterruptPriorityKamiSama, 4}};
    auto noop = [](void*) {};
    for(const Case& c : cases) {
        teko_hal_interrupt_set_isr_ex(TekoHalInterruptIdUsart2, c.priority, noop, nullptr);
        EXPECT_EQ(c.level, sim_nvic_get_priority(62)) << c.priority;
        teko_hal_interrupt_set_isr(TekoHalInterruptIdUsart2, nullptr, nullptr);
    }

    teko_hal_interrupt_set_isr(TekoHalInterruptIdUsart1, noop, nullptr);
    EXPECT_EQ(4u, sim_nvic_get_priority(61)) << "before the scheduler";
    sim_test::run([&] {
        teko_hal_interrupt_set_isr(TekoHalInterruptIdUsart3, noop, nullptr);
        EXPECT_EQ(10u, sim_nvic_get_priority(63)) << "with the kernel running";
    });
}

TEST_F(Interrupt, SlotsEmptyAndRefill) {
    auto first = [](void* context) { *static_cast<int*>(context) = 1; };
    auto second = [](void* context) { *static_cast<int*>(context) = 2; };
    int value = 0;
    teko_hal_interrupt_set_isr(TekoHalInterruptIdLPTIM1, nullptr, nullptr); // empty already: allowed
    teko_hal_interrupt_set_isr(TekoHalInterruptIdLPTIM1, first, &value);
    teko_hal_interrupt_set_isr(TekoHalInterruptIdLPTIM1, nullptr, nullptr);
    sim_nvic_set_pending(67);
    EXPECT_FALSE(sim_nvic_is_pending(67) && sim_nvic_is_enabled(67));
    teko_hal_interrupt_set_isr(TekoHalInterruptIdLPTIM1, second, &value);
    EXPECT_FALSE(sim_nvic_is_pending(67)) << "installing clears an old pending state";
    sim_nvic_set_pending(67);
    sim_kernel_take_interrupts();
    EXPECT_EQ(2, value);
}

TEST_F(Interrupt, MisuseIsFatal) {
    struct Case {
        const char* name;
        void (*call)();
    };
    static auto noop = [](void*) {};
    const Case cases[] = {
        {"second routine on a slot",
         [] {
             teko_hal_interrupt_set_isr(TekoHalInterruptIdUCPD1, noop, nullptr);
             teko_hal_interrupt_set_isr(TekoHalInterruptIdUCPD1, noop, nullptr);
         }},
        {"slot out of range", [] { teko_hal_interrupt_set_isr(TekoHalInterruptIdMax, noop, nullptr); }},
        {"priority 4",
         [] { teko_hal_interrupt_set_isr_ex(TekoHalInterruptIdRcc, TekoHalInterruptPriority(4), noop, nullptr); }},
        {"priority -4",
         [] { teko_hal_interrupt_set_isr_ex(TekoHalInterruptIdRcc, TekoHalInterruptPriority(-4), noop, nullptr); }},
        {"interrupt on an empty slot", [] { USART6_IRQHandler(); }},
    };
    for(const Case& c : cases) EXPECT_CRASH(c.call(), "teko_check failed") << c.name;
}

TEST_F(Interrupt, TimeInRoutinesIsCounted) {
    teko_hal_clock_init();
    uint32_t before = teko_hal_interrupt_get_time_in_isr_total();
    teko_hal_interrupt_set_isr(
        TekoHalInterruptIdLPTIM2, [](void*) { teko_delay_us(50); }, nullptr);
    for(int n = 0; n < 3; n++) {
        sim_nvic_set_pending(68);
        sim_kernel_take_interrupts();
    }
    uint32_t spent = teko_hal_interrupt_get_time_in_isr_total() - before;
    EXPECT_GE(spent, 3u * 50u * 160u);
    EXPECT_LT(spent, 3u * 60u * 160u);
    EXPECT_EQ(spent, teko_hal_interrupt.counter_time_in_isr_total - before);
}

TEST_F(Interrupt, InitSetsSystemPrioritiesAndFaultHandlers) {
    sim_test::LogCapture log;
    teko_hal_interrupt_init();
    EXPECT_EQ(0u, sim_nvic_get_priority(4));
    EXPECT_TRUE(sim_nvic_is_enabled(4));
    EXPECT_EQ(15u, sim_scb_get_handler_priority(SimScbHandlerPendSv));
    EXPECT_EQ(15u, sim_nvic_get_priority(95));
    EXPECT_TRUE(sim_nvic_is_enabled(95));
    EXPECT_EQ(0u, sim_scb_get_fpu_interrupt_mask());
    EXPECT_TRUE(sim_scb_get_fault_enabled(SimScbHandlerMemManage));
    EXPECT_TRUE(sim_scb_get_fault_enabled(SimScbHandlerBusFault));
    EXPECT_TRUE(sim_scb_get_fault_enabled(SimScbHandlerUsageFault));
    EXPECT_NE(std::string::npos, log.text().find("TekoHalInterrupt")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("Init OK")) << log.text();
}

// The handler runs in interrupt context, where log lines are dropped: its outcome is the security state or the
// reset.
TEST_F(Interrupt, LowSpeedCrystalSecurity) {
    teko_hal_interrupt_init();
    sim_rcc_osc_set(SimRccOscLse, true);
    sim_rcc_lse_css_set(true);
    sim_rcc_inject_lse_failure(false);
    sim_kernel_take_interrupts();
    EXPECT_TRUE(sim_rcc_lse_css_is_on()) << "security back on";
    EXPECT_FALSE(sim_rcc_lse_css_failed());

    EXPECT_EXIT(
        {
            sim_rcc_inject_lse_failure(true);
            sim_kernel_take_interrupts();
        },
        testing::ExitedWithCode(SIM_EXIT_CODE_RESET), "");
}

TEST_F(Interrupt, HighSpeedCrystalFailureResets) {
    sim_rcc_hse_css_set(true);
    NMI_Handler(); // nothing fired: returns
    EXPECT_EXIT(
        {
            teko_log_add_handler(TekoLogHandler{
                [](const uint8_t* data, size_t size, void*) { (void)!write(STDERR_FILENO, data, size); }, nullptr});
            sim_rcc_inject_hse_failure();
            NMI_Handler();
        },
        testing::ExitedWithCode(SIM_EXIT_CODE_RESET), "HSE CSS fired: resetting system");
}

// The fault status words as the processor leaves them, and the report each handler prints.
TEST_F(Interrupt, FaultReportsListTheStatusBitsInOrder) {
    struct Case {
        const char* name;
        uint32_t status;
        uint64_t address;
        void (*handler)();
        const char* report;
    };
    const Case cases[] = {
        {"memory, all bits", 0xBB, 0x20, MemManage_Handler,
         "\r\n\x1b\\[0;31mMem fault:\r\n - lazy stacking for exception entry\r\n - stacking for exception entry\r\n"
         " - unstacking for exception return\r\n - data access violation\r\n - instruction access violation\r\n"
         " -- at 0x00000020\r\n -- NULL pointer dereference\x1b\\[0m\r\n(.|\r|\n)*MemManage"},
        {"memory, stack guard", SIM_SCB_MMFSR_DACCVIOL | SIM_SCB_MMFSR_MMARVALID, 0x20001F40, MemManage_Handler,
         "Mem fault:\r\n - data access violation\r\n -- at 0x20001F40\r\n -- MPU fault, possibly stack overflow"},
        {"memory, no address", SIM_SCB_MMFSR_IACCVIOL, 0, MemManage_Handler,
         "Mem fault:\r\n - instruction access violation\r\n\x1b\\[0m\r\n"},
        {"bus, precise at 0", SIM_SCB_BFSR_PRECISERR | SIM_SCB_BFSR_BFARVALID, 0, BusFault_Handler,
         "\r\n\x1b\\[0;31mBus fault:\r\n - precise data access\r\n -- at 0x00000000\r\n -- NULL pointer "
         "dereference\x1b\\[0m\r\n(.|\r|\n)*BusFault"},
        {"bus, stacking and imprecise", SIM_SCB_BFSR_STKERR | SIM_SCB_BFSR_IMPRECISERR | SIM_SCB_BFSR_IBUSERR, 0,
         BusFault_Handler,
         "Bus fault:\r\n - stacking for exception entry\r\n - imprecise data access\r\n"
         " - instruction\r\n\x1b\\[0m\r\n"},
        {"usage, all bits", 0x031F0000, 0, UsageFault_Handler,
         "\r\n\x1b\\[0;31mUsage fault\r\n - division by zero\r\n - unaligned access\r\n - stack overflow\r\n"
         " - no coprocessor\r\n - invalid PC\r\n - invalid state\r\n - undefined instruction\r\n\x1b\\[0m"
         "(.|\r|\n)*UsageFault"},
        {"hard fault", 0, 0, HardFault_Handler, "\\[CRASH\\].*HardFault"},
        {"floating point", 0, 0, FPU_IRQHandler, "\\[CRASH\\].*FpuFault"},
    };
    for(const Case& c : cases) {
        EXPECT_CRASH(
            {
                sim_scb_latch_fault(c.status, c.address);
                c.handler();
            },
            c.report)
            << c.name;
    }
}

// Host signals raised by firmware code: the sanitizers must not catch them first.
__attribute__((no_sanitize("undefined"))) void write_through_null() {
    volatile int* volatile pointer = nullptr;
    *pointer = 7;
}

__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

// Runs the task's stack into the guard page below it.
volatile int g_depth_limit = 1 << 30;

__attribute__((no_sanitize("address", "undefined"))) int overflow_stack(int depth) {
    volatile char frame[1024];
    frame[0] = char(depth);
    if(depth >= g_depth_limit) return 0;
    return overflow_stack(depth + 1) + frame[0];
}

void run_out_of_stack() {
    (void)overflow_stack(0);
}

TEST_F(Interrupt, HostFaultsOnFirmwareTasksReachTheFaultHandlers) {
    struct Case {
        const char* name;
        bool handlers_on;
        void (*fault)();
        const char* report;
    };
    const Case cases[] = {
        {"write through a null pointer", true, write_through_null,
         "Mem fault:\r\n - data access violation\r\n -- at 0x00000000\r\n -- NULL pointer dereference\x1b\\[0m\r\n"
         "(.|\r|\n)*\\[CRASH\\]\\[ISR MemMgmt\\] MemManage(.|\r|\n)*Rebooting system"},
        {"division by zero", true, divide_by_zero,
         "Usage fault\r\n - division by zero\r\n\x1b\\[0m(.|\r|\n)*\\[CRASH\\]\\[ISR UsageFault\\] UsageFault"},
        {"stack overflow", true, run_out_of_stack,
         "Mem fault:\r\n - data access violation\r\n -- at 0x[0-9A-F]{16}\r\n -- MPU fault, possibly stack overflow"
         "(.|\r|\n)*\\[CRASH\\]\\[ISR MemMgmt\\] MemManage"},
        {"fault handlers not yet enabled", false, write_through_null, "\\[CRASH\\].*HardFault"},
    };
    for(const Case& c : cases) {
        EXPECT_CRASH(
            {
                if(c.handlers_on) teko_hal_interrupt_init();
                sim_test::run([&] { c.fault(); });
            },
            c.report)
            << c.name;
    }
}

} // namespace
