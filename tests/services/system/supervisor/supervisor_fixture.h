#pragma once

// The supervisor on the card model with the GUI service and the JavaScript runner's and Matter's stand-ins; the
// link state, the log storage and the low-power arbiter are recorded here (supervisor_fixture.cpp). What the two
// status views show is read from their widgets every 10 ms of the run, each change kept in order. Power comes
// from the test: recorded fakes, or the service itself.

#include <supervisor.h>

#include <gui.h>
#include <intercom.h>
#include <js_runner.h>
#include <log_storage.h>
#include <low_power.h>
#include <matter.h>
#include <power.h>

#include <gui_board.h>
#include <log_capture.h>

#include <core/kernel.h>
#include <core/record.h>
#include <teko_hal_nvm.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
    Gui* gui;
};

/** What a view shows now, by part ("view": shown or hidden; "primary" and "auxiliary": the text or "(none)";
 * "icon": "built-in WxH", a path, a path with " (animated)", or "none"). GUI lock held. */
std::map<std::string, std::string> view_parts(Gui* gui, GuiDisplayId display);

class Supervisor : public board_test::GuiBoard {
  protected:
    void SetUp() override {
        GuiBoard::SetUp();
        g = {};
        changes_.clear();
    }

    // The supervisor with its records; `body` once it has started.
    void run(const std::function<void(Services&)>& body) {
        run_gui([] {},
                [&] {
                    g.storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
                    static int marker;
                    g.link = teko_state_alloc(sizeof(uint8_t));
                    for(const char* name : {RECORD_INTERCOM, RECORD_LOW_POWER, RECORD_LOG_STORAGE})
                        teko_record_create(name, &marker);
                    Services services{matter_alloc(), js_runner_stand_in_alloc(), gui};
                    teko_record_create(RECORD_MATTER, services.matter);
                    teko_record_create(RECORD_JS_RUNNER, services.js);
                    watching_ = true;
                    TekoThread* watch = teko_thread_alloc_ex("ViewWatch", 4096, watch_views, this);
                    teko_thread_start(watch);
                    TekoThread* thread = teko_thread_alloc_ex("Supervisor", 4096, supervisor_start, nullptr);
                    teko_thread_set_appid(thread, "supervisor");
                    teko_thread_start(thread);
                    teko_delay_ms(100);
                    body(services);
                    watching_ = false;
                    teko_thread_join(watch);
                    teko_thread_free(watch);
                });
    }

    static void link(IntercomStatus status) {
        const uint8_t value = status;
        teko_state_set(g.link, &value);
        teko_delay_ms(200);
    }

    void key(InputKey key, InputType type) {
        publish_input(InputEvent{uint8_t(key), uint8_t(type), 0, 1});
        teko_delay_ms(20);
    }

    // What one part of a view ("front auxiliary", "back icon", ...) showed, each change in order, starting from
    // a hidden, empty view.
    std::vector<std::string> shown(const std::string& part) const {
        const auto found = changes_.find(part);
        return found == changes_.end() ? std::vector<std::string>{} : found->second;
    }

    bool was_shown(const std::string& part, const std::string& value) const {
        const std::vector<std::string> values = shown(part);
        return std::find(values.begin(), values.end(), value) != values.end();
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

  private:
    static int32_t watch_views(void* context);

    std::atomic<bool> watching_{false};
    std::map<std::string, std::vector<std::string>> changes_;
};

} // namespace supervisor_test
