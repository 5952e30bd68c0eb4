// The BLE service against the co-processor model and its phone, in virtual time: the mirror's start-up, advertising
// on and off, the phone's connection, forgetting the pairing, the device name as the phone reads it, the setting
// that brings advertising back, and a peer that spoils its frames or falls silent.

#include <wifi_board.h>
#include "ble_i.h"

#include <device_name.h>
#include <mg_net.h>
#include <network.h>
#include <sim_coprocessor_ble.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace wifi_test;

// Runs the BLE service on a simulated board and checks it from both ends: the ble_ calls give the
// firmware's view, the sim_coprocessor_ble_ calls the view of the co-processor and its phone. A
// test hands its body to boot_ble and waits for the mirror before it uses the service. Work
// crosses between threads, so a test sleeps or polls before it looks at the other end. The
// repeater tests add a small server on loopback port 80, which stands at the far end of the
// phone's HTTP requests.
class BleService : public WifiBoard {
  protected:
    // Boots with the BLE service started as the system does, once the link and the device name run.
    void boot_ble(const std::function<void(Ble*, Services&)>& body, const std::function<void()>& prepare = {}) {
        boot(
            [&](Services& s) {
                auto* ble = static_cast<Ble*>(teko_record_open(RECORD_BLE));
                body(ble, s);
            },
            [&] {
                // The model is attached before the test's own preparation, so that prepare can
                // already set it up. The default prepare is an empty std::function, and calling
                // that would throw, hence the check.
                sim_coprocessor_ble_attach();
                if(prepare) prepare();
            },
            [] { start("BleSrv", "ble", ble_srv, 2048); });
    }

    // A file that is missing or cannot be opened gives an empty string, so a search in it fails
    // the expectation instead of stopping the test.
    std::string settings() const {
        std::ifstream in(host_path(2, "apps_data/ble/settings.json"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Gives the value as the phone reads it. The string is built from the returned length, so zero
// bytes inside or at the end of a value count in comparisons. A negative length becomes "(none)",
// which shows up readably in a failed expectation.
std::string read_value(uint16_t service, uint16_t ch) {
    uint8_t value[256];
    const int n = sim_coprocessor_ble_read(service, ch, value, sizeof(value));
    return n < 0 ? "(none)" : std::string(reinterpret_cast<const char*>(value), size_t(n));
}

// Waits until the mirror is up: the firmware has given the device name.
bool wait_for_mirror(uint32_t ms) {
    // Polls at 0, 10, 20 and so on up to and including ms, so a limit of 5000 gives 501 reads
    // before it gives up.
    for(uint32_t waited = 0; waited <= ms; waited += 10) {
        // With a null buffer of size 0 the call still returns the value's length. Value 0.1 is
        // ready when it has 2 bytes, the same two that the first test reads as C0 00.
        if(sim_coprocessor_ble_read(0, 1, nullptr, 0) == 2) return true;
        teko_delay_ms(10);
    }
    return false;
}

// A failed call becomes 255, far above the statuses a frame may carry (7 is already refused). A
// comparison with a real status then fails, where the zeroed state could have passed for one.
BleServiceStatus status_of(Ble* ble) {
    BleState state = {};
    return ble_get_state(ble, &state) ? state.status : BleServiceStatus(255);
}

TEST_F(BleService, EnablesConnectsAndDisables) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        EXPECT_EQ(BleServiceStatusReady, status_of(ble));
        // The expected record has the full DEVICE_NAME_MAX_LENGTH + 1 bytes with zeros after the
        // name, so the comparison covers the padding as well as the text.
        std::string name(DEVICE_NAME_MAX_LENGTH + 1, '\0');
        std::memcpy(name.data(), DEVICE_NAME_DEFAULT, std::strlen(DEVICE_NAME_DEFAULT));
        EXPECT_EQ(name, read_value(0, 0)) << "the whole name record";
        // 192 is 0x00C0 and goes out low byte first, as C0 00. The explicit length 2 keeps the
        // zero byte, which would otherwise end the string.
        EXPECT_EQ(std::string("\xC0\x00", 2), read_value(0, 1)) << "appearance 192";

        // Subscribes after the mirror is up and before the first command, so that the three states
        // counted at the end come from this test's own steps.
        std::vector<BleState> published;
        TekoPubSubSubscription* sub = teko_pubsub_subscribe(
            ble_get_pubsub(ble),
            [](const void* m, void* c) {
                // The state is copied inside the callback, so the list does not depend on how long
                // the message stays valid.
                static_cast<std::vector<BleState>*>(c)->push_back(*static_cast<const BleState*>(m));
            },
            &published);
        ASSERT_TRUE(ble_start(ble));
        EXPECT_EQ(BleServiceStatusConnectable, status_of(ble));
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect("11:22:33:44:55:66"));
        // The phone's connection reaches the service as a report from the co-processor, not as the
        // answer to a call, so it needs time to be taken in.
        teko_delay_ms(50);
        BleState state = {};
        ASSERT_TRUE(ble_get_state(ble, &state));
        EXPECT_EQ(BleServiceStatusConnected, state.status);
        EXPECT_STREQ("11:22:33:44:55:66", state.remote_device_address);
        EXPECT_TRUE(ble_start(ble)) << "connected: done at once";
        // The count is still 1 after two calls of ble_start: the second one found the phone
        // connected and sent no further Enable.
        EXPECT_EQ(1u, sim_coprocessor_ble_requests(BleCommandEnable));

        ASSERT_TRUE(ble_stop(ble));
        EXPECT_EQ(BleServiceStatusReady, status_of(ble));
        // Ends the subscription before the list is examined and before it goes out of scope,
        // because the callback writes to it through a plain pointer.
        teko_pubsub_unsubscribe(ble_get_pubsub(ble), sub);
        ASSERT_EQ(3u, published.size()) << "the Enable answer, the report, the Disable answer";
        EXPECT_EQ(BleServiceStatusConnectable, published[0].status);
        EXPECT_EQ(BleServiceStatusConnected, published[1].status);
        EXPECT_STREQ("11:22:33:44:55:66", published[1].remote_device_address);
        EXPECT_EQ(BleServiceStatusReady, published[2].status);
    });
}

