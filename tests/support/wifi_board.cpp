/*
 * Boots the services around Wi-Fi in a forked child, one child per boot, and runs a test's body
 * against them there. The parent only waits for the exit status, so what the body changes in
 * memory is lost to it and a failure comes back as a single expectation. The coprocessor models
 * are attached before the storage boot; within that boot come the storage record, the log capture
 * and the serial control, then the services, then the USB host. The remaining helpers build
 * credentials and address settings, poll the Wi-Fi info and read the saved settings back.
 */
#include "wifi_board.h"

#include <device_info.h>
#include <device_name.h>
#include <intercom.h>
#include <mqtt.h>
#include <network.h>
#include <usb_network.h>
#include <usb_network_settings.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>

#include <sim_coprocessor.h>
#include <sim_coprocessor_channels.h>
#include <sim_coprocessor_wifi.h>
#include <sim_usb_host.h>
#include <usb_dcd.h>
#include <teko_hal_dma.h>
#include <teko_hal_random.h>
#include <teko_hal_serial_control.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wifi_test {

namespace {

// Keeps at most size - 1 characters, so the last byte stays zero however long the text is.
void copy_text(char* out, size_t size, const char* text) {
    std::memset(out, 0, size);
    std::strncpy(out, text, size - 1);
}

// Parts that do not parse stay 0, as sscanf stops at the first mismatch: "10.1" gives 10.1.0.0.
WifiIpv4 ipv4(const char* text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    return WifiIpv4{{uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)}};
}

// The firmware's standard output goes to its console, which these runs leave out: a failure inside the boot is
// written straight to the process's standard error.
class FailurePrinter : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if(!result.failed()) return;
        const std::string text = std::string(result.file_name() ? result.file_name() : "?") + ":" +
                                 std::to_string(result.line_number()) + ": Failure\n" + result.message() + "\n";
        (void)!write(STDERR_FILENO, text.data(), text.size());
    }
};

} // namespace

void WifiBoard::SetUp() {
    StorageBoard::SetUp();
    attach();
}

void WifiBoard::start(const char* name, const char* appid, int32_t (*body)(void*), uint32_t stack) {
    // Services are never freed; kept here they stay reachable to the leak checker.
    static auto* services = new std::vector<TekoThread*>();
    TekoThread* thread = teko_thread_alloc_service(name, stack, body, nullptr);
    services->push_back(thread);
    // The app id is set before the start, so the body has it from its first instruction.
    teko_thread_set_appid(thread, appid);
    teko_thread_start(thread);
}

void WifiBoard::boot(const std::function<void(Services&)>& body, const std::function<void()>& prepare,
                     const std::function<void()>& early) {
    // Text still buffered here would be copied by the fork and printed twice, since the child
    // flushes its copy before it ends.
    std::fflush(stdout);
    const pid_t child = fork();
    if(child == 0) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailurePrinter);
        sim_coprocessor_detach();
        // The coprocessor model gets the version string the firmware's intercom itself gives, and
        // gets it before it is attached.
        sim_coprocessor_set_version(intercom_get_version_string());
        sim_coprocessor_attach();
        sim_coprocessor_channels_attach();
        sim_coprocessor_wifi_attach();
        if(prepare) prepare();
        before_storage_ = [] { teko_hal_dma_init_early(); };
        StorageBoard::boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            teko_hal_random_init();
            teko_log_set_level(TekoLogLevelDebug);
            sim_test::LogCapture capture;
            teko_hal_serial_control_init();
            // No console on these runs: the log goes to the capture only.
            teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, 230400);
            start("IntercomSrv", "intercom", intercom_srv, 2048);
            start("MqttSrv", "mqtt", mqtt_srv, 8192);
            start("DeviceNameSrv", "device_name", device_name_srv, 2048);
            device_info_on_system_start();
            static SimUsbLink link;
            usb_dcd_register(0, link.dcd());
            start("USBSrv", "usb_srv", usb_srv, 4096);
            start("WifiSrv", "wifi", wifi_srv, 4096);
            network_on_system_start();
            static SimUsbHost* host = new SimUsbHost(link);
            host->attach(UsbSpeedHigh);
            // Two hooks for the test: `prepare` runs before the storage boot, `early` once the
            // services are started and the host is attached but before the Wi-Fi record is opened.
            if(early) early();
            // The log function holds a reference to `capture`, a local of this lambda. That works
            // because the lambda never returns: the process exits at its end.
            Services services{static_cast<Wifi*>(teko_record_open(RECORD_WIFI)), storage, host,
                              [&capture] { return capture.text(); }};
            body(services);
            // The services never end: the process does, with the case's verdict.
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        });
        // Reached only when the storage boot comes back without having run the body to its exit,
        // which counts as a failure.
        _exit(1);
    }
    // If waitpid fails, -1 stays and does not read as a normal exit, so the expectation below
    // fails too.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Gives an empty string when the file does not exist.
std::string WifiBoard::settings_file() const {
    std::ifstream in(host_path(2, "apps_data/wifi/settings.json"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

WifiCredentials credentials(const char* ssid, const char* passphrase, uint8_t security) {
    WifiCredentials c = {};
    copy_text(c.ssid, sizeof(c.ssid), ssid);
    copy_text(c.passphrase, sizeof(c.passphrase), passphrase);
    c.security_mode = security;
    return c;
}

WifiIpConfig dhcp() {
    WifiIpConfig config = {};
    config.mgmt = WifiIpManagementDynamic;
    config.type = WifiIpTypeV4;
    return config;
}

WifiIpConfig static_ip(const char* address, const char* mask, const char* gateway) {
    WifiIpConfig config = {};
    config.mgmt = WifiIpManagementStatic;
    config.type = WifiIpTypeV4;
    config.ip4.address = ipv4(address);
    config.ip4.mask = ipv4(mask);
    config.ip4.gateway = ipv4(gateway);
    return config;
}

WifiInfo info(Wifi* wifi) {
    WifiInfo value;
    wifi_get_info(wifi, &value);
    return value;
}

// Checks first and sleeps after, in steps of 10 ms with both ends included: ms = 100 gives 11
// checks, ms = 0 exactly one.
bool wait_for_state(Wifi* wifi, WifiState state, uint32_t ms) {
    for(uint32_t waited = 0; waited <= ms; waited += 10) {
        if(info(wifi).state == state) return true;
        teko_delay_ms(10);
    }
    return false;
}

} // namespace wifi_test
