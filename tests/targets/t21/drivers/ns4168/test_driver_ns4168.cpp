// Amplifier driver against the amplifier model: the pulses that select each mode and the switch-off.

#include "driver_test.h"

#include <ns4168/ns4168.h>
#include <sim_ns4168.h>
#include <teko_hal_resources_pins.h>

namespace {

class Ns4168 : public driver_test::Board {};

TEST_F(Ns4168, PowerOnGivesOneRisingEdgePerModeStep) {
    const Ns4168Hpf modes[] = {Ns4168Hpf_28Hz,   Ns4168Hpf_40Hz,   Ns4168Hpf_65Hz,  Ns4168Hpf_120Hz,
                               Ns4168Hpf_240Hz,  Ns4168Hpf_458Hz,  Ns4168Hpf_910Hz, Ns4168Hpf_1820Hz,
                               Ns4168Hpf_3500Hz, Ns4168Hpf_6600Hz, Ns4168Hpf_20Hz};
    sim_test::run([&] {
        NS4168* amp = ns4168_alloc(&gpio_audio_en);
        ns4168_init(amp);
        EXPECT_EQ(sim_gpio_get_mode(&sim_gpio_port_h, 3), SimGpioModeOutput);
        // Attached only after the driver has made the pin an output, so the model starts from a
        // settled line.
        sim_ns4168_attach();
        for(Ns4168Hpf mode : modes) {
            // The model's edge count runs on across the modes, so each round takes the difference.
            const uint32_t edges = sim_ns4168_rising_edges();
            ns4168_power_on(amp, mode);
            // A mode's numeric value is the number of rising edges that selects it.
            EXPECT_EQ(sim_ns4168_rising_edges() - edges, uint32_t(mode));
            EXPECT_EQ(sim_ns4168_get_mode(), uint32_t(mode));
            EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_h, 3));
            ns4168_power_off(amp);
            // The line has to stay low for a while before the model drops the mode; without this
            // the next round could not start from mode 0.
            sim_test::advance_ms(1);
            EXPECT_EQ(sim_ns4168_get_mode(), 0u);
        }
        ns4168_free(amp);
    });
}

TEST_F(Ns4168, PowerOnWaitsForTheAmplifierToSettle) {
    sim_test::run([] {
        NS4168* amp = ns4168_alloc(&gpio_audio_en);
        ns4168_init(amp);
        const uint64_t start = sim_clock_now_ns();
        ns4168_power_on(amp, Ns4168Hpf_120Hz);
        // In nanoseconds: 120,000 + 10,000,000. It is a lower bound, so a longer wait passes too.
        EXPECT_GE(sim_clock_now_ns() - start, 10120000u); // 120 us low, then 10 ms
        ns4168_free(amp);
    });
}

} // namespace
