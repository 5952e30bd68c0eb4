// The GATT mirror without the service thread: what a service sends at Init, stop-and-wait on one characteristic,
// values set before the peer has the service, writes that cross, and the frames of the peer that must be refused.

#include "ble_i.h"

#include <core_test.h>
#include <log_capture.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Plays both the service thread and the peer for one GATT service, so that each step of the mirror
// can be seen alone. Frames the service sends are stored here by capture; frames of the peer are
// built by peer_frame and given to ble_service_process_mailbox. That call queues work, and the
// test's step function then processes one message at a time. Most tests first bring the service to
// ready through init and then look at the stored frames and the characteristic states. The last
// tests check frames and battery bits without a service.
struct Sent {
    std::vector<Bytes> frames;
};

// Stands in for the link. It copies the frame, so the test can read it after the sender has reused
// its buffer, and returns the full size, as if everything had gone out.
size_t capture(const uint8_t* frame, size_t size, void* context) {
    static_cast<Sent*>(context)->frames.emplace_back(frame, frame + size);
    return size;
}

// Each entry is index, largest size and name. Uart Cnt holds 4 bytes, which is why a 5-byte value
// for it serves as the oversized case further down.
constexpr BleCharacteristicConfig kChars[] = {{0, 237, "Uart Rx"}, {1, 237, "Uart Tx"}, {2, 4, "Uart Cnt"}};
// The 3 is the number of entries in kChars and must change along with it.
constexpr BleServiceConfig kNordic = {BleServiceIndexNordicUart, 3, kChars, "Nordic UART", nullptr, nullptr};

// Reads low byte first. Each byte is widened before its shift, because a byte of 128 or more
// shifted by 24 would not fit a signed int.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The header of one entry in a block. On the wire it takes 9 bytes: index 2, size 2, type 1 and
// seq 4, with the value right behind it.
struct Entry {
    uint16_t index;
    uint16_t size;
    uint8_t type;
    uint32_t seq;
};

// Lists the entry headers of a frame and steps over the values. It checks no bounds, so it is
// meant for frames the mirror built, whose count and sizes agree with their length.
std::vector<Entry> entries(const Bytes& frame) {
    std::vector<Entry> out;
    const uint8_t* block = frame.data() + BLE_FRAME_HEADER_SIZE;
    // The block starts with a 4-byte count. In the Init frame the entries then begin at 4, 250 and
    // 496, since 4 + 9 + 237 = 250 and 250 + 9 + 237 = 496.
    size_t offset = 4;
    for(uint32_t i = 0; i < get32(block); i++) {
        const uint8_t* e = block + offset;
        out.push_back({uint16_t(e[0] | e[1] << 8), uint16_t(e[2] | e[3] << 8), e[4], get32(e + 5)});
        offset += BLE_ENTRY_HEADER_SIZE + out.back().size;
    }
    return out;
}

// A frame from the peer: its header and a block of entries {index, type, seq, value}.
Bytes peer_frame(uint8_t command, uint8_t type, const std::vector<std::pair<Entry, Bytes>>& items, bool result = true) {
    // The count, like an entry's index and seq below, is written into one byte with zeros above
    // it, so these helpers serve values up to 255.
    Bytes block(4, 0);
    block[0] = uint8_t(items.size());
    for(const auto& [e, value] : items) {
        // The size comes from the value itself. The size in the given Entry is ignored, which is
        // why the tests leave it 0.
        const uint8_t h[9] = {
            uint8_t(e.index), 0, uint8_t(value.size()), uint8_t(value.size() >> 8), e.type, uint8_t(e.seq), 0, 0, 0};
        block.insert(block.end(), h, h + 9);
        block.insert(block.end(), value.begin(), value.end());
    }
    Bytes frame(BLE_FRAME_HEADER_SIZE);
    // data_size counts the block without the frame header, as the frame check compares it with
    // what follows the header.
    BleFrameHeader header = {
        result, command, BleServiceIndexNordicUart, 0, BleIntercomFrameSourceService, type, uint32_t(block.size())};
    ble_frame_header_write(frame.data(), &header);
    frame.insert(frame.end(), block.begin(), block.end());
    return frame;
}

