// The status lights' proxy against the simulated co-processor in virtual time: the bytes of each command on
// channel 3, callers waiting for the link, a send that cannot go, a link error, and the command.

#include <status_lights.h>

#include "intercom_fixture.h"

#include <shell_test.h>
#include <sim_coprocessor_channels.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace intercom_test;

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> recorded() {
    std::vector<Bytes> out;
    for(size_t i = 0; i < sim_coprocessor_lights_count(); i++) {
        Bytes frame(16);
        frame.resize(sim_coprocessor_lights_get(i, frame.data(), frame.size()));
        out.push_back(frame);
    }
    return out;
}

StatusLights* start_lights() {
    TekoThread* service = teko_thread_alloc_ex("StatusLightsSrv", 1024, status_lights_srv, nullptr);
    kept().push_back(service);
    teko_thread_start(service);
    return static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
}

const Color kRed = {0, 0, 255, 255};

TEST(StatusLights, EachRequestIsOneSixByteCommandAndTheCommandChecksItsNumbers) {
    in_fresh_process([] {
        power_on();
        sim_coprocessor_channels_attach();
        sim_test::run([] {
            start();
            StatusLights* lights = start_lights();
            EXPECT_EQ(StatusLightsStatusOk, status_lights_set_brightness(lights, {150}));
            EXPECT_EQ(StatusLightsStatusOk, status_lights_set_brightness(lights, {0}));
            EXPECT_EQ(StatusLightsStatusOk,
                      status_lights_run_preset(lights, StatusLightsPresetNotification, {1, 2, 3, 4}));
            struct Typed {
                const char* line;
                const char* reply; // contained in what comes back
                Bytes sent; // empty: nothing reaches the co-processor
            };
            const Typed typed[] = {
                {"status_lights 255 0 0\r", "", {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF}},
                {"status_lights 1 2 3\r", "", {0x00, 0x01, 0x03, 0x02, 0x01, 0xFF}},
                {"status_lights 256 0 0\r", "Usage:\r\nstatus_lights <0-255> <0-255> <0-255>\r\n", {}},
                {"status_lights -1 0 0\r", "Usage:\r\n", {}},
                {"status_lights 1 2\r", "Usage:\r\n", {}},
                {"status_lights red 0 0\r", "Usage:\r\n", {}},
            };
            std::vector<std::string> replies;
            std::vector<std::vector<Bytes>> sent;
            shell_test::with_shell({{"status_lights", status_lights_cli_command}}, [&](cli_test::Terminal& t) {
                for(const Typed& c : typed) {
                    const size_t before = sim_coprocessor_lights_count();
                    replies.push_back(t.exchange(c.line, 100));
                    std::vector<Bytes> all = recorded();
                    sent.emplace_back(all.begin() + before, all.end());
                }
            });
            const std::vector<Bytes> api = recorded();
            ASSERT_GE(api.size(), 3u);
            EXPECT_EQ((Bytes{0x01, 100, 0, 0, 0, 0}), api[0]) << "150 is sent as 100";
            EXPECT_EQ((Bytes{0x01, 0, 0, 0, 0, 0}), api[1]);
            EXPECT_EQ((Bytes{0x00, 0x05, 1, 2, 3, 4}), api[2]) << "b, g, r, a";
            for(size_t i = 0; i < std::size(typed); i++) {
                SCOPED_TRACE(typed[i].line);
                EXPECT_NE(std::string::npos, replies[i].find(typed[i].reply)) << replies[i];
                EXPECT_EQ(std::string::npos, replies[i].find("Failed")) << replies[i];
                EXPECT_EQ(typed[i].sent.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{typed[i].sent}, sent[i]);
            }
            stop();
        });
    });
}

struct LinkCase {
    const char* name;
    std::function<void()> before_start; // the co-processor's condition
    std::function<void()> after_request_started;
    uint32_t link_wait_ms; // before the request, 0 for at once
    StatusLightsStatus status;
    uint32_t min_ms, max_ms; // how long the request took
    size_t commands; // recorded by the co-processor
};

