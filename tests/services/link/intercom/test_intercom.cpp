// The co-processor link against the simulated co-processor: frame checks, start-up to Ok, every fault the far
// end can cause and its final state, senders waiting for announcements, frame sizes and the send watchdog.

#include "intercom_fixture.h"

#include <intercom_frame.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace intercom_test;

// Powers on the board's models before each link test; the frame checks further up to start-up need
// no board and use plain TEST. A test that boots the link does so in a forked child, which
// inherits the powered-on state. Inside sim_test::run it starts the service, moves virtual time on
// and lets the simulated co-processor answer, misbehave or reset. Results are kept in local
// variables and checked after stop(), when the link is down and its log has been saved. Because
// the fixture has the same name as the link's type, the tests write ::Intercom for the type.
class Intercom : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        power_on();
    }
};

// Continues one character after each find, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// ---- the check ----

struct CrcCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t check;
};

TEST(IntercomFrameCheck, BothCodersGiveTheKnownValues) {
    // The heartbeat row is a frame without its check: channel 11, size 2 with the low byte first,
    // then the payload 1, 0. No bytes at all leave the check at 0.
    const CrcCase cases[] = {
        {"the nine digits", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xEF6F},
        {"a heartbeat frame", {0x0B, 0x02, 0x00, 0x01, 0x00}, 0x2EE5},
        {"nothing", {}, 0x0000},
    };
    for(const CrcCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check, intercom_crc16(c.bytes.data(), c.bytes.size()));
        // The simulator has its own coder. If the two differed, good frames would look corrupt in
        // the tests that use the link.
        EXPECT_EQ(c.check, sim_coprocessor_crc16(c.bytes.data(), c.bytes.size()));
    }
}

TEST(IntercomFrameCheck, OnlyHeaderAndPayloadCountAndTheSizeIsBounded) {
    IntercomFrame frame;
    // Fills the frame with a pattern other than zero, so that the unused part of the data would
    // change the check if it were counted.
    memset(&frame, 0xAA, sizeof(frame));
    const uint8_t payload[2] = {1, 0};
    intercom_frame_build(&frame, INTERCOM_META_CHANNEL, payload, sizeof(payload));
    // The same value as in the table above, so only the 3 header bytes and the 2 payload bytes
    // went into it.
    EXPECT_EQ(0x2EE5, frame.check);
    EXPECT_TRUE(intercom_frame_is_valid(&frame));
    frame.data[500] ^= 0xFF; // beyond the payload
    EXPECT_TRUE(intercom_frame_is_valid(&frame));
    uint8_t channel;
    const uint8_t* data;
    size_t size;
    // Decodes the raw bytes with the simulator's reader, which shows that both sides agree on
    // where the fields lie.
    EXPECT_TRUE(sim_coprocessor_frame_decode(reinterpret_cast<const uint8_t*>(&frame), &channel, &data, &size));
    EXPECT_EQ(11, channel);
    EXPECT_EQ(2u, size);

    std::vector<uint8_t> big(1019, 0x3C);
    // 1019 is the largest payload: with 3 bytes of header and 2 of check it fills a frame of 1024.
    EXPECT_EQ(1019u, intercom_frame_build(&frame, 4, big.data(), big.size()));
    EXPECT_TRUE(intercom_frame_is_valid(&frame));
    // One more byte would reach into the check, which starts at 1022, since 3 + 1020 is 1023.
    frame.data_size = 1020;
    frame.check = intercom_crc16(reinterpret_cast<const uint8_t*>(&frame), 1022);
    EXPECT_FALSE(intercom_frame_is_valid(&frame)) << "1020 is never a size, whatever the check";
}

// ---- start-up ----

TEST_F(Intercom, StartsUpAndHearsEveryServedChannel) {
    in_fresh_process([] {
        uint8_t state = 0xFF;
        sim_test::run([&] {
            ::Intercom* intercom = start();
            // No virtual time has been advanced since the start yet, so the handshake cannot have
            // set a state.
            EXPECT_EQ(IntercomStatusUnknown, status(intercom));
            sim_test::advance_ms(2000);
            state = status(intercom);
            sim_test::advance_ms(6000); // a heartbeat each way
            stop();
        });
        EXPECT_EQ(IntercomStatusOk, state);
        const std::string& log = log_text();
        for(uint8_t channel = 0; channel < 10; channel++) {
            std::string line =
                std::string("OTHER side ready: ") + intercom_channel_get_name(IntercomChannelId(channel));
            // The line end is part of the search, so a channel whose name begins with another's is
            // not counted for it. The two endings exclude each other, and the sum is 1 for one
            // announcement.
            EXPECT_EQ(1u, count(log, line + "\r\n") + count(log, line + "\n")) << line;
        }
        EXPECT_EQ(0u, count(log, "OTHER side ready: Debug"));
        EXPECT_EQ(0u, count(log, "[E]")) << log;
        EXPECT_EQ(0u, count(log, "[W]")) << log;
        // The run lasts 8 seconds in all, and at least two heartbeats must have arrived in it.
        EXPECT_GE(sim_coprocessor_get_heartbeats_received(), 2u);
        EXPECT_EQ(0u, sim_coprocessor_get_bad_frames());
    });
}

