// The battery countdown against the power service itself on the charger model: a battery at 1 % without USB
// powers the device off after 30 ticks, and USB plugged in before that clears the warning.

#include "supervisor_fixture.h"

#include <core/record.h>
#include <sim_bq25798.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <teko_hal_i2c.h>
#include <teko_hal_resources.h>

// Couples the supervisor's battery countdown to the running power service over simulated charger
// hardware. A start-up hook prepares the models at 1 % charge with USB absent and starts the
// service, then the test body may plug USB in before it waits. The verdict rests on three records:
// the values passed to the power switch handler, the texts on the front auxiliary view and the
// captured log.
extern "C" int32_t power_srv_app(void* context);

namespace {

using namespace supervisor_test;

struct Case {
    const char* name;
    int64_t usb_at_ms; // USB plugged in then, or never (-1)
    bool powers_off;
};

class SupervisorPower : public Supervisor, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        Supervisor::SetUp();
        attach();
        // The power service comes before storage in the start-up table.
        before_storage_ = [this] {
            // The pin and interrupt models are cleared before the HAL initialises on them, and the
            // charge and USB state are set before the service starts, so it begins with a critical
            // battery.
            sim_gpio_reset();
            sim_exti_reset();
            teko_hal_resources_init_early();
            teko_hal_i2c_init_early();
            sim_bq25798_attach();
            // The lambda captures nothing, so that it can be passed as a plain function pointer;
            // the fixture travels as the context instead.
            sim_bq25798_set_power_switch_handler(
                [](int value, void* context) { static_cast<SupervisorPower*>(context)->switched_.push_back(value); },
                this);
            sim_bq25798_battery_set_charge(1);
            sim_bq25798_set_vbus(false, 0);
            TekoThread* service = teko_thread_alloc_service("PowerSrv", 2048, power_srv_app, nullptr);
            teko_thread_set_appid(service, "power_srv");
            teko_thread_start(service);
            teko_record_open(RECORD_POWER);
        };
    }
    void TearDown() override {
        // The switch handler holds a pointer to this fixture, so the charger model goes first.
        sim_bq25798_detach();
        Supervisor::TearDown();
    }
    std::vector<int> switched_;
};

TEST_P(SupervisorPower, OnePercentUnpluggedPowersOffAfterTheCountdown) {
    const Case& c = GetParam();
    sim_test::LogCapture log;
    run([&](Services&) {
        if(c.usb_at_ms >= 0) {
            teko_delay_ms(uint32_t(c.usb_at_ms));
            sim_bq25798_set_vbus(true, 5000);
        }
        // Counted after the plug-in: the USB case runs for 10 + 40 = 50 s, longer than the
        // countdown would need.
        teko_delay_ms(40000);
    });
    // Comparing the whole list also catches a repeated switch, or one made although USB came back.
    EXPECT_EQ(c.powers_off ? std::vector<int>{2} : std::vector<int>{}, switched_);
    const std::vector<std::string> texts = shown("front auxiliary");
    // An ASSERT, because the next lines index the first two entries.
    ASSERT_GE(texts.size(), 2u) << log.text();
    EXPECT_EQ("Power off in 00:30", texts[0]);
    EXPECT_EQ("Power off in 00:29", texts[1]);
    if(c.powers_off) {
        EXPECT_EQ("Power off in 00:00", texts.back());
        EXPECT_TRUE(logged(log, "Supervisor: Battery critical timeout reached"));
    } else {
        EXPECT_TRUE(logged(log, "Supervisor: Clearing battery critical warning")) << log.text();
        EXPECT_EQ("(none)", texts.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SupervisorPower,
                         ::testing::Values(Case{"Unplugged", -1, true}, Case{"UsbBeforeTheEnd", 10000, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
