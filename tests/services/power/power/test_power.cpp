// The power service on the charger model with its battery and the storage service on the card: start-up events,
// the charge limit against the charger's enable bit, USB plug events, power-off, calibration files and the
// `power` command.

#include "power_fixture.h"

namespace {

using namespace power_test;

// Both log checks matter: "Battery is present" has to be there and "Battery is ready" must not be.
// The start and the later tick word their announcements differently, so the text tells which of
// them spoke.
TEST_F(PowerTest, StartAnnouncesTheBatteryOnceAndReadsItsCharge) {
    sim_test::LogCapture log;
    run([&](Power* power) {
        // The wait is long enough for the tick to run. Without it the zero event counts and the
        // missing "ready" line below would prove nothing.
        teko_delay_ms(3500);
        EXPECT_TRUE(power_is_battery_ready(power));
        EXPECT_TRUE(power_is_usb_connected(power));
        PowerInfo info = {};
        power_get_info(power, &info);
        EXPECT_EQ(info.charge, 50);
        EXPECT_TRUE(info.is_charging);
        // Current into the battery counts as positive, so this agrees with is_charging above.
        EXPECT_GT(info.current_battery, 0);
        // 1500 mA is also the highest value that the ch_current command accepts; 1501 is refused
        // in the command test.
        EXPECT_EQ(info.charge_ilim_battery, 1500u);
        EXPECT_EQ(info.charge_level_limit, 100u);
    });
    // Announced at the start, before anyone could listen, and not a second time by the tick.
    EXPECT_EQ(count(PowerEventBatteryPresent), 0);
    EXPECT_EQ(count(PowerEventBatteryNotPresent), 0);
    EXPECT_FALSE(has(log, "Power: Battery is ready"));
    EXPECT_TRUE(has(log, "Power: Battery is present"));
}

// The two thresholds leave a band in which the charger keeps its last state. With a limit of 80 it
// stops at 80 or more and starts again at 70 or less, so a battery at 75 stays off on the way
// down.
TEST_F(PowerTest, LimitStopsChargingAtItsLevelAndStartsTenBelowAndHundredHandsItBack) {
    // The body of run() already receives a live service, so a charge that must be in place at the
    // start goes in through this hook, assigned before run().
    setup_battery = [] { sim_bq25798_battery_set_charge(80); };
    run([&](Power* power) {
        teko_delay_ms(1500);
        // The charger has to be on first, otherwise the check after the limit is set would pass
        // without the limit doing anything.
        ASSERT_TRUE(charger_enabled());
        // There is no delay between this call and the check: the limit takes effect before the
        // setter returns, not at a later tick.
        power_set_charge_limit(power, 80);
        EXPECT_FALSE(charger_enabled()) << "80 % at a limit of 80";
        // The table's points are 5 % apart: 75 % is the reading just above the restart.
        sim_bq25798_battery_set_charge(75);
        // The shown charge follows the battery slowly. power_charge_smooth closes a twentieth of
        // the gap per step (50 towards 60 gives 50.5), so getting from 80 down to 75 takes many
        // steps.
        teko_delay_ms(90000);
        PowerInfo info = {};
        power_get_info(power, &info);
        EXPECT_EQ(info.charge, 75);
        EXPECT_FALSE(charger_enabled()) << "75 % is above the restart";
        sim_bq25798_battery_set_charge(70);
        teko_delay_ms(60000);
        EXPECT_TRUE(charger_enabled()) << "70 % restarts it";
        // Back above the limit, then the limit raised to 100: the charger the limit stopped comes back.
        sim_bq25798_battery_set_charge(85);
        // The smoothed charge may rise only while current flows into the battery. The restart at
        // 70 has to come before the jump to 85, or the shown charge could not climb back over the
        // limit.
        teko_delay_ms(90000);
        EXPECT_FALSE(charger_enabled());
        // Again no delay: raising the limit to 100 switches the charger on within the call.
        power_set_charge_limit(power, 100);
        EXPECT_TRUE(charger_enabled());
    });
    // Read after run() has ended, this shows that the last limit, 100 and not 80, reached the
    // card. The tab after the colon is part of the searched text, so a change in the JSON writer's
    // spacing fails the test too.
    EXPECT_NE(read_file(host_path(2, "apps_data/power_srv/settings.json")).find("\"charge_limit\":\t100"),
              std::string::npos)
        << read_file(host_path(2, "apps_data/power_srv/settings.json"));
}

TEST_F(PowerTest, PlugEventsComeFromTheInterruptOnce) {
    run([&](Power* power) {
        teko_delay_ms(1500);
        sim_pd_source_plug(false, 1);
        // A short wait on purpose: the event has to follow the plug change at once and not come
        // from a slower poll.
        teko_delay_ms(50);
        EXPECT_FALSE(power_is_usb_connected(power));
        EXPECT_EQ(count(PowerEventUsbConnectionStateUpdate), 1);
        // Three seconds without the cable give a repeated event time to show up. It would make the
        // count below 3 instead of 2.
        teko_delay_ms(3000);
        sim_pd_source_plug(true, 1);
        teko_delay_ms(50);
        EXPECT_TRUE(power_is_usb_connected(power));
        EXPECT_EQ(count(PowerEventUsbConnectionStateUpdate), 2);
    });
}

TEST_F(PowerTest, PowerOffIsRefusedOnUsbAndWithoutChargerAndCutsTheSupplyOtherwise) {
    run([&](Power* power) {
        teko_delay_ms(1500);
        EXPECT_FALSE(power_off(power));
        sim_pd_source_plug(false, 1);
        // The service must have noticed the unplugging before the next request, since power_off is
        // refused while USB counts as connected.
        teko_delay_ms(50);
        EXPECT_TRUE(power_off(power));
        teko_delay_ms(50);
        // Exactly one entry: the refused first call must leave no trace here, just as it must not
        // add to the shutdown count below.
        EXPECT_EQ(switched_, std::vector<int>{2});
    });
    EXPECT_EQ(count(PowerEventShutdown), 1);
}

TEST_F(PowerTest, WithoutChargerPowerOffIsRefusedAndNoShutdownGoesOut) {
    sim_test::LogCapture log;
    // The false after the body starts the service without a charger, which the "Charger is absent"
    // line confirms.
    run(
        [&](Power* power) {
            teko_delay_ms(1500);
            EXPECT_FALSE(power_off(power));
            // Storage still answers.
            auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
            EXPECT_TRUE(storage_simply_mkdir(storage, "/ext/still_here"));
            teko_record_close(RECORD_STORAGE);
        },
        false);
    EXPECT_TRUE(has(log, "Power: Charger is absent"));
    EXPECT_EQ(count(PowerEventShutdown), 0);
}

// One damaged calibration file together with the log line that has to explain its refusal.
struct BadFile {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters
    // and digits.
    const char* name;
    // A std::string and not a C string, because the file contents include zero bytes.
    std::string bytes;
    std::string line;
};

class PowerBadCalibration : public PowerTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PowerBadCalibration, IsRefusedWithItsReasonAndTheBuiltInTableStays) {
    // The file has to be on the card before run(), as the service loads it while starting.
    write_card(1, "recovery/resources/power/factory.bat_cal", GetParam().bytes);
    sim_test::LogCapture log;
    run([&](Power* power) {
        teko_delay_ms(1500);
        PowerInfo info = {};
        power_get_info(power, &info);
        // 50 % is what the built-in table reads for this battery. A table taken from the bad file
        // could give another value.
        EXPECT_EQ(info.charge, 50);
    });
    EXPECT_TRUE(has(log, GetParam().line)) << log.text();
}

