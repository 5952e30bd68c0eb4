// The USB PD sink against the source model on the cable: what it asks for and what the power service makes of the
// contract, PPS renewal, hard resets, the Type-C current of a source that says nothing, and a source that talks
// while the sink is sending.

#include "power_fixture.h"

namespace {

using namespace power_test;

struct Rdo {
    uint32_t position;
    uint32_t operating_ma; // fixed: 10 mA units
    uint32_t max_ma;
};

Rdo fixed_rdo(uint32_t rdo) {
    return {rdo >> 28, ((rdo >> 10) & 0x3FF) * 10, (rdo & 0x3FF) * 10};
}

std::vector<uint32_t> requests() {
    uint32_t rdos[64];
    const size_t n = std::min<size_t>(sim_pd_source_requests(rdos, 64), 64);
    return std::vector<uint32_t>(rdos, rdos + n);
}

class PowerPd : public PowerTest {
  protected:
    void source(std::vector<uint32_t> pdos, uint8_t line = 1, uint8_t rp = 3,
                SimPdSourceBehaviour behaviour = SimPdSourceNormal) {
        setup_source = [=] {
            sim_pd_source_set_pdos(pdos.data(), pdos.size());
            sim_pd_source_set_rp(rp);
            sim_pd_source_set_behaviour(behaviour);
            sim_pd_source_plug(true, line);
        };
    }

    static PowerInfo info(Power* power) {
        PowerInfo i = {};
        power_get_info(power, &i);
        return i;
    }
    static PowerPdInfo pd_info(Power* power) {
        PowerPdInfo i = {};
        power_get_pd_info(power, &i);
        return i;
    }
};

TEST_F(PowerPd, FiveAndNineVoltsEndsAtNineWithTwoAmpereInput) {
    source({sim_pd_source_fixed_pdo(5000, 3000), sim_pd_source_fixed_pdo(9000, 2000)});
    sim_test::LogCapture log;
    run([&](Power* power) {
        teko_delay_ms(3000);
        const std::vector<uint32_t> r = requests();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(fixed_rdo(r[0]).position, 1u);
        EXPECT_EQ(fixed_rdo(r[0]).operating_ma, 3000u);
        EXPECT_EQ(fixed_rdo(r[1]).position, 2u);
        EXPECT_EQ(fixed_rdo(r[1]).operating_ma, 2000u);
        EXPECT_EQ(fixed_rdo(r[1]).max_ma, 2000u);
        EXPECT_EQ(r[1] & (3u << 24), 3u << 24) << "USB communications capable, no USB suspend";
        EXPECT_EQ(sim_pd_source_vbus_mv(), 9000u);
        EXPECT_EQ(info(power).charge_ilim_usb, 2000u);
        const PowerPdInfo pd = pd_info(power);
        EXPECT_EQ(pd.voltage_set, 9000u);
        EXPECT_EQ(pd.current_max, 2000u);
        EXPECT_EQ(pd.cap_id, 2u);
        EXPECT_EQ(pd.cc_line, 1u);
        EXPECT_EQ(command("pd_info"), "PD.cc_line                    : 1\r\n"
                                      "PD.passive_current_limit      : 3000 mA\r\n"
                                      "PD.voltage                    : 9000 mV\r\n"
                                      "PD.current                    : 2000 mA\r\n"
                                      "PD.mode_id                    : 2\r\n"
                                      "PD.capabilities_number        : 2\r\n"
                                      "PD.cap_1                      : FIX 5000 mV 3000 mA\r\n"
                                      "PD.cap_2                      : FIX 9000 mV 2000 mA\r\n");
    });
    EXPECT_TRUE(has(log, "Power: USB PD Mode: 5.000V 3.000A"));
    EXPECT_TRUE(has(log, "Power: USB PD Mode: 9.000V 2.000A"));
    EXPECT_TRUE(has(log, "Power: [2] fixed 9.000V 2.000A"));
    EXPECT_EQ(sim_pd_source_bad_messages(), 0u);
    EXPECT_EQ(sim_ucpd_refused_sends(), 0u);
}

TEST_F(PowerPd, FiveVoltsOnlyAsksForNothingMore) {
    source({sim_pd_source_fixed_pdo(5000, 3000)});
    run([&](Power* power) {
        teko_delay_ms(3000);
        EXPECT_EQ(requests().size(), 1u);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 5000u);
        EXPECT_EQ(info(power).charge_ilim_usb, 3000u);
    });
}