// ---- faults of the far end ----

struct FaultCase {
    const char* name;
    SimCoprocessorFault fault;
    // True for faults in the handshake, injected before the link starts. The others come once the
    // link is up and a channel is open.
    bool at_boot;
    IntercomStatus state;
    const char* text; // logged once, then the service stops; null when the link stays up
};

TEST_F(Intercom, EachFaultOfTheFarEndEndsInItsFinalState) {
    // The noisy echo is the one fault the link survives: stray bytes before the right echo are
    // skipped and the state still becomes Ok.
    const FaultCase cases[] = {
        {"no CTS", SimCoprocessorFaultNoCts, true, IntercomStatusErrorSync, "No presence signal from the other side"},
        {"wrong echo", SimCoprocessorFaultWrongEcho, true, IntercomStatusErrorSync,
         "Handshake failure, possible version mismatch"},
        {"a stray byte before each echo", SimCoprocessorFaultNoisyEcho, true, IntercomStatusOk, nullptr},
        {"bad check", SimCoprocessorFaultBadCrc, false, IntercomStatusErrorFraming, "Corrupt frame received"},
        {"size 1020", SimCoprocessorFaultSize1020, false, IntercomStatusErrorFraming, "Corrupt frame received"},
        {"channel 12", SimCoprocessorFaultChannel12, false, IntercomStatusErrorFraming, "Corrupt frame received"},
        {"bad meta frame", SimCoprocessorFaultBadMeta, false, IntercomStatusErrorFraming, "Corrupt frame received"},
        {"dropped byte", SimCoprocessorFaultDroppedByte, false, IntercomStatusErrorFraming, "Corrupt frame received"},
        {"CTS held", SimCoprocessorFaultCtsHeld, false, IntercomStatusErrorTimeout, "Other side is not responding"},
    };
    for(const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        in_fresh_process([&] {
            power_on();
            if(c.at_boot) sim_coprocessor_inject(c.fault);
            uint8_t state = 0xFF;
            // Starts at 1 and not 0, so a send that was never tried cannot pass for one that
            // failed.
            size_t sent_after = 1;
            sim_test::run([&] {
                ::Intercom* intercom = start();
                sim_test::advance_ms(2100);
                IntercomChannel* channel = nullptr;
                // The channel is opened before the fault, because an open returns only once the
                // link is up.
                if(!c.at_boot) {
                    channel = intercom_channel_open(intercom, IntercomChannelIdCli, nullptr, nullptr);
                    sim_coprocessor_inject(c.fault);
                }
                // Long enough for a fault that needs traffic to show, and for the wait on a held
                // CTS to run out.
                sim_test::advance_ms(6000);
                state = status(intercom);
                // An error is final: the transmitter never comes back.
                if(channel) sent_after = intercom_tx(channel, "x", 1, 50);
                stop();
            });
            EXPECT_EQ(c.state, state);
            const std::string& log = log_text();
            if(c.text) {
                // Exactly once: the service stops at the first error and does not report it again
                // with each later frame.
                EXPECT_EQ(1u, count(log, c.text)) << log;
                EXPECT_EQ(1u, count(log, "Unrecoverable error encountered. Suspending service..."));
            } else {
                EXPECT_EQ(0u, count(log, "[E]")) << log;
            }
            if(c.state == IntercomStatusErrorFraming) {
                EXPECT_EQ(1u, count(log, "check: 0x")) << "the frame dump";
            }
            if(!c.at_boot) {
                // The faults injected after start-up all end in an error here, so each of these
                // sends must return 0.
                EXPECT_EQ(c.state == IntercomStatusOk ? 1u : 0u, sent_after);
            }
        });
    }
}

// ---- senders, channels and frame sizes ----

struct Received {
    // One size for each frame, with the payloads joined in `bytes`, so that the split and the
    // content can be checked apart.
    std::vector<size_t> sizes;
    std::vector<uint8_t> bytes;
};