TEST_F(BleService, ForgetsOnlyAPairedPhone) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        ASSERT_TRUE(ble_start(ble));
        // A null address leaves the choice of the phone to the model. Later tests rely on this
        // being the phone the radio has paired.
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect(nullptr));
        teko_delay_ms(50);
        EXPECT_TRUE(ble_forget(ble));
        EXPECT_EQ(1u, sim_coprocessor_ble_requests(BleCommandForgetPairing));
        teko_delay_ms(50);
        // Forgetting takes away the phone but not the radio: the status moves from connected to
        // advertising, where a new phone can come in.
        EXPECT_EQ(BleServiceStatusAdvertising, status_of(ble));
        EXPECT_FALSE(ble_forget(ble)) << "advertising: nothing paired";
        // The count stays at 1, which shows that the second call was refused from the known status
        // without asking the co-processor.
        EXPECT_EQ(1u, sim_coprocessor_ble_requests(BleCommandForgetPairing)) << "and nothing sent";
    });
}

TEST_F(BleService, ThePhoneReadsTheNewDeviceName) {
    boot_ble([](Ble*, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        auto* name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
        ASSERT_EQ(DeviceNameErrorNone, device_name_set(name, "Desk5"));
        teko_delay_ms(200);
        // Five letters and the closing zero make 6 bytes. The new name is sent at its own length,
        // unlike the padded record the first test reads after start-up.
        EXPECT_EQ(std::string("Desk5\0", 6), read_value(0, 0));
    });
}

TEST_F(BleService, AdvertisingComesBackAfterARestart) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        // The body ends with advertising on and without ble_stop, because a stop would change the
        // very setting the second boot has to find.
        ASSERT_TRUE(ble_start(ble));
    });
    EXPECT_NE(std::string::npos, settings().find("\"enabled\":\ttrue")) << settings();
    boot_ble([](Ble*, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        teko_delay_ms(100);
        EXPECT_EQ(SimBleStatusConnectable, sim_coprocessor_ble_status());
        // This body does not call ble_start, so the one Enable the model has counted comes from
        // the service itself, out of the stored setting.
        EXPECT_EQ(1u, sim_coprocessor_ble_requests(BleCommandEnable));
    });
}

TEST_F(BleService, SpoiledFramesAreDroppedWithAWarning) {
    const SimBleFault faults[] = {SimBleFaultPeerInitRequest, SimBleFaultServiceIndex9, SimBleFaultPastEnd,
                                  SimBleFaultStatus7,         SimBleFaultShortStatus,   SimBleFaultCommand9};
    for(SimBleFault fault : faults) {
        SCOPED_TRACE(fault);
        // Each fault gets its own boot, so a frame that upsets the service cannot hide or cause
        // the result of the next one.
        boot_ble([fault](Ble* ble, Services& s) {
            ASSERT_TRUE(wait_for_mirror(5000));
            ASSERT_TRUE(ble_start(ble));
            // Remembers the log's length, so that the search below sees just what was written
            // after the fault and not a warning from start-up.
            const size_t warnings = s.log().size();
            ASSERT_TRUE(sim_coprocessor_ble_inject(fault));
            teko_delay_ms(100);
            EXPECT_NE(std::string::npos, s.log().find("W][", warnings)) << s.log().substr(warnings);
            // The status is asked anew from the co-processor's side of the link, so this shows
            // both that the bad frame left no wrong status behind and that commands still pass.
            EXPECT_EQ(BleServiceStatusConnectable, status_of(ble)) << "still served";
        });
    }
}

