// The Matter service against the co-processor model and its controller, in virtual time: the initialisation with
// the declaration on the card, the switch both ways, commissioning and the fabrics, the choice of the declaration,
// the factory reset, and a peer that spoils its frames or falls silent.

#include <wifi_board.h>
#include "matter_i.h"

#include <command_test.h>
#include <sim_coprocessor_matter.h>
#include <storage_board_power.h>

#include <core/kernel.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace wifi_test;

// Each test here goes through boot_matter, which puts declaration files and perhaps a selection on
// partition 2, attaches the co-processor model, starts the service and hands its record to the
// test's body. The body then looks at the service from both ends: what its calls, its switch state
// and its events say, and what the model received. Changes arrive some time after the call that
// causes them, so the bodies poll with wait_for or let a fixed delay pass before they check. The
// files outlive the boot, which lets a test read the written selection once the board is gone.
class MatterService : public WifiBoard {
  protected:
    // The card's declarations ("dev" -> size) and selection (empty: none), then the service as the system starts it.
    void boot_matter(const std::vector<std::pair<std::string, size_t>>& declarations, const std::string& selection,
                     const std::function<void(Matter*, Services&)>& body, const std::function<void()>& prepare = {}) {
        // The content is filler and only the length tells the files apart: {"dev", 300} becomes
        // cd-dev.der with 300 bytes, and a peer that reports 300 was sent that file.
        for(const auto& [name, size] : declarations) write(2, "apps_assets/matter/cd-" + name + ".der", size);
        // An empty selection writes nothing, but it doesn't remove a file left by an earlier boot
        // of the same test.
        if(!selection.empty()) {
            std::filesystem::create_directories(host_path(2, "apps_data/matter"));
            std::ofstream(host_path(2, "apps_data/matter/cd_selection.txt")) << selection;
        }
        // The record is opened inside the boot, because the service behind it is only started
        // there.
        boot([&](Services& s) { body(static_cast<Matter*>(teko_record_open(RECORD_MATTER)), s); },
             [&] {
                 // The model is attached before the test's own preparation, so that prepare can
                 // already change its settings.
                 sim_coprocessor_matter_attach();
                 if(prepare) prepare();
             },
             [] { start("MatterSrv", "matter", matter_srv, 4096); });
    }

    // Makes the missing folders first, as an ofstream doesn't create them, and writes in binary so
    // that the file has exactly the given size; the length checks depend on it.
    void write(int partition, const std::string& relative, size_t size) {
        const std::string path = host_path(partition, relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, '\x30');
    }
};

// Takes a copy of the switch state as it is now. It doesn't wait, so after a change it belongs
// inside wait_for.
MatterSwitchState switch_of(Matter* matter) {
    MatterSwitchState state;
    teko_state_get(matter_get_switch_state(matter), &state);
    return state;
}

// The condition is tested before the first delay, so one that already holds costs no time. With ms
// = 1000 it is tested 101 times, at 0, 10 and so on up to 1000, and a failure returns after 1010
// ms.
bool wait_for(const std::function<bool()>& done, uint32_t ms) {
    for(uint32_t waited = 0; waited <= ms; waited += 10) {
        if(done()) return true;
        teko_delay_ms(10);
    }
    return false;
}

