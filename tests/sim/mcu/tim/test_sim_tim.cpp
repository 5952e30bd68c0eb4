// The timer model as the row scan uses it: compare 1 at its count of every period, its interrupt only while
// enabled, the update event as the DMA trigger that starts TIM8's bursts, all from time without an event per
// period.

#include <gpdma_blocks.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_tim.h>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kTim5Irqn = 48;

class Tim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_gpdma_power_on();
        sim_tim_reset(&sim_tim5);
        sim_tim_reset(&sim_tim8);
        sim_nvic_clear_pending(kTim5Irqn);
        SimTimConfig line{};
        line.prescaler = 15; // 10 MHz
        line.auto_reload = 179; // 18 us a period
        line.master_mode = SimTimMasterUpdate;
        line.channel[0] = SimTimChannel{SimTimOutputToggle, 170, false, false, false};
        sim_tim_set_config(&sim_tim5, &line);
    }
};

TEST_F(Tim, CompareOneFlagsAndInterruptsAtItsCountOfEachPeriod) {
    sim_tim_set_enabled(&sim_tim5, true);
    EXPECT_EQ(sim_tim_get_period_ns(&sim_tim5), 18000u);
    sim_clock_advance_ns(16999);
    EXPECT_FALSE(sim_tim_get_flags(&sim_tim5) & SIM_TIM_CC1IF);
    sim_clock_advance_ns(1);
    EXPECT_TRUE(sim_tim_get_flags(&sim_tim5) & SIM_TIM_CC1IF);
    EXPECT_FALSE(sim_nvic_is_pending(kTim5Irqn)) << "interrupt off";
    // Armed later: the next compare raises the line, not the flag already seen and cleared.
    sim_tim_clear_flags(&sim_tim5, SIM_TIM_CC1IF);
    sim_tim_set_interrupts(&sim_tim5, SIM_TIM_CC1IF);
    sim_clock_advance_ns(17999);
    EXPECT_FALSE(sim_nvic_is_pending(kTim5Irqn));
    sim_clock_advance_ns(1);
    EXPECT_TRUE(sim_nvic_is_pending(kTim5Irqn));
    EXPECT_EQ(sim_tim_get_periods(&sim_tim5), 1u);
    sim_nvic_clear_pending(kTim5Irqn);
    sim_tim_set_interrupts(&sim_tim5, 0);
    sim_clock_advance_ns(100000);
    EXPECT_FALSE(sim_nvic_is_pending(kTim5Irqn));
    EXPECT_EQ(sim_tim_get_periods(&sim_tim5), 7u); // 135 us
}

TEST_F(Tim, UpdatesTriggerTheDmaAndStartTheSlavesBursts) {
    SimTimConfig grey{};
    grey.slave_mode = SimTimSlaveTrigger;
    sim_tim_set_config(&sim_tim8, &grey);
    EXPECT_FALSE(sim_tim_is_counting(&sim_tim8));
    static const uint8_t table[24] = {};
    SimGpdmaConfig config = sim_test::transmit_block(SimGpdmaRequestSpi2Tx, table, 24);
    config.circular = true;
    config.trigger = SimGpdmaTriggerTim5Trgo;
    sim_gpdma_configure(3, &config);
    sim_gpdma_set_control(3, SIM_GPDMA_CCR_EN);
    sim_clock_advance_ns(50000);
    EXPECT_EQ(sim_gpdma_get_remaining(3), 24u) << "no trigger while the timer stands";
    sim_tim_set_enabled(&sim_tim5, true);
    EXPECT_TRUE(sim_tim_is_counting(&sim_tim8));
    sim_clock_advance_ns(24 * 18000 - 1);
    EXPECT_EQ(sim_gpdma_get_remaining(3), 1u);
    sim_clock_advance_ns(1); // the 24th line ends: one pass of the row table
    EXPECT_TRUE(sim_gpdma_get_status(3) & SIM_GPDMA_CSR_TCF);
    sim_tim_set_enabled(&sim_tim5, false);
    EXPECT_FALSE(sim_tim_is_counting(&sim_tim8));
}

} // namespace