TEST_F(BleService, ASilentPeerFailsTheCallWithinItsBound) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        // The peer falls silent after the mirror is up, otherwise the wait above would fail before
        // the call under test is made.
        sim_coprocessor_ble_set_silent(true);
        const uint32_t before = teko_get_tick();
        BleState state = {};
        EXPECT_FALSE(ble_get_state(ble, &state));
        EXPECT_LE(teko_get_tick() - before, 8000u);
        sim_coprocessor_ble_set_silent(false);
        EXPECT_EQ(BleServiceStatusReady, status_of(ble)) << "the next command is served";
    });
}

// Callers beyond the queue's ten are refused instead of stopping the system.
TEST_F(BleService, AFullCommandQueueRefusesTheCall) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        sim_coprocessor_ble_set_silent(true);
        // The thread body is a lambda without captures, as a plain function pointer requires, so
        // the service reaches it through a static. It must be set before the first thread starts.
        static Ble* shared;
        shared = ble;
        std::vector<TekoThread*> callers;
        // Ten callers fill the queue, and the eleventh allows for one command the service may
        // already have taken out. The call below is then the twelfth.
        for(int i = 0; i < 11; i++) {
            TekoThread* t = teko_thread_alloc_ex(
                "Caller", 2048,
                [](void*) -> int32_t {
                    BleState state;
                    ble_get_state(shared, &state);
                    return 0;
                },
                nullptr);
            teko_thread_start(t);
            callers.push_back(t);
        }
        BleState state = {};
        EXPECT_FALSE(ble_get_state(ble, &state));
        // The callers still use the service, so they must finish before the body returns. A thread
        // is freed after its join.
        for(TekoThread* t : callers) {
            teko_thread_join(t);
            teko_thread_free(t);
        }
    });
}

// A server on the device's loopback port 80 that answers every request with `size` bytes and closes.
class LocalServer {
  public:
    // Returns once the server listens, so a request made right afterwards finds port 80 open. The
    // flags have their initial values before the constructor's body starts the thread, so they
    // cannot overwrite what it sets.
    explicit LocalServer(size_t size) : size_(size) {
        thread_ = teko_thread_alloc_ex("Server", 8192, body, this);
        teko_thread_start(thread_);
        while(!listening_) teko_delay_ms(1);
    }
    // The loop sees the flag after a poll of at most about 20 ms. The join comes before the object
    // goes away, because the thread works on its members.
    ~LocalServer() {
        stop_ = true;
        teko_thread_join(thread_);
        teko_thread_free(thread_);
    }

    /** Whether the last request came from a loopback port marked as a remote peer's. */
    bool marked() const { return marked_; }

  private:
    static int32_t body(void* context) {
        auto* self = static_cast<LocalServer*>(context);
        auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
        // The network is set up for this thread before the manager opens a socket, and is given
        // back after the manager has closed its own.
        network_init_current_thread(network);
        struct mg_mgr mgr;
        mg_mgr_init(&mgr);
        mg_listen(&mgr, "tcp://127.0.0.1:80", handler, self);
        self->listening_ = true;
        while(!self->stop_) mg_mgr_poll(&mgr, 20);
        mg_mgr_free(&mgr);
        network_deinit_current_thread(network);
        return 0;
    }
    static void handler(struct mg_connection* c, int ev, void*) {
        // An accepted connection inherits fn_data from its listener, which is how the server
        // object given to mg_listen arrives here.
        auto* self = static_cast<LocalServer*>(c->fn_data);
        if(ev != MG_EV_READ) return;
        const std::string got(reinterpret_cast<const char*>(c->recv.buf), c->recv.len);
        // A request can arrive in pieces. Until the blank line is there the bytes stay in the
        // receive buffer, and the next read event looks at the whole again.
        if(got.find("\r\n\r\n") == std::string::npos) return;
        // Removes the request before answering, so that a later read event does not find it again
        // and answer twice.
        mg_iobuf_del(&c->recv, 0, c->recv.len);
        self->marked_ = network_loopback_port_is_remote(c->rem.port);
        // The answer is bare bytes without an HTTP header, so the sizes the phone sees add up to
        // exactly size_.
        const std::string answer(self->size_, 'a');
        mg_send(c, answer.data(), answer.size());
        // Draining closes the connection after the answer has been sent, and this close marks the
        // answer's end, as no length is given.
        c->is_draining = 1;
    }
    size_t size_;
    TekoThread* thread_;
    volatile bool listening_ = false;
    volatile bool stop_ = false;
    volatile bool marked_ = false;
};

