// The device stack against the simulated host: enumeration, the control pipe's answers and stalls, NCM blocks
// both ways, and the bus events reaching the application callbacks. The device here is a small fixture of its
// own so that the stack is tested apart from any service.

#include <gtest/gtest.h>

#include <sim_test.h>
#include <sim_usb_host.h>
#include <usb_device.h>
#include <usb_ncm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The simulated link raises this interrupt and the fixture installs the stack's handler on it, so
// both must use the same number.
constexpr uint32_t kIrq = 73;

const uint8_t kDevice[18] = {18, 1, 0x10, 0x02, 0xEF, 0x02, 0x01, 64, 0x34, 0x12, 0x78, 0x56, 0x00, 0x01, 1, 2, 0, 1};

// Interface association, NCM communication interface with its notification endpoint, data interface with
// alternates 0 and 1.
const uint8_t kConfig[] = {
    9,    2, 94,   0,    2,    1, 0,    0x80, 0xFA, 8,    11,   0,    2,    0x02, 0x0D, 0,    0,    9,  4,
    0,    0, 1,    0x02, 0x0D, 0, 0,    5,    0x24, 0x00, 0x10, 0x01, 5,    0x24, 0x06, 0,    1,    13, 0x24,
    0x0F, 3, 0,    0,    0,    0, 0xEA, 0x05, 0,    0,    0,    6,    0x24, 0x1A, 0x00, 0x01, 0x01, 7,  5,
    0x81, 3, 64,   0,    10,   9, 4,    1,    0,    0,    0x0A, 0,    0x01, 0,    9,    4,    1,    1,  2,
    0x0A, 0, 0x01, 0,    7,    5, 0x82, 2,    0x00, 0x02, 0,    7,    5,    0x02, 2,    0x00, 0x02, 0,
};
// The configuration states its own total length, 94, in its third byte. Whoever adds or removes a
// descriptor has to change that byte and this check together.
static_assert(sizeof(kConfig) == 94);

const uint8_t kBos[] = {5, 15, 12, 0, 1, 7, 16, 2, 0, 0, 0, 0};

// One header unit and up to 32 characters. It is static because the callback returns a pointer to
// it, and the next string request overwrites it.
uint16_t string_buffer[33];

// What the application side of the stack has seen during one test. The frames are copies, so they
// stay valid after the receive buffer has been renewed.
struct Calls {
    int mounts = 0;
    int unmounts = 0;
    int suspends = 0;
    int resumes = 0;
    int vendor_data = 0;
    std::vector<std::vector<uint8_t>> frames;
    bool keep_frames = false; // hold the receive buffer instead of renewing it
    uint8_t vendor_reply[5] = {'h', 'e', 'l', 'l', 'o'};
};
// Global because the stack's callbacks are plain C functions without a context argument. The
// fixture resets it at the start of each run.
Calls calls;

} // namespace