TEST_F(MatterService, InitialisesAndFollowsTheSwitchBothWays) {
    boot_matter({{"dev", 300}}, "dev", [](Matter* matter, Services&) {
        // The checks below lean on this wait: they read what the peer received without any further
        // delay.
        ASSERT_TRUE(wait_for([matter] { return switch_of(matter) == MatterSwitchStateOff; }, 5000));
        EXPECT_EQ(300u, sim_coprocessor_matter_declaration_length());
        char code[24];
        // The return value and the text are separate results: the 4 is not the length of the text,
        // which has 11 characters.
        EXPECT_EQ(4, sim_coprocessor_matter_hw_version(code, sizeof(code))) << "a board without a version";
        EXPECT_STREQ("4.T22.B7.C2", code);
        MatterCertificationConfig config;
        matter_get_certification_config(matter, &config);
        // The wanted type comes from the selection and the actual one from the file that was
        // found; here both name the same declaration.
        EXPECT_EQ(MatterCertificationTypeDevelopment, config.wanted);
        EXPECT_EQ(MatterCertificationTypeDevelopment, config.actual);

        // Ok alone is not taken as the change, so the state is polled before the peer's own view
        // of the switch is compared.
        ASSERT_EQ(MatterStatusOk, matter_set_switch_state(matter, MatterSwitchStateOn));
        ASSERT_TRUE(wait_for([matter] { return switch_of(matter) == MatterSwitchStateOn; }, 1000));
        EXPECT_EQ(2, sim_coprocessor_matter_switch());
        // The count is taken after the first change has gone through, so that its frame is already
        // in it. The 50 ms below give a needless second frame the time to show up.
        const uint32_t frames = sim_coprocessor_matter_frames(2);
        EXPECT_EQ(MatterStatusOk, matter_set_switch_state(matter, MatterSwitchStateOn));
        teko_delay_ms(50);
        EXPECT_EQ(frames, sim_coprocessor_matter_frames(2)) << "the same state sends nothing";
        ASSERT_EQ(MatterStatusOk, matter_set_switch_startup_mode(matter, MatterSwitchStartupModeLast));
        teko_delay_ms(50);
        EXPECT_EQ(3, sim_coprocessor_matter_startup_mode());

        // The next change has to come from the controller's side, so the device is commissioned to
        // it first. No call to the service follows: the new state must reach it from the peer.
        MatterCommissioningInfo info = {};
        ASSERT_EQ(MatterStatusOk, matter_enable_commissioning(matter, &info));
        ASSERT_TRUE(sim_coprocessor_matter_commission(SIM_COPROCESSOR_MATTER_MANUAL_CODE));
        teko_delay_ms(50);
        ASSERT_TRUE(sim_coprocessor_matter_set_switch(false));
        EXPECT_TRUE(wait_for([matter] { return switch_of(matter) == MatterSwitchStateOff; }, 1000));
    });
}

TEST_F(MatterService, CommissionsAndCountsTheFabrics) {
    boot_matter({{"production", 200}}, "", [](Matter* matter, Services&) {
        ASSERT_TRUE(wait_for([] { return sim_coprocessor_matter_ready(); }, 5000));
        std::vector<MatterEvent> events;
        // Subscribed before the window opens, or the event for the start of commissioning could be
        // missed. The callback copies each event into the vector, because the checks run long
        // after the message was delivered.
        TekoPubSubSubscription* sub = teko_pubsub_subscribe(
            matter_get_pubsub(matter),
            [](const void* m, void* c) {
                static_cast<std::vector<MatterEvent>*>(c)->push_back(*static_cast<const MatterEvent*>(m));
            },
            &events);
        MatterCommissioningInfo info = {};
        ASSERT_EQ(MatterStatusOk, matter_enable_commissioning(matter, &info));
        EXPECT_STREQ(SIM_COPROCESSOR_MATTER_MANUAL_CODE, info.manual_code);
        EXPECT_STREQ(SIM_COPROCESSOR_MATTER_QR_CODE, info.qr_code);
        EXPECT_EQ(900u, info.window_duration_s);
        ASSERT_TRUE(sim_coprocessor_matter_commission(info.manual_code));
        // The controller's call doesn't wait for the service; this gives the status and the new
        // fabric count time to arrive.
        teko_delay_ms(100);
        MatterCommissionedFabrics fabrics = {};
        ASSERT_EQ(MatterStatusOk, matter_get_commissioned_fabrics(matter, &fabrics));
        EXPECT_EQ(1u, fabrics.count);
        EXPECT_EQ(MatterCommissioningStatusComplete, fabrics.last_status);
        EXPECT_NE(0u, fabrics.last_status_at);
        // The subscription holds a pointer to the local vector, so it ends before the vector is
        // read and before it goes out of scope.
        teko_pubsub_unsubscribe(matter_get_pubsub(matter), sub);
        // The size is asserted before the entries are indexed, and it also catches a doubled
        // event. The order counts: started, complete, then the fabric count going to 1.
        ASSERT_EQ(3u, events.size());
        EXPECT_EQ(MatterCommissioningStatusStarted, events[0].commissioning.status);
        EXPECT_EQ(MatterCommissioningStatusComplete, events[1].commissioning.status);
        EXPECT_EQ(MatterEventTypeFabricCountChanged, events[2].type);
        EXPECT_EQ(1u, events[2].fabric_count);

        // A peer without provisioning data gives a status of its own, different from the timeout
        // of a peer that doesn't answer.
        sim_coprocessor_matter_set_provisioned(false);
        EXPECT_EQ(MatterStatusUnprovisioned, matter_enable_commissioning(matter, &info));
    });
}