// Gives each test a fresh service, queue and list of sent frames. No service thread runs, so
// nothing is processed until the test calls step, and the states in between can be checked.
class Mirror : public sim_test::CoreTest {
  protected:
    // Runs `body` with a Nordic UART service over a queue the test drains itself.
    void run(const std::function<void(BleServiceObject*, Sent&, const std::function<bool()>&)>& body) {
        sim_test::run([&] {
            sim_test::start_reaper();
            sim_test::run_as_thread([&] {
                // The queue carries pointers to messages, not the messages, hence the item size of
                // one pointer.
                TekoMessageQueue* queue = teko_message_queue_alloc(6, sizeof(BleServiceObjectMessage*));
                Sent sent;
                BleServiceObject* service = ble_service_alloc(&kNordic, queue, capture, &sent);
                // Processes the next message; its result.
                auto step = [queue] {
                    BleServiceObjectMessage* m = nullptr;
                    // A timeout of 0 makes an empty queue return false at once. So false from step
                    // means either that nothing was queued or that the message was not carried
                    // out.
                    if(teko_message_queue_get(queue, &m, 0) != TekoStatusOk) return false;
                    return ble_service_process(m, nullptr);
                };
                body(service, sent, step);
                // Messages a test left unprocessed are heap blocks the queue merely points to, so
                // they are freed one by one before the queue goes.
                BleServiceObjectMessage* left = nullptr;
                while(teko_message_queue_get(queue, &left, 0) == TekoStatusOk) free(left);
                // The service was given the queue at its creation, so it is freed first.
                ble_service_free(service);
                teko_message_queue_free(queue);
            });
        });
    }

    // Brings the service to ready: the first step sends the Init, the peer's answer is queued, and
    // the second step takes it in. A failed assertion leaves this helper but not the test that
    // called it.
    static void init(BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        ble_service_enqueue_init(service);
        ASSERT_TRUE(step());
        // The answer names all three characteristics as responses (type 2) with seq 0 and no
        // value.
        const Bytes ack = peer_frame(BleServiceCommandInit, BleIntercomFrameTypeResponse,
                                     {{{0, 0, 2, 0}, {}}, {{1, 0, 2, 0}, {}}, {{2, 0, 2, 0}, {}}});
        ASSERT_TRUE(ble_service_process_mailbox(service, ack.data(), ack.size()));
        ASSERT_TRUE(step());
        ASSERT_TRUE(ble_service_is_ready(service));
        // Drops the Init frame, so that a test counts its own frames from zero.
        sent.frames.clear();
    }
};

TEST_F(Mirror, InitSendsEveryValueAndTheAnswerMakesItReady) {
    run([](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        ble_service_enqueue_init(service);
        ASSERT_TRUE(step());
        ASSERT_EQ(1u, sent.frames.size());
        const Bytes& f = sent.frames[0];
        BleFrameHeader h;
        ble_frame_header_read(f.data(), &h);
        EXPECT_EQ(BleServiceCommandInit, h.command);
        EXPECT_EQ(BleIntercomFrameSourceService, h.source);
        // The count takes 4 bytes, three entry headers of 9 take 27 and the values take 237, 237
        // and 4, together 509. The values go out at their full size although none has been set.
        EXPECT_EQ(4u + 27u + 237u + 237u + 4u, h.data_size);
        const std::vector<Entry> e = entries(f);
        ASSERT_EQ(3u, e.size());
        EXPECT_EQ(237, e[0].size);
        EXPECT_EQ(237, e[1].size);
        EXPECT_EQ(4, e[2].size);
        // Sending the Init is not enough: the service is ready once the peer's answer has been
        // processed, two steps further down.
        EXPECT_FALSE(ble_service_is_ready(service));
        const Bytes ack = peer_frame(BleServiceCommandInit, BleIntercomFrameTypeResponse,
                                     {{{0, 0, 2, 0}, {}}, {{1, 0, 2, 0}, {}}, {{2, 0, 2, 0}, {}}});
        ble_service_process_mailbox(service, ack.data(), ack.size());
        EXPECT_TRUE(step());
        EXPECT_TRUE(ble_service_is_ready(service));
        EXPECT_EQ(BleCharacteristicStateIdle, ble_service_get_char_state(service, 2));
    });
}

