// SPI1 with its software chip select: the back display's preset, selection around a holder, transmission.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_resources_pins.h>
#include <teko_hal_spi.h>

#include <sim_gpio.h>
#include <sim_spi.h>
#include <sim_test.h>

#include <vector>

namespace {

// The display controller: takes bytes only while selected.
std::vector<uint8_t> g_received;

// Chip select is active low, so a byte clocked while pin 6 is high is dropped here and never
// reaches g_received.
void receive(void*, uint8_t byte) {
    if(!sim_gpio_get_level(GPIOA, 6)) g_received.push_back(byte);
}

class Spi : public ::testing::Test {
  protected:
    // g_received outlives each fixture object, so it is emptied here; otherwise bytes from an
    // earlier test would show up in the comparison.
    void SetUp() override {
        hal_test::power_on_models();
        sim_gpio_reset();
        sim_spi_reset(SPI1);
        teko_hal_bus_init_early();
        g_received.clear();
        sim_spi_set_receiver(SPI1, receive, nullptr);
    }
};

TEST_F(Spi, HandleInitParksChipSelectHighAndRoutesThePins) {
    sim_test::run([] { teko_hal_spi_config_init_early(); });
    EXPECT_EQ(SimGpioModeOutput, sim_gpio_get_mode(GPIOA, 6));
    EXPECT_TRUE(sim_gpio_get_level(GPIOA, 6)) << "deselected";
    EXPECT_EQ(SimGpioPullUp, sim_gpio_get_pull(GPIOA, 6));
    for(uint8_t pin : {5, 7}) {
        EXPECT_EQ(SimGpioModeAlternate, sim_gpio_get_mode(GPIOA, pin));
        EXPECT_EQ(5, sim_gpio_get_alternate(GPIOA, pin));
        EXPECT_EQ(GpioSpeedMedium, sim_gpio_get_speed(GPIOA, pin));
    }
    // After deinit the pin is no longer driven. The pull-up has to stay so that the select line
    // still rests at the deselected level.
    teko_hal_spi_bus_handle_deinit(&teko_hal_spi_bus_handle_back_display);
    EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(GPIOA, 6));
    EXPECT_EQ(SimGpioPullUp, sim_gpio_get_pull(GPIOA, 6));
}

TEST_F(Spi, AHolderSendsToTheSelectedDevice) {
    const uint8_t frame[] = {0xAE, 0x15, 0x00, 0x4F};
    // The bus is observed in three stages, before, during and after holding it; the expectations
    // inside the lambda depend on that order.
    sim_test::run([&] {
        teko_hal_spi_config_init_early();
        teko_hal_spi_acquire(&teko_hal_spi_bus_handle_back_display);
        EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusSPI1));
        EXPECT_TRUE(sim_spi_is_started(SPI1));
        SimSpiConfig config;
        sim_spi_get_config(SPI1, &config);
        EXPECT_EQ(1u, config.mode);
        EXPECT_EQ(1u, config.transfer_dir) << "transmit only";
        EXPECT_EQ(8u, config.data_width);
        EXPECT_EQ(1u, config.clk_polarity);
        EXPECT_EQ(1u, config.clk_phase);
        EXPECT_EQ(2u, config.baud_prescaler);
        EXPECT_EQ(0u, config.crc_enabled);

        EXPECT_TRUE(teko_hal_spi_bus_tx(&teko_hal_spi_bus_handle_back_display, frame, sizeof(frame), 0));
        teko_hal_spi_release(&teko_hal_spi_bus_handle_back_display);
        // Release must undo what acquire did: bus off, controller disabled, select high and no
        // holder recorded. The second acquire below can only succeed from that state.
        EXPECT_FALSE(teko_hal_bus_is_enabled(TekoHalBusSPI1));
        EXPECT_FALSE(sim_spi_get_enabled(SPI1));
        EXPECT_TRUE(sim_gpio_get_level(GPIOA, 6));
        EXPECT_EQ(nullptr, teko_hal_spi_bus_1.current_handle);

        // A second holder gets the bus back.
        teko_hal_spi_acquire(&teko_hal_spi_bus_handle_back_display);
        teko_hal_spi_release(&teko_hal_spi_bus_handle_back_display);
    });
    // The second holder sends nothing, so exactly the four bytes of frame must be here. A byte
    // sent while deselected would be missing, and a repeated one would make the list longer.
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + sizeof(frame)), g_received);
}

TEST_F(Spi, PresetIsIgnoredWhileTheControllerRuns) {
    // A copy of the preset with one field changed. The preset's prescaler reads back as 2, so 64
    // can only come from this configuration.
    TekoHalSpiBusCfg other = teko_hal_spi_preset_back_display;
    other.baud_prescaller = 64;
    sim_spi_set_enabled(SPI1, true);
    teko_hal_spi_bus_set_config(SPI1, &other);
    SimSpiConfig config;
    sim_spi_get_config(SPI1, &config);
    EXPECT_NE(64u, config.baud_prescaler);
    // The same call is repeated with the controller off, which shows that the enable state blocked
    // the first attempt and not the value.
    sim_spi_set_enabled(SPI1, false);
    teko_hal_spi_bus_set_config(SPI1, &other);
    sim_spi_get_config(SPI1, &config);
    EXPECT_EQ(64u, config.baud_prescaler);
}

TEST_F(Spi, MisuseIsFatal) {
    // Static storage lets the lambdas below use the byte without a capture.
    static const uint8_t byte = 0;
    // Initialises the handles before the body runs, so that a crash in the body comes from the
    // misuse and not from a missing init.
    auto with_bus = [](auto body) {
        sim_test::run([&] {
            teko_hal_spi_config_init_early();
            body();
        });
    };
    // Sending without acquiring first.
    EXPECT_CRASH(with_bus([] { teko_hal_spi_bus_tx(&teko_hal_spi_bus_handle_back_display, &byte, 1, 0); }),
                 "teko_check failed");
    // Holding the bus but sending zero bytes; the pointer is valid, so the length alone is at
    // fault.
    EXPECT_CRASH(with_bus([] {
                     teko_hal_spi_acquire(&teko_hal_spi_bus_handle_back_display);
                     teko_hal_spi_bus_tx(&teko_hal_spi_bus_handle_back_display, &byte, 0, 0);
                 }),
                 "teko_check failed");
    // The reverse case: a length of one with no data behind it.
    EXPECT_CRASH(with_bus([] {
                     teko_hal_spi_acquire(&teko_hal_spi_bus_handle_back_display);
                     teko_hal_spi_bus_tx(&teko_hal_spi_bus_handle_back_display, nullptr, 1, 0);
                 }),
                 "teko_check failed");
    // Releasing a bus that nobody holds.
    EXPECT_CRASH(with_bus([] { teko_hal_spi_release(&teko_hal_spi_bus_handle_back_display); }), "teko_check failed");
    EXPECT_CRASH(teko_hal_spi_bus_init(nullptr), "teko_check failed");
    EXPECT_CRASH(teko_hal_spi_bus_handle_init(nullptr), "teko_check failed");
}

} // namespace