TEST_F(MatterService, ChoosesTheDeclarationOnTheCard) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, size_t>> files;
        std::string selection;
        // The wanted type is None when the selection is absent or not a known word; the actual
        // type is that of the file in use. With "dev" selected and only the 40-byte certification
        // file there, the pair is Development and Provisional. With no selection, production (30
        // bytes) goes before dev (20 bytes). A file of 600 bytes counts as none, while one of 511
        // is still taken.
        MatterCertificationType wanted, actual;
        size_t sent; // the declaration's length the peer got, 0: no Initialization
    } cases[] = {
        {"dev chosen, only certification there",
         {{"certification", 40}},
         "dev",
         MatterCertificationTypeDevelopment,
         MatterCertificationTypeProvisional,
         40},
        {"no selection",
         {{"production", 30}, {"dev", 20}},
         "",
         MatterCertificationTypeNone,
         MatterCertificationTypeProduction,
         30},
        {"an unknown selection",
         {{"dev", 20}},
         "developer",
         MatterCertificationTypeNone,
         MatterCertificationTypeDevelopment,
         20},
        {"no declaration", {}, "production", MatterCertificationTypeProduction, MatterCertificationTypeNone, 0},
        {"a declaration over 511 bytes",
         {{"production", 600}},
         "",
         MatterCertificationTypeNone,
         MatterCertificationTypeNone,
         0},
        {"511 bytes", {{"production", 511}}, "", MatterCertificationTypeNone, MatterCertificationTypeProduction, 511},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the files of one case would decide the next: the 30-byte production file of
        // "no selection" would still be there for "an unknown selection", which expects the
        // 20-byte dev file.
        std::filesystem::remove_all(host_path(2, "apps_assets/matter"));
        std::filesystem::remove_all(host_path(2, "apps_data/matter"));
        boot_matter(c.files, c.selection, [&c](Matter* matter, Services&) {
            MatterCertificationConfig config;
            // The choice is already made when the record can be opened, so it is read without a
            // wait.
            matter_get_certification_config(matter, &config);
            EXPECT_EQ(c.wanted, config.wanted);
            EXPECT_EQ(c.actual, config.actual);
            // Long enough that a length of 0 means nothing was sent, not that it is still on its
            // way.
            teko_delay_ms(3000);
            EXPECT_EQ(c.sent, sim_coprocessor_matter_declaration_length());
            // One Initialization and no repeat when there is a declaration; without one the peer
            // gets none at all.
            EXPECT_EQ(c.sent ? 1u : 0u, sim_coprocessor_matter_frames(0));
        });
    }
}

