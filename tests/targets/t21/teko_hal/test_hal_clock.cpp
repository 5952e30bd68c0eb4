/*
 * Follows the chip from the 4 MHz start through the clock tree to 160 MHz, then to the jump into
 * another image. The fixture runs the early core, clock and bus steps, and tests that need the
 * full tree call teko_hal_clock_init themselves. Speed is measured by comparing the cycle counter
 * with simulated time, and the rest is read back from the register models. Fatal paths and jumps
 * run in child processes, since they end the process.
 */
#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_cortex.h>
#include <teko_hal_cpu.h>
#include <teko_hal_os.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Clock : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        hal_test::power_on_models();
        teko_hal_cortex_init_early();
        teko_hal_clock_init_early();
        teko_hal_bus_init_early();
    }
};

// Advances simulated time by 1,000,000 ns and counts cycles, about 4000 at 4 MHz. The unsigned
// subtraction stays right even if the counter wraps between the two reads.
uint32_t cycles_over_one_ms() {
    uint32_t start = teko_hal_cpu_get_cycle_count();
    sim_clock_advance_ns(1000000);
    return teko_hal_cpu_get_cycle_count() - start;
}

TEST_F(Clock, CoreRunsAt4MHzUntilTheTreeIsUpThenAt160MHz) {
    SimSysTick tick{};
    sim_scb_systick_get(&tick);
    EXPECT_EQ(4u, teko_hal_cpu_get_cycles_per_us());
    EXPECT_TRUE(tick.enabled);
    EXPECT_FALSE(tick.interrupt);
    // SysTick counts from the reload value down to 0, so a period is reload + 1 cycles: 3999 gives
    // 4000 cycles, or 1 ms at 4 MHz. At 160 MHz the same period needs 159999.
    EXPECT_EQ(3999u, tick.reload);
    // One read of the counter costs a quantum (1 us) of virtual time.
    EXPECT_NEAR(4000, double(cycles_over_one_ms()), 4);

    sim_test::LogCapture log;
    teko_hal_clock_init();

    sim_scb_systick_get(&tick);
    EXPECT_EQ(160u, teko_hal_cpu_get_cycles_per_us());
    EXPECT_TRUE(tick.interrupt);
    EXPECT_EQ(159999u, tick.reload);
    // The tolerance is again 1 us, which is now 160 cycles.
    EXPECT_NEAR(160000, double(cycles_over_one_ms()), 160);
    EXPECT_EQ(SimRccSysclkPll1, sim_rcc_sysclk_get_status());
    EXPECT_EQ(160000000u, sim_rcc_sysclk_hz());
    EXPECT_EQ(4u, sim_rcc_flash_get_latency());
    EXPECT_EQ(1u, sim_rcc_pwr_get_voltage_range());
    EXPECT_TRUE(sim_rcc_pwr_get_io2_valid());
    EXPECT_TRUE(sim_rcc_osc_is_ready(SimRccOscLse));
    EXPECT_EQ(0u, sim_rcc_lse_get_drive());
    EXPECT_TRUE(sim_rcc_lse_get_system_path());
    EXPECT_TRUE(sim_rcc_osc_is_ready(SimRccOscHsi16));
    EXPECT_TRUE(sim_rcc_osc_is_ready(SimRccOscMsik));
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusSYSCFG));
    // A divider of 1 on every bus means that the buses run at the full 160 MHz system clock.
    for(int bus = 0; bus < SimRccBusCount; bus++) EXPECT_EQ(1u, sim_rcc_get_divider(SimRccBus(bus)));
    EXPECT_NE(std::string::npos, log.text().find("TekoHalClock")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("Init OK")) << log.text();
}

TEST_F(Clock, KernelClocksOfCardAndAudioArePll1P) {
    // The frequency query is fatal before the tree is up, so the full init has to come first.
    teko_hal_clock_init();
    EXPECT_EQ(160000000u, teko_hal_clock_get_freq(TekoHalClockHwSdMmc12));
    EXPECT_EQ(160000000u, teko_hal_clock_get_freq(TekoHalClockHwSAI1));
}

