// The DHCP server driven through the TCP/IP stack: client messages enter as Ethernet frames on a test interface
// and the replies are taken off its link output. Each case runs in a process of its own (as ctest runs them),
// since the stack keeps process-wide state.

#include <gtest/gtest.h>

#include <sim_test.h>

#include "dhcp_wire.h"

#include <dhserver/dhserver.h>

#include <lwip/etharp.h>
#include <lwip/pbuf.h>
#include <lwip/stats.h>
#include <lwip/tcpip.h>
#include <lwip/udp.h>
#include <netif/ethernet.h>

#include <cstring>
#include <ostream>
#include <vector>

using namespace dhcp_wire;

namespace {

const Mac mac_a = {0x02, 0, 0, 0, 0, 0xA1};
const Mac mac_b = {0x02, 0, 0, 0, 0, 0xB2};
const Mac mac_c = {0x02, 0, 0, 0, 0, 0xC3};
const Mac mac_d = {0x02, 0, 0, 0, 0, 0xD4};

// Stands for "no address yet" in ciaddr. It has four bytes because bootp() reads ciaddr[0] to
// ciaddr[3] without checking the size.
const Bytes none = ip(0, 0, 0, 0);

// The interface together with the frames it sent, stored as whole Ethernet frames without the pad,
// which is the form parse() takes.
struct Link {
    netif nif{};
    std::vector<Bytes> sent;
};

// lwIP's output callback gets just the netif and the pbuf, so capture_output finds the vector
// through this pointer. The Bench constructor sets it before it adds the interface, because
// bringing an interface up can already send frames.
Link* link_under_test = nullptr;

// Copies the frame out, since the pbuf still belongs to the stack after the call. tot_len covers a
// chained pbuf as a whole, where len would give the first piece. Dropping the ETH_PAD_SIZE bytes
// in front puts the Ethernet type at offset 12, where parse() looks for it.
err_t capture_output(netif*, pbuf* p) {
    Bytes frame(p->tot_len);
    pbuf_copy_partial(p, frame.data(), p->tot_len, 0);
    frame.erase(frame.begin(), frame.begin() + ETH_PAD_SIZE);
    link_under_test->sent.push_back(frame);
    return ERR_OK;
}

// netif_add calls this to fill in the driver's part. The ETHARP flag goes with etharp_output, and
// the link-up flag is left out because the constructor raises the link itself.
err_t link_init(netif* nif) {
    nif->name[0] = 't';
    nif->name[1] = 'x';
    nif->mtu = 1500;
    nif->hwaddr_len = 6;
    const uint8_t own[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
    memcpy(nif->hwaddr, own, 6);
    nif->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_IGMP;
    nif->output = etharp_output;
    nif->linkoutput = capture_output;
    return ERR_OK;
}

/** The stack with one Ethernet interface at `address`/`mask` and the server on it with `config`'s extras. Every
 * call runs on the test thread under the core lock, and frames are handled before `deliver` returns. */
class Bench {
  public:
    // tcpip_init starts the stack's thread and runs the callback there, so the constructor waits
    // on the semaphore until the stack is ready; a timeout of 0 waits without limit. As this
    // initialises process-wide state, a process can hold one Bench.
    Bench(const Bytes& address, const Bytes& mask) {
        static sys_sem_t done;
        sys_sem_set_invalid(&done);
        sys_sem_new(&done, 0);
        tcpip_init([](void* arg) { sys_sem_signal(static_cast<sys_sem_t*>(arg)); }, &done);
        sys_arch_sem_wait(&done, 0);
        sys_sem_free(&done);

        link_under_test = &link;
        ip4_addr_t a, m, g;
        IP4_ADDR(&a, address[0], address[1], address[2], address[3]);
        IP4_ADDR(&m, mask[0], mask[1], mask[2], mask[3]);
        ip4_addr_set_zero(&g);
        LOCK_TCPIP_CORE();
        // ethernet_input handles a frame right in the calling thread, which therefore has to hold
        // the core lock. With tcpip_input the frame would be queued for the stack's thread, and
        // deliver() could read `sent` before the reply is there.
        netif_add(&link.nif, &a, &m, &g, nullptr, link_init, ethernet_input);
        netif_set_up(&link.nif);
        netif_set_link_up(&link.nif);
        UNLOCK_TCPIP_CORE();

        // The config points into this object, so a Bench must not be copied or moved once built.
        // Router and DNS stay zero here; a test that wants them sets them before start().
        config.netif = &link.nif;
        config.port = 67;
        config.domain = "usb";
        config.max_lease_count = 3;
    }

    // Passes on the result of dhserv_init. It may be called again after stop() or after a failed
    // start, with the same config.
    bool start() {
        LOCK_TCPIP_CORE();
        bool ok = dhserv_init(&config);
        UNLOCK_TCPIP_CORE();
        return ok;
    }

    void stop() {
        LOCK_TCPIP_CORE();
        dhserv_deinit();
        UNLOCK_TCPIP_CORE();
    }

    /** Hands one client frame to the interface and returns the replies it caused. */
    std::vector<Reply> deliver(const Bytes& frame) {
        // Drops whatever was sent earlier, such as the announcements from bringing the interface
        // up, so that the replies returned belong to this frame.
        link.sent.clear();
        LOCK_TCPIP_CORE();
        // The stack expects ETH_PAD_SIZE bytes before the Ethernet header. The pbuf is allocated
        // with them, they are hidden while the frame is copied in, and then they are exposed
        // again. With a pad of 2, a 342-byte frame gets a 344-byte pbuf and its first byte lands
        // at offset 2.
        pbuf* p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(frame.size() + ETH_PAD_SIZE), PBUF_POOL);
        pbuf_remove_header(p, ETH_PAD_SIZE);
        pbuf_take(p, frame.data(), static_cast<u16_t>(frame.size()));
        pbuf_add_header(p, ETH_PAD_SIZE);
        // On ERR_OK the stack has taken over the pbuf; on any other result it is still ours to
        // free.
        if(link.nif.input(p, &link.nif) != ERR_OK) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
        std::vector<Reply> replies;
        for(const Bytes& f : link.sent) {
            auto r = parse(f);
            // ARP and IGMP frames fail in parse(), and UDP from another source port is not the
            // server's, so neither counts as a reply.
            if(r && r->src_port == 67) replies.push_back(*r);
        }
        return replies;
    }

    std::vector<Reply> send(const Mac& mac, const Bytes& message, const Bytes& src = ip(0, 0, 0, 0)) {
        return deliver(frame(mac, src, message));
    }

    std::vector<Reply> discover(const Mac& mac, uint32_t xid = 1) {
        return send(mac, bootp(mac, xid, none, options(Discover)));
    }

    // A client's REQUEST after an offer: the wanted address goes in option 50 and ciaddr stays
    // zero. The renewal test builds its message by hand because it needs the reverse.
    std::vector<Reply> request(const Mac& mac, const Bytes& address, uint32_t xid = 2) {
        return send(mac, bootp(mac, xid, none, options(Request, {{50, address}, {54, ip(10, 0, 4, 20)}})));
    }

    /** The address an exchange ended with: the yiaddr of the one reply of the expected type, or nothing. */
    static Bytes granted(const std::vector<Reply>& replies, uint8_t type) {
        // Silence, several replies, a wrong type and malformed options (for which type() gives 0)
        // all end as an empty result, so comparing with an expected address fails in each of these
        // cases.
        if(replies.size() != 1 || replies[0].type() != type) return {};
        return replies[0].yiaddr();
    }

    DhcpServerConfig config{};

  private:
    Link link;
};

// ---- Replies ----

TEST(DhcpServer, OfferCarriesTheOptionsInOrder) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        // Four different bytes in the xid, so that a swapped byte order would show.
        auto replies = bench.discover(mac_a, 0x11223344);
        ASSERT_EQ(replies.size(), 1u);
        const Reply& r = replies[0];
        EXPECT_EQ(r.dst_ip, ip(255, 255, 255, 255));
        EXPECT_EQ(r.dst_port, 68);
        // The options checked below take 27 bytes with END, which would make 267 with the 240 in
        // front. The payload is longer than that, and options() stops at END without looking at
        // the rest.
        EXPECT_EQ(r.bootp.size(), 516u);
        EXPECT_EQ(r.op(), 2);
        EXPECT_EQ(r.xid(), 0x11223344u);
        EXPECT_EQ(r.field(8, 4), Bytes(4, 0)); // secs and flags cleared
        EXPECT_EQ(r.field(28, 6), Bytes(mac_a.begin(), mac_a.end()));
        EXPECT_EQ(r.field(236, 4), (Bytes{0x63, 0x82, 0x53, 0x63}));
        EXPECT_EQ(r.yiaddr(), ip(10, 0, 4, 21));
        EXPECT_EQ(r.options(), (std::vector<Option>{{53, {Offer}},
                                                    {54, ip(10, 0, 4, 20)},
                                                    {51, u32_be(86400)},
                                                    {1, ip(255, 255, 255, 0)},
                                                    {15, text("usb")}}));
    });
}