TEST_F(Mirror, AValueWaitsForItsAcknowledgementBeforeTheNext) {
    run([](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        init(service, sent, step);
        int done = 0;
        // Counts the calls instead of setting a flag, so that a callback made twice for one
        // acknowledgement would be noticed.
        ble_service_set_tx_done_callback(
            service, 1, [](void* c) { ++*static_cast<int*>(c); }, &done);
        const uint8_t one[3] = {'a', 'b', 'c'};
        ASSERT_TRUE(ble_service_write_data(service, 1, one, sizeof(one)));
        step();
        ASSERT_EQ(1u, sent.frames.size());
        EXPECT_EQ(BleCharacteristicStateWaitResponse, ble_service_get_char_state(service, 1));
        sim_test::LogCapture log;
        const uint32_t before = teko_get_tick();
        // The test itself would have to process the acknowledgement, and it is blocked in this
        // call. The wait for the lock therefore runs out, after at least 250 ms, and the write is
        // refused.
        EXPECT_FALSE(ble_service_write_data(service, 1, one, sizeof(one)));
        EXPECT_GE(teko_get_tick() - before, 250u);
        EXPECT_NE(std::string::npos, log.text().find("Uart Tx - Lock failed!"));
        // The seq is 1, because this is the first value sent after the Init, whose entries were
        // answered with 0.
        const Bytes ack = peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeResponse, {{{1, 0, 2, 1}, {}}});
        ble_service_process_mailbox(service, ack.data(), ack.size());
        step();
        EXPECT_EQ(1, done);
        // The acknowledgement has released the characteristic, so the same write that failed above
        // is accepted now.
        EXPECT_TRUE(ble_service_write_data(service, 1, one, sizeof(one)));
        // A Run with nothing modified sends nothing.
        step();
        // The count is taken after the second value has gone out, so that frame is not mistaken
        // for one sent by the empty Run.
        const size_t frames = sent.frames.size();
        ble_service_enqueue_run(service, nullptr, 0);
        step();
        EXPECT_EQ(frames, sent.frames.size());
    });
}

TEST_F(Mirror, APhoneWriteIsTakenAcknowledgedAndHandedOn) {
    run([](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        init(service, sent, step);
        std::string got;
        ble_service_set_update_callback(
            service, 0,
            [](size_t size, const uint8_t* data, void* c) {
                // Copies by size, as the data has no closing zero, and the text stays available
                // after the callback returns.
                static_cast<std::string*>(c)->assign(reinterpret_cast<const char*>(data), size);
            },
            &got);
        const Bytes write = peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeRequest,
                                       {{{0, 0, BleIntercomFrameTypeRequest, 1}, {'h', 'i'}}});
        // The mailbox call only hands the frame over; the callback and the answer come with the
        // step that follows.
        ble_service_process_mailbox(service, write.data(), write.size());
        step();
        EXPECT_EQ("hi", got);
        ASSERT_EQ(1u, sent.frames.size());
        EXPECT_EQ(1u, sent.frames[0][0]) << "result true";
        const std::vector<Entry> e = entries(sent.frames[0]);
        ASSERT_EQ(1u, e.size());
        EXPECT_EQ(BleIntercomFrameTypeResponse, e[0].type);
        // The answer carries the seq of the phone's write, by which the peer can tell which write
        // was acknowledged.
        EXPECT_EQ(1u, e[0].seq);
        EXPECT_EQ(BleCharacteristicStateIdle, ble_service_get_char_state(service, 0));
    });
}