extern "C" {
// The stack finds this and the following callbacks by name at link time, so they need C linkage
// and must stay outside the unnamed namespace.
const uint8_t* tud_descriptor_device_cb(void) {
    return kDevice;
}
const uint8_t* tud_descriptor_configuration_cb(uint8_t index) {
    // There is one configuration. A null return makes the stack stall the request, which the
    // control test checks with index 1.
    return index == 0 ? kConfig : nullptr;
}
const uint8_t* tud_descriptor_bos_cb(void) {
    return kBos;
}
const uint16_t* tud_descriptor_string_cb(uint8_t index, uint16_t) {
    const char* texts[] = {nullptr, "Maker", "Gadget", "MAC0"};
    if(index == 0) {
        // Index 0 lists the supported languages instead of a text. The first unit holds the
        // descriptor type 3 in its high byte and the length, 4 bytes, in its low byte.
        string_buffer[0] = 0x0304;
        string_buffer[1] = 0x0409;
        return string_buffer;
    }
    if(index > 3) return nullptr;
    size_t n = std::strlen(texts[index]);
    for(size_t i = 0; i < n; i++) string_buffer[1 + i] = uint16_t(texts[index][i]);
    // The length counts bytes and includes this header unit: "Gadget" has 6 characters, giving 2 +
    // 12 = 14 and a header of 0x030E.
    string_buffer[0] = uint16_t(0x0300 | (2 + 2 * n));
    return string_buffer;
}
// Called for each stage of a vendor request. Only the setup stage decides: request 9 is answered
// with five bytes, and false for others leads to a stall. Later stages are acknowledged, and the
// data stage is counted.
bool tud_vendor_control_xfer_cb(uint8_t rhport, uint8_t stage, const UsbSetup* request) {
    if(stage == UsbControlStageData) calls.vendor_data++;
    if(stage != UsbControlStageSetup) return true;
    if(request->bRequest == 9) return tud_control_xfer(rhport, request, calls.vendor_reply, 5);
    return false;
}
void tud_mount_cb(void) {
    calls.mounts++;
}
void tud_umount_cb(void) {
    calls.unmounts++;
}
void tud_suspend_cb(bool) {
    calls.suspends++;
}
void tud_resume_cb(void) {
    calls.resumes++;
}
bool tud_network_recv_cb(const uint8_t* src, uint16_t size) {
    calls.frames.emplace_back(src, src + size);
    // Renewing hands the receive buffer back so that the next frame can be delivered. With
    // keep_frames set, reception stops here until a test renews it.
    if(!calls.keep_frames) tud_network_recv_renew();
    return true;
}
// ref and arg are what the test passed to tud_network_xmit: the start of the frame and its length.
// The return value is the number of bytes placed in the block.
uint16_t tud_network_xmit_cb(uint8_t* dst, void* ref, uint16_t arg) {
    std::memcpy(dst, ref, arg);
    return arg;
}
}

namespace {

// One device stack per process: the link and its registration outlive every test.
SimUsbLink& link() {
    static SimUsbLink instance(kIrq);
    // The comma expression turns the registration into the initializer of a static, so it runs
    // once, on the first call, however many tests follow.
    static bool registered = (usb_dcd_register(0, instance.dcd()), true);
    (void)registered;
    return instance;
}

// Gives each test a fresh host on the shared link, already enumerated, and helpers to issue
// control requests and to build NCM blocks by hand.
class UsbDevice : public ::testing::Test {
  protected:
    // Runs `body` with the stack's task running and an enumerated host attached.
    void run(std::function<void(SimUsbHost&)> body) {
        // Cleared before the host attaches, so the mount caused by enumeration counts as the first
        // one in each test.
        calls = Calls{};
        sim_test::run([&] {
            SimUsbLink& l = link();
            // The handler has to be in place before the host attaches, since the stack learns of
            // bus events through it.
            sim_test::set_irq(kIrq, [] { tud_int_handler(0); });
            ASSERT_TRUE(tud_rhport_init(0, UsbRoleDevice, UsbSpeedAuto));
            sim_test::spawn("USB", 17, [] {
                for(;;) tud_task_ext(UINT32_MAX, false);
            });
            SimUsbHost host(l);
            host.attach(UsbSpeedHigh);
            // Enumeration needs simulated time to pass. The checks after it keep a test body from
            // running against a device that never came up.
            sim_test::advance_ms(50);
            ASSERT_EQ(host.error(), "");
            ASSERT_TRUE(host.enumerated());
            body(host);
            // The device is left unplugged for the next test. The 5 ms let the stack handle the
            // disconnect while its interrupt handler is still installed.
            host.unplug();
            sim_test::advance_ms(5);
            sim_test::clear_irq(kIrq);
        });
    }

