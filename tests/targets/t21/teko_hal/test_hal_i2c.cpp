// The I2C master: chunked transactions, acknowledges, deadlines and the bus's holder rules.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_gpio.h>
#include <teko_hal_i2c.h>
#include <teko_hal_resources_pins.h>

#include <sim_gpio.h>
#include <sim_i2c.h>
#include <sim_test.h>

#include <FreeRTOS.h>
#include <task.h>

#include <string>
#include <vector>

namespace {

constexpr uint8_t kCharger = 0xD6;

// A register device: writes set the register pointer then store; reads return from the pointer on.
struct Device {
    std::vector<uint8_t> written;
    uint8_t registers[256] = {};
    uint8_t pointer = 0;
    bool first = true;
    int nack_after = -1; // refuse the byte with this index (counted over the whole run)
    int bytes = 0;

    static const SimI2cDevice* ops() {
        static const SimI2cDevice device = {
            [](void* c, bool) {
                static_cast<Device*>(c)->first = true;
                return true;
            },
            [](void* c, uint8_t byte) {
                auto* d = static_cast<Device*>(c);
                d->written.push_back(byte);
                if(d->bytes++ == d->nack_after) return false;
                if(d->first) {
                    d->pointer = byte;
                    d->first = false;
                } else {
                    d->registers[d->pointer++] = byte;
                }
                return true;
            },
            [](void* c) {
                auto* d = static_cast<Device*>(c);
                return d->registers[d->pointer++];
            },
            nullptr,
        };
        return &device;
    }
};

std::string trace() {
    std::string text;
    int writes = 0, reads = 0;
    auto flush = [&] {
        // Appended piece by piece: GCC 12 at -O3 misreads `"W" + std::string&&` as an overlapping copy.
        if(writes) text.append("W").append(std::to_string(writes)).append(" ");
        if(reads) text.append("R").append(std::to_string(reads)).append(" ");
        writes = reads = 0;
    };
    for(size_t i = 0; i < sim_i2c_trace_count(I2C1); i++) {
        SimI2cEvent event;
        sim_i2c_trace_get(I2C1, i, &event);
        switch(event.kind) {
        case SimI2cEventStart:
            flush();
            text += std::string(event.read ? "Sr" : "Sw") + (event.ack ? " " : "(nack) ");
            break;
        case SimI2cEventWrite:
            writes++;
            break;
        case SimI2cEventRead:
            reads++;
            break;
        case SimI2cEventReload:
            flush();
            text += "reload ";
            break;
        case SimI2cEventStop:
            flush();
            text += "P";
            break;
        }
    }
    flush();
    return text;
}

class I2c : public ::testing::Test {
  protected:
    void SetUp() override {
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_i2c_reset(I2C1);
        teko_hal_bus_init_early();
        sim_i2c_attach(I2C1, kCharger, Device::ops(), &device);
    }

    // Runs `body` as a task with the bus set up and acquired.
    void held(std::function<void()> body) {
        sim_test::run([&] {
            teko_hal_i2c_init_early();
            teko_hal_i2c_acquire(&teko_hal_i2c_handle_1);
            body();
            teko_hal_i2c_release(&teko_hal_i2c_handle_1);
            teko_hal_i2c_deinit_early();
        });
    }