void coprocessor_received(void* context, uint8_t, const uint8_t* data, size_t size) {
    auto* received = static_cast<Received*>(context);
    received->sizes.push_back(size);
    received->bytes.insert(received->bytes.end(), data, data + size);
}

// The firmware's callback takes its context last and gets no channel. The 0 passed on is a filler
// that the other function ignores.
void firmware_received(const uint8_t* data, size_t size, void* context) {
    coprocessor_received(context, 0, data, size);
}

TEST_F(Intercom, SendersWaitForTheAnnouncementAndLongMessagesGoInFullFrames) {
    in_fresh_process([] {
        // Without this bit the status lights stay unannounced until the test announces them by
        // hand, while the link itself still comes up.
        sim_coprocessor_set_served(SIM_COPROCESSOR_DEFAULT_SERVED & ~(1u << IntercomChannelIdStatusLights));
        Received at_coprocessor, at_firmware;
        sim_coprocessor_set_handler(IntercomChannelIdCli, coprocessor_received, &at_coprocessor);
        std::vector<uint8_t> message(2500), reply(1019);
        // The pattern repeats every 256 bytes and 1019 is no multiple of that, so swapped or
        // repeated frames would change the joined bytes.
        for(size_t i = 0; i < message.size(); i++) message[i] = uint8_t(i * 13);
        for(size_t i = 0; i < reply.size(); i++) reply[i] = uint8_t(i ^ 0x5A);
        uint32_t opened_at = 0, short_send_ticks = 0, forever_done_at = 0, announced_at = 0;
        size_t short_sent = 99, forever_sent = 0, long_sent = 0;
        sim_test::run([&] {
            ::Intercom* intercom = start();
            IntercomChannel* lights = nullptr;
            // An open blocks until the link is up, so it runs on a thread of its own while the
            // test moves time on.
            sim_test::spawn("Opener", TekoThreadPriorityNormal, [&] {
                lights = intercom_channel_open(intercom, IntercomChannelIdStatusLights, nullptr, nullptr);
                opened_at = teko_get_tick();
            });
            sim_test::advance_ms(200);
            ASSERT_EQ(IntercomStatusOk, status(intercom));
            ASSERT_NE(nullptr, lights);

            uint32_t start_tick = teko_get_tick();
            // Nobody has announced the channel, so this waits its full 100 ticks and sends
            // nothing. The 99 it started with shows that the 0 really came from the call.
            short_sent = intercom_tx(lights, "on", 2, 100);
            short_send_ticks = teko_get_tick() - start_tick;
            sim_test::spawn("Waiter", TekoThreadPriorityNormal, [&] {
                forever_sent = intercom_tx(lights, "on", 2, TekoWaitForever);
                forever_done_at = teko_get_tick();
            });
            sim_test::advance_ms(50);
            EXPECT_EQ(0u, forever_sent) << "still waiting";
            announced_at = teko_get_tick();
            // This alone must wake the waiting sender, which has to finish within 2 ticks.
            sim_coprocessor_announce(IntercomChannelIdStatusLights);
            sim_test::advance_ms(10);

            IntercomChannel* cli =
                intercom_channel_open(intercom, IntercomChannelIdCli, firmware_received, &at_firmware);
            sim_test::advance_ms(5);
            long_sent = intercom_tx(cli, message.data(), message.size(), 1000);
            sim_test::advance_ms(10);
            EXPECT_TRUE(sim_coprocessor_send(IntercomChannelIdCli, reply.data(), reply.size()));
            // A valid frame for a channel the firmware never opened.
            uint8_t frame[SIM_COPROCESSOR_FRAME_SIZE];
            // The check and the size are right, so this is not a framing error: the frame is
            // dropped with one log line and the state stays Ok.
            sim_coprocessor_frame_encode(frame, IntercomChannelIdBle, "?", 1);
            sim_coprocessor_send_raw(frame, sizeof(frame));
            sim_test::advance_ms(10);
            EXPECT_EQ(IntercomStatusOk, status(intercom)) << "a dropped frame is no error";
            stop();
        });
        EXPECT_GT(opened_at, 30u) << "an open returns once the link is up";
        EXPECT_EQ(0u, short_sent);
        EXPECT_EQ(100u, short_send_ticks);
        EXPECT_EQ(2u, forever_sent);
        EXPECT_GE(forever_done_at, announced_at);
        EXPECT_LE(forever_done_at, announced_at + 2);
        EXPECT_EQ(2500u, long_sent);
        // 2500 = 1019 + 1019 + 462: each frame is filled before the next one begins, and the rest
        // goes in a shorter one.
        EXPECT_EQ((std::vector<size_t>{1019, 1019, 462}), at_coprocessor.sizes);
        EXPECT_EQ(message, at_coprocessor.bytes);
        EXPECT_EQ((std::vector<size_t>{1019}), at_firmware.sizes);
        EXPECT_EQ(reply, at_firmware.bytes);
        EXPECT_EQ(1u, count(log_text(), "Receive callback is NOT set, but other side is sending data"));
        // This side announces its channel once, even though the other side has not announced its
        // own yet.
        EXPECT_EQ(1u, count(log_text(), "THIS side ready: StatusLights"));
    });
}

