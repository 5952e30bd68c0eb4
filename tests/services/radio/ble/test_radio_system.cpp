// BLE and Matter in the simulator program, as a person uses them in real time: the routes with curl, the phone
// and the controller through the control socket, the command `matter` through nc on the command line's port.

#include <sim_program.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace sim_program;

// Starts the simulator program in a fresh folder and works it from outside, through HTTP routes,
// the control socket and the command line, then reads replies and printed output. The phone test
// goes from enabling BLE through a paired and a new phone to disabling it; the controller test
// commissions the device and switches it. Later steps build on the state left by earlier ones, so
// their order matters. Effects that arrive late are polled for or awaited in the output.
class RadioSystem : public Folders {};

// Asks at least once and then about every 100 ms until the text appears or kPatience has passed.
// The steady clock keeps a change of the wall clock from cutting the wait short or stretching it.
bool wait_for_reply(const std::function<std::string()>& ask, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    do {
        if(ask().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while(std::chrono::steady_clock::now() < end);
    return false;
}

TEST_F(RadioSystem, APhoneConnectsReadsAndUsesTheApiOverBle) {
    // Without the tool the test is skipped rather than failed, since its absence says nothing
    // about the device.
    if(!installed("curl")) GTEST_SKIP() << "curl is not installed";
    WebDevice device;
    ASSERT_TRUE(device.start(folder("s")));
    Output out(device.started);
    EXPECT_NE(std::string::npos, curl("-X POST " + device.url("/api/ble/enable")).find("\"result\":\"OK\""));
    EXPECT_NE(std::string::npos, curl(device.url("/api/ble/status")).find("\"connectable\""));
    EXPECT_NE(std::string::npos, control(device.state, "phone connect\n").find("connected"));
    const std::string status = curl(device.url("/api/ble/status"));
    EXPECT_NE(std::string::npos, status.find("\"connected\"")) << status;
    // The command above gave no address, so this is the one the simulated phone uses by itself.
    EXPECT_NE(std::string::npos, status.find("5A:3C:91:0E:22:7B")) << status;
    // The backslash is doubled because the reply shows the zero byte after the name as the text
    // \x00, not as a real zero.
    EXPECT_NE(std::string::npos, control(device.state, "phone read 0.0\n").find("\"Kestrin\\x00"));

    control(device.state, "phone http 'GET /api/version HTTP/1.1'\n");
    // The request's answer is printed by the program some time later, so the test waits for the
    // output instead of reading the control socket's reply.
    ASSERT_TRUE(out.wait_for("phone: HTTP answer of "));
    ASSERT_TRUE(out.wait_for("session 1:"));
    EXPECT_TRUE(out.wait_for("HTTP/1.1 200 OK"));
    control(device.state, "phone http 'GET /api/version HTTP/1.1'\n");
    EXPECT_TRUE(out.wait_for("session 2:"));

    // The paired phone speaks as the device itself; a new one, as a remote client (remote access is off).
    control(device.state, "phone http 'GET /api/ble/status HTTP/1.1'\n");
    // The session number rises by one with each request, so it ties an answer to its request: this
    // is the third.
    ASSERT_TRUE(out.wait_for("session 3:"));
    EXPECT_TRUE(out.wait_for("HTTP/1.1 200 OK"));
    EXPECT_NE(std::string::npos, curl("-X DELETE " + device.url("/api/ble/pairing")).find("\"result\":\"OK\""));
    // The route reports "enabled" while advertising, distinct from "connectable", "connected" and
    // "disabled", which the test sees at other steps.
    EXPECT_TRUE(wait_for_reply([&] { return curl(device.url("/api/ble/status")); }, "\"enabled\"")) << "advertising";
    // The first removal left nothing paired, so the same request now fails with a message.
    EXPECT_NE(std::string::npos, curl("-X DELETE " + device.url("/api/ble/pairing")).find("Unable to remove pairing"));
    EXPECT_NE(std::string::npos, control(device.state, "phone connect 66:55:44:33:22:11\n").find("connected"));
    control(device.state, "phone http 'GET /api/ble/status HTTP/1.1'\n");
    ASSERT_TRUE(out.wait_for("session 4:"));
    // The same request gave 200 in session 3. The difference is the phone: this one came with
    // another address after the pairing was removed.
    EXPECT_TRUE(out.wait_for("HTTP/1.1 403 Forbidden"));

    EXPECT_NE(std::string::npos, curl("-X POST " + device.url("/api/ble/disable")).find("\"result\":\"OK\""));
    EXPECT_NE(std::string::npos, curl(device.url("/api/ble/status")).find("\"disabled\""));
    // Disabling must also end the task that carries HTTP over BLE, so its name may no longer be in
    // the task list.
    EXPECT_EQ(std::string::npos, control(device.state, "tasks\n").find("BleHttp"));
    device.stop();
}

TEST_F(RadioSystem, AControllerCommissionsAndSwitchesTheDevice) {
    if(!installed("curl") || !installed("nc")) GTEST_SKIP() << "curl or nc is not installed";
    WebDevice device;
    ASSERT_TRUE(device.start(folder("s")));
    // The whole reply is compared, including its line end. In a fresh folder the switch starts
    // off, so the later true can only come from the controller.
    EXPECT_EQ("{\"state\":false}\n", curl(device.url("/api/smart_home/switch")));
    const std::string pairing = curl("-X POST " + device.url("/api/smart_home/pairing"));
    EXPECT_NE(std::string::npos, pairing.find("\"manual_code\":\"34970112332\"")) << pairing;
    EXPECT_NE(std::string::npos, pairing.find("\"qr_code\":\"MT:")) << pairing;
    // The reply says that commissioning has begun. Whether it succeeded is polled from the pairing
    // route below.
    EXPECT_NE(std::string::npos, control(device.state, "controller commission 34970112332\n").find("commissioning"));
    // The expected text stops before the timestamp's value, which differs from run to run.
    EXPECT_TRUE(wait_for_reply([&] { return curl(device.url("/api/smart_home/pairing")); },
                               "{\"fabric_count\":1,\"latest_pairing_status\":{\"value\":\"completed_successfully\","
                               "\"timestamp\":"));
    control(device.state, "controller on\n");
    EXPECT_TRUE(wait_for_reply([&] { return curl(device.url("/api/smart_home/switch")); }, "{\"state\":true}"));
    EXPECT_NE(
        std::string::npos,
        curl("-X POST -d '{\"startup\":\"last\"}' " + device.url("/api/smart_home/switch")).find("\"result\":\"OK\""));
    // The setting is made over HTTP and read back through the controller, so this proves that it
    // crossed from one side to the other, where "last" shows as mode 3.
    EXPECT_TRUE(wait_for_reply([&] { return control(device.state, "controller status\n"); }, "start-up mode 3"));

    // The backslashes are doubled so that the shell's printf makes the line ends. A second between
    // the lines lets each command finish before the next arrives. The first exit leaves the matter
    // shell and the second the command line, and timeout ends nc after 20 seconds if the session
    // hangs.
    const std::string session = shell("(printf 'matter\\r\\n'; sleep 1; printf 'fabrics\\r\\n'; sleep 1; "
                                      "printf 'cd development\\r\\n'; sleep 1; printf 'cd\\r\\n'; sleep 1; "
                                      "printf 'exit\\r\\n'; sleep 1; printf 'exit\\r\\n') | timeout 20 nc 127.0.0.1 " +
                                      std::to_string(device.cli_port));
    EXPECT_NE(std::string::npos, session.find("Matter")) << session;
    EXPECT_NE(std::string::npos, session.find("device is commissioned to 1 fabrics")) << session;
    // This is the reply to "cd development"; the bare "cd" after it lists the choices, which the
    // next line checks.
    EXPECT_NE(std::string::npos, session.find("Done. Please do a manual hardware reset of both chips.")) << session;
    EXPECT_NE(std::string::npos, session.find("available CDs:")) << session;
    device.stop();
}

} // namespace
