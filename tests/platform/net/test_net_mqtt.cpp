// The MQTT packets on their own, then the client and TLS against Debian's mosquitto on this machine's
// loopback, reached from the device's stack through a relay (real time). The stack is process-wide, so every
// case runs in a process of its own (as ctest runs them).

#include <gtest/gtest.h>

#include <core_test.h>
#include <host_relay.h>
#include <mqtt_broker.h>
#include <sim_test.h>

#include <mg_mqtt.h>
#include <mg_tls.h>
#include <network.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>

#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks MQTT packets as plain byte strings, then runs whole client sessions through a real
// broker. The packet tests need no network: they parse literal bytes or compare what the builders
// write. For the sessions, SetUp() makes certificates and a broker, and run() relays one of its
// ports to port 1883 on the stack, so the tests connect to one address whichever port they
// exercise. client_handler() turns events into the fields of a Client, on which the test waits
// with poll_until(). The TLS tests wrap that handler and attach a TestTls session at CONNECT,
// ahead of the MQTT exchange.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for(int b : list) out += char(b);
    return out;
}

// One packet and what parsing it must give. The fields after rc are compared only when rc is
// MQTT_OK; in the other rows they have no effect.
struct ParseCase {
    const char* name;
    std::string packet;
    // Version 5 packets carry property blocks and reason codes that version 4 lacks, so the same
    // bytes can mean different things.
    uint8_t version;
    int rc;
    uint8_t cmd, qos, ack;
    uint16_t id;
    std::string topic, data;
};

TEST(MqttWire, ParsesWhatABrokerSendsAndRefusesWhatBreaksTheFormat) {
    // Taking "publish qos 2" as an example: 0x34 is command 3 with QoS (0x34 >> 1) & 3 = 2, and 7
    // bytes follow. These are the topic length 0, 1 and 't', the packet id 0, 9, an empty property
    // block 0 and the payload 'x'.
    const ParseCase cases[] = {
        {"connack v5 with a property", bytes({0x20, 6, 0, 0, 3, 0x21, 0, 10}), 5, MQTT_OK, 2, 0, 0, 0, "", ""},
        {"connack refused", bytes({0x20, 3, 0, 0x87, 0}), 5, MQTT_OK, 2, 0, 0x87, 0, "", ""},
        {"connack v4", bytes({0x20, 2, 0, 5}), 4, MQTT_OK, 2, 0, 5, 0, "", ""},
        {"publish qos 0", bytes({0x30, 6, 0, 1, 't', 0, 'h', 'i'}), 5, MQTT_OK, 3, 0, 0, 0, "t", "hi"},
        {"publish qos 2", bytes({0x34, 7, 0, 1, 't', 0, 9, 0, 'x'}), 5, MQTT_OK, 3, 2, 0, 9, "t", "x"},
        {"publish qos 3", bytes({0x36, 5, 0, 1, 't', 0, 9}), 5, MQTT_MALFORMED, 3, 3, 0, 0, "", ""},
        {"topic past the end", bytes({0x30, 3, 0, 9, 't'}), 5, MQTT_MALFORMED, 3, 0, 0, 0, "", ""},
        {"properties past the end", bytes({0x30, 5, 0, 1, 't', 9, 1}), 5, MQTT_MALFORMED, 3, 0, 0, 0, "", ""},
        {"unknown property", bytes({0x30, 6, 0, 1, 't', 2, 0x7F, 0}), 5, MQTT_MALFORMED, 3, 0, 0, 0, "", ""},
        {"string property past its block", bytes({0x30, 9, 0, 1, 't', 3, 0x08, 0, 5, 'a', 'b'}), 5, MQTT_MALFORMED, 3,
         0, 0, 0, "", ""},
        {"suback granted 1", bytes({0x90, 4, 0, 7, 0, 1}), 5, MQTT_OK, 9, 0, 1, 7, "", bytes({1})},
        {"suback not authorized", bytes({0x90, 4, 0, 7, 0, 0x87}), 5, MQTT_OK, 9, 0, 0x87, 7, "", bytes({0x87})},
        {"puback v5 short form", bytes({0x40, 2, 0, 3}), 5, MQTT_OK, 4, 0, 0, 3, "", ""},
        {"pubrec with reason", bytes({0x50, 3, 0, 3, 0x10}), 5, MQTT_OK, 5, 0, 0x10, 3, "", ""},
        {"pingresp", bytes({0xD0, 0}), 5, MQTT_OK, 13, 0, 0, 0, "", ""},
        {"incomplete body", bytes({0x30, 10, 0, 1}), 5, MQTT_INCOMPLETE, 0, 0, 0, 0, "", ""},
        {"incomplete length", bytes({0x30, 0x80}), 5, MQTT_INCOMPLETE, 0, 0, 0, 0, "", ""},
        {"length of five bytes", bytes({0x30, 0x80, 0x80, 0x80, 0x80, 1}), 5, MQTT_MALFORMED, 0, 0, 0, 0, "", ""},
        {"short ack", bytes({0x40, 1, 0}), 5, MQTT_MALFORMED, 4, 0, 0, 0, "", ""},
    };
    for(const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        mg_mqtt_message m;
        // INCOMPLETE means that more bytes could still finish the packet, MALFORMED that none can.
        // A length field cut off after 0x80 is the former; one running to a fifth byte is the
        // latter, as MQTT allows four.
        int rc = mg_mqtt_parse(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size(), c.version, &m);
        EXPECT_EQ(rc, c.rc);
        if(rc != MQTT_OK) continue;
        EXPECT_EQ(m.cmd, c.cmd);
        EXPECT_EQ(m.qos, c.qos);
        EXPECT_EQ(m.ack, c.ack);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(std::string(m.topic.buf, m.topic.len), c.topic);
        EXPECT_EQ(std::string(m.data.buf, m.data.len), c.data);
        // dgram spans the whole packet with its fixed header, which is the number of bytes a
        // receiver has to consume.
        EXPECT_EQ(m.dgram.len, c.packet.size());
    }
}

