/*
 * Exercises the bus enable, disable and reset calls against the simulated gate registers. The
 * tests snapshot the enable and reset words of every gate before and after a call and compare
 * whole arrays, so a stray bit in an unrelated register fails too. APB peripherals need
 * teko_hal_bus_init_early first and then follow a strict enable and disable order, while AHB
 * peripherals may be called in any order. Misuse is checked in death-test children, so a crash
 * leaves the parent's registers as they were.
 */
#include <hal_test.h>

#include <teko_hal_bus.h>

#include <array>

namespace {

class Bus : public ::testing::Test {
  protected:
    void SetUp() override { hal_test::power_on_models(); }
};

// The index is the SimRccGate value, so a test can address one register's word with the gate named
// in its case.
std::array<uint32_t, SimRccGateCount> enables() {
    std::array<uint32_t, SimRccGateCount> words{};
    for(int gate = 0; gate < SimRccGateCount; gate++) words[gate] = sim_rcc_gate_get_enable(SimRccGate(gate));
    return words;
}

std::array<uint32_t, SimRccGateCount> resets() {
    std::array<uint32_t, SimRccGateCount> words{};
    for(int gate = 0; gate < SimRccGateCount; gate++) words[gate] = sim_rcc_gate_get_reset(SimRccGate(gate));
    return words;
}

// bit is a position, not a mask: RNG has bit 15, which the test turns into 1u << 15 = 0x8000.
struct GateCase {
    TekoHalBus bus;
    SimRccGate gate;
    uint32_t bit;
};

// First, last and a middle member of every register group.
constexpr GateCase kGates[] = {
    {TekoHalBusGPDMA1, SimRccGateAhb1, 0},      {TekoHalBusSRAM1, SimRccGateAhb1, 13},
    {TekoHalBusGPIOA, SimRccGateAhb2Grp1, 0},   {TekoHalBusRNG, SimRccGateAhb2Grp1, 15},
    {TekoHalBusSRAM3, SimRccGateAhb2Grp1, 22},  {TekoHalBusLPGPIO1, SimRccGateAhb3, 0},
    {TekoHalBusSRAM4, SimRccGateAhb3, 7},       {TekoHalBusFSMC, SimRccGateAhb2Grp2, 0},
    {TekoHalBusSRAM5, SimRccGateAhb2Grp2, 4},   {TekoHalBusTIM2, SimRccGateApb1Grp1, 0},
    {TekoHalBusUSART6, SimRccGateApb1Grp1, 15}, {TekoHalBusI2C4, SimRccGateApb1Grp2, 0},
    {TekoHalBusI2C6, SimRccGateApb1Grp2, 5},    {TekoHalBusTIM1, SimRccGateApb2, 0},
    {TekoHalBusSAI2, SimRccGateApb2, 8},        {TekoHalBusSYSCFG, SimRccGateApb3, 0},
    {TekoHalBusRTCAPB, SimRccGateApb3, 10},
};

TEST_F(Bus, EachIdentifierDrivesItsOwnGateBits) {
    teko_hal_bus_init_early();
    for(const GateCase& c : kGates) {
        SCOPED_TRACE(testing::Message() << "bus " << c.bus);
        auto enable_before = enables();
        auto reset_before = resets();
        // Early init leaves the AHB reset bits at 0, so they are set by hand here; otherwise
        // enable would have no reset to release and the check below would prove nothing for AHB.
        if(c.gate < SimRccGateApb1Grp1) sim_rcc_gate_set_reset(c.gate, 1u << c.bit, true);

        teko_hal_bus_enable(c.bus);
        auto enable_after = enables();
        auto reset_after = resets();
        // The expectation is the earlier snapshot with one bit moved. For SAI2, bit 8, the APB2
        // enable word gains 0x100 and its reset word goes from 0x1FF to 0xFF.
        enable_before[c.gate] |= 1u << c.bit;
        reset_before[c.gate] &= ~(1u << c.bit);
        EXPECT_EQ(enable_before, enable_after);
        EXPECT_EQ(reset_before, reset_after);
        EXPECT_TRUE(teko_hal_bus_is_enabled(c.bus));

        // The pulse counter is compared with its own earlier value, because a completed reset
        // leaves no trace in the reset word. The peripheral must stay enabled through the pulse.
        uint32_t pulses = sim_rcc_gate_get_reset_count(c.gate, c.bit);
        teko_hal_bus_reset(c.bus);
        EXPECT_EQ(pulses + 1, sim_rcc_gate_get_reset_count(c.gate, c.bit));
        EXPECT_TRUE(teko_hal_bus_is_enabled(c.bus));

        teko_hal_bus_disable(c.bus);
        EXPECT_FALSE(sim_rcc_gate_get_enable(c.gate) & (1u << c.bit));
        // Disabling also puts the peripheral back in reset, for AHB as well as APB. The next round
        // therefore takes fresh snapshots.
        EXPECT_TRUE(sim_rcc_gate_get_reset(c.gate) & (1u << c.bit));
    }
}

TEST_F(Bus, EarlyInitHoldsEveryApbPeripheralInResetAndDeinitReleasesThem) {
    teko_hal_bus_init_early();
    teko_hal_bus_enable(TekoHalBusGPIOA);
    teko_hal_bus_enable(TekoHalBusUSART1);
    // The second call runs with one AHB and one APB peripheral enabled: USART1 must lose its clock
    // and go back into reset, GPIOA must keep its clock.
    teko_hal_bus_init_early();
    // Bits of the groups: APB1 first register 16 peripherals, second 6, APB2 9, APB3 11.
    const std::array<uint32_t, SimRccGateCount> held = {0, 0, 0, 0, 0xFFFF, 0x3F, 0x1FF, 0x7FF};
    EXPECT_EQ(held, resets());
    EXPECT_EQ(1u, sim_rcc_gate_get_enable(SimRccGateAhb2Grp1)) << "AHB gates are left alone";
    EXPECT_EQ(0u, sim_rcc_gate_get_enable(SimRccGateApb2));

    teko_hal_bus_deinit_early();
    const std::array<uint32_t, SimRccGateCount> none{};
    EXPECT_EQ(none, resets());
    // After release every APB3 gate is enabled, so the enable word equals the full mask 0x7FF that
    // was held in reset before.
    EXPECT_EQ(held[SimRccGateApb3], sim_rcc_gate_get_enable(SimRccGateApb3));
}

TEST_F(Bus, GroupIdentifiersChangeNothing) {
    teko_hal_bus_init_early();
    const TekoHalBus groups[] = {TekoHalBusAHB1_GRP1, TekoHalBusAHB2_GRP1, TekoHalBusAHB3_GRP1, TekoHalBusAHB2_GRP2,
                                 TekoHalBusAPB1_GRP1, TekoHalBusAPB1_GRP2, TekoHalBusAPB2_GRP1, TekoHalBusAPB3_GRP1};
    auto enable_before = enables();
    auto reset_before = resets();
    // Enable and disable are each called twice because a repeated call on an APB peripheral is
    // fatal; a group identifier must pass through without that check and without touching a
    // register.
    for(TekoHalBus group : groups) {
        teko_hal_bus_enable(group);
        teko_hal_bus_enable(group);
        teko_hal_bus_reset(group);
        teko_hal_bus_disable(group);
        teko_hal_bus_disable(group);
    }
    EXPECT_EQ(enable_before, enables());
    EXPECT_EQ(reset_before, resets());
}

// The same sequences that stop the system on APB are accepted here: enabling twice, disabling what
// was not enabled and resetting while disabled.
TEST_F(Bus, AhbPeripheralsHaveNoStateRequirement) {
    teko_hal_bus_enable(TekoHalBusGPIOB);
    teko_hal_bus_enable(TekoHalBusGPIOB);
    teko_hal_bus_disable(TekoHalBusSDMMC1);
    teko_hal_bus_reset(TekoHalBusSDMMC1);
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusGPIOB));
}

TEST_F(Bus, MisuseOfApbGatesAndIdentifiersIsFatal) {
    struct Case {
        const char* name;
        void (*call)();
    };
    // Each entry runs in its own child process and starts from the state SetUp left, so the APB
    // cases repeat the early init themselves.
    const Case cases[] = {
        {"enable twice",
         [] {
             teko_hal_bus_init_early();
             teko_hal_bus_enable(TekoHalBusUSART1);
             teko_hal_bus_enable(TekoHalBusUSART1);
         }},
        {"reset while disabled",
         [] {
             teko_hal_bus_init_early();
             teko_hal_bus_reset(TekoHalBusI2C1);
         }},
        {"disable twice",
         [] {
             teko_hal_bus_init_early();
             teko_hal_bus_enable(TekoHalBusSPI1);
             teko_hal_bus_disable(TekoHalBusSPI1);
             teko_hal_bus_disable(TekoHalBusSPI1);
         }},
        {"identifier out of range", [] { teko_hal_bus_enable(TekoHalBusMAX); }},
    };
    for(const Case& c : cases) {
        EXPECT_CRASH(c.call(), "teko_check failed") << c.name;
    }
}

} // namespace