// Option 3 comes before the domain name and option 6 after it. The previous test leaves both
// addresses zero and expects neither option; the comparison of the lists covers order as well as
// content.
TEST(DhcpServer, RouterAndDnsAreAnnouncedWhenSet) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        IP4_ADDR(&bench.config.router, 10, 0, 4, 1);
        IP4_ADDR(&bench.config.dns, 10, 0, 4, 2);
        ASSERT_TRUE(bench.start());
        bench.discover(mac_a);
        auto replies = bench.request(mac_a, ip(10, 0, 4, 21));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].yiaddr(), ip(10, 0, 4, 21));
        EXPECT_EQ(replies[0].options(), (std::vector<Option>{{53, {Ack}},
                                                             {54, ip(10, 0, 4, 20)},
                                                             {51, u32_be(86400)},
                                                             {1, ip(255, 255, 255, 0)},
                                                             {3, ip(10, 0, 4, 1)},
                                                             {15, text("usb")},
                                                             {6, ip(10, 0, 4, 2)}}));
    });
}

// ---- Leases ----

TEST(DhcpServer, OffersReserveNothingAndRequestsBindTheAddress) {
    // Both clients are offered .21 because a DISCOVER leaves no lease behind. Once A's REQUEST has
    // bound it, the next free address for B is .22.
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        EXPECT_EQ(Bench::granted(bench.discover(mac_a), Offer), ip(10, 0, 4, 21));
        EXPECT_EQ(Bench::granted(bench.discover(mac_b), Offer), ip(10, 0, 4, 21));
        EXPECT_EQ(Bench::granted(bench.request(mac_a, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
        EXPECT_EQ(Bench::granted(bench.discover(mac_a), Offer), ip(10, 0, 4, 21)); // its own lease again
        EXPECT_TRUE(bench.request(mac_b, ip(10, 0, 4, 21)).empty()); // held by A: no answer, no NAK
        EXPECT_EQ(Bench::granted(bench.discover(mac_b), Offer), ip(10, 0, 4, 22));
        EXPECT_EQ(Bench::granted(bench.request(mac_b, ip(10, 0, 4, 22)), Ack), ip(10, 0, 4, 22));
    });
}

// max_lease_count is 3 and the pool starts right after the device's .20, which gives .21 to .23.
// With all three bound, a fourth client's DISCOVER gets silence.
TEST(DhcpServer, PoolOfThreeAfterTheDeviceAddress) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        const Mac clients[] = {mac_a, mac_b, mac_c};
        for(int i = 0; i < 3; i++) {
            Bytes offered = Bench::granted(bench.discover(clients[i]), Offer);
            EXPECT_EQ(offered, ip(10, 0, 4, uint8_t(21 + i)));
            EXPECT_EQ(Bench::granted(bench.request(clients[i], offered), Ack), offered);
        }
        EXPECT_TRUE(bench.discover(mac_d).empty());
        EXPECT_TRUE(bench.request(mac_d, ip(10, 0, 4, 24)).empty()); // outside the pool
        EXPECT_TRUE(bench.request(mac_d, ip(10, 0, 4, 20)).empty()); // the device's own
    });
}