    // Turns the host's asynchronous request into a call that returns its result. The callback
    // writes to locals by reference, so it has to run within the 5 ms advanced here; the check on
    // done reports a request that did not finish.
    static SimUsbHost::ControlResult control(SimUsbHost& host, UsbSetup setup, std::vector<uint8_t> out = {}) {
        SimUsbHost::ControlResult result;
        bool done = false;
        host.control(setup, std::move(out), [&](const SimUsbHost::ControlResult& r) {
            result = r;
            done = true;
        });
        sim_test::advance_ms(5);
        EXPECT_TRUE(done);
        return result;
    }

    // Builds a 16-bit NCM block: a 12-byte header, the pointer table at offset 12, then the
    // frames. The table has 8 bytes of its own and 4 per frame, plus a zero entry that ends it.
    // For one 60-byte frame the table ends at 28, the frame starts there and the block is 88 bytes
    // long. The tests with damaged blocks depend on these offsets.
    static std::vector<uint8_t> block(std::initializer_list<std::vector<uint8_t>> frames) {
        std::vector<uint8_t> b(12 + 8 + 4 * (frames.size() + 1), 0);
        size_t ndp = 12;
        b[0] = 'N', b[1] = 'C', b[2] = 'M', b[3] = 'H', b[4] = 12, b[10] = uint8_t(ndp);
        b[ndp] = 'N', b[ndp + 1] = 'C', b[ndp + 2] = 'M', b[ndp + 3] = '0';
        b[ndp + 4] = uint8_t(8 + 4 * (frames.size() + 1));
        size_t entry = ndp + 8;
        for(const auto& f : frames) {
            while(b.size() % 4) b.push_back(0);
            // Offset and length are stored low byte first. The offset is taken after padding to a
            // multiple of 4 and before the frame is appended, so it is where the frame will start.
            b[entry] = uint8_t(b.size()), b[entry + 1] = uint8_t(b.size() >> 8);
            b[entry + 2] = uint8_t(f.size()), b[entry + 3] = uint8_t(f.size() >> 8);
            // Grown then copied: GCC 12 at -O3 flags vector::insert's reallocation as out of bounds.
            const size_t at = b.size();
            b.resize(at + f.size());
            std::copy(f.begin(), f.end(), b.begin() + ptrdiff_t(at));
            entry += 4;
        }
        // Written last, because the total length is known only once all frames and their padding
        // are in place.
        b[8] = uint8_t(b.size()), b[9] = uint8_t(b.size() >> 8);
        return b;
    }
};

TEST_F(UsbDevice, EnumerationReadsTheDescriptorsAndActivatesTheFunction) {
    run([](SimUsbHost& host) {
        SimUsbDescriptors d = host.descriptors();
        EXPECT_EQ(d.device, std::vector<uint8_t>(kDevice, kDevice + 18));
        EXPECT_EQ(d.configuration, std::vector<uint8_t>(kConfig, kConfig + sizeof(kConfig)));
        EXPECT_EQ(d.bos, std::vector<uint8_t>(kBos, kBos + sizeof(kBos)));
        EXPECT_TRUE(d.qualifier.empty()); // the weak default stalls it
        EXPECT_EQ(sim_usb_string_text(d.strings[2]), "Gadget");
        EXPECT_EQ(sim_usb_string_text(d.strings[3]), "MAC0"); // the MAC string of the Ethernet descriptor
        // Checked with ASSERT because the next check indexes into the reply.
        ASSERT_EQ(d.ntb_parameters.size(), 28u);
        EXPECT_EQ(d.ntb_parameters[2], 1); // 16-bit blocks only
        EXPECT_EQ(link().address(), 1);
        EXPECT_TRUE(tud_mounted());
        EXPECT_TRUE(host.network_connected());
        EXPECT_EQ(calls.mounts, 1);
    });
}

TEST_F(UsbDevice, ControlRequestsAnswerOrStall) {
    // A setup lists request type, request, value, index and length in that order. In a descriptor
    // request the value holds type and index: 0x0309 asks for string 9. The reply is compared only
    // if no stall is expected.
    struct Case {
        const char* what;
        UsbSetup setup;
        bool stalled;
        std::vector<uint8_t> reply;
        std::vector<uint8_t> out = {}; // data the host sends in an OUT data stage
    };
    // The cases run in this order on one enumerated device and share its state. The last one reads
    // the device descriptor again and so must stay behind the writes that could have damaged it.
    // The block size reply 0x00, 0x20 is 0x2000, or 8192 bytes.
    const Case cases[] = {
        {"string beyond the table", {0x80, 6, 0x0309, 0x0409, 255}, true, {}},
        {"descriptor cut to wLength", {0x80, 6, 0x0100, 0, 4}, false, {18, 1, 0x10, 0x02}},
        {"qualifier of a device without one", {0x80, 6, 0x0600, 0, 10}, true, {}},
        {"unknown descriptor type", {0x80, 6, 0x2200, 0, 64}, true, {}},
        {"configuration index 1", {0x80, 6, 0x0201, 0, 9}, true, {}},
        {"get configuration", {0x80, 8, 0, 0, 1}, false, {1}},
        {"get status", {0x80, 0, 0, 0, 2}, false, {0, 0}},
        {"data alternate", {0x81, 10, 0, 1, 1}, false, {1}},
        {"alternate 2 of the data interface", {0x01, 11, 2, 1, 0}, true, {}},
        {"interface that does not exist", {0x01, 11, 0, 5, 0}, true, {}},
        {"remote wake-up feature", {0x00, 3, 1, 0, 0}, true, {}},
        {"vendor request the application knows", {0xC0, 9, 0, 0, 64}, false, {'h', 'e', 'l', 'l', 'o'}},
        {"vendor request it does not", {0xC0, 3, 0, 0, 64}, true, {}},
        {"class request to a foreign interface", {0xA1, 0x80, 0, 7, 28}, true, {}},
        {"unknown class request", {0x21, 0x44, 0, 0, 0}, true, {}},
        {"input block size", {0xA1, 0x85, 0, 0, 4}, false, {0x00, 0x20, 0, 0}},
        // Requests that read, sent as writes: their reply buffers must not take the host's data.
        {"descriptor request with host data", {0x00, 6, 0x0100, 0, 18}, true, {}, std::vector<uint8_t>(18, 0xEE)},
        {"status request with host data", {0x00, 0, 0, 0, 2}, true, {}, {0xEE, 0xEE}},
        {"block parameters with host data", {0x21, 0x80, 0, 0, 28}, true, {}, std::vector<uint8_t>(28, 0xEE)},
        {"input block size set by a read", {0xA1, 0x86, 0, 0, 4}, true, {}},
        {"descriptor intact afterwards", {0x80, 6, 0x0100, 0, 4}, false, {18, 1, 0x10, 0x02}},
    };
    run([&](SimUsbHost& host) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SimUsbHost::ControlResult r = control(host, c.setup, c.out);
            EXPECT_EQ(r.stalled, c.stalled);
            if(!c.stalled) {
                EXPECT_EQ(r.data, c.reply);
            }
        }
        // a stall ends only the request: the pipe still answers
        EXPECT_FALSE(control(host, {0x80, 8, 0, 0, 1}).stalled);
        // Of the two vendor requests only the known one gets as far as a data stage; the other is
        // stalled at setup.
        EXPECT_EQ(calls.vendor_data, 1);
    });
}