TEST(MqttWire, ConnectCarriesTheWillWithItsDelayAndTheLogin) {
    // A delay of zero is still written out: it is the 5, 0x18 and four zero bytes in the expected
    // packet.
    const mg_mqtt_prop will_delay = {MQTT_PROP_WILL_DELAY_INTERVAL, 0, {}, {}};
    mg_mqtt_opts opts = {};
    opts.user = mg_str("u");
    opts.pass = mg_str("p");
    opts.client_id = mg_str("id");
    opts.topic = mg_str("w");
    opts.message = mg_str("off");
    opts.qos = 1;
    opts.version = 5;
    opts.keepalive = 600;
    opts.clean = true;
    opts.will_props = &will_delay;
    opts.num_will_props = 1;
    // With a null buffer the builder only returns the size. The second call writes into a string
    // of that size and must return the same number.
    std::string out(mg_mqtt_build_connect(nullptr, &opts), '\0');
    ASSERT_EQ(mg_mqtt_build_connect(reinterpret_cast<uint8_t*>(out.data()), &opts), out.size());
    // The flags 0xCE add up from user 0x80, password 0x40, will QoS 1 as 0x08, will 0x04 and clean
    // start 0x02. The keepalive 0x0258 is 600. The payload order is fixed: client id, will
    // properties, will topic, will message, user, password.
    EXPECT_EQ(out, bytes({0x10, 35, 0, 4, 'M', 'Q', 'T', 'T', 5, 0xCE, 0x02, 0x58, 0, 0, 2,   'i', 'd', 5,  0x18,
                          0,    0,  0, 0, 0,   1,   'w', 0,   3, 'o',  'f',  'f',  0, 1, 'u', 0,   1,   'p'}));
}

