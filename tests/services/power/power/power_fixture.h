/*
 * Boots a simulated board with the power service running and collects what the service causes:
 * published events, power switch values from the charger model and command output. A test may
 * first replace the battery and source set-up, then calls run(), which stores a hook and hands
 * control to boot(). The hook brings up the models, starts the service and subscribes to its
 * events, after which the test body receives the service's handle. Events arrive through a
 * callback, so they are written and read under a mutex.
 */
#pragma once

// The board of the power service's tests: the charger model with its battery, the USB-C source on UCPD1 and the
// storage service on the card, the power service started before storage as the start-up table orders them.

#include <storage_board.h>

#include <command_test.h>
#include "power_service/power_i.h"

#include <core/record.h>
#include <sim_bq25798.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_ucpd.h>
#include <sim_usb_pd_source.h>
#include <teko_hal_dma.h>
#include <teko_hal_i2c.h>
#include <teko_hal_nvm.h>
#include <teko_hal_resources.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

extern "C" void power_cli_command(PipeSide* pipe, TekoString* args, void* context);

namespace power_test {

// Matches a whole line, not a part of one.
inline bool has(const sim_test::LogCapture& log, const std::string& line) {
    const std::vector<std::string> lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Builds the 16 bytes that open a calibration file: seven letters, the version byte, then four
// 16-bit values, low byte first. A range of 3000 (0x0BB8) is written as B8 0B. The rows themselves
// are left to the caller.
inline std::string header(uint8_t version, uint16_t tolerance, uint16_t range, uint16_t points, uint16_t rows) {
    std::string h = "qrvbcal";
    h.push_back(char(version));
    for(uint16_t v : {tolerance, range, points, rows}) {
        h.push_back(char(v & 0xFF));
        h.push_back(char(v >> 8));
    }
    return h;
}

class PowerTest : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
        publish_storage_ = true;
    }

    // Boots the board with the power service before storage, as the start-up table orders them; `charger` false
    // leaves the charger off the bus.
    void run(const std::function<void(Power*)>& body, bool charger = true) {
        // The flag is copied into the hook, which runs later, from within boot().
        before_storage_ = [this, charger] {
            sim_gpio_reset();
            sim_exti_reset();
            teko_hal_resources_init_early();
            teko_hal_i2c_init_early();
            teko_hal_i2c_init();
            teko_hal_dma_init_early();
            sim_ucpd_power_on();
            sim_pd_source_attach();
            // Ties the source to the charger model, so that plugging the cable in raises VBUS
            // there. It has to be in place before setup_source() plugs the cable.
            sim_pd_source_set_vbus_handler([](bool present, uint32_t mv, void*) { sim_bq25798_set_vbus(present, mv); },
                                           nullptr);
            if(charger) {
                sim_bq25798_attach();
                sim_bq25798_set_power_switch_handler(
                    [](int value, void* context) { static_cast<PowerTest*>(context)->switched_.push_back(value); },
                    this);
                setup_battery();
            }
            // Battery and cable are set before the service thread starts, so the service meets
            // them in its first readings.
            setup_source();
            TekoThread* service = teko_thread_alloc_service("PowerSrv", 2048, power_srv_app, nullptr);
            teko_thread_set_appid(service, "power_srv");
            teko_thread_start(service);
            power_ = static_cast<Power*>(teko_record_open(RECORD_POWER));
            // Subscribing comes after the service has started, so events_ holds only what is
            // published from here on.
            teko_pubsub_subscribe(power_get_pubsub(power_), record_event, this);
        };
        boot([&](Storage*) { body(power_); });
    }

    // The cable is plugged in by the source, which brings VBUS.
    std::function<void()> setup_battery = [] { sim_bq25798_battery_set_charge(50); };
    // Called inside the hook, so a replacement must be assigned before run(). For no cable, assign
    // a lambda that does nothing, since an empty std::function can't be called.
    std::function<void()> setup_source = [] { sim_pd_source_plug(true, 1); };

    // Static because the subscription takes a plain function, with the fixture passed as context.
    // Only the event's type is kept, not the message.
    static void record_event(const void* message, void* context) {
        auto* self = static_cast<PowerTest*>(context);
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(static_cast<const PowerEvent*>(message)->type);
    }

    // Returns a copy made under the lock, so a test can walk through it while further events
    // arrive.
    std::vector<int> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int count(PowerEventType type) {
        std::lock_guard lock(mutex_);
        return int(std::count(events_.begin(), events_.end(), int(type)));
    }

    // Reads bit 5 of the register straight from the charger model, without asking the service.
    static bool charger_enabled() { return sim_bq25798_peek(0x0F) & 0x20; }

    void write_card(int partition, const std::string& path, const std::string& bytes) {
        // An output stream doesn't create missing directories, so they are made first. The
        // temporary stream closes at the end of its statement, leaving the file complete on
        // return.
        std::filesystem::create_directories(std::filesystem::path(host_path(partition, path)).parent_path());
        std::ofstream(host_path(partition, path), std::ios::binary) << bytes;
    }

    Power* power_ = nullptr;
    std::mutex mutex_;
    std::vector<int> events_;
    // Values in the order the charger model reported them; stays empty when run() leaves the
    // charger off.
    std::vector<int> switched_;
};

inline std::string command(const char* args, const std::string& input = "") {
    return sim_test::run_command(power_cli_command, args, input);
}

} // namespace power_test