TEST_F(PowerPd, NineVoltsAfterABatteryObjectCarriesItsOwnPositionAndCurrent) {
    source({sim_pd_source_fixed_pdo(5000, 3000), sim_pd_source_battery_pdo(5000, 12000, 15000),
            sim_pd_source_fixed_pdo(9000, 2500)});
    run([&](Power* power) {
        teko_delay_ms(3000);
        const std::vector<uint32_t> r = requests();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(fixed_rdo(r[1]).position, 3u);
        EXPECT_EQ(fixed_rdo(r[1]).operating_ma, 2500u);
        const PowerPdInfo pd = pd_info(power);
        EXPECT_EQ(pd.cap_number, 2u) << "the battery object is skipped";
        EXPECT_EQ(pd.cap[1].pdo_id, 3u);
        EXPECT_EQ(pd.cap_id, 3u);
    });
}

TEST_F(PowerPd, PpsContractIsRenewedEveryTenSecondsWithoutAReport) {
    source({sim_pd_source_fixed_pdo(5000, 3000), sim_pd_source_pps_pdo(3300, 11000, 3000)});
    sim_test::LogCapture log;
    run([&](Power* power) {
        teko_delay_ms(3000);
        std::vector<uint32_t> r = requests();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1] >> 28, 2u);
        EXPECT_EQ((r[1] >> 9) & 0xFFF, 9000u / 20);
        EXPECT_EQ(r[1] & 0x7F, 3000u / 50);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 9000u);
        const size_t reports = log.lines().size();
        std::vector<std::string> before = log.lines();
        teko_delay_ms(31000);
        r = requests();
        EXPECT_EQ(r.size(), 5u) << "renewed three times in 31 s";
        EXPECT_EQ(r.back(), r[1]);
        EXPECT_EQ(sim_pd_source_hard_resets_sent(), 0u) << "the source's 15 s limit was never reached";
        size_t modes = 0;
        const std::vector<std::string> lines = log.lines();
        for(size_t i = reports; i < lines.size(); i++) modes += lines[i].rfind("Power: USB PD Mode", 0) == 0;
        EXPECT_EQ(modes, 0u);
        EXPECT_EQ(info(power).charge_ilim_usb, 3000u);
    });
}

TEST_F(PowerPd, ThreeHardResetsEndInThePassiveTypeCCurrent) {
    source({sim_pd_source_fixed_pdo(5000, 3000), sim_pd_source_fixed_pdo(9000, 2000)}, 2, 2, SimPdSourceHardResets);
    sim_test::LogCapture log;
    run([&](Power* power) {
        teko_delay_ms(5000);
        EXPECT_EQ(sim_pd_source_hard_resets_sent(), 3u);
        const PowerPdInfo pd = pd_info(power);
        EXPECT_EQ(pd.cap_number, 0u);
        EXPECT_EQ(pd.cc_line, 2u) << "the line is kept";
        EXPECT_EQ(pd.passive_mode_current, 1500u);
        EXPECT_EQ(info(power).charge_ilim_usb, 1500u);
        // Unheard from then on: the source's capabilities go unanswered.
        const size_t asked = requests().size();
        teko_delay_ms(3000);
        EXPECT_EQ(requests().size(), asked);
    });
    EXPECT_TRUE(has(log, "UsbPD: Fallback to passive mode"));
}

TEST_F(PowerPd, SilentSourceLeavesTheTypeCCurrent) {
    source({}, 1, 2, SimPdSourceSilent);
    run([&](Power* power) {
        teko_delay_ms(3000);
        EXPECT_EQ(info(power).charge_ilim_usb, 1500u);
        EXPECT_EQ(pd_info(power).passive_mode_current, 1500u);
        EXPECT_EQ(requests().size(), 0u);
    });
}

TEST_F(PowerPd, CableOutAndInNegotiatesAgain) {
    run([&](Power* power) {
        teko_delay_ms(3000);
        sim_pd_source_plug(false, 1);
        teko_delay_ms(1500);
        EXPECT_EQ(pd_info(power).cc_line, 0u);
        EXPECT_FALSE(power_is_usb_connected(power));
        sim_pd_source_plug(true, 2);
        teko_delay_ms(2000);
        EXPECT_EQ(pd_info(power).cc_line, 2u);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 9000u);
        EXPECT_EQ(info(power).charge_ilim_usb, 2000u);
        // Rp on both lines is no source the sink knows: detached.
        sim_ucpd_peer_set_cc(3, 3);
        teko_delay_ms(1500);
        EXPECT_EQ(pd_info(power).cc_line, 0u);
    });
}