    Device device;
};

TEST_F(I2c, ThreeHundredBytesGoAsOneTransactionInTwoChunks) {
    std::vector<uint8_t> data(300);
    for(size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    bool ok = false;
    held([&] { ok = teko_hal_i2c_tx(&teko_hal_i2c_handle_1, kCharger, data.data(), data.size(), 100); });
    EXPECT_TRUE(ok);
    EXPECT_EQ("Sw W255 reload W45 P", trace());
    EXPECT_EQ(data, device.written);
}

TEST_F(I2c, AnAbsentDeviceFailsAtTheMissingAcknowledge) {
    uint8_t byte = 0;
    bool ok = true;
    TickType_t spent = 0;
    held([&] {
        TickType_t start = xTaskGetTickCount();
        ok = teko_hal_i2c_rx(&teko_hal_i2c_handle_1, 0x52, &byte, 1, 1000);
        spent = xTaskGetTickCount() - start;
    });
    EXPECT_FALSE(ok);
    EXPECT_LT(spent, TickType_t(10)) << "well before the 1000 ms deadline";
    EXPECT_EQ("Sr(nack) P", trace());
    EXPECT_FALSE(sim_i2c_get_flags(I2C1) & (SimI2cFlagStopf | SimI2cFlagNackf)) << "flags cleared for the next";
}

TEST_F(I2c, ARefusedByteFailsTheTransfer) {
    const uint8_t frame[3] = {0x10, 0x20, 0x30};
    for(int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        device = Device{};
        device.nack_after = refused;
        sim_i2c_trace_clear(I2C1);
        bool ok = true;
        held([&] { ok = teko_hal_i2c_tx(&teko_hal_i2c_handle_1, kCharger, frame, sizeof(frame), 100); });
        EXPECT_FALSE(ok) << "even when the refused byte is the last";
        EXPECT_EQ("Sw W" + std::to_string(refused + 1) + " P", trace());
    }
}

TEST_F(I2c, RegisterHelpers) {
    device.registers[0x05] = 0x5A;
    device.registers[0x20] = 0x01;
    device.registers[0x21] = 0x02;
    device.registers[0x22] = 0x03;
    uint8_t value = 0;
    uint8_t memory[3] = {};
    bool ok = true;
    held([&] {
        ok = ok && teko_hal_i2c_write_reg_16(&teko_hal_i2c_handle_1, kCharger, 0x10, 0xBEEF, 50);
        ok = ok && teko_hal_i2c_write_reg_8(&teko_hal_i2c_handle_1, kCharger, 0x12, 0x77, 50);
        ok = ok && teko_hal_i2c_read_reg_8(&teko_hal_i2c_handle_1, kCharger, 0x05, &value, 50);
        ok = ok && teko_hal_i2c_read_mem(&teko_hal_i2c_handle_1, kCharger, 0x20, memory, 3, 50);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(0xBE, device.registers[0x10]) << "high byte first";
    EXPECT_EQ(0xEF, device.registers[0x11]);
    EXPECT_EQ(0x77, device.registers[0x12]);
    EXPECT_EQ(0x5A, value);
    EXPECT_EQ(0x01, memory[0]);
    EXPECT_EQ(0x03, memory[2]);
    EXPECT_EQ("Sw W3 P"
              "Sw W2 P"
              "Sw W1 PSr R1 P"
              "Sw W1 PSr R3 P",
              trace());
}

TEST_F(I2c, PauseResumeAndRestartShapeOneTransaction) {
    const uint8_t head[2] = {0x30, 0xAA};
    const uint8_t tail[1] = {0xBB};
    uint8_t back[2] = {};
    bool ok = true;
    held([&] {
        TekoHalI2cBusHandle* h = &teko_hal_i2c_handle_1;
        ok = ok && teko_hal_i2c_tx_ext(h, kCharger, false, head, 2, TekoHalI2cBeginStart, TekoHalI2cEndPause, 50);
        ok = ok &&
             teko_hal_i2c_tx_ext(h, kCharger, false, tail, 1, TekoHalI2cBeginResume, TekoHalI2cEndAwaitRestart, 50);
        ok = ok && teko_hal_i2c_rx_ext(h, kCharger, false, back, 2, TekoHalI2cBeginRestart, TekoHalI2cEndStop, 50);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ("Sw W2 reload W1 Sr R2 P", trace());
    EXPECT_EQ(0xAA, device.registers[0x30]);
    EXPECT_EQ(0xBB, device.registers[0x31]);
}

TEST_F(I2c, ABusHeldByAnotherMasterTimesOut) {
    sim_i2c_hold_bus(I2C1, true);
    const uint8_t byte = 1;
    bool ok = true;
    TickType_t spent = 0;
    held([&] {
        TickType_t start = xTaskGetTickCount();
        ok = teko_hal_i2c_tx(&teko_hal_i2c_handle_1, kCharger, &byte, 1, 20);
        spent = xTaskGetTickCount() - start;
    });
    EXPECT_FALSE(ok);
    EXPECT_GE(spent, TickType_t(20));
    EXPECT_EQ("", trace()) << "no start while the bus is busy";
}

TEST_F(I2c, AcquireConfiguresAndReleaseParksTheBus) {
    sim_test::run([] {
        teko_hal_i2c_init_early();
        teko_hal_i2c_acquire(&teko_hal_i2c_handle_1);
        EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusI2C1));
        EXPECT_TRUE(sim_i2c_get_enabled(I2C1));
        EXPECT_EQ(0x10F02A89u, sim_i2c_get_timing(I2C1));
        EXPECT_EQ(SimGpioModeAlternate, sim_gpio_get_mode(GPIOB, 9));
        EXPECT_TRUE(sim_gpio_get_open_drain(GPIOB, 8));
        EXPECT_EQ(4, sim_gpio_get_alternate(GPIOB, 8));
        EXPECT_EQ(&teko_hal_i2c_handle_1, teko_hal_i2c_bus_1.current_handle);

        teko_hal_i2c_release(&teko_hal_i2c_handle_1);
        EXPECT_FALSE(teko_hal_bus_is_enabled(TekoHalBusI2C1));
        EXPECT_FALSE(sim_i2c_get_enabled(I2C1));
        EXPECT_EQ(SimGpioModeAnalog, sim_gpio_get_mode(GPIOB, 9));
        EXPECT_TRUE(sim_gpio_read_output(GPIOB) & (1u << 9)) << "latched high";
        EXPECT_EQ(nullptr, teko_hal_i2c_bus_1.current_handle);
    });
}

TEST_F(I2c, MisuseIsFatal) {
    static TekoHalI2cBusHandle other = {&teko_hal_i2c_bus_1, teko_hal_i2c_bus_handle_1_event};
    const uint8_t byte = 0;
    EXPECT_CRASH(held([&] { teko_hal_i2c_tx(&other, kCharger, &byte, 1, 10); }), "teko_check failed");
    EXPECT_CRASH(held([&] { teko_hal_i2c_tx(&teko_hal_i2c_handle_1, kCharger, &byte, 1, 0); }), "teko_check failed");
    EXPECT_CRASH(held([&] { teko_hal_i2c_tx(nullptr, kCharger, &byte, 1, 10); }), "teko_check failed");
    EXPECT_CRASH(held([&] { teko_hal_i2c_release(&other); }), "teko_check failed");
    EXPECT_CRASH(sim_test::run([] {
                     teko_hal_i2c_init_early();
                     teko_hal_i2c_tx(&teko_hal_i2c_handle_1, kCharger, nullptr, 0, 10);
                 }),
                 "teko_check failed");
}

} // namespace