// Neither message from the all-zero hardware address may leave a lease, which the later request by
// B for the same .21 confirms.
TEST(DhcpServer, ClientWithoutHardwareAddressIsNotServed) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        const Mac zero = {};
        EXPECT_TRUE(bench.discover(zero).empty());
        EXPECT_TRUE(bench.request(zero, ip(10, 0, 4, 21)).empty());
        // The address is still free, and goes to one client only.
        EXPECT_EQ(Bench::granted(bench.request(mac_b, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
        EXPECT_TRUE(bench.request(mac_c, ip(10, 0, 4, 21)).empty());
    });
}

TEST(DhcpServer, RenewingClientIsAcknowledged) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        // A REQUEST without a DISCOVER before it is enough to get a lease. The assertion stops the
        // test here if that fails, as the renewal below needs the lease.
        ASSERT_EQ(Bench::granted(bench.request(mac_a, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
        // Renewing: the address only in ciaddr, no requested-address or server option, sent from the address.
        Bytes renew = bootp(mac_a, 9, ip(10, 0, 4, 21), options(Request));
        EXPECT_EQ(Bench::granted(bench.send(mac_a, renew, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
        // The lease stays with A.
        EXPECT_TRUE(bench.request(mac_b, ip(10, 0, 4, 21)).empty());
        // Another client cannot take A's address by naming it in ciaddr.
        EXPECT_TRUE(bench.send(mac_b, bootp(mac_b, 10, ip(10, 0, 4, 21), options(Request))).empty());
    });
}

TEST(DhcpServer, RestartForgetsTheLeases) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        ASSERT_EQ(Bench::granted(bench.request(mac_a, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
        bench.stop();
        EXPECT_TRUE(bench.discover(mac_b).empty()); // stopped: nobody listens
        ASSERT_TRUE(bench.start());
        // B gets the address A held before the restart, which works only if A's lease is gone.
        EXPECT_EQ(Bench::granted(bench.request(mac_b, ip(10, 0, 4, 21)), Ack), ip(10, 0, 4, 21));
    });
}

TEST(DhcpServer, StartFailsAndReleasesEverythingWhenThePortIsTaken) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        LOCK_TCPIP_CORE();
        udp_pcb* other = udp_new();
        ASSERT_EQ(udp_bind(other, IP4_ADDR_ANY, 67), ERR_OK);
        // Counted after `other` was created, so the number includes it. An equal count after the
        // failed start means the server gave back any control block it had taken.
        mem_size_t pcbs = lwip_stats.memp[MEMP_UDP_PCB]->used;
        UNLOCK_TCPIP_CORE();
        EXPECT_FALSE(bench.start());
        LOCK_TCPIP_CORE();
        EXPECT_EQ(lwip_stats.memp[MEMP_UDP_PCB]->used, pcbs);
        // Frees port 67, so the second start() succeeds with the same config.
        udp_remove(other);
        UNLOCK_TCPIP_CORE();
        EXPECT_TRUE(bench.start());
    });
}