TEST_F(UsbDevice, ReceivedBlocksReachTheApplicationFrameByFrame) {
    run([&](SimUsbHost& host) {
        // From a bare 14-byte Ethernet header to the full 1514 bytes, with contents that tell the
        // three frames apart.
        std::vector<uint8_t> a(60, 0xAA), b(1514, 0xBB), c(14, 0xCC);
        ASSERT_TRUE(host.send_block(block({a, b, c})));
        sim_test::advance_ms(5);
        ASSERT_EQ(calls.frames.size(), 3u);
        EXPECT_EQ(calls.frames[0], a);
        EXPECT_EQ(calls.frames[1], b);
        EXPECT_EQ(calls.frames[2], c);
        // Here the host builds the block itself, so reception does not depend on the layout made
        // by block() alone.
        ASSERT_TRUE(host.send_frame(a.data(), a.size()));
        sim_test::advance_ms(5);
        EXPECT_EQ(calls.frames.size(), 4u);
    });
}

TEST_F(UsbDevice, HeldFramesGoOutTogetherWithinTheBlockParameters) {
    struct Case {
        size_t size;
        size_t count;
    };
    // Past the 32 datagrams of a block, past its 8192 bytes, and odd lengths that need alignment in between.
    const Case cases[] = {{60, 40}, {1514, 6}, {61, 3}};
    run([&](SimUsbHost& host) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.size);
            calls.frames.clear();
            std::vector<std::vector<uint8_t>> sent;
            // Held frames collect in the host and leave on release. Six frames of 1514 bytes make
            // 9084, more than the 8192 of one block, so the host has to split them.
            host.hold_frames();
            for(size_t i = 0; i < c.count; i++) {
                // The fill byte differs for each frame, so the comparison below also catches
                // frames that arrive out of order.
                sent.emplace_back(c.size, uint8_t(i + 1));
                ASSERT_TRUE(host.send_frame(sent.back().data(), c.size));
            }
            sim_test::advance_ms(5);
            EXPECT_TRUE(calls.frames.empty()) << "held frames wait";
            host.release_frames();
            sim_test::advance_ms(5);
            EXPECT_EQ(calls.frames, sent);
        }
        EXPECT_EQ(host.error(), "");
    });
}

