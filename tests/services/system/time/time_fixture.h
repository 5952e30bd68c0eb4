#pragma once

// The time service on the simulated board, in virtual time: the Wi-Fi stand-in, the TCP/IP stack, the USB
// network with the computer's time server on the link (10.0.4.21), and the settings held in memory in place
// of the card (the same schema and checks as the file).

#include <hal_test.h>
#include <core_test.h>

#include <sim_sntp_responder.h>
#include <sim_test.h>
#include <sim_usb_host.h>

#include <network.h>
#include "settings/settings.h"
#include "time_i.h"
#include <usb_network.h>
#include <usb_network_settings.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>
#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_random.h>
#include <teko_hal_rtc.h>
#include <teko_hal_version.h>
#include <usb_dcd.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace time_test {

// The settings file's "values" object as the service would find it (null: no file), and whether a save fails.
inline std::string g_values;
inline bool g_has_file = false;
inline bool g_save_fails = false;
inline int g_saves = 0;

// The line of the first log entry that holds `needle` after `from`, or npos.
inline size_t find_line(const std::string& log, const std::string& needle, size_t from = 0) {
    size_t at = log.find(needle, from);
    if(at == std::string::npos) return at;
    size_t start = log.rfind('\n', at);
    return start == std::string::npos ? 0 : start + 1;
}

// The tick the log line holding `needle` was written at; -1 when there is none.
inline long tick_of(const std::string& log, const std::string& needle, size_t from = 0) {
    size_t line = find_line(log, needle, from);
    return line == std::string::npos ? -1 : std::strtol(log.c_str() + line, nullptr, 10);
}

inline size_t count_of(const std::string& log, const std::string& needle) {
    size_t n = 0;
    for(size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) n++;
    return n;
}

class TimeFixture : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        g_values.clear();
        g_has_file = false;
        g_save_fails = false;
        g_saves = 0;
        teko_hal_version_init();
    }

    // Boots the board and the services, then runs `body` with the records "time" and "wifi" open.
    void run(const std::function<void(Time*, Wifi*)>& body, const WifiInfo* wifi_at_start = nullptr) {
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_clock_init_early();
        teko_hal_rtc_init_early();
        sim_test::run([&] {
            teko_hal_clock_init();
            teko_hal_rtc_init();
            teko_hal_random_init();
            sim_test::start_reaper();
            static SimUsbLink link;
            usb_dcd_register(0, link.dcd());
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
            if(wifi_at_start != nullptr) teko_state_set(wifi_get_state(wifi), wifi_at_start);
            network_on_system_start();
            teko_thread_start(teko_thread_alloc_service("USBSrv", 4096, usb_srv, nullptr));
            host_ = std::make_unique<SimUsbHost>(link);
            host_->set_frame_handler([this](const uint8_t* frame, size_t length) {
                std::vector<uint8_t> answer;
                if(responder_.receive(frame, length, &answer) && !answer.empty()) {
                    host_->send_frame(answer.data(), answer.size());
                }
            });
            host_->attach(UsbSpeedHigh);
            sim_test::advance_ms(100);
            boot_tick_ = teko_get_tick();
            TekoThread* service = teko_thread_alloc_service("TimeSrv", 2048, time_srv, nullptr);
            teko_thread_set_appid(service, "time");
            teko_thread_start(service);
            auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
            body(time, wifi);
            host_->unplug();
            sim_test::advance_ms(10);
            host_.reset();
            teko_record_close(RECORD_TIME);
            teko_record_close(RECORD_WIFI);
        });
    }

    static void set_wifi(Wifi* wifi, WifiState state) {
        WifiInfo info = {};
        info.state = state;
        teko_state_set(wifi_get_state(wifi), &info);
    }

    // The clock's distance from the computer's time server, in ms.
    int64_t clock_error_ms() {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        int64_t host = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + responder_.offset_ms();
        return int64_t(teko_hal_rtc_get_timestamp_ms()) - host;
    }

    SimSntpResponder responder_;
    std::unique_ptr<SimUsbHost> host_;
    uint32_t boot_tick_ = 0;
    sim_test::LogCapture log_;
};

} // namespace time_test