// The phone writes a value the firmware has just sent: the phone's write is answered with a refusal it sees, and
// the firmware's own value still waits for its acknowledgement.
TEST_F(Mirror, ACrossingWriteIsAcknowledgedAsRefused) {
    run([](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        init(service, sent, step);
        const uint8_t mine[2] = {'u', '5'};
        ble_service_write_data(service, 1, mine, sizeof(mine));
        step();
        // The firmware's own update is dropped from the list, so the single frame expected below
        // can only be the answer to the phone.
        sent.frames.clear();
        const Bytes write = peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeRequest,
                                       {{{1, 0, BleIntercomFrameTypeRequest, 1}, {'p'}}});
        ble_service_process_mailbox(service, write.data(), write.size());
        step();
        ASSERT_EQ(1u, sent.frames.size()) << "the phone's write is answered";
        // The first byte of a frame is its result, here false, while the write in the test above
        // was answered with 1.
        EXPECT_EQ(0u, sent.frames[0][0]) << "with a refusal";
        const std::vector<Entry> e = entries(sent.frames[0]);
        ASSERT_EQ(1u, e.size());
        EXPECT_EQ(1, e[0].index);
        EXPECT_EQ(BleIntercomFrameTypeResponse, e[0].type);
        uint8_t value[2] = {};
        ble_service_get_data(service, 1, value, sizeof(value));
        // The stored value still starts with 'u': the phone's 'p' was refused and did not
        // overwrite what is on its way out.
        EXPECT_EQ('u', value[0]);
        EXPECT_EQ(BleCharacteristicStateWaitResponse, ble_service_get_char_state(service, 1));
    });
}

// A value set while the peer does not have the service yet (the device name during start-up) goes out once it
// has, instead of failing the service.
TEST_F(Mirror, ARunBeforeTheServiceIsReadyWaitsForIt) {
    run([](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
        // The order matters: the Run stands in the queue before the Init, as when a value is set
        // before the service has been announced.
        ble_service_enqueue_run(service, nullptr, 0);
        ble_service_enqueue_init(service);
        EXPECT_FALSE(step()) << "the Run is not done";
        EXPECT_TRUE(step()) << "the Init goes out";
        EXPECT_EQ(1u, sent.frames.size());
        const Bytes ack = peer_frame(BleServiceCommandInit, BleIntercomFrameTypeResponse,
                                     {{{0, 0, 2, 0}, {}}, {{1, 0, 2, 0}, {}}, {{2, 0, 2, 0}, {}}});
        ble_service_process_mailbox(service, ack.data(), ack.size());
        EXPECT_TRUE(step());
        EXPECT_TRUE(ble_service_is_ready(service));
        // The held Run is posted again and runs now.
        const uint8_t v[1] = {7};
        // A Run with nothing modified sends nothing, so a value is set first to make the held Run
        // visible as a frame.
        ble_service_set_local(service, 2, v, 1);
        step();
        ASSERT_EQ(2u, sent.frames.size());
        // Byte 1 of a frame is its command. The first frame was the Init, and this second one is
        // the update from the held Run.
        EXPECT_EQ(BleServiceCommandUpdate, sent.frames[1][1]);
    });
}

TEST_F(Mirror, PeerDataThatDoesNotFitIsRefused) {
    struct Case {
        const char* name;
        Bytes frame;
    };
    // Each frame breaks one rule and is otherwise well formed, so a failure points to the check
    // for that rule.
    std::vector<Case> cases = {
        {"an entry for characteristic 9",
         peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeRequest, {{{9, 0, 1, 0}, {'x'}}})},
        {"an Init request from the peer",
         peer_frame(BleServiceCommandInit, BleIntercomFrameTypeRequest, {{{0, 0, 1, 0}, {'x'}}})},
        {"a value over the characteristic's size",
         peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeRequest, {{{2, 0, 1, 0}, Bytes(5, 1)}})},
    };
    // An entry whose value runs past the block.
    Bytes past = peer_frame(BleServiceCommandUpdate, BleIntercomFrameTypeRequest, {{{0, 0, 1, 0}, Bytes(3, 1)}});
    // The first entry starts after the 4-byte count, and its size stands 2 bytes into the entry.
    // The entry now claims 200 bytes where 3 follow.
    past[BLE_FRAME_HEADER_SIZE + 4 + 2] = 200;
    cases.push_back({"a value past the end", past});
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&](BleServiceObject* service, Sent& sent, const std::function<bool()>& step) {
            init(service, sent, step);
            // The result is not checked, since a frame may be refused here or in the step after
            // it. What counts is the state that remains.
            ble_service_process_mailbox(service, c.frame.data(), c.frame.size());
            step();
            for(uint16_t i = 0; i < 3; i++)
                EXPECT_EQ(BleCharacteristicStateIdle, ble_service_get_char_state(service, i));
            EXPECT_TRUE(ble_service_is_ready(service));
            // The service still serves.
            const uint8_t v[1] = {1};
            // Accepted means that the characteristic is not locked: a refused frame must not leave
            // it waiting for an acknowledgement that will not come.
            EXPECT_TRUE(ble_service_write_data(service, 2, v, 1));
        });
    }
}