TEST_F(UsbDevice, MalformedBlocksAreDroppedAndReceptionGoesOn) {
    std::vector<uint8_t> frame(60, 0x11);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The changes address bytes of the 88-byte block that block() makes for one 60-byte frame: the
    // table starts at 12, its first entry at 20 and the frame at 28. A length of 200 at byte 22
    // would end the frame at 228, and 0x40 at byte 9 raises the stated total to 0x4058.
    const Case cases[] = {
        {"header signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"header length", [](std::vector<uint8_t>& b) { b[4] = 16; }},
        {"block longer than the transfer", [](std::vector<uint8_t>& b) { b[9] = 0x40; }},
        {"pointer table outside the block", [](std::vector<uint8_t>& b) { b[10] = 200; }},
        {"pointer table signature", [](std::vector<uint8_t>& b) { b[15] = '1'; }},
        {"datagram past the block", [](std::vector<uint8_t>& b) { b[22] = 200; }},
        {"datagram inside the header", [](std::vector<uint8_t>& b) { b[20] = 0; }},
        {"truncated transfer", [](std::vector<uint8_t>& b) { b.resize(8); }},
    };
    run([&](SimUsbHost& host) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.what);
            calls.frames.clear();
            std::vector<uint8_t> bad = block({frame});
            c.spoil(bad);
            ASSERT_TRUE(host.send_block(bad));
            // A good block follows each bad one at once. Exactly one frame must arrive, which
            // shows both that the bad block delivered nothing and that the stack went on receiving
            // after it.
            ASSERT_TRUE(host.send_block(block({frame})));
            sim_test::advance_ms(5);
            ASSERT_EQ(calls.frames.size(), 1u);
            EXPECT_EQ(calls.frames[0], frame);
        }
    });
}

TEST_F(UsbDevice, HeldFrameStopsReceptionUntilRenewed) {
    run([&](SimUsbHost& host) {
        calls.keep_frames = true;
        std::vector<uint8_t> a(60, 1), b(60, 2);
        ASSERT_TRUE(host.send_block(block({a, b})));
        ASSERT_TRUE(host.send_frame(a.data(), a.size()));
        sim_test::advance_ms(5);
        // The first frame is still held, so neither its neighbour in the same block nor the frame
        // of the next block may be delivered.
        EXPECT_EQ(calls.frames.size(), 1u);
        // Cleared before the renewal, so that the two waiting frames renew the buffer themselves
        // and both come through.
        calls.keep_frames = false;
        // renewing from another thread continues on the stack's task
        tud_network_recv_renew();
        sim_test::advance_ms(5);
        EXPECT_EQ(calls.frames.size(), 3u);
    });
}