TEST(MqttWire, PublishPropertiesReadBackInOrder) {
    // Mixes an integer property with two string ones: the first uses iv and leaves val empty, the
    // others do the reverse.
    const mg_mqtt_prop props[] = {
        {MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, 30, {}, {}},
        {MQTT_PROP_RESPONSE_TOPIC, 0, {}, mg_str("sessions/s/up/v1/r")},
        {MQTT_PROP_CORRELATION_DATA, 0, {}, mg_str("c-1")},
    };
    mg_mqtt_opts opts = {};
    opts.topic = mg_str("a/b");
    opts.message = mg_str("{}");
    opts.qos = 2;
    opts.version = 5;
    opts.props = props;
    opts.num_props = 3;
    std::string out(mg_mqtt_build_publish(nullptr, &opts, 77), '\0');
    mg_mqtt_build_publish(reinterpret_cast<uint8_t*>(out.data()), &opts, 77);
    mg_mqtt_message m;
    ASSERT_EQ(mg_mqtt_parse(reinterpret_cast<const uint8_t*>(out.data()), out.size(), 5, &m), MQTT_OK);
    EXPECT_EQ(m.id, 77);
    EXPECT_EQ(std::string(m.data.buf, m.data.len), "{}");
    std::vector<std::string> seen;
    mg_mqtt_prop prop;
    // Each call returns the offset to pass to the next one, and 0 ends the walk.
    for(size_t ofs = mg_mqtt_next_prop(&m, &prop, 0); ofs != 0; ofs = mg_mqtt_next_prop(&m, &prop, ofs)) {
        // A property without text may have a null buffer, from which a std::string must not be
        // built.
        seen.push_back(std::to_string(prop.id) + "=" + std::to_string(prop.iv) + ":" +
                       std::string(prop.val.buf == nullptr ? "" : prop.val.buf, prop.val.len));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2=30:", "8=0:sessions/s/up/v1/r", "9=0:c-1"}));
}

TEST(MqttWire, APacketAboveTheLimitIsKnownFromItsHeader) {
    // The length is in base 128, low digits first, with the top bit meaning that more follow: 1 +
    // 0 * 128 + 4 * 16384 = 65537.
    const std::string header = bytes({0x30, 0x81, 0x80, 0x04}); // 65537 bytes of body
    // Only the header is passed in, so a receiver can refuse the packet before it has buffered any
    // of the body.
    EXPECT_GT(mg_mqtt_packet_size(reinterpret_cast<const uint8_t*>(header.data()), header.size()),
              size_t(MG_MQTT_MAX_PACKET));
}

// ---- Against the broker ----

struct Client {
    // Command numbers as text, in order of arrival: "9" is a SUBACK, "5" a PUBREC and "7" a
    // PUBCOMP.
    std::vector<std::string> events;
    std::vector<std::string> messages; // "topic qos payload"
    std::vector<std::string> props;
    // Stays at -1 until the broker answers; 0 means accepted, so waiting for >= 0 ends on a
    // refusal as well.
    int connack = -1;
    bool handshake = false, closed = false;
    std::string error;
};

// Copies what it needs into the Client, so that nothing points into a packet after the handler
// returns. fn_data must be a Client or null when this is called, which is why the TLS tests swap
// it first.
void client_handler(mg_connection* c, int ev, void* ev_data) {
    auto* client = static_cast<Client*>(c->fn_data);
    if(client == nullptr) return;
    if(ev == MG_EV_MQTT_OPEN) client->connack = *static_cast<int*>(ev_data);
    if(ev == MG_EV_TLS_HS) client->handshake = true;
    if(ev == MG_EV_ERROR) client->error = static_cast<const char*>(ev_data);
    if(ev == MG_EV_CLOSE) client->closed = true;
    if(ev == MG_EV_MQTT_CMD) client->events.push_back(std::to_string(static_cast<mg_mqtt_message*>(ev_data)->cmd));
    if(ev == MG_EV_MQTT_MSG) {
        auto* m = static_cast<mg_mqtt_message*>(ev_data);
        client->messages.push_back(std::string(m->topic.buf, m->topic.len) + " " + std::to_string(m->qos) + " " +
                                   std::string(m->data.buf, m->data.len));
        mg_mqtt_prop prop;
        for(size_t ofs = mg_mqtt_next_prop(m, &prop, 0); ofs != 0; ofs = mg_mqtt_next_prop(m, &prop, ofs)) {
            client->props.push_back(std::to_string(prop.id) + "=" + std::to_string(prop.iv) + ":" +
                                    std::string(prop.val.buf == nullptr ? "" : prop.val.buf, prop.val.len));
        }
    }
}

// A client session of the test: the CA to verify with, and optionally a certificate and key.
struct TestTls {
    // ssl refers to conf, and conf refers to the certificates and the key. All of them therefore
    // live in one heap object that neither moves nor goes away before the connection is done with
    // TLS.
    mbedtls_ssl_config conf;
    mbedtls_ssl_context ssl;
    mbedtls_x509_crt ca, own;
    mbedtls_pk_context key;

    // Mbed TLS expects 0 for success, whereas mg_random returns true, so the result is turned
    // round.
    static int rng(void*, unsigned char* out, size_t len) { return mg_random(out, len) ? 0 : -1; }
    // Frees the context before the configuration and certificates it refers to, then the object
    // itself. It runs as the connection's hook, or from attach() when attaching fails.
    static void release(void* state) {
        auto* tls = static_cast<TestTls*>(state);
        mbedtls_ssl_free(&tls->ssl);
        mbedtls_ssl_config_free(&tls->conf);
        mbedtls_x509_crt_free(&tls->ca);
        mbedtls_x509_crt_free(&tls->own);
        mbedtls_pk_free(&tls->key);
        delete tls;
    }
    // On success the connection takes over the session and frees it through the hook; on failure
    // nothing remains to be freed by the caller. A certificate must come with its key.
    static bool attach(mg_connection* c, const std::string& ca_pem, const std::string& cert_pem = "",
                       const std::string& key_pem = "") {
        auto* tls = new TestTls;
        mbedtls_ssl_config_init(&tls->conf);
        mbedtls_ssl_init(&tls->ssl);
        mbedtls_x509_crt_init(&tls->ca);
        mbedtls_x509_crt_init(&tls->own);
        mbedtls_pk_init(&tls->key);
        mbedtls_ssl_config_defaults(&tls->conf, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT);
        mbedtls_ssl_conf_rng(&tls->conf, rng, nullptr);
        // For PEM text the parser wants the terminating zero counted in the length, hence the + 1
        // here and for the certificate and key below.
        mbedtls_x509_crt_parse(&tls->ca, reinterpret_cast<const unsigned char*>(ca_pem.c_str()), ca_pem.size() + 1);
        mbedtls_ssl_conf_ca_chain(&tls->conf, &tls->ca, nullptr);
        // Makes the handshake fail when the broker's certificate does not lead to this CA, which
        // is what the test with another CA relies on.
        mbedtls_ssl_conf_authmode(&tls->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
        if(!cert_pem.empty()) {
            mbedtls_x509_crt_parse(&tls->own, reinterpret_cast<const unsigned char*>(cert_pem.c_str()),
                                   cert_pem.size() + 1);
            mbedtls_pk_parse_key(&tls->key, reinterpret_cast<const unsigned char*>(key_pem.c_str()), key_pem.size() + 1,
                                 nullptr, 0);
            mbedtls_ssl_conf_own_cert(&tls->conf, &tls->own, &tls->key);
        }
        // The configuration is complete before setup ties the context to it.
        mbedtls_ssl_setup(&tls->ssl, &tls->conf);
        // The tests connect by IP address, so the name to check in the broker's certificate has to
        // be given separately.
        mbedtls_ssl_set_hostname(&tls->ssl, "broker.test");
        const mg_tls_hooks hooks = {release, nullptr};
        if(!mg_tls_attach(c, &tls->ssl, tls, &hooks)) {
            // The connection did not take the session, so it is still owned here.
            release(tls);
            return false;
        }
        return true;
    }
};

class MqttBrokerTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        // The skip returns from SetUp and the test body does not run, so both pointers below may
        // stay null.
        if(!sim_test::MosquittoBroker::available()) GTEST_SKIP() << "needs mosquitto and openssl";
        certs_ = std::make_unique<sim_test::TestCertificates>();
        ASSERT_TRUE(certs_->ok());
        broker_ = std::make_unique<sim_test::MosquittoBroker>(*certs_);
    }

    // The stack and a relay from 127.0.0.1:`port` on it to the broker's `host_port`, then `body` on a
    // registered thread with a fresh manager, in real time.
    void run(uint16_t host_port, const std::function<void(mg_mgr*)>& body) {
        sim_test::run(
            [&] {
                teko_hal_random_init();
                teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
                network_on_system_start();
                auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
                network_init_current_thread(network);
                {
                    // Declared before the manager, in a scope of its own: it outlives the
                    // connections that run through it, yet is gone before the thread leaves the
                    // network.
                    sim_test::HostRelay relay("127.0.0.1", 1883, host_port);
                    ASSERT_TRUE(relay.listening());
                    mg_mgr mgr;
                    mg_mgr_init(&mgr);
                    body(&mgr);
                    // The Client records lived in the body and no longer exist, while freeing the
                    // manager still raises CLOSE. The handlers return early on null.
                    for(mg_connection* c = mgr.conns; c != nullptr; c = c->next) c->fn_data = nullptr;
                    mg_mgr_free(&mgr);
                }
                network_deinit_current_thread(network);
                teko_record_close(RECORD_NETWORK);
            },
            {.stack_words = 8192, .clock = SimClockModeReal});
    }

    static void poll_until(mg_mgr* mgr, const std::function<bool()>& done, uint32_t limit_ms = 30000) {
        uint32_t start = teko_get_tick();
        while(!done() && teko_get_tick() - start < limit_ms) mg_mgr_poll(mgr, 20);
    }

    // The strings are wrapped, not copied, so id and will_topic must outlive the options; the
    // callers pass literals.
    static mg_mqtt_opts login(const char* id, const char* will_topic = nullptr) {
        // Static because the returned options keep a pointer to it.
        static const mg_mqtt_prop will_delay = {MQTT_PROP_WILL_DELAY_INTERVAL, 0, {}, {}};
        mg_mqtt_opts opts = {};
        opts.client_id = mg_str(id);
        opts.user = mg_str("Kestrin device 0011");
        opts.version = 5;
        opts.keepalive = 600;
        opts.clean = true;
        if(will_topic != nullptr) {
            opts.topic = mg_str(will_topic);
            opts.message = mg_str("{\"status\":\"offline\"}");
            // This is the QoS of the will, not of later publishes, which set their own.
            opts.qos = 1;
            opts.will_props = &will_delay;
            opts.num_will_props = 1;
        }
        return opts;
    }

    // Declared before the broker that is built from it, so it is destroyed after it.
    std::unique_ptr<sim_test::TestCertificates> certs_;
    std::unique_ptr<sim_test::MosquittoBroker> broker_;
};

