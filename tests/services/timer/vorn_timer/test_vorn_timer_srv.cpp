// The service body's port table: what the system wires to the desktop record.

#include <core_test.h>

#include <desktop.h>
#include "vorn_timer_i.h"

#include <string>
#include <vector>

namespace {

struct DesktopCall {
    Desktop* desktop;
    std::string name;
    std::string args;
};

std::vector<DesktopCall> desktop_calls;
bool desktop_queues = true;

} // namespace

// The desktop as this program has it: records what it is asked.
extern "C" bool desktop_replace_current_app(Desktop* desktop, const char* name, const char* args) {
    desktop_calls.push_back({desktop, name, args ? args : "<null>"});
    return desktop_queues;
}

namespace {

class VornTimerSrv : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        desktop_calls.clear();
    }
};

TEST_F(VornTimerSrv, DesktopEntryAsksTheDesktopRecordAndPassesItsAnswerOn) {
    sim_test::run_on_thread([] {
        int desktop_cell = 0;
        auto* desktop = reinterpret_cast<Desktop*>(&desktop_cell);
        teko_record_create(RECORD_DESKTOP, desktop);
        const VornTimerPorts ports = vorn_timer_ports_make();
        ASSERT_NE(ports.desktop_replace_current_app, nullptr);
        for(bool queues : {true, false}) {
            desktop_queues = queues;
            EXPECT_EQ(ports.desktop_replace_current_app(ports.context, "vorn", "timer"), queues);
        }
        // Returns only once every open was closed again: a leaked open hangs the case.
        teko_record_destroy(RECORD_DESKTOP);
        ASSERT_EQ(desktop_calls.size(), 2u);
        for(const DesktopCall& call : desktop_calls) {
            EXPECT_EQ(call.desktop, desktop);
            EXPECT_EQ(call.name, "vorn");
            EXPECT_EQ(call.args, "timer");
        }
    });
}

} // namespace