TEST(BleFrames, TheChecksRefuseWhatTheEngineCannotActOn) {
    // Builds a whole frame with a true data_size. In the cases below source 1 is the system and 2
    // a service, and type 1 is a request and 2 a response.
    auto frame = [](uint8_t source, uint8_t command, uint8_t type, Bytes data, uint16_t index = 0, bool result = true) {
        Bytes f(BLE_FRAME_HEADER_SIZE);
        BleFrameHeader h = {result, command, index, 0, source, type, uint32_t(data.size())};
        ble_frame_header_write(f.data(), &h);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    Bytes status(19, 0);
    status[0] = BleServiceStatusConnected;
    Bytes status7 = status;
    status7[0] = 7;
    Bytes claims_more = frame(1, BleCommandGetStatus, 2, status);
    // Byte 10 is the low byte of data_size. The frame now claims 40 bytes of data but carries 19.
    claims_more[10] = 40;
    // The two accepted frames stand beside refused ones that differ in little, such as the status
    // value, the type or the service index, so a check that refused everything would also fail.
    struct Case {
        const char* name;
        Bytes frame;
        bool accepted;
    } cases[] = {
        {"a status report", frame(1, BleCommandSetStatus, 1, status), true},
        {"a report under 19 bytes", frame(1, BleCommandSetStatus, 1, Bytes(5, 5)), false},
        {"a report of status 7", frame(1, BleCommandSetStatus, 1, status7), false},
        {"an Enable answer of status 7", frame(1, BleCommandEnable, 2, Bytes{7}), false},
        {"command 0", frame(1, 0, 2, {}), false},
        {"command 9", frame(1, 9, 2, {}), false},
        {"a Deinit answer", frame(1, BleCommandDeinit, 2, {}), false},
        {"a SetStatus answer", frame(1, BleCommandSetStatus, 2, status), false},
        {"source 0", frame(0, BleCommandInit, 2, {}), false},
        {"frame type 0", frame(1, BleCommandInit, 0, {}), false},
        {"data past the end", claims_more, false},
        {"service 6", frame(2, BleServiceCommandUpdate, 1, Bytes(4, 0), 6), false},
        {"service command 5", frame(2, 5, 1, Bytes(4, 0), 1), false},
        {"a service update", frame(2, BleServiceCommandUpdate, 1, Bytes(4, 0), 5), true},
        {"a peer's service Init request", frame(2, BleServiceCommandInit, 1, Bytes(4, 0), 1), false},
        {"a frame over 1004 bytes", frame(2, BleServiceCommandUpdate, 1, Bytes(1000, 0), 4), false},
    };
    for(const Case& c : cases) {
        BleFrameHeader h;
        EXPECT_EQ(c.accepted, ble_frame_check(c.frame.data(), c.frame.size(), &h) == nullptr) << c.name;
    }
    BleFrameHeader h;
    // The size is given as 10, less than a header, so the check has to refuse by length before it
    // reads any field.
    EXPECT_NE(nullptr, ble_frame_check(status.data(), 10, &h)) << "shorter than a header";
}

TEST(BleBattery, PowerStateBits) {
    // The two results differ in bits 1, 5 and 6: the low bytes are 1010 0011 and 1100 0001. The
    // high byte 04 is the same for both.
    EXPECT_EQ(0x04A3, ble_battery_power_state(true));
    EXPECT_EQ(0x04C1, ble_battery_power_state(false));
}

} // namespace