TEST_F(MqttBrokerTest, PublishesAtEveryQosWithPropertiesAndTheWillGoesOutWhenTheLinkBreaks) {
    run(broker_->plain_port(), [](mg_mgr* mgr) {
        Client watcher, device;
        mg_mqtt_opts w = login("watcher");
        mg_connection* wc = mg_mqtt_connect(mgr, "mqtt://127.0.0.1:1883", &w, client_handler, &watcher);
        poll_until(mgr, [&] { return watcher.connack >= 0; });
        ASSERT_EQ(watcher.connack, 0);
        mg_mqtt_opts sub = {};
        sub.topic = mg_str("devices/0011/#");
        // A broker delivers at the lower of the publish and subscription QoS. With 2 here,
        // messages sent at 0, 1 and 2 arrive unchanged.
        sub.qos = 2;
        sub.version = 5;
        mg_mqtt_sub(wc, &sub);
        // Waits for the SUBACK before the device connects; a message published earlier could pass
        // the watcher by.
        poll_until(mgr, [&] { return !watcher.events.empty() && watcher.events.back() == "9"; });
        ASSERT_EQ(watcher.events.back(), "9");

        // The will's topic lies under the watcher's filter, so the watcher gets it as a fourth
        // message.
        mg_mqtt_opts d = login("device", "devices/0011/up/v1/presence");
        mg_connection* dc = mg_mqtt_connect(mgr, "mqtt://127.0.0.1:1883", &d, client_handler, &device);
        poll_until(mgr, [&] { return device.connack >= 0; });
        ASSERT_EQ(device.connack, 0);
        const mg_mqtt_prop props[] = {
            {MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, 30, {}, {}},
            {MQTT_PROP_RESPONSE_TOPIC, 0, {}, mg_str("sessions/s/up/v1/reply")},
            {MQTT_PROP_CORRELATION_DATA, 0, {}, mg_str("c-1")},
        };
        for(uint8_t qos = 0; qos < 3; qos++) {
            mg_mqtt_opts pub = {};
            pub.topic = mg_str("devices/0011/up/v1/q");
            pub.message = mg_str(qos == 0 ? "zero" : qos == 1 ? "one" : "two");
            pub.qos = qos;
            pub.version = 5;
            pub.props = props;
            // Properties go with the QoS 2 message only, so the watcher ends up with exactly
            // three, however many messages arrive.
            pub.num_props = qos == 2 ? 3 : 0;
            mg_mqtt_pub(dc, &pub);
        }
        // The watcher may have the QoS 2 message before the device has its PUBCOMP: both are waited for.
        const auto completed = [&] {
            return std::find(device.events.begin(), device.events.end(), "7") != device.events.end();
        };
        poll_until(mgr, [&] { return watcher.messages.size() >= 3 && completed(); });
        EXPECT_EQ(watcher.messages,
                  (std::vector<std::string>{"devices/0011/up/v1/q 0 zero", "devices/0011/up/v1/q 1 one",
                                            "devices/0011/up/v1/q 2 two"}));
        // The broker orders the properties its own way and may count the expiry down on its way through.
        std::sort(watcher.props.begin(), watcher.props.end());
        ASSERT_EQ(watcher.props.size(), 3u);
        // Compares the id alone, since the remaining seconds may have dropped below 30.
        EXPECT_EQ(watcher.props[0].rfind("2=", 0), 0u);
        EXPECT_EQ(watcher.props[1], "8=0:sessions/s/up/v1/reply");
        EXPECT_EQ(watcher.props[2], "9=0:c-1");
        // The device's QoS 2 handshake ran to its PUBCOMP (7) after the PUBREC (5).
        EXPECT_TRUE(completed());

        // Gone without a DISCONNECT: the broker sends the will.
        dc->is_closing = 1;
        poll_until(mgr, [&] { return watcher.messages.size() >= 4; });
        // Stops the test before the index below if the will did not come.
        ASSERT_EQ(watcher.messages.size(), 4u);
        EXPECT_EQ(watcher.messages[3], "devices/0011/up/v1/presence 1 {\"status\":\"offline\"}");
    });
}