TEST_F(UsbDevice, FramesSentWhileABlockIsInFlightShareTheNextBlock) {
    struct Case {
        size_t size;
        size_t gathered; // frames the next block takes before it is full
    };
    // 1514-byte frames fill the 8192-byte block after five; short ones end at the pointer table's eight.
    const Case cases[] = {{1514, 5}, {60, 8}};
    run([&](SimUsbHost& host) {
        std::vector<std::vector<uint8_t>> received;
        host.set_frame_handler([&](const uint8_t* f, size_t n) { received.emplace_back(f, f + n); });
        // One byte more than the largest Ethernet frame is refused even while nothing is queued.
        EXPECT_FALSE(tud_network_can_xmit(1515));
        for(const Case& c : cases) {
            SCOPED_TRACE(c.size);
            received.clear();
            // The counter runs on across the cases, so each one compares against its own starting
            // value.
            const uint64_t blocks = host.blocks_from_device();
            std::vector<std::vector<uint8_t>> sent;
            sent.emplace_back(484, 0x33); // alone: fills its last 512-byte packet exactly, so padded
            ASSERT_TRUE(tud_network_can_xmit(484));
            // Starts a block that holds this frame alone. No simulated time passes until
            // advance_ms below, so it is still in flight while the loop fills the next one.
            tud_network_xmit(sent.back().data(), 484);
            for(size_t i = 0; i < c.gathered; i++) {
                // The stack is given a pointer to the frame's bytes. They stay where they are when
                // `sent` grows, because its elements are moved and keep their storage.
                sent.emplace_back(c.size, uint8_t(i));
                ASSERT_TRUE(tud_network_can_xmit(uint16_t(c.size))) << i;
                tud_network_xmit(sent.back().data(), uint16_t(c.size));
            }
            // A sixth 1514-byte frame would bring the total to 9084 bytes, past the block's 8192;
            // for the short frames the ninth finds no table entry left.
            EXPECT_FALSE(tud_network_can_xmit(uint16_t(c.size))) << "the gathering block is full";
            sim_test::advance_ms(5);
            EXPECT_EQ(received, sent);
            // One block for the lone frame and one for all the gathered ones.
            EXPECT_EQ(host.blocks_from_device() - blocks, 2u);
            EXPECT_TRUE(tud_network_can_xmit(1514)) << "both blocks are done";
        }
        EXPECT_EQ(host.error(), "");
    });
}

TEST_F(UsbDevice, BusEventsReachTheApplication) {
    run([&](SimUsbHost& host) {
        host.suspend();
        sim_test::advance_ms(5);
        EXPECT_EQ(calls.suspends, 1);
        EXPECT_TRUE(tud_suspended());
        host.resume();
        sim_test::advance_ms(5);
        EXPECT_EQ(calls.resumes, 1);
        // Unplugging must end in a single unmount, and the network side has to refuse frames from
        // then on, even a short one.
        host.unplug();
        sim_test::advance_ms(5);
        EXPECT_EQ(calls.unmounts, 1);
        EXPECT_FALSE(tud_mounted());
        EXPECT_FALSE(tud_network_can_xmit(60));
        // The same stack is attached again without a new tud_rhport_init, now at full speed. It
        // must enumerate afresh, count a second mount and report the new speed.
        host.attach(UsbSpeedFull);
        sim_test::advance_ms(50);
        EXPECT_TRUE(host.enumerated());
        EXPECT_EQ(calls.mounts, 2);
        EXPECT_EQ(tud_speed_get(), UsbSpeedFull);
    });
}

} // namespace