// Sends a request as the phone and waits for the whole answer. False means that the model did not
// take the request or that the time ran out.
bool exchange(const char* request, uint32_t ms = 10000) {
    if(!sim_coprocessor_ble_http(request)) return false;
    for(uint32_t waited = 0; waited <= ms; waited += 10) {
        if(sim_coprocessor_ble_http_done()) return true;
        teko_delay_ms(10);
    }
    return false;
}

std::vector<size_t> chunks() {
    size_t sizes[16];
    const size_t n = sim_coprocessor_ble_http_chunks(sizes, 16);
    // The count is cut to 16, the room in the array, so that a larger count cannot make the vector
    // read past it.
    return std::vector<size_t>(sizes, sizes + (n < 16 ? n : 16));
}

// Writes characteristic 2 of service 4 as the phone does, low byte first: 7 goes out as 07 00 00
// 00. It returns void because ASSERT_TRUE needs that; a failure there leaves this helper but not
// the calling test.
void write_session(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    ASSERT_TRUE(sim_coprocessor_ble_write(4, 2, bytes, sizeof(bytes)));
    teko_delay_ms(100);
}

TEST_F(BleService, TheRepeaterCarriesExchangesAndCountsThem) {
    boot_ble([](Ble* ble, Services& s) {
        ASSERT_TRUE(wait_for_mirror(5000));
        LocalServer server(500);
        ASSERT_TRUE(ble_start(ble));
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect(nullptr));
        teko_delay_ms(200);
        ASSERT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n"));
        // 500 bytes are cut at the 237 a characteristic holds: 237 + 237 = 474, and 26 remain.
        EXPECT_EQ((std::vector<size_t>{237, 237, 26}), chunks());
        EXPECT_EQ(1u, sim_coprocessor_ble_session());
        ASSERT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(2u, sim_coprocessor_ble_session());
        // A phone may reset the count but not set it: 7 is logged and ignored, and the count stays
        // at 2.
        write_session(7);
        EXPECT_NE(std::string::npos, s.log().find("Session not 0, ignore"));
        EXPECT_EQ(2u, sim_coprocessor_ble_session());
        write_session(0);
        EXPECT_NE(std::string::npos, s.log().find("Session reset from remote"));
        // The reset connection closes at the repeater's next poll and reports 0.
        for(int i = 0; i < 200 && sim_coprocessor_ble_session() != 0; i++) teko_delay_ms(10);
        EXPECT_EQ(0u, sim_coprocessor_ble_session());
        ASSERT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n"));
        // Counting starts again at 1 after the reset, where a count that had merely gone on would
        // show 3.
        EXPECT_EQ(1u, sim_coprocessor_ble_session());
        ASSERT_TRUE(ble_stop(ble));
    });
}

// A BLE connection needs no credential: only the phone the radio had paired keeps the loopback's grant; one that
// came while the radio was open to new phones is decided on as a remote client.
TEST_F(BleService, OnlyAPairedPhoneSpeaksAsTheDeviceItself) {
    boot_ble([](Ble* ble, Services&) {
        ASSERT_TRUE(wait_for_mirror(5000));
        LocalServer server(20);
        ASSERT_TRUE(ble_start(ble));
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect(nullptr));
        teko_delay_ms(200);
        ASSERT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n"));
        EXPECT_FALSE(server.marked()) << "the paired phone";
        ASSERT_TRUE(ble_forget(ble));
        teko_delay_ms(100);
        // The new phone can connect because the radio is advertising. Checking it first separates
        // a failed forget from a failed connection.
        ASSERT_EQ(SimBleStatusAdvertising, sim_coprocessor_ble_status());
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect("66:55:44:33:22:11"));
        teko_delay_ms(200);
        ASSERT_TRUE(exchange("GET / HTTP/1.1\r\n\r\n"));
        EXPECT_TRUE(server.marked()) << "a new phone";
    });
}

// The phone's chunk cannot reach a server: it waits a bounded time instead of holding the BLE thread, and the
// service goes on.
TEST_F(BleService, AChunkThatCannotBeForwardedResetsTheSession) {
    boot_ble([](Ble* ble, Services& s) {
        ASSERT_TRUE(wait_for_mirror(5000));
        ASSERT_TRUE(ble_start(ble));
        ASSERT_TRUE(sim_coprocessor_ble_phone_connect(nullptr));
        teko_delay_ms(100);
        // No server listens in this test, so the exchange cannot complete. The request is sent
        // directly, since the exchange helper would wait for an answer and report a failure.
        ASSERT_TRUE(sim_coprocessor_ble_http("GET / HTTP/1.1\r\n\r\n"));
        teko_delay_ms(3000);
        EXPECT_NE(std::string::npos, s.log().find("Uart Rx not forwarded, session reset"));
        BleState state = {};
        EXPECT_TRUE(ble_get_state(ble, &state));
        // The reset concerns the HTTP session alone, and the phone's BLE connection outlives it.
        EXPECT_EQ(BleServiceStatusConnected, state.status);
    });
}

} // namespace