TEST(StatusLights, RequestsFollowTheLink) {
    const LinkCase cases[] = {
        {"made before the link is up, which comes up within the wait", [] { sim_coprocessor_detach(); },
         [] {
             sim_test::advance_ms(1000);
             sim_coprocessor_attach();
             sim_coprocessor_channels_attach();
         },
         0, StatusLightsStatusOk, 1000, 1200, 1},
        {"made before a link that never syncs", [] { sim_coprocessor_inject(SimCoprocessorFaultNoCts); }, [] {}, 0,
         StatusLightsStatusError, 1900, 2100, 0},
        {"channel 3 never announced: the send times out",
         [] { sim_coprocessor_set_served(SIM_COPROCESSOR_DEFAULT_SERVED & ~(1u << 3)); }, [] {}, 200,
         StatusLightsStatusTimeout, 5000, 5001, 0},
        {"after a link error: Error at once", [] {}, [] {}, 0, StatusLightsStatusError, 0, 0, 0},
    };
    for(const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        in_fresh_process([&] {
            power_on();
            sim_coprocessor_channels_attach();
            c.before_start();
            sim_test::run([&] {
                start();
                StatusLights* lights = start_lights();
                const bool error_case = c.status == StatusLightsStatusError && c.max_ms == 0;
                if(error_case) {
                    sim_test::advance_ms(200);
                    sim_coprocessor_inject(SimCoprocessorFaultBadCrc);
                    sim_test::advance_ms(100);
                } else {
                    sim_test::advance_ms(c.link_wait_ms);
                }
                StatusLightsStatus status = StatusLightsStatus(99);
                uint32_t took = 0;
                bool done = false;
                sim_test::spawn("Caller", TekoThreadPriorityNormal, [&] {
                    const uint32_t begin = teko_get_tick();
                    status = status_lights_run_preset(lights, StatusLightsPresetStaticColor, kRed);
                    took = teko_get_tick() - begin;
                    done = true;
                });
                c.after_request_started();
                while(!done) sim_test::advance_ms(10);
                EXPECT_EQ(c.status, status);
                EXPECT_GE(took, c.min_ms);
                EXPECT_LE(took, c.max_ms);
                sim_test::advance_ms(50);
                EXPECT_EQ(c.commands, sim_coprocessor_lights_count());
                if(error_case) {
                    EXPECT_EQ(StatusLightsStatusError, status_lights_set_brightness(lights, {10}))
                        << "every later request too";
                }
                stop();
            });
        });
    }
}

// A reset of the co-processor (`power reboot 917`): while the link syncs again a request fails, after it the
// command reaches the chip again.
TEST(StatusLights, AResetOfTheCoprocessorFailsRequestsUntilTheLinkIsBack) {
    in_fresh_process([] {
        power_on();
        sim_coprocessor_channels_attach();
        sim_test::run([] {
            ::Intercom* intercom = start();
            StatusLights* lights = start_lights();
            sim_test::advance_ms(200);
            EXPECT_EQ(StatusLightsStatusOk, status_lights_set_brightness(lights, {50}));
            intercom_reset_other_side(intercom);
            sim_test::advance_ms(1);
            const size_t before = sim_coprocessor_lights_count();
            EXPECT_NE(StatusLightsStatusOk, status_lights_run_preset(lights, StatusLightsPresetStaticColor, kRed));
            sim_test::advance_ms(500);
            EXPECT_EQ(before, sim_coprocessor_lights_count());
            std::string reply;
            shell_test::with_shell({{"status_lights", status_lights_cli_command}},
                                   [&](cli_test::Terminal& t) { reply = t.exchange("status_lights 255 0 0\r", 100); });
            EXPECT_EQ(std::string::npos, reply.find("Failed")) << reply;
            const std::vector<Bytes> all = recorded();
            ASSERT_EQ(before + 1, all.size());
            EXPECT_EQ((Bytes{0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF}), all.back());
            stop();
        });
    });
}

} // namespace
