// The computer's time server on frames: ARP for its address, SNTP answers with the clock plus the offset,
// silence, and the frames it must leave to others.

#include <gtest/gtest.h>

#include <mg_net.h>
#include <sim_sntp_responder.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kDevice[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOrigin[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

Bytes arp_request(const Bytes& target) {
    Bytes f(6, 0xFF);
    f.insert(f.end(), kDevice, kDevice + 6);
    f.insert(f.end(), {0x08, 0x06, 0, 1, 8, 0, 6, 4, 0, 1});
    f.insert(f.end(), kDevice, kDevice + 6);
    f.insert(f.end(), {10, 0, 4, 20, 0, 0, 0, 0, 0, 0});
    f.insert(f.end(), target.begin(), target.end());
    return f;
}

// A UDP datagram from 10.0.4.20:40000 to `to`:`port` with an SNTP request of `mode`.
Bytes sntp_request(const Bytes& to, uint16_t port = 123, uint8_t mode = 3, size_t payload = 48) {
    Bytes f = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x01};
    f.insert(f.end(), kDevice, kDevice + 6);
    f.insert(f.end(), {0x08, 0x00});
    // The IP length covers 20 bytes of IP header, 8 of UDP and the payload, so a 48-byte request
    // gives 76 here and 56 in the UDP length field. Both checksums stay zero, which for UDP over
    // IPv4 means "not computed".
    uint16_t total = uint16_t(28 + payload);
    f.insert(f.end(), {0x45, 0, uint8_t(total >> 8), uint8_t(total), 0, 0, 0x40, 0, 64, 17, 0, 0, 10, 0, 4, 20});
    f.insert(f.end(), to.begin(), to.end());
    uint16_t udp = uint16_t(8 + payload);
    f.insert(f.end(), {0x9C, 0x40, uint8_t(port >> 8), uint8_t(port), uint8_t(udp >> 8), uint8_t(udp), 0, 0});
    Bytes p(payload, 0);
    // The first byte holds the version in bits 3 to 5 and the mode in the low three: version 4
    // with mode 3 (client) is 0x23.
    if(payload > 0) p[0] = uint8_t(0x20 | mode);
    // Offset 40 is the transmit timestamp. A server echoes it as the origin timestamp, and the
    // test hands the same eight bytes to mg_sntp_parse to match the answer to its request.
    if(payload >= 48) std::memcpy(p.data() + 40, kOrigin, 8);
    f.insert(f.end(), p.begin(), p.end());
    return f;
}

TEST(SntpResponder, AnswersArpForItsAddressOnly) {
    SimSntpResponder responder;
    Bytes answer;
    ASSERT_TRUE(responder.receive(arp_request({10, 0, 4, 21}).data(), 42, &answer));
    Bytes expected = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 0x48, 0x4F, 0x53, 0x54, 0x01, 0x08, 0x06,
                      0,    1,    8,    0,    6,    4,    0,    2,    0x02, 0x48, 0x4F, 0x53, 0x54, 0x01,
                      10,   0,    4,    21,   0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 10,   0,    4,    20};
    EXPECT_EQ(answer, expected);
    EXPECT_FALSE(responder.receive(arp_request({10, 0, 4, 22}).data(), 42, &answer));
    // With ARP switched off, even a question for the responder's own address is reported as not
    // handled, so the caller can pass it on.
    responder.set_answer_arp(false);
    EXPECT_FALSE(responder.receive(arp_request({10, 0, 4, 21}).data(), 42, &answer)) << "another stack answers";
}

TEST(SntpResponder, AnswersWithTheClockPlusTheOffsetOrStaysSilent) {
    SimSntpResponder responder;
    // A fixed clock makes the result exact: 1748772000250 minus one hour is 1748768400250.
    responder.set_clock([] { return int64_t(1748772000250); });
    responder.set_offset_ms(-3600000);
    Bytes request = sntp_request({10, 0, 4, 21});
    Bytes answer;
    ASSERT_TRUE(responder.receive(request.data(), request.size(), &answer));
    ASSERT_EQ(answer.size(), 14u + 20 + 8 + 48);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 6), Bytes(kDevice, kDevice + 6));
    // Source and destination trade places: bytes 26 to 33 are the two IP addresses, bytes 34 to 37
    // the two ports, where 0x9C40 is the device's 40000.
    EXPECT_EQ(Bytes(answer.begin() + 26, answer.begin() + 34), (Bytes{10, 0, 4, 21, 10, 0, 4, 20}));
    EXPECT_EQ(Bytes(answer.begin() + 34, answer.begin() + 38), (Bytes{0, 123, 0x9C, 0x40}));
    // What the device's client makes of it: the time one hour back, a quarter second in.
    int64_t ms = mg_sntp_parse(answer.data() + 42, 48, kOrigin);
    // One millisecond of slack allows for rounding when the fraction of a second goes through the
    // NTP format.
    EXPECT_NEAR(double(ms), 1748772000250.0 - 3600000, 1.0);
    EXPECT_EQ(responder.requests(), 1);

    // A silent responder still claims and counts the request. The vector holds the previous answer
    // at this point, so the empty check also shows that receive clears it.
    responder.set_silent(true);
    EXPECT_TRUE(responder.receive(request.data(), request.size(), &answer));
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(responder.requests(), 2);
}

TEST(SntpResponder, LeavesOtherTrafficAndDropsWhatIsNoRequest) {
    SimSntpResponder responder;
    struct Case {
        const char* what;
        Bytes frame;
        // The expected return value: true means the frame was meant for the responder, even if it
        // is then dropped without an answer.
        bool for_us;
    } cases[] = {
        {"another host", sntp_request({10, 0, 4, 22}), false},
        {"another port", sntp_request({10, 0, 4, 21}, 53), false},
        {"server mode", sntp_request({10, 0, 4, 21}, 123, 4), true},
        {"too short for SNTP", sntp_request({10, 0, 4, 21}, 123, 3, 20), true},
    };
    for(const Case& c : cases) {
        // Starts with one byte so that the check below fails if receive leaves the vector
        // untouched.
        Bytes answer = {1};
        EXPECT_EQ(responder.receive(c.frame.data(), c.frame.size(), &answer), c.for_us) << c.what;
        EXPECT_TRUE(answer.empty()) << c.what;
    }
    Bytes cut = sntp_request({10, 0, 4, 21});
    // The buffer stays whole and only the stated length shrinks, while the headers still claim the
    // full size. Code that trusted those headers over `n` would produce an answer here.
    for(size_t n = 0; n + 1 < cut.size(); n++) {
        Bytes answer;
        responder.receive(cut.data(), n, &answer);
        EXPECT_TRUE(answer.empty()) << "cut at " << n;
    }
    // Only well-formed client requests count; the wrong mode, the short payload and the cut frames
    // leave the counter at zero.
    EXPECT_EQ(responder.requests(), 0);
}

} // namespace