TEST_F(Clock, UnexpectedKernelClockConfigurationIsFatal) {
    struct Case {
        const char* name;
        void (*call)();
        const char* text;
    };
    const Case cases[] = {
        {"before the clock tree", [] { teko_hal_clock_get_freq(TekoHalClockHwSdMmc12); }, "teko_check failed"},
        {"audio block on the 16 MHz oscillator",
         [] {
             teko_hal_clock_init();
             // The source is switched after a good init, so the query must look at the current
             // selection and refuse it, not return the usual 160 MHz.
             sim_rcc_kernel_select(SimRccKernelSai1, SimRccKernelSourceHsi16);
             teko_hal_clock_get_freq(TekoHalClockHwSAI1);
         },
         "teko_check failed"},
        {"unknown peripheral",
         [] {
             teko_hal_clock_init();
             teko_hal_clock_get_freq(TekoHalClockHW(2));
         },
         "Unknown hardware"},
    };
    for(const Case& c : cases) EXPECT_CRASH(c.call(), c.text) << c.name;
}

TEST_F(Clock, CoreStartUpRestartsTheCycleCounterAndSetsTheCache) {
    // 5 ms at 4 MHz puts about 20000 cycles on the counter, so a value below 100 can only come
    // from a restart. The limit leaves room for the cycles that the read itself costs.
    sim_clock_advance_ns(5000000);
    teko_hal_cortex_init_early();
    EXPECT_LT(teko_hal_cpu_get_cycle_count(), 100u);
    EXPECT_TRUE(sim_scb_get_trace());
    EXPECT_TRUE(sim_scb_get_debug_monitor());
    EXPECT_TRUE(sim_scb_get_cycle_counter());
    EXPECT_TRUE(sim_rcc_flash_get_prefetch());
    EXPECT_TRUE(sim_scb_icache_is_on());
    EXPECT_EQ(SimScbCacheModeDirect, sim_scb_icache_get_mode());
}

TEST_F(Clock, JumpTargets) {
    EXPECT_EQ(0x0BF90000u, teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpDFU));
    EXPECT_EQ(0x20000000u, teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpSRAM));
    EXPECT_EQ(0x08000000u, teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpFlash));
    EXPECT_CRASH(teko_hal_cortex_resolve_jump_address(TekoHalCortexJumpType(3)), "Invalid parameter");
}

// The jump hands over a quiet chip: interrupts masked, SysTick stopped, every line off and clear, the dead-battery
// behaviour back, the cache off, the vector table at the target.
void check_chip_at_jump(uint32_t address) {
    SimSysTick tick{};
    sim_scb_systick_get(&tick);
    bool lines_quiet = true;
    for(uint32_t line = 0; line < SIM_NVIC_LINES; line++) {
        // One line that is still enabled or pending is enough to fail; either could fire in the
        // target's code.
        if(sim_nvic_is_enabled(line) || sim_nvic_is_pending(line)) lines_quiet = false;
    }
    // Exactly one cache invalidation is expected, counted from power-on.
    bool quiet = sim_cpu_get_primask() && !tick.enabled && lines_quiet &&
                 !sim_rcc_pwr_get_ucpd_dead_battery_disabled() && !sim_scb_icache_is_on() &&
                 sim_scb_icache_get_invalidations() == 1 && sim_scb_get_vtor() == address;
    // This runs in the death-test child, so the verdict travels as text. The parent's pattern has
    // "quiet" directly after the address and does not match "NOT quiet".
    std::fprintf(stderr, "jump to %08x %s\n", address, quiet ? "quiet" : "NOT quiet");
}

// The chip is made noisy first, with an enabled line, a pending line and the dead-battery setting
// changed, so the quiet state has to be the jump's work. The handler returns, which leads on to
// the "Jump failed" crash.
TEST_F(Clock, JumpQuietsTheChipAndFailsWhenTheTargetReturns) {
    EXPECT_CRASH(
        {
            sim_nvic_enable_irq(61);
            sim_nvic_set_pending(100);
            sim_rcc_pwr_set_ucpd_dead_battery_disabled(true);
            teko_hal_cortex_set_jump_handler(check_chip_at_jump);
            teko_hal_cortex_jump(TekoHalCortexJumpDFU);
        },
        "jump to 0bf90000 quiet(.|\n)*Jump failed");
}

// The handler of the previous test was installed only in its child process. Without one the jump
// ends the process, and the exit code is the base plus the target's number.
TEST_F(Clock, JumpLeavesTheSimulatorWithTheTargetsExitCode) {
    EXPECT_EXIT(teko_hal_cortex_jump(TekoHalCortexJumpSRAM),
                testing::ExitedWithCode(TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE + TekoHalCortexJumpSRAM), "");
}

TEST_F(Clock, OsInitAnnouncesItself) {
    sim_test::LogCapture log;
    teko_hal_os_init();
    EXPECT_NE(std::string::npos, log.text().find("TekoHalOs")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("Init OK")) << log.text();
}

} // namespace
