// The wire formats of the networking layer without a network: SNTP replies, DNS queries and answers, URLs.

#include <gtest/gtest.h>

#include <mg_net.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Stands for the timestamp a client put in its request. A reply has to echo these eight bytes, so
// the tests pass this array to mg_sntp_parse as the origin to match.
const unsigned char kOrigin[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// A server reply: version 4, mode 4, stratum 2, transmit time `seconds` (since 1900) and `fraction`.
Bytes sntp_reply(uint32_t seconds, uint32_t fraction, uint8_t first = 0x24, uint8_t stratum = 2) {
    Bytes b(48, 0);
    // The first byte packs leap indicator, version and mode in 2, 3 and 3 bits. 0x24 is 00 100
    // 100, so version 4 and mode 4; 0xE4 differs only in having both leap bits set.
    b[0] = first;
    b[1] = stratum;
    std::memcpy(b.data() + 24, kOrigin, 8);
    // Both halves of the transmit time go out most significant byte first whatever the host's byte
    // order: i = 0 shifts by 24 and stores the top byte at offset 40.
    for(int i = 0; i < 4; i++) b[40 + i] = uint8_t(seconds >> (24 - 8 * i));
    for(int i = 0; i < 4; i++) b[44 + i] = uint8_t(fraction >> (24 - 8 * i));
    return b;
}

TEST(NetWire, SntpReplies) {
    // 2025-06-01T10:00:00Z is 1748772000 s after 1970.
    const uint32_t ntp = uint32_t(1748772000ull + 2208988800ull);
    // An ms of -1 means the reply must be refused. The fraction counts units of 2^-32 s, so
    // 0x80000000 adds 500 ms. The seconds field wraps in 2036: a value of 1000 is read as 2^32 +
    // 1000 s after 1900, which is 2085979496 s after 1970.
    struct Case {
        const char* what;
        Bytes reply;
        int64_t ms;
    } cases[] = {
        {"whole seconds", sntp_reply(ntp, 0), 1748772000000},
        {"half a second", sntp_reply(ntp, 0x80000000u), 1748772000500},
        {"version 3", sntp_reply(ntp, 0, 0x1C), 1748772000000},
        {"after the 2036 wrap", sntp_reply(1000, 0), int64_t((1000 + (1ull << 32) - 2208988800ull) * 1000)},
        {"client mode", sntp_reply(ntp, 0, 0x23), -1},
        {"broadcast mode", sntp_reply(ntp, 0, 0x25), -1},
        {"version 5", sntp_reply(ntp, 0, 0x2C), -1},
        {"clock not set (leap 3)", sntp_reply(ntp, 0, 0xE4), -1},
        {"kiss-o'-death", sntp_reply(ntp, 0, 0x24, 0), -1},
        {"stratum 16", sntp_reply(ntp, 0, 0x24, 16), -1},
        {"no transmit time", sntp_reply(0, 0), -1},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(mg_sntp_parse(c.reply.data(), c.reply.size(), kOrigin), c.ms) << c.what;
    }
    Bytes good = sntp_reply(ntp, 0);
    // One byte under the fixed 48-byte packet is already too short, although the first 47 bytes
    // are those of an accepted reply.
    EXPECT_EQ(mg_sntp_parse(good.data(), 47, kOrigin), -1) << "short";
    unsigned char other[8] = {9};
    EXPECT_EQ(mg_sntp_parse(good.data(), good.size(), other), -1) << "not our request";
    EXPECT_EQ(mg_sntp_parse(good.data(), good.size(), nullptr), 1748772000000) << "no origin to check";
}

// Wraps `records` in a reply to the question "a.example". The announced count is a parameter of
// its own, so a test can make it disagree with the records that follow. It is stored in one byte
// and must stay below 256.
Bytes dns_answer(uint16_t id, const Bytes& records, uint16_t answers, uint8_t rcode = 0) {
    Bytes b = {uint8_t(id >> 8), uint8_t(id), 0x81, uint8_t(0x80 | rcode), 0, 1, 0, uint8_t(answers), 0, 0, 0, 0};
    unsigned char query[64];
    size_t size = mg_dns_build_query("a.example", id, query, sizeof(query));
    // The question is taken from a real query by skipping its 12-byte header, so it starts at
    // offset 12 of the reply as well. The records rely on that offset when they point back to the
    // name.
    b.insert(b.end(), query + 12, query + size);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

TEST(NetWire, DnsQueryAndAnswers) {
    unsigned char q[64];
    size_t size = mg_dns_build_query("a.example", 0x1234, q, sizeof(q));
    // The name is sent as labels, each after its length, and closed by a zero: 1 'a', 7 'example',
    // 0. With the 12-byte header and 4 bytes of type and class the query takes 27 bytes, which is
    // why a 20-byte buffer below gets 0.
    Bytes expected = {0x12, 0x34, 1,   0,   0,   1,   0,   0,   0, 0, 0, 0, 1, 'a',
                      7,    'e',  'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};
    EXPECT_EQ(Bytes(q, q + size), expected);
    EXPECT_EQ(mg_dns_build_query("a..b", 1, q, sizeof(q)), 0u) << "empty label";
    EXPECT_EQ(mg_dns_build_query(std::string(64, 'x').c_str(), 1, q, sizeof(q)), 0u) << "label over 63";
    EXPECT_EQ(mg_dns_build_query("a.example", 1, q, 20), 0u) << "does not fit";

    // 0xC0, 12 is a compressed name: a pointer to offset 12, where the question's name stands. The
    // alias record uses the same pointer a second time as its data.
    Bytes a_record = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 4, 21};
    Bytes cname = {0xC0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 12};
    Bytes both = cname;
    both.insert(both.end(), a_record.begin(), a_record.end());
    // An address record anywhere among the answers is enough. An alias before it is skipped, and
    // an announced second answer that never comes does not spoil the first.
    struct Case {
        const char* what;
        Bytes answer;
        uint16_t id;
        bool ok;
    } cases[] = {
        {"one A record", dns_answer(7, a_record, 1), 7, true},
        {"alias first", dns_answer(7, both, 2), 7, true},
        {"other id", dns_answer(8, a_record, 1), 7, false},
        {"name error", dns_answer(7, {}, 0, 3), 7, false},
        {"only an alias", dns_answer(7, cname, 1), 7, false},
        {"more answers announced than sent", dns_answer(7, a_record, 2), 7, true},
    };
    for(const Case& c : cases) {
        uint8_t ip[4] = {};
        EXPECT_EQ(mg_dns_parse_answer(c.answer.data(), c.answer.size(), c.id, ip), c.ok) << c.what;
        if(c.ok) {
            EXPECT_EQ(Bytes(ip, ip + 4), (Bytes{10, 0, 4, 21})) << c.what;
        }
    }
    Bytes cut = dns_answer(7, a_record, 1);
    // Tries each proper prefix of a good 43-byte reply, from 0 to 42 bytes. The cut falls once at
    // every position in header, question and record, and none of them may yield an address.
    for(size_t n = 0; n < cut.size(); n++) {
        uint8_t ip[4];
        EXPECT_FALSE(mg_dns_parse_answer(cut.data(), n, 7, ip)) << "cut at " << n;
    }
    // Byte 12 is the length of the question's first label, and the record's name points there too.
    // With 63 in place of 1 the label would end at offset 76, well past the 43 bytes of the
    // datagram.
    Bytes loop = dns_answer(7, {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2, 3, 4}, 1);
    loop[12] = 0x3F; // a label longer than the datagram
    uint8_t ip[4];
    EXPECT_FALSE(mg_dns_parse_answer(loop.data(), loop.size(), 7, ip));
}

TEST(NetWire, UrlsAndAddresses) {
    // The expected parts count only when ok is true. A port must be given and lie within 0 to
    // 65535: 0 is accepted, while a missing one, 65536 and trailing characters are refused.
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"udp://10.0.4.21:123", true, "udp", "10.0.4.21", 123},
        {"tcp://time.example:8883", true, "tcp", "time.example", 8883},
        {"udp://host", false, "", "", 0},
        {"udp://host:", false, "", "", 0},
        {"udp://127.0.0.1:0", true, "udp", "127.0.0.1", 0},
        {"udp://host:65536", false, "", "", 0},
        {"udp://host:12x", false, "", "", 0},
        {"udp://:123", false, "", "", 0},
        {"udp://a/b:123", false, "", "", 0},
        {"host:123", false, "", "", 0},
        {"", false, "", "", 0},
    };
    for(const Case& c : cases) {
        char scheme[8] = "", host[64] = "";
        uint16_t port = 0;
        ASSERT_EQ(mg_url_split(c.url, scheme, sizeof(scheme), host, sizeof(host), &port), c.ok) << c.url;
        if(!c.ok) continue;
        EXPECT_STREQ(scheme, c.scheme);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    // Four bytes hold three characters and the terminator, so this host cannot fit. The split has
    // to fail instead of returning a shortened name.
    char scheme[8], host[4];
    uint16_t port;
    EXPECT_FALSE(mg_url_split("udp://long.example:1", scheme, sizeof(scheme), host, sizeof(host), &port));

    mg_addr addr;
    EXPECT_TRUE(mg_aton4("10.0.4.21", &addr));
    EXPECT_EQ(Bytes(addr.ip, addr.ip + 4), (Bytes{10, 0, 4, 21}));
    // Exactly four decimal numbers of at most 255 are accepted, with nothing after the last one,
    // not even a dot.
    for(const char* bad : {"10.0.4", "10.0.4.256", "10.0.4.21.", "a.b.c.d", "1.2.3.4x", "1234.0.0.1"}) {
        EXPECT_FALSE(mg_aton4(bad, &addr)) << bad;
    }
}

TEST(NetWire, TextAddressesOfBothFamilies) {
    struct Case {
        const char* text;
        bool ok;
        bool ip6;
        // 4 bytes for IPv4 and 16 for IPv6; its size also sets how many bytes of addr.ip are
        // compared.
        Bytes ip;
    };
    const Bytes zero(16, 0);
    // "::" stands for the missing zero groups and may appear once. It needs a group to replace, so
    // eight written groups plus "::" are refused, as are seven groups without it. A dotted IPv4
    // tail fills the last four bytes and must be complete.
    const Case cases[] = {
        {"192.168.1.20", true, false, {192, 168, 1, 20}},
        {"255.255.255", false, false, {}},
        {"::", true, true, zero},
        {"::1", true, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"fe80::1", true, true, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"2001:DB8:0:0:1:0:0:1", true, true, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"1::", true, true, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"::ffff:10.0.4.20", true, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 4, 20}},
        {"1:2:3:4:5:6:7:8", true, true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {"1:2:3:4:5:6:7:8:9", false, false, {}},
        {"1:2:3:4:5:6:7", false, false, {}},
        {"1::2::3", false, false, {}},
        {":1::", false, false, {}},
        {"1:", false, false, {}},
        {"12345::", false, false, {}},
        {"g::", false, false, {}},
        {"1:2:3:4:5:6:7::8", false, false, {}},
        {"::1.2.3", false, false, {}},
        {"", false, false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mg_addr addr{};
        ASSERT_EQ(c.ok, mg_aton(mg_str(c.text), &addr));
        if(!c.ok) continue;
        EXPECT_EQ(c.ip6, addr.is_ip6);
        EXPECT_EQ(c.ip, Bytes(addr.ip, addr.ip + c.ip.size()));
    }
    mg_addr addr{};
    // The explicit length of 14 carries the zero byte and "junk" into the parser. Stopping at the
    // zero, as a C string would, would wrongly accept the leading 10.0.4.20.
    EXPECT_FALSE(mg_aton(mg_str_n("10.0.4.20\0junk", 14), &addr)) << "a zero byte inside";
}

} // namespace
