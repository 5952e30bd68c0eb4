#pragma once

// The Wi-Fi service on the simulated board in virtual time: the co-processor model with its radio and the access
// point's network, the link, the TCP/IP stack, the USB network with the computer on its cable, the card with the
// storage service, the device name and the Wi-Fi service, as the system starts them. The link's record lives as long as
// its service, so each boot runs in a process of its own; the card stays between the boots of one case.
//
//   class Join : public wifi_test::WifiBoard {};
//   TEST_F(Join, Connects) {
//       boot([](wifi_test::Services& s) { EXPECT_EQ(WifiStatusOk, wifi_connect(s.wifi, &credentials, &dhcp)); },
//            [] { sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 50); });
//   }

#include <storage_board.h>

#include <log_capture.h>
#include <wifi.h>

class SimUsbHost;

#include <functional>
#include <memory>
#include <string>

namespace wifi_test {

struct Services {
    Wifi* wifi;
    Storage* storage;
    /** The computer on the USB cable: no frame handler until the test sets one. */
    SimUsbHost* usb;
    /** What the log wrote since the boot began. */
    std::function<std::string()> log;
};

class WifiBoard : public board_test::StorageBoard {
  protected:
    void SetUp() override;

    /** Boots in a fresh process: `prepare` runs first on the host (the access points, faults, the models' state),
     * `early` after the stack is up and before the Wi-Fi service starts (another service to come first), then
     * `body` with the record "wifi" published. A failure inside fails the case. */
    void boot(const std::function<void(Services&)>& body, const std::function<void()>& prepare = {},
              const std::function<void()>& early = {});

    /** Starts a service thread of the application id, as the start-up table does; it stays for the run. */
    static void start(const char* name, const char* appid, int32_t (*body)(void*), uint32_t stack = 4096);

    /** The settings file of the Wi-Fi service on the card, empty when there is none. */
    std::string settings_file() const;
};

/** Credentials from text; the name and passphrase are cut at their field sizes. */
WifiCredentials credentials(const char* ssid, const char* passphrase, uint8_t security);
WifiIpConfig dhcp();
WifiIpConfig static_ip(const char* address, const char* mask, const char* gateway);

/** The state cell's value now. */
WifiInfo info(Wifi* wifi);
/** Waits (virtual time) until the state is `state`, at most `ms`; true when it got there. */
bool wait_for_state(Wifi* wifi, WifiState state, uint32_t ms);

} // namespace wifi_test