// ---- The pool stays inside the subnet ----

struct PoolCase {
    const char* name;
    // The device's own address, from which the pool is counted upwards.
    Bytes address;
    Bytes mask;
    // An empty list means that the first DISCOVER already gets no offer.
    std::vector<Bytes> pool; // offered in turn to new clients
    // GoogleTest finds this by its name and prints the case name instead of the raw bytes.
    friend void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }
};

class DhcpPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(DhcpPool, NeverHandsOutNetworkBroadcastOrForeignAddresses) {
    const PoolCase& c = GetParam();
    sim_test::run([&] {
        Bench bench(c.address, c.mask);
        ASSERT_TRUE(bench.start());
        const Mac clients[] = {mac_a, mac_b, mac_c, mac_d};
        std::vector<Bytes> granted;
        // Four clients against at most three leases, so the pool runs out before the clients do,
        // and the first missing offer ends the loop. A REQUEST that fails after its offer adds an
        // empty entry, which makes the comparison below fail.
        for(const Mac& mac : clients) {
            Bytes offered = Bench::granted(bench.discover(mac), Offer);
            if(offered.empty()) break;
            granted.push_back(Bench::granted(bench.request(mac, offered), Ack));
        }
        EXPECT_EQ(granted, c.pool);
        // Nor on request.
        Bytes broadcast = c.address;
        for(int i = 0; i < 4; i++) broadcast[i] = uint8_t(c.address[i] | ~c.mask[i]);
        EXPECT_TRUE(bench.request(mac_d, broadcast).empty());
    });
}