// ---- a reset of the co-processor ----

// The command line's `power reboot 917`: the chip restarts and waits for the handshake again. The link goes
// down as at start, senders hear of it at once, and once synced again both directions work on the channels
// opened before.
TEST_F(Intercom, AResetOfTheCoprocessorSyncsAgainAndSendsFailMeanwhile) {
    in_fresh_process([] {
        Received at_coprocessor, at_firmware;
        sim_coprocessor_set_handler(IntercomChannelIdStatusLights, coprocessor_received, &at_coprocessor);
        // 0xFF and 99 are values that the checks below would not accept, so each result must
        // really have been set during the run.
        uint8_t down = 0xFF, up = 0xFF;
        size_t sent_down = 99, sent_up = 0;
        uint32_t down_ticks = 99;
        bool reopened = false;
        sim_test::run([&] {
            ::Intercom* intercom = start();
            IntercomChannel* lights = nullptr;
            sim_test::spawn("Opener", TekoThreadPriorityNormal, [&] {
                lights = intercom_channel_open(intercom, IntercomChannelIdStatusLights, nullptr, nullptr);
                // Nothing is sent on this channel from here. It is there to prove that its receive
                // callback still works after the reset.
                intercom_channel_open(intercom, IntercomChannelIdInput, firmware_received, &at_firmware);
            });
            sim_test::advance_ms(200);
            ASSERT_EQ(IntercomStatusOk, status(intercom));
            // A frame on its way out when the reset comes.
            intercom_tx(lights, "a", 1, 100);
            intercom_reset_other_side(intercom);
            sim_test::advance_ms(1);
            down = status(intercom);
            const uint32_t begin = teko_get_tick();
            // Allowed to wait 500 ticks, but it must return 0 at once. A send to an unannounced
            // channel on a link that is up waits instead.
            sent_down = intercom_tx(lights, "b", 1, 500);
            down_ticks = teko_get_tick() - begin;
            sim_test::advance_ms(500);
            up = status(intercom);
            // The reset made the co-processor forget the open channels, so the firmware has to
            // announce both again without a new open call.
            reopened = sim_coprocessor_channel_opened(IntercomChannelIdStatusLights) &&
                       sim_coprocessor_channel_opened(IntercomChannelIdInput);
            // Uses the channel pointer from before the reset, which has to stay valid.
            sent_up = intercom_tx(lights, "c", 1, 100);
            EXPECT_TRUE(sim_coprocessor_send(IntercomChannelIdInput, "k", 1));
            sim_test::advance_ms(6000); // heartbeats go on
            stop();
        });
        EXPECT_EQ(IntercomStatusUnknown, down);
        EXPECT_EQ(0u, sent_down);
        EXPECT_EQ(0u, down_ticks) << "a send while the link is down fails at once";
        EXPECT_EQ(IntercomStatusOk, up);
        EXPECT_TRUE(reopened) << "the channels this side opened are announced again";
        EXPECT_EQ(1u, sent_up);
        ASSERT_FALSE(at_coprocessor.bytes.empty());
        // The "a" sent just before the reset may have arrived or been lost, so only the last byte
        // is compared.
        EXPECT_EQ('c', at_coprocessor.bytes.back());
        EXPECT_EQ(std::vector<uint8_t>{'k'}, at_firmware.bytes);
        EXPECT_EQ(1u, count(log_text(), "Link up again"));
        // A reset that was asked for must not be logged as an error, unlike the faults above,
        // which end the service.
        EXPECT_EQ(0u, count(log_text(), "[E]")) << log_text();
        EXPECT_EQ(0u, sim_coprocessor_get_bad_frames());
        EXPECT_GE(sim_coprocessor_get_heartbeats_received(), 1u);
    });
}

} // namespace