// The sink's start-up hard reset crossing a repeat of the source's capabilities on the wire: the sink hears the old
// offer, but the source answers nothing until its own restart, so one contract comes of it.
TEST_F(PowerPd, CapabilitiesCrossingTheStartHardResetGiveOneContract) {
    // The source repeats its offer every 150 ms from the plug; this plug puts one just before the sink's hard reset.
    setup_source = [] {
        sim_event_schedule_in(
            100500000, [](void*) { sim_pd_source_plug(true, 1); }, nullptr);
    };
    sim_test::LogCapture log;
    run([&](Power*) {
        teko_delay_ms(3000);
        EXPECT_EQ(sim_pd_source_hard_resets_received(), 1u);
        ASSERT_GT(sim_pd_source_unheard_messages(), 0u) << "the plug time no longer puts an offer across the reset";
        EXPECT_EQ(requests().size(), 2u) << "5 V then 9 V, once";
        EXPECT_EQ(sim_pd_source_vbus_mv(), 9000u);
    });
    const std::string text = log.text();
    size_t contracts = 0;
    for(size_t at = text.find("USB PD Mode: 9.000V"); at != std::string::npos;
        at = text.find("USB PD Mode: 9.000V", at + 1))
        contracts++;
    EXPECT_EQ(contracts, 1u) << text;
}

TEST_F(PowerPd, MessagesArrivingWhileTheSinkSendsAreAcknowledgedAfterIt) {
    run([&](Power*) {
        teko_delay_ms(3000);
        // Back to back: the second and third arrive while the GoodCRC and the answer to the first are on the wire.
        sim_pd_source_get_sink_caps();
        sim_pd_source_get_sink_caps();
        sim_pd_source_get_sink_caps();
        teko_delay_ms(100);
        uint32_t caps[4] = {};
        ASSERT_EQ(sim_pd_source_sink_caps(caps, 4), 2u);
        EXPECT_EQ(caps[0], 0x0401912Cu);
        EXPECT_EQ(caps[1], 0x0402D12Cu);
    });
    EXPECT_EQ(sim_ucpd_refused_sends(), 0u);
    EXPECT_EQ(sim_pd_source_bad_messages(), 0u);
}

} // namespace

namespace {

using namespace power_test;

// VBUS without a source on the CC lines (a plain 5 V supply): the sink's start finds no Type-C event, goes on,
// and the poll finds the cable once a source is behind it.
TEST_F(PowerPd, StartWithoutTypeCEventGoesOnAndALaterSourceIsFound) {
    setup_source = [] { sim_bq25798_set_vbus(true, 5000); };
    sim_test::LogCapture log;
    run([&](Power* power) {
        teko_delay_ms(3000);
        EXPECT_TRUE(has(log, "Power: Initializing USB PD"));
        EXPECT_TRUE(power_is_usb_connected(power)) << "the power thread still answers";
        EXPECT_EQ(pd_info(power).cc_line, 0u);
        sim_pd_source_plug(true, 1);
        teko_delay_ms(2000);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 9000u);
        EXPECT_EQ(info(power).charge_ilim_usb, 2000u);
    });
}

} // namespace

namespace {

using namespace power_test;

TEST_F(PowerPd, PdSetAsksThePpsRangeForTheVoltage) {
    source({sim_pd_source_fixed_pdo(5000, 3000), sim_pd_source_pps_pdo(3300, 11000, 3000)});
    run([&](Power* power) {
        teko_delay_ms(3000);
        EXPECT_EQ(command("pd_set 7000"), "");
        teko_delay_ms(200);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 7000u);
        EXPECT_EQ(pd_info(power).voltage_set, 7000u);
        // Nothing offers 20 V: the request is not sent and the contract stays.
        EXPECT_EQ(command("pd_set 20000"), "");
        teko_delay_ms(200);
        EXPECT_EQ(sim_pd_source_vbus_mv(), 7000u);
    });
}

} // namespace