// A macro, so that the path joins the neighbouring string literals at compile time; a const char
// pointer could not.
#define CAL_PATH POWER_BAT_CAL_PATH
// The header() arguments are version, tolerance in percent, current range in mA, points and rows.
// Apart from Short, each case spoils one property of an otherwise plausible file. Huge asks for
// 60000 * 60000 two-byte points, 7.2 billion bytes, which overflows 32-bit size arithmetic.
// ShortRows needs 4 * 2 * 2 = 16 bytes of curves and gets 15, one too few.
INSTANTIATE_TEST_SUITE_P(
    Files, PowerBadCalibration,
    ::testing::Values(BadFile{"Short", "qrvbcal", "PowerSoc: Incomplete header: " CAL_PATH},
                      BadFile{"Signature", "xrvbcal" + header(0, 10, 3000, 4, 1).substr(7),
                              "PowerSoc: Signature mismatch: " CAL_PATH},
                      BadFile{"Version", header(1, 10, 3000, 4, 1),
                              "PowerSoc: Unsupported version: " CAL_PATH " declares 1, we only support 0"},
                      BadFile{"ThreePoints", header(0, 10, 3000, 3, 1),
                              "PowerSoc: Malformed header: " CAL_PATH " (3 points, 1 rows, range 3000 mA)"},
                      BadFile{"NoRows", header(0, 10, 3000, 4, 0),
                              "PowerSoc: Malformed header: " CAL_PATH " (4 points, 0 rows, range 3000 mA)"},
                      BadFile{"NoRange", header(0, 10, 0, 4, 1),
                              "PowerSoc: Malformed header: " CAL_PATH " (4 points, 1 rows, range 0 mA)"},
                      BadFile{"Huge", header(0, 10, 3000, 60000, 60000),
                              "PowerSoc: Malformed header: " CAL_PATH " (60000 points, 60000 rows, range 3000 mA)"},
                      BadFile{"ShortRows", header(0, 10, 3000, 4, 2) + std::string(15, '\0'),
                              "PowerSoc: Incomplete curves: " CAL_PATH}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(PowerTest, GoodCalibrationFileReplacesTheBuiltInTable) {
    // Four points and one row, all below any voltage of this battery: every reading is 100 % on it.
    std::string file = header(0, 5, 3000, 4, 1);
    // Points are stored as 16-bit values, low byte first: 2000 is 0x07D0 and goes in as D0, 07.
    // Four of them make the 8 bytes that one row of four points needs.
    for(uint16_t mv : {2000, 2100, 2200, 2300}) {
        file.push_back(char(mv & 0xFF));
        file.push_back(char(mv >> 8));
    }
    write_card(1, "recovery/resources/power/factory.bat_cal", file);
    sim_test::LogCapture log;
    // An empty battery reads near 0 % on the built-in table, so the 100 % below can come only from
    // the file.
    setup_battery = [] { sim_bq25798_battery_set_charge(0); };
    run([&](Power* power) {
        teko_delay_ms(1500);
        PowerInfo info = {};
        power_get_info(power, &info);
        EXPECT_EQ(info.charge, 100);
    });
    // The logged steps follow from the header: one row spans the whole 6000 mA from -3000 to 3000,
    // four points give 100 / 4 = 25 %, and the 5 is the tolerance.
    EXPECT_TRUE(has(log, "PowerSoc: Loaded cal: -3000mA<=I<=3000mA, Istep=6000mA, %step=25%, tol=+/-5%"));
}

} // namespace

namespace {

using namespace power_test;

TEST_F(PowerTest, CommandUsageErrorsAndAcceptedValues) {
    run([&](Power* power) {
        teko_delay_ms(1500);
        struct Case {
            const char* args;
            std::string out;
        };
        // The cases run in order on one service, so accepted values persist. A missing argument
        // prints the usage alone, while a bad one is named first. "1x" shows that the whole
        // argument must be a number, and 1501 against 1500 pins the upper bound of the current.
        const Case cases[] = {
            {"ch 2", "power ch: illegal option -- 2\r\nusage: power ch <1|0>"},
            {"ch -1", "power ch: illegal option -- -1\r\nusage: power ch <1|0>"},
            {"ch", "usage: power ch <1|0>"},
            {"ch 1x", "power ch: illegal option -- 1x\r\nusage: power ch <1|0>"},
            {"ch_current 0", "power ch_current: illegal option -- 0\r\nusage: power ch_current <ma>"},
            {"ch_current 1501", "power ch_current: illegal option -- 1501\r\nusage: power ch_current <ma>"},
            {"ch_limit 40", "power ch_limit: illegal option -- 40\r\nusage: power ch_limit <percentage>\r\n"
                            "    percentage: 50..100 (enable debug to extend range)"},
            {"pd_set 20001", "power pd_set: illegal option -- 20001\r\nusage: power pd_set <mv>"},
            {"reboot x", "power reboot: illegal option -- x\r\nusage: power reboot <sw|hw|u5|917>"},
            {"boot", "usage: power boot <u5|917>"},
            {"pd_list", ""},
            {"ch_current 1500", ""},
            {"ch_limit 50", ""},
        };
        for(const Case& c : cases) EXPECT_EQ(command(c.args), c.out) << c.args;
        PowerInfo info = {};
        // Reads what the table left behind: the refused values changed nothing and the limit is
        // the accepted 50.
        power_get_info(power, &info);
        EXPECT_EQ(info.charge_ilim_battery, 1500u);
        EXPECT_EQ(info.charge_level_limit, 50u);
        EXPECT_EQ(command("ch 0"), "");
        EXPECT_FALSE(charger_enabled());

        // The debug flag lowers the smallest limit from 50 to 30, and the usage text changes with
        // it. The 40 refused in the table above is accepted now.
        teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        EXPECT_EQ(command("ch_limit 29"),
                  "power ch_limit: illegal option -- 29\r\nusage: power ch_limit <percentage>\r\n"
                  "    percentage: 30..100");
        EXPECT_EQ(command("ch_limit 40"), "");
        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
        // A limit set under the debug flag stays in force after the flag is cleared; the range is
        // checked when the command is given.
        power_get_info(power, &info);
        EXPECT_EQ(info.charge_level_limit, 40u);

        const std::string list = command("");
        // An unknown command prints the same list as an empty one.
        EXPECT_EQ(list, command("nonsense"));
        EXPECT_EQ(list, "Usage:\r\npower <cmd> <args>\r\nCmd list:\r\n\tinfo\t - power information\r\n"
                        "\toff\t - shutdown power\r\n\treboot\t - reboot\r\n\tboot\t - reboot to DFU bootloader\r\n"
                        "\tch\t - charge on/off\r\n\tch_current\t - charge current limit\r\n"
                        "\tch_limit\t - charge percentage limit\r\n\tpd_info\t - USB PD info\r\n"
                        "\tpd_set\t - Request USB PD profile\r\n");
    });
}

TEST_F(PowerTest, InfoListsItsKeysInOrder) {
    run([&](Power*) {
        teko_delay_ms(3500);
        const std::string out = command("info");
        std::vector<std::string> keys;
        size_t at = 0;
        while(at < out.size()) {
            const size_t end = out.find("\r\n", at);
            // This has to stop the test and not just record a failure: npos + 2 wraps around to 1,
            // and the loop would start over without end.
            ASSERT_NE(end, std::string::npos) << out;
            const std::string line = out.substr(at, end - at);
            // Keys are padded to 30 columns, followed by ": " and at least one character of value,
            // hence more than 32. The size check also keeps substr from throwing on a short line.
            ASSERT_EQ(line.size() > 32 ? line.substr(30, 2) : "", ": ") << line;
            keys.push_back(line.substr(0, line.find(' ')));
            at = end + 2;
        }
        // Comparing whole vectors catches a missing, additional or moved line, not just a wrong
        // name.
        const std::vector<std::string> expected = {"state",
                                                   "BAT.level",
                                                   "BAT.voltage",
                                                   "BAT.current",
                                                   "BAT.NTC",
                                                   "USB.voltage",
                                                   "USB.current",
                                                   "USB.current_limit",
                                                   "charger.enabled",
                                                   "charger.level_limit",
                                                   "charger.current_limit",
                                                   "charger.temperature",
                                                   "charger.status_raw",
                                                   "charger.fault_raw",
                                                   "charger.fault.IBAT_REG",
                                                   "charger.fault.VBUS_OVP",
                                                   "charger.fault.VBAT_OVP",
                                                   "charger.fault.IBUS_OCP",
                                                   "charger.fault.IBAT_OCP",
                                                   "charger.fault.CONV_OCP",
                                                   "charger.fault.VAC2_OVP",
                                                   "charger.fault.VAC1_OVP",
                                                   "charger.fault.VSYS_SHORT",
                                                   "charger.fault.VSYS_OVP",
                                                   "charger.fault.OTG_OVP",
                                                   "charger.fault.OTG_UVP",
                                                   "charger.fault.THERM_SHUT"};
        EXPECT_EQ(keys, expected);
        EXPECT_NE(out.find("state                         : charging\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("BAT.level                     : 50%\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("charger.level_limit           : 100%\r\n"), std::string::npos) << out;
        // 2000 mA comes from the negotiated USB contract, which the wait at the start of the body
        // leaves time for.
        EXPECT_NE(out.find("USB.current_limit             : 2000 mA\r\n"), std::string::npos) << out;
    });
}

// Exact comparison of the output shows that the message is printed once, however often the request
// is repeated.
TEST_F(PowerTest, OffWaitsForUsbToGoAndStopsOnCtrlC) {
    run([&](Power*) {
        teko_delay_ms(1500);
        // Refused while USB is in: asked again each second until Ctrl+C.
        EXPECT_EQ(command("off", "\x03"), "Disconnect USB for shutdown\r\n");
        EXPECT_EQ(count(PowerEventShutdown), 0);
    });
}

TEST_F(PowerTest, OffRetriesEachSecondUntilUsbIsUnplugged) {
    run([&](Power*) {
        teko_delay_ms(1500);
        // The command blocks its caller until USB is gone, so the cable has to be pulled from
        // another thread.
        TekoThread* unplug = teko_thread_alloc_ex(
            "Unplug", 1024,
            [](void*) -> int32_t {
                teko_delay_ms(3200);
                sim_pd_source_plug(false, 1);
                return 0;
            },
            nullptr);
        teko_thread_start(unplug);
        const uint32_t start = teko_get_tick();
        EXPECT_EQ(command("off"), "Disconnect USB for shutdown\r\n");
        const uint32_t took = teko_get_tick() - start;
        // With one attempt per second, the first one after the unplugging at 3.2 s comes at about
        // 4 s. The lower bound catches a command that gives up early, the upper one a retry slower
        // than a second, with 300 ms to spare.
        EXPECT_GE(took, 3200u);
        EXPECT_LE(took, 4300u);
        // The join makes sure the thread has ended before it is freed.
        teko_thread_join(unplug);
        teko_thread_free(unplug);
        teko_delay_ms(50);
        EXPECT_EQ(switched_, std::vector<int>{2});
    });
}

} // namespace

namespace {

using namespace power_test;

TEST_F(PowerTest, OffStopsWhenTheConnectionDrops) {
    run([&](Power*) {
        teko_delay_ms(1500);
        // The input is empty, so no Ctrl+C can end the retries; the command has to notice the lost
        // connection by itself.
        EXPECT_EQ(sim_test::run_command(power_cli_command, "off", "", true), "Disconnect USB for shutdown\r\n");
        EXPECT_EQ(count(PowerEventShutdown), 0);
    });
}

TEST_F(PowerTest, CoProcessorRebootReturnsWithoutShutdown) {
    run([&](Power* power) {
        teko_delay_ms(1500);
        // This kind of reboot leaves the firmware running, so the call returns and the service
        // still answers the query after it.
        power_reboot(power, PowerRebootNormal917);
        EXPECT_TRUE(power_is_battery_ready(power));
    });
    EXPECT_EQ(count(PowerEventShutdown), 0);
}

TEST_F(PowerTest, ShippingModeWaitsForUsbToGo) {
    sim_test::LogCapture log;
    // The flag has to be set before the service starts, because the request for shipping mode is
    // carried over a reboot in non-volatile memory.
    setup_battery = [] {
        sim_bq25798_battery_set_charge(50);
        teko_hal_nvm_set_flag(TekoHalNvmFlagRebootIntoShippingMode);
    };
    run([&](Power*) {
        teko_delay_ms(2500);
        // With USB still connected the supply must stay on, even well after the start.
        EXPECT_TRUE(switched_.empty());
        sim_pd_source_plug(false, 1);
        teko_delay_ms(1500);
        EXPECT_EQ(switched_, std::vector<int>{2});
        // The flag is used up on entry; left set, it would send the next start into shipping mode
        // again.
        EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagRebootIntoShippingMode));
    });
    EXPECT_TRUE(has(log, "Power: Awaiting for USB to be disconnected to enter shipping mode..."));
    EXPECT_TRUE(has(log, "Power: Entering shipping mode..."));
    // Shipping mode announces the shutdown once, as an ordinary power-off does.
    EXPECT_EQ(count(PowerEventShutdown), 1);
}

} // namespace
