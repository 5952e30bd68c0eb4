#pragma once

// The supervisor on the card model with the GUI's, the JavaScript runner's and Matter's stand-ins; the link state,
// the log storage and the low-power arbiter are recorded here (supervisor_fixture.cpp). What the views show is
// read from the status views' stand-in log. Power comes from the test: recorded fakes, or the service itself.

#include <supervisor.h>

#include "gui_fake.h"
#include <intercom.h>
#include <js_runner.h>
#include <log_storage.h>
#include <low_power.h>
#include <matter.h>
#include <power.h>

#include <storage_board.h>

#include <core/kernel.h>
#include <core/record.h>
#include <teko_hal_nvm.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace supervisor_test {

struct Recorded {
    bool battery_ready = true;
    bool power_off_accepted = true;
    int power_offs = 0;
    int reboots = 0;
    uint32_t reboot_at = 0;
    int locks = 0, unlocks = 0;
    int dumps = 0, suspends = 0;
    TekoState* link = nullptr;
    Storage* storage = nullptr;
};
extern Recorded g;

struct Services {
    Matter* matter;
    JsRunner* js;
    TekoPubSub* input;
    Gui* gui;
};

class Supervisor : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        g = {};
    }

    // The supervisor with its records; `body` once it has started.
    void run(const std::function<void(Services&)>& body) {
        boot([&](Storage* storage) {
            g.storage = storage;
            static int marker;
            g.link = teko_state_alloc(sizeof(uint8_t));
            for(const char* name : {RECORD_INTERCOM, RECORD_LOW_POWER, RECORD_LOG_STORAGE})
                teko_record_create(name, &marker);
            // Held by the supervisor for good, so never withdrawn (one boot a process).
            teko_record_create(RECORD_STORAGE, storage);
            Services services{matter_alloc(), js_runner_stand_in_alloc(), teko_pubsub_alloc(), nullptr};
            teko_record_create(RECORD_MATTER, services.matter);
            teko_record_create(RECORD_JS_RUNNER, services.js);
            teko_record_create(RECORD_INPUT_EVENTS, services.input);
            services.gui = gui_fake_alloc();
            teko_record_create(RECORD_GUI, services.gui);
            TekoThread* thread = teko_thread_alloc_ex("Supervisor", 4096, supervisor_start, nullptr);
            teko_thread_set_appid(thread, "supervisor");
            teko_thread_start(thread);
            teko_delay_ms(100);
            body(services);
        });
    }

    static void link(IntercomStatus status) {
        const uint8_t value = status;
        teko_state_set(g.link, &value);
        teko_delay_ms(200);
    }

    static void key(Services& s, InputKey key, InputType type) {
        const InputEvent event = {uint8_t(key), uint8_t(type), 0, 1};
        teko_pubsub_publish(s.input, &event);
        teko_delay_ms(20);
    }

    // The texts the status views' stand-in logged for one part of a view, in order.
    static std::vector<std::string> shown(const sim_test::LogCapture& log, const std::string& part) {
        std::vector<std::string> out;
        const std::string mark = "StatusViewStandIn: " + part + ": ";
        for(const std::string& line : log.lines())
            if(line.rfind(mark, 0) == 0) out.push_back(line.substr(mark.size()));
        return out;
    }

    static bool logged(const sim_test::LogCapture& log, const std::string& line) {
        for(const std::string& seen : log.lines())
            if(seen == line) return true;
        return false;
    }

    std::string host_read(const std::string& relative) const {
        std::ifstream in(host_path(2, relative));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace supervisor_test
