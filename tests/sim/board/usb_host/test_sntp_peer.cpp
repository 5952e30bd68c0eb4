// In real time, beside the user-mode stack: the device's SNTP client reaches the computer's time server at
// the leased address, and gets this machine's clock plus the offset.

#include <gtest/gtest.h>

#include <sim_test.h>
#include <sim_usb_host.h>
#include <sim_usb_network_peer.h>

#include <usb_network.h>
#include <usb_network_settings.h>

#include <mg_net.h>
#include <network.h>
#include <wifi.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>
#include <teko_hal_version.h>
#include <usb_dcd.h>

#include <time.h>

namespace {

// Wall-clock time in Unix milliseconds, with the nanoseconds truncated: 5 s and 250999999 ns give
// 5250.
int64_t host_ms() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Filled by on_sntp while the manager polls. Without a time event ms stays -1, which is far
// outside the tolerance checked at the end.
struct Answer {
    int64_t ms = -1;
    bool closed = false;
};

// Mongoose hands the last argument of mg_sntp_connect back as fn_data, and the time event carries
// an int64_t of Unix milliseconds.
void on_sntp(mg_connection* c, int ev, void* ev_data) {
    auto* answer = static_cast<Answer*>(c->fn_data);
    if(ev == MG_EV_SNTP_TIME) answer->ms = *static_cast<int64_t*>(ev_data);
    if(ev == MG_EV_CLOSE) answer->closed = true;
}

TEST(SntpPeer, AnswersAtTheLeasedAddressBesideTheUserModeStack) {
    teko_log_init();
    teko_thread_init();
    teko_record_init();
    teko_hal_version_init();
    sim_test::Options options;
    options.clock = SimClockModeReal;
    sim_test::run(
        [] {
            teko_hal_random_init();
            // Static storage keeps the link alive after this body returns, when the registered
            // driver and the services started here may still refer to it.
            static SimUsbLink link;
            usb_dcd_register(0, link.dcd());
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            network_on_system_start();
            teko_thread_start(teko_thread_alloc_service("USBSrv", 4096, usb_srv, nullptr));
            SimUsbHost host(link);
            host.attach(UsbSpeedHigh);
            SimSntpResponder responder;
            responder.set_offset_ms(86400000);
            SimUsbNetworkPeer peer(host, {}, &responder);
            peer.start();
            // At most 500 waits of 10 ms, about 5 s; each delay gives the device's services time
            // to run.
            for(int i = 0; i < 500 && !peer.forwarding(); i++) vTaskDelay(pdMS_TO_TICKS(10));
            ASSERT_TRUE(peer.forwarding());

            auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
            network_init_current_thread(network);
            mg_mgr mgr;
            mg_mgr_init(&mgr);
            Answer answer;
            mg_sntp_connect(&mgr, ("udp://" + peer.address() + ":123").c_str(), on_sntp, &answer);
            // Polls until the connection closes, at most 50 times 100 ms. The answer has to
            // outlive the manager, because mg_mgr_free closes leftover connections and that calls
            // on_sntp again.
            for(int i = 0; i < 50 && !answer.closed; i++) mg_mgr_poll(&mgr, 100);
            EXPECT_TRUE(answer.closed);
            // The offset is one day; the 2 s tolerance absorbs the time between the answer and
            // this second clock reading.
            EXPECT_NEAR(double(answer.ms - host_ms()), 86400000.0, 2000.0);
            EXPECT_EQ(responder.requests(), 1);
            mg_mgr_free(&mgr);
            network_deinit_current_thread(network);
            teko_record_close(RECORD_NETWORK);
            peer.stop();
        },
        options);
}

} // namespace