// Where the subnet ends early the pool shrinks below three. After .253 comes .254 and then the
// broadcast address, so one is left; after .254 there is none. The mask ending in 252 spans .16 to
// .19, and without network, broadcast and the device's .17 just .18 remains.
INSTANTIATE_TEST_SUITE_P(
    DhcpServer, DhcpPool,
    ::testing::Values(PoolCase{"Inside",
                               ip(10, 0, 4, 20),
                               ip(255, 255, 255, 0),
                               {ip(10, 0, 4, 21), ip(10, 0, 4, 22), ip(10, 0, 4, 23)}},
                      PoolCase{"BroadcastNext", ip(10, 0, 4, 253), ip(255, 255, 255, 0), {ip(10, 0, 4, 254)}},
                      PoolCase{"LastHost", ip(10, 0, 4, 254), ip(255, 255, 255, 0), {}},
                      PoolCase{"SmallSubnet", ip(10, 0, 4, 17), ip(255, 255, 255, 252), {ip(10, 0, 4, 18)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What gets no answer ----

struct IgnoredCase {
    const char* name;
    Bytes message;
    friend void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the option bytes exactly as given. Unlike options() it adds no message type, END or
// padding, which the malformed cases depend on.
Bytes raw(std::initializer_list<uint8_t> options) {
    return bootp(mac_a, 5, none, Bytes(options));
}

class DhcpIgnored : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(DhcpIgnored, GetsNoAnswer) {
    const IgnoredCase& c = GetParam();
    sim_test::run([&] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        EXPECT_TRUE(bench.send(mac_a, c.message).empty());
        // The server is still there for a proper client.
        EXPECT_EQ(Bench::granted(bench.discover(mac_b), Offer), ip(10, 0, 4, 21));
    });
}

// In NoMessageType the 60 is the last value byte of option 51, not an option code. TypeAfterEnd
// holds a complete DISCOVER that must not count because END comes first. TypeRunsPastTheMessage
// announces four value bytes where one follows, and 200 bytes fall short of the 240 that precede
// the options.
INSTANTIATE_TEST_SUITE_P(
    DhcpServer, DhcpIgnored,
    ::testing::Values(
        IgnoredCase{"Release", bootp(mac_a, 5, ip(10, 0, 4, 21), options(Release))},
        IgnoredCase{"Decline", bootp(mac_a, 5, none, options(Decline, {{50, ip(10, 0, 4, 21)}}))},
        IgnoredCase{"Inform", bootp(mac_a, 5, ip(10, 0, 4, 99), options(Inform))},
        IgnoredCase{"NoMessageType", raw({51, 4, 0, 0, 0, 60, 255})},
        IgnoredCase{"RequestWithoutAddress", bootp(mac_a, 5, none, options(Request))},
        IgnoredCase{"RequestedAddressTooShort", bootp(mac_a, 5, none, options(Request, {{50, {10, 0, 4}}}))},
        IgnoredCase{"RequestOutsideThePool", bootp(mac_a, 5, none, options(Request, {{50, ip(10, 0, 4, 99)}}))},
        IgnoredCase{"TypeAfterEnd", raw({255, 0, 53, 1, Discover})},
        IgnoredCase{"TypeRunsPastTheMessage", raw({53, 4, 1})}, IgnoredCase{"ShorterThanTheHeader", Bytes(200, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A pad is a single byte without a length. Read as code and length pairs, these bytes would give
// 0,0 and then 0,53, an option of 53 bytes that runs past the end, and the DISCOVER would be lost.
TEST(DhcpServer, PadsBeforeTheMessageTypeAreSkipped) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        EXPECT_EQ(Bench::granted(bench.send(mac_a, raw({0, 0, 0, 53, 1, Discover, 255})), Offer), ip(10, 0, 4, 21));
    });
}

TEST(DhcpServer, ShortMessageIsNotReadWithTheBytesOfAnEarlierOne) {
    sim_test::run([] {
        Bench bench(ip(10, 0, 4, 20), ip(255, 255, 255, 0));
        ASSERT_TRUE(bench.start());
        // Filling the pool keeps the long message unanswered, and it makes A a lease holder. A
        // stale DISCOVER read for A would draw an offer of its own lease, while a client without a
        // lease would get silence either way and hide the mistake.
        const Mac holders[] = {mac_a, mac_b, mac_c};
        for(int i = 0; i < 3; i++) ASSERT_EQ(bench.request(holders[i], ip(10, 0, 4, uint8_t(21 + i))).size(), 1u);
        // A long DISCOVER whose message type sits deep in the options area; the pool is full, so nothing is
        // sent and nothing overwrites it...
        Bytes long_options(200, 0);
        // Puts the type at offset 440 of the message, behind 200 pads. The second message ends at
        // 300 and is all pads after the cookie, so a walk that ran on into old bytes would arrive
        // at this DISCOVER.
        long_options.insert(long_options.end(), {53, 1, Discover, 255});
        ASSERT_TRUE(bench.send(mac_d, bootp(mac_d, 1, none, long_options)).empty());
        // ...then a lease holder's message that ends before that point and has no type of its own.
        EXPECT_TRUE(bench.send(mac_a, bootp(mac_a, 2, none, Bytes(60, 0))).empty());
    });
}

} // namespace