TEST_F(MatterService, TheSelectionIsWrittenForTheNextStart) {
    boot_matter({{"production", 30}, {"dev", 20}}, "", [](Matter* matter, Services&) {
        EXPECT_EQ(MatterStatusOk, matter_set_certification_config(matter, MatterCertificationTypeDevelopment));
    });
    // Read once the boot is over. The comparison is exact, so the file holds the short word with
    // no line end after it.
    std::ifstream in(host_path(2, "apps_data/matter/cd_selection.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("dev", text);
}

TEST_F(MatterService, AFactoryResetRebootsAfterTwoAndAHalfSeconds) {
    boot_matter({{"dev", 20}}, "dev", [](Matter* matter, Services&) {
        ASSERT_TRUE(wait_for([] { return sim_coprocessor_matter_ready(); }, 5000));
        bool will_reboot = false;
        // The context is a flag on the body's stack, which is why the subscription is ended before
        // the body returns.
        TekoPubSubSubscription* sub = teko_pubsub_subscribe(
            matter_get_pubsub(matter),
            [](const void* m, void* c) {
                if(static_cast<const MatterEvent*>(m)->type == MatterEventTypeWillReboot) *static_cast<bool*>(c) = true;
            },
            &will_reboot);
        ASSERT_EQ(MatterStatusOk, matter_factory_reset(matter, MatterRebootAutomatically));
        // At 2400 ms the event and the reset frame are out but the board still runs; 200 ms later,
        // at 2600 ms, the 2500 ms have passed and exactly one reboot is counted.
        teko_delay_ms(2400);
        EXPECT_TRUE(will_reboot);
        EXPECT_EQ(1u, sim_coprocessor_matter_frames(4));
        EXPECT_EQ(0, storage_board_power_reboots(nullptr));
        teko_delay_ms(200);
        PowerRebootMode mode;
        EXPECT_EQ(1, storage_board_power_reboots(&mode));
        EXPECT_EQ(PowerRebootNormal, mode);
        teko_pubsub_unsubscribe(matter_get_pubsub(matter), sub);
    });
}

TEST_F(MatterService, SpoiledFramesNeverReachTheCell) {
    const SimMatterFault faults[] = {SimMatterFaultSwitch3, SimMatterFaultStatus7, SimMatterFaultType9,
                                     SimMatterFaultShort};
    // Every fault gets a boot of its own, so that neither a state nor a log line left by one can
    // pass for the result of another.
    for(SimMatterFault fault : faults) {
        SCOPED_TRACE(fault);
        boot_matter({{"dev", 20}}, "dev", [fault](Matter* matter, Services& s) {
            ASSERT_TRUE(wait_for([matter] { return switch_of(matter) == MatterSwitchStateOff; }, 5000));
            // The log is searched only from this position on, since a warning written during the
            // start would otherwise satisfy the check.
            const size_t from = s.log().size();
            sim_coprocessor_matter_inject(fault);
            teko_delay_ms(100);
            // The state and the commissioning status are both checked after each fault: a bad
            // switch value would show in the first, a bad status in the second.
            EXPECT_EQ(MatterSwitchStateOff, switch_of(matter));
            MatterCommissionedFabrics fabrics = {};
            ASSERT_EQ(MatterStatusOk, matter_get_commissioned_fabrics(matter, &fabrics));
            EXPECT_EQ(MatterCommissioningStatusNeverStarted, fabrics.last_status);
            EXPECT_NE(std::string::npos, s.log().find("W][Matter", from)) << s.log().substr(from);
        });
    }
}

TEST_F(MatterService, ASilentPeerTimesOut) {
    boot_matter({{"dev", 20}}, "dev", [](Matter* matter, Services&) {
        ASSERT_TRUE(wait_for([] { return sim_coprocessor_matter_ready(); }, 5000));
        // Silenced only after the initialisation, so that it is the request for commissioning that
        // goes unanswered and not the start.
        sim_coprocessor_matter_set_silent(true);
        const uint32_t before = teko_get_tick();
        MatterCommissioningInfo info = {};
        EXPECT_EQ(MatterStatusTimeout, matter_enable_commissioning(matter, &info));
        // The 100 ms above 5 s leave room for scheduling. The unsigned difference stays right even
        // if the tick counter wraps in between.
        EXPECT_LE(teko_get_tick() - before, 5100u);
    });
}

} // namespace

// Declared by hand, so the parameters must be kept the same as in the definition: with C linkage
// the linker would not notice a difference.
extern "C" void matter_cli_command(PipeSide* pipe, TekoString* args, void* context);

namespace {

// Reduces terminal output to its text, so that the searches don't depend on colours or on the
// carriage returns.
std::string plain(const std::string& text) {
    std::string out;
    for(size_t i = 0; i < text.size(); i++) {
        // Skips from the escape character to the first letter, and the loop's own step then passes
        // that letter: of "\x1b[31mOn" only "On" is left. A sequence cut off by the end of the
        // text simply ends the loop.
        if(text[i] == '\x1b') {
            while(i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) i++;
            continue;
        }
        if(text[i] != '\r') out += text[i];
    }
    return out;
}

TEST_F(MatterService, TheCommandDrivesTheServiceAndShowsItsEvents) {
    boot_matter({{"production", 30}, {"dev", 20}}, "", [](Matter* matter, Services&) {
        // The first line the command is expected to show is the OFF state, so the service must
        // know it before the session begins.
        ASSERT_TRUE(wait_for([matter] { return switch_of(matter) == MatterSwitchStateOff; }, 5000));
        // The whole session is one script, with exit as its last line. "switch toggle" is there to
        // be refused, as only on and off are states.
        const std::string out = plain(sim_test::run_command(
            matter_cli_command, "",
            "switch ON\r\nswitch toggle\r\ncomm\r\nfabrics\r\ncd development\r\ncd dev\r\nexit\r\n", false, 8192));
        EXPECT_NE(std::string::npos, out.find("Switch: OFF")) << out;
        EXPECT_NE(std::string::npos, out.find("Switch: ON")) << "the change, as a notification";
        EXPECT_NE(std::string::npos, out.find("Usage: switch <state>\n  state: on|off"));
        EXPECT_NE(std::string::npos, out.find("Manual pairing code : " SIM_COPROCESSOR_MATTER_MANUAL_CODE));
        EXPECT_NE(std::string::npos, out.find("Ready to pair for   : 900 seconds"));
        EXPECT_NE(std::string::npos, out.find("device is not commissioned to any fabric"));
        EXPECT_NE(std::string::npos, out.find("Done. Please do a manual hardware reset of both chips."));
        // A selection counts from the next start, so production stays in effect although the
        // session chooses another declaration.
        EXPECT_NE(std::string::npos, out.find("effective  CD : production"));
        EXPECT_NE(std::string::npos, out.find("\tdevelopment:\tfor in-house development and testing"));
        EXPECT_EQ(MatterSwitchStateOn, switch_of(matter));
    });
    std::ifstream in(host_path(2, "apps_data/matter/cd_selection.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("dev", text);
}

} // namespace