TEST_F(MqttBrokerTest, TlsVerifiesTheBrokerAgainstTheCaAndRefusesAnother) {
    const std::string ca = certs_->text("ca.crt"), other = certs_->text("other_ca.crt");
    run(broker_->tls_port(), [&](mg_mgr* mgr) {
        struct Case {
            const std::string* ca;
            bool connects;
        } cases[] = {{&ca, true}, {&other, false}};
        for(const Case& k : cases) {
            SCOPED_TRACE(k.connects ? "test CA" : "other CA");
            Client client;
            mg_mqtt_opts opts = login("tls");
            // The handler is a plain function pointer and cannot capture, so what it needs travels
            // in fn_data.
            struct Ctx {
                Client* client;
                const std::string* ca;
            } ctx{&client, k.ca};
            mg_connection* c = mg_mqtt_connect(
                mgr, "mqtts://127.0.0.1:1883", &opts,
                [](mg_connection* conn, int ev, void* data) {
                    auto* x = static_cast<Ctx*>(conn->fn_data);
                    if(x == nullptr) return;
                    // Attached as soon as TCP is up and before client_handler sees the event, so
                    // the MQTT exchange starts on an encrypted connection.
                    if(ev == MG_EV_CONNECT) TestTls::attach(conn, *x->ca);
                    // client_handler expects a Client here. The context is put back afterwards;
                    // otherwise the next event would read the Client as a Ctx.
                    conn->fn_data = x->client;
                    client_handler(conn, ev, data);
                    conn->fn_data = x;
                },
                &ctx);
            ASSERT_NE(c, nullptr);
            // Ends on either outcome, so the refused case does not have to wait for the time
            // limit.
            poll_until(mgr, [&] { return client.connack >= 0 || client.closed; });
            EXPECT_EQ(client.handshake, k.connects);
            // Without a finished handshake no MQTT packet gets through, so connack keeps its
            // initial -1.
            EXPECT_EQ(client.connack, k.connects ? 0 : -1);
            if(!k.connects) {
                EXPECT_TRUE(client.closed);
                EXPECT_NE(client.error.find("TLS handshake"), std::string::npos) << client.error;
            } else {
                // client and ctx end with this iteration, so the connection is closed first and
                // one poll delivers its CLOSE. In the refused case it has closed already and c
                // must not be touched.
                c->is_closing = 1;
                mg_mgr_poll(mgr, 0);
            }
        }
    });
}

