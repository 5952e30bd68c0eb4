/*
 * Switches peripheral clocks and resets through the RCC gate that holds each one's bit. An
 * identifier is looked up in a table of groups, which yields the gate and a one-bit mask, and
 * changes are made inside a critical section. APB peripherals follow a strict cycle: early init
 * leaves them in reset and unclocked, enable demands exactly that state, and reset and disable
 * demand a running peripheral. AHB groups have no such checks, so repeated calls pass. An
 * identifier that names a group itself changes nothing.
 */
#include "teko_hal_bus.h"

#include <core/check.h>
#include <core/critical.h>
#include <sim_rcc.h>

namespace {

struct Group {
    TekoHalBus first; // the group's own identifier, without bits
    TekoHalBus last;
    SimRccGate gate;
    bool apb;
};

// Ranges include both ends. Members must stand in the enum in the order of their register bits,
// since the bit is computed from the position.
constexpr Group kGroups[] = {
    {TekoHalBusAHB1_GRP1, TekoHalBusSRAM1, SimRccGateAhb1, false},
    {TekoHalBusAHB2_GRP1, TekoHalBusSRAM3, SimRccGateAhb2Grp1, false},
    {TekoHalBusAHB3_GRP1, TekoHalBusSRAM4, SimRccGateAhb3, false},
    {TekoHalBusAHB2_GRP2, TekoHalBusSRAM5, SimRccGateAhb2Grp2, false},
    {TekoHalBusAPB1_GRP1, TekoHalBusUSART6, SimRccGateApb1Grp1, true},
    {TekoHalBusAPB1_GRP2, TekoHalBusI2C6, SimRccGateApb1Grp2, true},
    {TekoHalBusAPB2_GRP1, TekoHalBusSAI2, SimRccGateApb2, true},
    {TekoHalBusAPB3_GRP1, TekoHalBusRTCAPB, SimRccGateApb3, true},
};

// Stops the build if an identifier is slipped in at one of these joints or after the last group,
// where the lookup would not find it.
static_assert(TekoHalBusSRAM3 + 1 == TekoHalBusAHB3_GRP1 && TekoHalBusSRAM5 + 1 == TekoHalBusAPB1_GRP1 &&
              TekoHalBusUSART6 + 1 == TekoHalBusAPB1_GRP2 && TekoHalBusRTCAPB + 1 == TekoHalBusMAX);

struct Gate {
    const Group* group; // null for a group identifier
    uint32_t mask;
};

const Group& group_of(TekoHalBus bus) {
    for(const Group& group : kGroups) {
        if(bus >= group.first && bus <= group.last) return group;
    }
    teko_crash();
}

Gate gate_of(TekoHalBus bus) {
    teko_check(bus < TekoHalBusMAX);
    const Group& group = group_of(bus);
    if(bus == group.first) return {nullptr, 0};
    // The group's own identifier takes position 0, so its first member is bit 0: first + 3 gives
    // 1u << 2, mask 0x4.
    return {&group, 1u << (bus - group.first - 1)};
}

uint32_t group_mask(const Group& group) {
    // One bit per member: last = first + 5 gives 0x1F. The distance must stay below 32 for the
    // shift to be defined.
    return (1u << (group.last - group.first)) - 1u;
}

bool clock_on(const Gate& gate) {
    return (sim_rcc_gate_get_enable(gate.group->gate) & gate.mask) != 0;
}

bool in_reset(const Gate& gate) {
    return (sim_rcc_gate_get_reset(gate.group->gate) & gate.mask) != 0;
}

} // namespace

extern "C" {

void teko_hal_bus_init_early(void) {
    TEKO_CRITICAL_ENTER();
    for(const Group& group : kGroups) {
        if(!group.apb) continue;
        sim_rcc_gate_set_reset(group.gate, group_mask(group), true);
        sim_rcc_gate_set_enable(group.gate, group_mask(group), false);
    }
    TEKO_CRITICAL_EXIT();
}

void teko_hal_bus_deinit_early(void) {
    TEKO_CRITICAL_ENTER();
    for(const Group& group : kGroups) {
        if(!group.apb) continue;
        // Leaves the APB peripherals clocked and out of reset, a state in which
        // teko_hal_bus_enable would fail its check.
        sim_rcc_gate_set_enable(group.gate, group_mask(group), true);
        sim_rcc_gate_set_reset(group.gate, group_mask(group), false);
    }
    TEKO_CRITICAL_EXIT();
}

void teko_hal_bus_enable(TekoHalBus bus) {
    Gate gate = gate_of(bus);
    if(!gate.group) return;
    TEKO_CRITICAL_ENTER();
    if(gate.group->apb) teko_check(!clock_on(gate) && in_reset(gate));
    sim_rcc_gate_set_enable(gate.group->gate, gate.mask, true);
    sim_rcc_gate_set_reset(gate.group->gate, gate.mask, false);
    TEKO_CRITICAL_EXIT();
}

void teko_hal_bus_reset(TekoHalBus bus) {
    Gate gate = gate_of(bus);
    if(!gate.group) return;
    TEKO_CRITICAL_ENTER();
    if(gate.group->apb) teko_check(clock_on(gate) && !in_reset(gate));
    sim_rcc_gate_set_reset(gate.group->gate, gate.mask, true);
    sim_rcc_gate_set_reset(gate.group->gate, gate.mask, false);
    TEKO_CRITICAL_EXIT();
}

void teko_hal_bus_disable(TekoHalBus bus) {
    Gate gate = gate_of(bus);
    if(!gate.group) return;
    TEKO_CRITICAL_ENTER();
    if(gate.group->apb) teko_check(clock_on(gate) && !in_reset(gate));
    // Reset goes on before the clock stops, which leaves the state the next enable checks for.
    sim_rcc_gate_set_reset(gate.group->gate, gate.mask, true);
    sim_rcc_gate_set_enable(gate.group->gate, gate.mask, false);
    TEKO_CRITICAL_EXIT();
}

bool teko_hal_bus_is_enabled(TekoHalBus bus) {
    Gate gate = gate_of(bus);
    if(!gate.group) return false;
    return clock_on(gate) && !in_reset(gate);
}

} // extern "C"