TEST_F(MqttBrokerTest, AListenerThatRequiresACertificateTakesTheClientsOwn) {
    const std::string ca = certs_->text("ca.crt"), cert = certs_->text("client.crt"), key = certs_->text("client.key");
    run(broker_->mutual_port(), [&](mg_mgr* mgr) {
        // The accepted case runs first, which shows that the listener and the certificates work
        // before a refusal is taken as a result.
        for(bool with_cert : {true, false}) {
            SCOPED_TRACE(with_cert ? "with a certificate" : "without");
            Client client;
            mg_mqtt_opts opts = login("mutual");
            struct Ctx {
                Client* client;
                bool with_cert;
                const std::string *ca, *cert, *key;
            } ctx{&client, with_cert, &ca, &cert, &key};
            mg_mqtt_connect(
                mgr, "mqtts://127.0.0.1:1883", &opts,
                [](mg_connection* conn, int ev, void* data) {
                    auto* x = static_cast<Ctx*>(conn->fn_data);
                    if(x == nullptr) return;
                    if(ev == MG_EV_CONNECT) {
                        if(x->with_cert) {
                            TestTls::attach(conn, *x->ca, *x->cert, *x->key);
                        } else {
                            // The client still verifies the broker but has no certificate to show
                            // when asked for one.
                            TestTls::attach(conn, *x->ca);
                        }
                    }
                    conn->fn_data = x->client;
                    client_handler(conn, ev, data);
                    conn->fn_data = x;
                },
                &ctx);
            poll_until(mgr, [&] { return client.connack >= 0 || client.closed; });
            // It is the broker that turns the client away here, so the test looks for the missing
            // CONNACK and not for a particular error text.
            EXPECT_EQ(client.connack, with_cert ? 0 : -1);
            if(with_cert) {
                for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
                    // Finds the connection by its context, which works because the handler
                    // restores fn_data after each event.
                    if(c->fn_data == &ctx) c->is_closing = 1;
                }
                // Delivers the CLOSE while client and ctx still exist.
                mg_mgr_poll(mgr, 0);
            }
        }
    });
}

} // namespace
