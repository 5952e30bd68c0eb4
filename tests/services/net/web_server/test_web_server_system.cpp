// The web server in the simulator program in real time, reached as a person reaches it: curl and a headless
// browser on the forwarded port of the USB network.

#include "sim_program.h"

#include <golden.h>
#include <sim_png.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using sim_program::installed;
using sim_program::shell;

// Starts one simulator for each test on a state folder of its own, so what one test stores, mints
// or draws never reaches the next. A derived fixture changes the start through two hooks:
// prepare() fills the folder and extra_arguments() adds options.
class WebServerSystem : public sim_program::Folders {
  protected:
    void SetUp() override {
        Folders::SetUp();
        // Skipping leaves SetUp here and the test body does not run. TearDown still does, so
        // device_.stop() is then called for a device that was never started.
        if(!installed("curl")) GTEST_SKIP() << "curl is not installed (bash scripts/setup.sh installs it)";
        state_ = folder("state");
        // This has to come before the start, because the simulator finds its card and facts in
        // this folder when it comes up.
        prepare(state_);
        // The message is built only on failure. It stops the device first to get its output, whose
        // end usually tells why no answer came.
        ASSERT_TRUE(device_.start(state_, extra_arguments())) << "the server did not answer:\n"
                                                              << tail(device_.stop().output);
    }
    // What the state folder holds before the first start, and the simulator's further options.
    virtual void prepare(const std::string&) {}
    virtual std::vector<std::string> extra_arguments() const { return {}; }
    // The device is stopped before the base class cleans up, since a running simulator still works
    // in the state folder.
    void TearDown() override {
        device_.stop();
        Folders::TearDown();
    }
    static std::string tail(const std::string& text) {
        // The size is compared first because the subtraction is unsigned: for a text of 100
        // characters it would wrap to a huge position, and substr would throw.
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }

    std::string url(const std::string& path) const { return device_.url(path); }
    static std::string curl(const std::string& arguments) { return sim_program::curl(arguments); }

    // The card's second volume as the simulator keeps it.
    std::string www(const std::string& name) const { return state_ + "/fat/part2/apps_assets/web_server/www/" + name; }
    // Places a file among the server's web pages while the device is running. The parent folders
    // are created first, as a new card need not have them.
    void put(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(www(name)).parent_path());
        sim_program::write_file(www(name), content);
    }

    std::string state_;
    sim_program::WebDevice device_;
};

// Goes once through what a browser or script relies on: the cross-origin headers, the version
// gate, refused paths, and the choice between plain and compressed files with caching and ranges.
TEST_F(WebServerSystem, CurlScenarios) {
    const std::string version = curl("-i " + url("/api/version"));
    // rfind with position 0 looks at the start only, so this is a test for a prefix; the same form
    // is used throughout the file.
    EXPECT_EQ(version.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << version;
    EXPECT_NE(version.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
    EXPECT_NE(version.find("Access-Control-Allow-Headers: *\r\n"), std::string::npos);
    // The blank line before the brace ties the match to the start of the body, so the text cannot
    // be found in a header.
    EXPECT_NE(version.find("\r\n\r\n{\"api_semver\":\"27.15.0\"}\n"), std::string::npos) << version;

    // The preflight carries no credential. The methods in its answer are those of this one route,
    // in the fixed order of the server's list.
    const std::string preflight = curl("-i -X OPTIONS " + url("/api/access/tokens"));
    EXPECT_EQ(preflight.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << preflight;
    EXPECT_NE(preflight.find("Access-Control-Allow-Methods: GET, POST, DELETE\r\n"), std::string::npos) << preflight;

    const std::string old = curl("-i -H 'X-API-Sem-Ver: 26.0.0' " + url("/api/transport"));
    EXPECT_EQ(old.rfind("HTTP/1.1 405", 0), 0u) << old;
    EXPECT_NE(old.find("{\"error\":\"Incompatible API version\"}"), std::string::npos);

    // --path-as-is keeps curl from resolving dot segments itself. The server gets "%2e%2e", reads
    // it as ".." and refuses the path before looking for a route.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' --path-as-is " + url("/api/%2e%2e/x")), "403");

    put("page.html", "<p>plain</p>\n");
    // The content is plain text, so the body shows which of the two files was sent. The server
    // passes the stored file on as it is and does not compress or check it.
    put("page.html.gz", "not really gzip");
    // This file has no uncompressed partner, which the 406 case below needs.
    put("only.js.gz", "gz");
    const std::string plain = curl("-i -H 'Accept-Encoding: identity' " + url("/page.html"));
    EXPECT_NE(plain.find("\r\n\r\n<p>plain</p>\n"), std::string::npos) << plain;
    const std::string gzip = curl("-i -H 'Accept-Encoding: gzip' " + url("/page.html"));
    EXPECT_NE(gzip.find("Content-Encoding: gzip\r\n"), std::string::npos) << gzip;
    EXPECT_NE(gzip.find("\r\n\r\nnot really gzip"), std::string::npos);
    // Header names are compared ignoring case.
    std::string lower = plain;
    // Only the copy is put in lower case. Each character keeps its position, so an offset found in
    // lower is valid in plain, from which the tag is cut with its own letter case.
    for(char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    const size_t etag = lower.find("\r\netag: ");
    ASSERT_NE(etag, std::string::npos) << plain;
    // The 8 characters skipped are the line break, the name "etag", the colon and the blank.
    const size_t value = etag + 8;
    const std::string tag = plain.substr(value, plain.find("\r\n", value) - value);
    // The request repeats the Accept-Encoding under which the tag was handed out, so that it asks
    // about the same file, the plain one. The unchanged tag is answered with 304.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Accept-Encoding: identity' -H 'If-None-Match: " + tag + "' " +
                   url("/page.html")),
              "304");
    // Both ends of a range are included. In "<p>plain</p>" the characters 0 to 2 are "<p>", so
    // bytes 3 to 7 are the five letters of "plain".
    const std::string range = curl("-i -H 'Accept-Encoding: identity' -H 'Range: bytes=3-7' " + url("/page.html"));
    EXPECT_EQ(range.rfind("HTTP/1.1 206", 0), 0u) << range;
    EXPECT_NE(range.find("\r\n\r\nplain"), std::string::npos) << range;
    // The file exists only compressed and the client accepts nothing but plain content, which
    // gives 406. A file that exists in neither form gives 404.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Accept-Encoding: identity' " + url("/only.js")), "406");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' " + url("/missing.html")), "404");
}

// Follows one token from its creation to its removal. The plain token appears in the first answer
// alone; afterwards the server knows it by its first 8 characters, which also serve as its name in
// the URL.
TEST_F(WebServerSystem, TokenFlowOverCurl) {
    const std::string minted = curl("-X POST -d '{\"name\":\"curl\"}' " + url("/api/access/tokens"));
    const size_t at = minted.find("\"token\":\t\"");
    ASSERT_NE(at, std::string::npos) << minted;
    // The text searched for is 10 characters long, with the tab after the colon, so the token's 32
    // characters begin right behind it.
    const std::string token = minted.substr(at + 10, 32);
    const std::string listed = curl(url("/api/access/tokens"));
    EXPECT_NE(listed.find(token.substr(0, 8)), std::string::npos) << listed;
    EXPECT_EQ(listed.find(token), std::string::npos) << "listed without the plain token";
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' " + url("/api/access/tokens")),
              "200");
    // The token authorizes its own removal: it is still valid while this request is decided.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' -X DELETE " +
                   url("/api/access/tokens/" + token.substr(0, 8))),
              "200");
    // The same request without a token would be let in over USB. A credential that is sent is
    // judged, however, and an unknown one is refused instead of being ignored.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' " + url("/api/access/tokens")),
              "403")
        << "over USB a revoked token is refused";
    // Read directly from the card's folder on the host: the file must not contain the plain token.
    const std::string file = sim_program::read_file(state_ + "/fat/part2/apps_data/tokens/access.json");
    EXPECT_EQ(file.find(token), std::string::npos) << file;
}

// ---- the route families over the device's services ----

// The co-processor's facts as the state folder's file gives them (none: the model's usual ones).
struct FactsCase {
    // Becomes part of the test's name, so it may contain only letters, digits and underscores.
    const char* name;
    const char* file; // null: no file
    bool reported; // the MAC addresses and the firmware version show
    bool complete; // the list came to its end
    // The word that the device status gives for firmware_security with these facts.
    const char* security;
};

// Runs the same test once for each set of facts, which prepare() puts into the state folder before
// the device starts.
class WebServerStatus : public WebServerSystem, public ::testing::WithParamInterface<FactsCase> {
  protected:
    void prepare(const std::string& state) override {
        // No file and an empty file are different cases: without one the model's usual facts
        // apply, with an empty one nothing is reported.
        if(!GetParam().file) return;
        std::filesystem::create_directories(state);
        sim_program::write_file(state + "/coprocessor_facts.txt", GetParam().file);
    }
};

// Looks at the same facts in two ways, through the status routes and through the device_info
// command, so both have to agree on what the co-processor reported.
TEST_P(WebServerStatus, FourObjectsWithTheCoprocessorsFacts) {
    const FactsCase& c = GetParam();
    const std::string status = curl("-i " + url("/api/status"));
    EXPECT_EQ(status.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << status;
    // Fixes the order of the four objects and of most of their fields. The dot does not match a
    // line break, so the body also has to be a single line with one newline at its end.
    const std::regex shape(
        "\\r\\n\\r\\n\\{\"device\":\\{\"serial_number\":\"[0-9a-f]{24}\",\"usb_mac\":\"[0-9a-f:]{17}\",.*"
        "\\},\"firmware\":\\{\"version\":.*\"matter_version\":\"1\\.0\"\\},\"system\":\\{\"api_semver\":"
        "\"27\\.15\\.0\",\"uptime\":\"\\d\\dd \\d\\dh \\d\\dm \\d\\ds\",\"boot_time\":\\d+,"
        "\"auto_update_enabled\":true\\},\"power\":\\{\"state\":\"(charging|charged|discharging)\","
        "\"battery_charge\":\\d+,\"battery_voltage\":\\d+,\"battery_current\":-?\\d+,"
        "\"usb_voltage\":\\d+\\}\\}\\n$");
    EXPECT_TRUE(std::regex_search(status, shape)) << status;
    const std::string device = curl(url("/api/status/device"));
    const std::string firmware = curl(url("/api/status/firmware"));
    // Comparing the result of the search with the flag tests both directions: reported addresses
    // must be there, and unreported ones must not appear.
    EXPECT_EQ(device.find("\"wifi_mac\":\"02:4b:53:00:10:01\",\"ble_mac\":\"02:4b:53:00:10:02\"") != std::string::npos,
              c.reported)
        << device;
    EXPECT_EQ(firmware.find("\"nwp_version\":\"1711.2.12.3.0.7\"") != std::string::npos, c.reported) << firmware;
    EXPECT_NE(device.find(std::string("\"firmware_security\":\"") + c.security + "\"}"), std::string::npos) << device;

    sim_program::TcpTerminal terminal(device_.cli_port);
    ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
    terminal.type("device_info\r");
    ASSERT_TRUE(terminal.read_until("sl_intercom_status")) << terminal.seen;
    // The search continues behind the key just found, so the closing word belongs to this list. It
    // is "error" when the facts could not be read to their end.
    EXPECT_TRUE(terminal.read_until(c.complete ? ": ok" : ": error")) << terminal.seen;
}

INSTANTIATE_TEST_SUITE_P(
    Facts, WebServerStatus,
    ::testing::Values(FactsCase{"usual", nullptr, true, true, "secure"}, FactsCase{"none", "", false, false, "unknown"},
                      FactsCase{"one_signature", "sl_nwp_signature=true\nsl_m4_signature=false\nsl_nwp_encrypt=aes\n",
                                false, true, "other"},
                      FactsCase{"unsigned", "sl_nwp_signature=false\nsl_m4_signature=no\n", false, true, "insecure"}),
    [](const ::testing::TestParamInfo<FactsCase>& info) { return std::string(info.param.name); });

// The state folder's picture of a display, written now.
bool screenshot(const std::string& state, const char* display, sim_png::Image& image) {
    // Without the confirmation the file is not read, since it may still be the picture of an
    // earlier call.
    if(sim_program::control(state, "screenshot\n").find("pictures written") == std::string::npos) return false;
    std::string error;
    return sim_png::read_file(state + "/display-" + display + ".png", image, error);
}

// Takes the display's picture until `wanted` holds for it, for `patience` at most (a loaded machine keeps the
// device and its control socket waiting); the last one in `image`.
template <typename Wanted>
bool picture_settles(const std::string& state, const char* display, Wanted wanted, sim_png::Image& image,
                     std::chrono::seconds patience = std::chrono::seconds(30)) {
    // The steady clock is not moved when the host's time is set, so the patience is what was asked
    // for.
    const auto end = std::chrono::steady_clock::now() + patience;
    while(std::chrono::steady_clock::now() < end) {
        // A picture that could not be taken counts like one that does not fit yet, and is tried
        // again.
        if(screenshot(state, display, image) && wanted(image)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The front matrix's chips keep a frame as 24 lines of 16 channels each (channels 0 to 7 rows 15 to 8, 8 to 15
// rows 0 to 7; line c of chip k is column c + 24 k). Where the pixel of latch `index` of `chip` is.
size_t latch_pixel(uint32_t chip, uint32_t index) {
    // The remainder wraps an index past the chip's last latch back to its start, so callers may
    // add a rotation without checking. 24 lines of 16 channels make the 384.
    const uint32_t line = (index % 384) / 16;
    const uint32_t channel = index % 16;
    const uint32_t row = channel < 8 ? 15 - channel : channel - 8;
    return (size_t(row) * 72 + line + 24 * chip) * 3;
}

// The number of latches by which `panel` is `frame` rotated in every chip (0: equal), or -1.
int latch_rotation(const sim_png::Image& panel, const sim_png::Image& frame) {
    // Other sizes would make latch_pixel point to the wrong pixels or past the end of the picture.
    if(panel.width != 72 || panel.height != 16 || panel.channels != 3 || !(frame.width == 72 && frame.height == 16)) {
        return -1;
    }
    // Tries each rotation from 0 upwards and accepts one only if it holds for all three chips
    // together. A picture in step therefore gives 0 even if its pattern would also fit further on.
    // The inner loops end at the first pixel that differs, which keeps the search short.
    for(uint32_t rotation = 0; rotation < 384; rotation++) {
        bool same = true;
        for(uint32_t chip = 0; chip < 3 && same; chip++) {
            for(uint32_t i = 0; i < 384 && same; i++) {
                same = std::memcmp(&panel.pixels[latch_pixel(chip, i + rotation)], &frame.pixels[latch_pixel(chip, i)],
                                   3) == 0;
            }
        }
        if(same) return int(rotation);
    }
    return -1;
}

// Undoes what latch_rotation found: the content of the panel's latch i + rotation goes back to
// latch i. With a rotation of 16, one whole line, each column of a chip moves one to the left and
// the first becomes the last. The rotation must not be -1, so the caller checks it.
sim_png::Image unrotate_latches(const sim_png::Image& panel, int rotation) {
    // The copy supplies size and channels; the loops then overwrite every pixel of it.
    sim_png::Image out = panel;
    for(uint32_t chip = 0; chip < 3; chip++) {
        for(uint32_t i = 0; i < 384; i++) {
            std::memcpy(&out.pixels[latch_pixel(chip, i)], &panel.pixels[latch_pixel(chip, i + uint32_t(rotation))], 3);
        }
    }
    return out;
}

// A card made by a first start whose welcome has been seen: the timer app comes up at once.
class WebServerPastWelcome : public WebServerSystem {
  protected:
    void prepare(const std::string& state) override { sim_program::make_card(state); }
};

// The steps build on each other. The text is compared and removed first; then 100 rectangles are
// drawn and stay up, as the drawing that the refused requests run against and as the one that the
// last delete has to clear.
TEST_F(WebServerPastWelcome, DrawingOnTheDisplaysAndTheirPictures) {
    auto status = [&](const std::string& arguments) { return curl("-o /dev/null -w '%{http_code}' " + arguments); };
    // Once the timer app has come up and the desktop's wipe is over, nothing but the drawing changes the front.
    sim_program::Output output(device_.started);
    ASSERT_TRUE(output.wait_for("Starting Vorn")) << output.seen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // At full brightness the front's picture is what was drawn.
    EXPECT_EQ(status("-X POST " + url("/api/display/brightness?value=100")), "200");
    // The GUI's frames (which the panel may show out of step).
    auto api_frame = [&](const char* display) {
        // Gives the raw bytes of a frame. A failed request gives a short or empty string, so the
        // users look at the size before they trust the content.
        return shell("curl -s --max-time 10 " + url(std::string("/api/screen?display=") + display) + " | base64 -d");
    };
    // The 100 one-pixel rectangles below line the front's top row; the timer app's own picture leaves it dark.
    auto white_on_top = [](const std::string& frame) {
        size_t white = 0;
        // Counts the pixels of the first row whose three bytes are all 255. The size test stands
        // in the loop's condition, so a frame that is too short gives 0 and is not read past its
        // end.
        for(size_t x = 0; x < 72 && frame.size() >= 72 * 3; x++) white += frame.compare(x * 3, 3, "\xff\xff\xff") == 0;
        return white;
    };
    // Without this check, finding 72 white pixels later would not show that the rectangles put
    // them there.
    ASSERT_LT(white_on_top(api_frame("0")), 72u);
    const std::string hi = "{\"application_name\":\"test\",\"elements\":[{\"id\":\"hi\",\"type\":\"text\","
                           "\"text\":\"Hi\",\"font\":\"normal\"}]}";
    sim_png::Image golden_front;
    std::string error;
    // With this variable set the picture is being made anew, so the stored one need not exist and
    // is neither loaded nor compared with the API's frame.
    const bool blessing = std::getenv("TEKO_BLESS_GOLDENS") != nullptr;
    ASSERT_TRUE(blessing || sim_png::read_file(golden::golden_path("routes_draw_text_front"), golden_front, error))
        << error;
    // Drawn is not yet shown: the panel gets the frame at the display's next refresh. On a host short of CPU time
    // the matrix may keep its frames latched from another channel (its chips' 384 latches a uniform rotation of the
    // frame's); that picture is put back in step before it is compared, and the test says so.
    sim_png::Image front;
    EXPECT_EQ(curl("-X POST -d '" + hi + "' " + url("/api/display/draw")), "{\"result\":\"OK\"}\n");
    if(blessing) {
        // Looked at before it is kept: the picture a second after the drawing.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(screenshot(state_, "front", front));
    } else {
        // The condition below leaves the rotation of the last picture here. If none fits in time
        // it stays -1, front keeps the last picture, and the golden comparison further down
        // reports it.
        int rotation = -1;
        EXPECT_TRUE(picture_settles(
            state_, "front",
            [&](const sim_png::Image& picture) {
                rotation = latch_rotation(picture, golden_front);
                return rotation >= 0;
            },
            front));
        // 0 needs no correction, and -1 means that there is nothing to undo.
        if(rotation > 0) {
            std::printf("the front matrix's latches ran %d channels out of step; compared in step\n", rotation);
            front = unrotate_latches(front, rotation);
        }
    }
    EXPECT_TRUE(golden::matches("routes_draw_text_front", front));
    // The frame the API hands out is the one the GUI drew, whatever the panel does.
    const std::string api_front = api_frame("0");
    // 72 by 16 pixels of three bytes, 3456 in all. The size is asserted because from_rgb888 gets
    // only a pointer and the dimensions.
    ASSERT_EQ(api_front.size(), 72u * 16u * 3u);
    EXPECT_TRUE(blessing ||
                sim_png::from_rgb888(reinterpret_cast<const uint8_t*>(api_front.data()), 72, 16) == golden_front);
    // The picture with the text is kept to see at the end whether it has left the panel.
    const sim_png::Image drawn = front;
    EXPECT_EQ(status("-X DELETE " + url("/api/display/draw")), "200");

    std::string elements;
    // One more element than a drawing may have. The first 72 cover one column each; from the 73rd
    // on x starts again at 0, so 100 of them still fill the whole row.
    for(int i = 0; i < 101; i++) {
        elements += std::string(i ? "," : "") + "{\"id\":\"e" + std::to_string(i) +
                    "\",\"type\":\"rectangle\",\"width\":1,\"height\":1,\"x\":" + std::to_string(i % 72) + "}";
    }
    sim_program::write_file(folder("101.json"), "{\"application_name\":\"test\",\"elements\":[" + elements + "]}");
    // Cutting at the last ",{" drops exactly the final element, e100, and leaves the 100 that are
    // allowed.
    sim_program::write_file(folder("100.json"), "{\"application_name\":\"test\",\"elements\":[" +
                                                    elements.substr(0, elements.rfind(",{")) + "]}");
    EXPECT_EQ(curl("-X POST --data-binary @" + folder("100.json") + " " + url("/api/display/draw")),
              "{\"result\":\"OK\"}\n");
    // The refused drawing must leave the one before it in place: the row is still full when it is
    // checked below.
    EXPECT_EQ(curl("-X POST --data-binary @" + folder("101.json") + " " + url("/api/display/draw")),
              "{\"error\":\"Elements number limit exceeded\"}\n");

    // Under another app's drawing of priority 50, one of 10 is refused once the canvas has given up waiting.
    const std::string low = "{\"application_name\":\"other\",\"priority\":10,\"elements\":[{\"id\":\"x\","
                            "\"type\":\"text\",\"text\":\"low\",\"font\":\"small\"}]}";
    // Sent twice, once for the status line and once for the body alone. Both are refused, since
    // the first attempt changes nothing on the canvas.
    EXPECT_EQ(curl("-i -X POST -d '" + low + "' " + url("/api/display/draw")).find("HTTP/1.1 409 Conflict\r\n"), 0u);
    EXPECT_EQ(curl("-X POST -d '" + low + "' " + url("/api/display/draw")),
              "{\"error\":\"Not drawn due to low priority\"}\n");

    // A delete without a body or a query clears every element.
    EXPECT_EQ(white_on_top(api_frame("0")), 72u) << "the rectangles are drawn";
    EXPECT_EQ(status("-X DELETE " + url("/api/display/draw")), "200");
    size_t white = 72;
    // The delete is answered before the next frame need be drawn, so the frame is fetched again
    // for up to 50 rounds with 100 ms between them.
    for(int i = 0; i < 50 && white == 72; i++) {
        white = white_on_top(api_frame("0"));
        if(white == 72) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(white, 72u) << "the rectangles are gone";
    EXPECT_TRUE(picture_settles(
        state_, "front", [&](const sim_png::Image& shown) { return !(shown == drawn); }, front))
        << "the panel no longer shows the text";

    // The back's frame from the API is the panel's picture: 4 bits a pixel, the left pixel low. The status bar's
    // clock may change between the two; a pair of equal pictures around the request settles it.
    bool compared = false;
    // The frame counts only when the pictures taken before and after it are equal; otherwise the
    // display changed in between and the comparison would be unfair. After five such rounds the
    // test gives up and says so.
    for(int attempt = 0; attempt < 5 && !compared; attempt++) {
        sim_png::Image before;
        sim_png::Image after;
        ASSERT_TRUE(screenshot(state_, "back", before));
        const std::string frame = api_frame("1");
        ASSERT_TRUE(screenshot(state_, "back", after));
        if(!(before == after)) continue;
        compared = true;
        // Two pixels share a byte here while the picture has a byte for each, so 6400 bytes stand
        // against 12800.
        ASSERT_EQ(frame.size(), 6400u);
        ASSERT_EQ(before.pixels.size(), 12800u);
        size_t differing = 0;
        for(size_t i = 0; i < before.pixels.size(); i++) {
            // An even pixel is the low half of its byte, an odd one the high half: pixels 0 and 1
            // both come from byte 0.
            const uint8_t nibble = uint8_t(frame[i / 2]) >> (i % 2 ? 4 : 0) & 0xF;
            // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 15 becomes 255 and 8 becomes
            // 136, as in the picture.
            differing += before.pixels[i] != nibble * 17;
        }
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_TRUE(compared) << "the back display kept changing";
    // The front's frame has another format than the back's: 3456 bytes, three for each of its 72
    // by 16 pixels.
    EXPECT_EQ(shell("curl -s --max-time 10 " + url("/api/screen?display=0") + " | base64 -d | wc -c"), "3456\n");
    EXPECT_EQ(curl(url("/api/screen?display=2")), "{\"error\":\"Wrong display\"}\n");
}

// Counted in the state folder: every playback leaves a WAV file.
size_t wav_files(const std::string& state) {
    size_t count = 0;
    for(const auto& entry : std::filesystem::directory_iterator(state)) {
        const std::string name = entry.path().filename().string();
        // The comparison gives 0 or 1 and is added as it is. Both the start of the name and the
        // ending have to fit, so the displays' pictures in the same folder are not counted.
        count += name.rfind("audio_", 0) == 0 && entry.path().extension() == ".wav";
    }
    return count;
}

// Checks these routes by what they leave behind: sound files in the state folder, key events on
// the command line and a dump file on the card.
TEST_F(WebServerSystem, SoundsKeysAndTheLogDump) {
    auto code = [&](const std::string& arguments) { return curl("-o /dev/null -w '%{http_code}' " + arguments); };
    // Counted beforehand, so that a sound played while the device started does not pass for this
    // one.
    const size_t before = wav_files(state_);
    EXPECT_EQ(code("-X POST -d '{\"application_name\":\"t\",\"stock_path\":\"sounds/volume_change.snd\"}' " +
                   url("/api/audio/play")),
              "200");
    for(int i = 0; i < 50 && wav_files(state_) == before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wav_files(state_), before + 1);
    // Four seconds of a tone of the test's own, uploaded as the app's asset.
    std::string tone;
    // The sign changes every 50 samples, which makes a square wave of 100 samples a period, about
    // 446 Hz at 44643 samples a second.
    for(int i = 0; i < 44643 * 4; i++) {
        const auto sample = int16_t(8000 * ((i / 50) % 2 ? 1 : -1));
        tone.append(reinterpret_cast<const char*>(&sample), 2);
    }
    sim_program::write_file(folder("tone.snd"), tone);
    EXPECT_EQ(code("-X POST --data-binary @" + folder("tone.snd") + " " +
                   url("/api/assets/upload?application_name=t&file=sounds/tone.snd")),
              "200");
    // "path" names a file among the application's own assets, so the upload has to come first. The
    // request above used "stock_path", which needs no upload.
    EXPECT_EQ(code("-X POST -d '{\"application_name\":\"t\",\"path\":\"sounds/tone.snd\"}' " + url("/api/audio/play")),
              "200");
    // Gives the playback time to begin. The tone lasts four seconds, so it is still far from its
    // end when the delete arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(curl("-X DELETE " + url("/api/audio/play")), "{\"result\":\"OK\"}\n") << "after the fade";
    // That the second delete already finds nothing shows that the first was answered only once the
    // sound had stopped. A third one reads the status code of the same refusal.
    EXPECT_EQ(curl("-X DELETE " + url("/api/audio/play")), "{\"error\":\"No audio is playing\"}\n");
    EXPECT_EQ(code("-X DELETE " + url("/api/audio/play")), "410");
    EXPECT_EQ(code("-X POST " + url("/api/audio/volume?volume=50&silent=2")), "400");
    EXPECT_EQ(code("-X POST " + url("/api/audio/volume?volume=50&silent=1")), "200");
    EXPECT_EQ(curl(url("/api/audio/volume")), "{\"volume\":50}\n");

    {
        // The block closes the terminal connection before the test goes on.
        sim_program::TcpTerminal terminal(device_.cli_port);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        terminal.type("input dump\r");
        // The dump must be running before the key is sent, otherwise its first events would be
        // missed.
        ASSERT_TRUE(terminal.read_until("Press CTRL+C to stop")) << terminal.seen;
        EXPECT_EQ(code("-X POST " + url("/api/input?key=ok")), "200");
        // One request gives the whole course of a key press. Each search goes on where the one
        // before ended, so the order is checked as well.
        for(const char* type : {"Press", "Short", "Release"}) {
            EXPECT_TRUE(terminal.read_until(std::string("key: InputKeyOk type: InputType") + type)) << terminal.seen;
        }
        // Character 3 is what a terminal sends for CTRL+C; it ends the dump.
        terminal.type("\x03");
    }
    EXPECT_EQ(code("-X POST " + url("/api/input?key=right")), "400");

    // The server adds ".txt" to the name itself. "/ext" on the device is the folder fat/part2 in
    // the state folder, where the next line looks.
    EXPECT_EQ(curl("-X POST " + url("/api/log_dump?filename=crash-1")),
              "{\"result\":\"OK\",\"path\":\"/ext/crash-1.txt\"}\n");
    EXPECT_TRUE(std::filesystem::exists(state_ + "/fat/part2/crash-1.txt"));
    EXPECT_EQ(code("-X POST " + url("/api/log_dump?filename=a.b")), "400");
    EXPECT_EQ(code("-X POST " + url("/api/log_dump?filename=" + std::string(64, 'a'))), "400");
    EXPECT_FALSE(std::filesystem::exists(state_ + "/fat/part2/log.txt")) << "a refused name writes no default dump";
}

// Sends 1 MiB through write, append, rename, read and remove, and looks at the folder's list in
// between. The content has all sorts of bytes, so a step that took it for text would change the
// digest.
TEST_F(WebServerSystem, StorageRoundTripOfAMebibyte) {
    if(!installed("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    auto code = [&](const std::string& arguments) { return curl("-o /dev/null -w '%{http_code}' " + arguments); };
    std::string content(1 << 20, '\0');
    // A xorshift generator with a fixed start gives the same bytes on each run. The start must not
    // be zero, because shifting and combining zero gives zero for ever.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for(char& byte : content) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = char(state);
    }
    const std::string local = folder("random.bin");
    sim_program::write_file(local, content);
    // The file is read from standard input, so sha256sum prints "-" in place of a name, and the
    // line can be compared as a whole with that of the piped download.
    const std::string digest = shell("sha256sum < '" + local + "'");
    // Nothing created the folder "t" before, so writing the file has to create it.
    EXPECT_EQ(code("--max-time 60 -X POST --data-binary @" + local + " " + url("/api/storage/write?path=/ext/t/r.bin")),
              "200");
    EXPECT_EQ(curl(url("/api/storage/list?path=/ext/t")),
              "{\"list\":[{\"type\":\"file\",\"name\":\"r.bin\",\"size\":1048576}]}\n");
    EXPECT_EQ(shell("curl -s --max-time 60 " + url("/api/storage/read?path=/ext/t/r.bin") + " | sha256sum"), digest);
    // The same content is added to the file, so its size doubles from 1048576 to 2097152. Without
    // the append parameter it would stay the same.
    EXPECT_EQ(code("--max-time 60 -X POST --data-binary @" + local + " " +
                   url("/api/storage/write?path=/ext/t/r.bin&append=1")),
              "200");
    EXPECT_EQ(curl(url("/api/storage/list?path=/ext/t/")),
              "{\"list\":[{\"type\":\"file\",\"name\":\"r.bin\",\"size\":2097152}]}\n");
    EXPECT_EQ(code("-X POST " + url("/api/storage/rename?path=/ext/t/r.bin&new_path=/ext/t/s.bin")), "200");
    // After the rename the old name no longer leads to a file.
    EXPECT_EQ(code(url("/api/storage/read?path=/ext/t/r.bin")), "400");
    EXPECT_EQ(code("-X DELETE " + url("/api/storage/remove?path=/ext/t/s.bin")), "200");
    EXPECT_EQ(curl(url("/api/storage/list?path=/ext/t")), "{\"list\":[]}\n");
    EXPECT_EQ(code("-X DELETE " + url("/api/storage/remove?path=/ext")), "400");
    EXPECT_EQ(code(url("/api/storage/read?path=/ext/t/a%22b.bin")), "400");
    // The file that holds the tokens is refused with 403, which sets it apart from the 400 for a
    // name that cannot be read.
    EXPECT_EQ(code(url("/api/storage/read?path=/ext/apps_data/tokens/access.json")), "403");
    EXPECT_EQ(code("-H 'X-kestrin-fetch: js' " + url("/api/storage/list?path=/ext/data")), "400") << "no app runs";
    const std::string space = curl(url("/api/storage/status"));
    EXPECT_TRUE(
        std::regex_match(space, std::regex("\\{\"used_bytes\":\\d+,\"free_bytes\":\\d+,\"total_bytes\":\\d+\\}\\n")))
        << space;
}

// The snapshot's time decides whether it is taken over, so the device's clock is set first, and
// the later steps use stamps on either side of the one kept.
TEST_F(WebServerPastWelcome, TimerSnapshotsAndProfiles) {
    sim_png::Image idle;
    ASSERT_TRUE(screenshot(state_, "front", idle));
    // The device's clock set to this machine's, so that a snapshot of now is of now there too.
    const std::time_t now = std::time(nullptr);
    // The text has 27 characters and fits with its end. "%%2B" comes out as "%2B", the plus sign
    // as a URL needs it; a bare plus in a query may be read as a blank. The zero offset fits
    // gmtime, which gives UTC.
    char iso[32];
    std::strftime(iso, sizeof(iso), "%Y-%m-%dT%H:%M:%S%%2B00:00", std::gmtime(&now));
    EXPECT_EQ(curl("-X POST " + url(std::string("/api/time/timestamp?timestamp=") + iso)), "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl("-X POST " + url("/api/time/timestamp?timestamp=yesterday")), "{\"error\":\"Bad Request\"}\n");
    const uint64_t now_ms = uint64_t(now) * 1000;
    // Only the time stamp differs between two snapshots, so a different outcome can come from
    // nothing else.
    auto snapshot = [](uint64_t timestamp) {
        return "{\"snapshot\":{\"type\":\"SIMPLE\",\"card_id\":\"00000000-0000-0000-0000-000000000000\","
               "\"is_paused\":false,\"time_left_ms\":600000,\"kestrin_settings\":{\"theme\":\"vorn\","
               "\"show_work_phase_only\":false,\"trigger_smart_home\":false}},\"snapshot_timestamp_ms\":" +
               std::to_string(timestamp) + "}";
    };
    EXPECT_EQ(curl("-X PUT -d '" + snapshot(now_ms) + "' " + url("/api/vorn/snapshot")), "{\"result\":\"OK\"}\n")
        << curl(url("/api/time"));
    std::string current;
    // The request is answered before the timer app need have taken the snapshot over, so the state
    // is polled for up to 50 rounds, 100 ms apart.
    for(int i = 0; i < 50 && current.find("\"type\":\"SIMPLE\"") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        current = curl(url("/api/vorn/snapshot"));
    }
    EXPECT_NE(
        current.find("\"type\":\"SIMPLE\",\"card_id\":\"00000000-0000-0000-0000-000000000000\",\"is_paused\":false"),
        std::string::npos)
        << current;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sim_png::Image running;
    ASSERT_TRUE(screenshot(state_, "front", running));
    EXPECT_FALSE(running == idle) << "the run shows on the front";

    // An older snapshot is taken and changes nothing.
    const std::string kept = curl(url("/api/vorn/snapshot"));
    // A stamp one second after the start of 1970 is older than any the device holds. The request
    // still succeeds, so a client cannot tell from the answer that its snapshot was passed over.
    EXPECT_EQ(curl("-X PUT -d '" + snapshot(1000) + "' " + url("/api/vorn/snapshot")), "{\"result\":\"OK\"}\n");
    const std::string after = curl(url("/api/vorn/snapshot"));
    // Checked before the next line, because substr with a failed search as its position would
    // throw.
    EXPECT_NE(after.find("\"snapshot_timestamp_ms\":"), std::string::npos);
    // Compares from the stamp to the end and leaves out what comes before it, since the timer goes
    // on running between the two requests.
    EXPECT_EQ(after.substr(after.find("\"snapshot_timestamp_ms\":")),
              kept.substr(kept.find("\"snapshot_timestamp_ms\":")));
    EXPECT_EQ(curl("-X PUT -d '{}' " + url("/api/vorn/snapshot")), "{\"error\":\"Failed to parse snapshot\"}\n");

    EXPECT_EQ(curl(url("/api/vorn/profiles")), "{\"error\":\"Invalid profile slot name\"}\n");
    EXPECT_EQ(curl(url("/api/vorn/profiles/other")), "{\"error\":\"Invalid profile slot name\"}\n");
    EXPECT_NE(curl(url("/api/vorn/profiles/custom")).find("\"timer_settings\":"), std::string::npos);
    // The slot's name is a valid one here, so the error is about the body.
    EXPECT_EQ(curl("-X PUT -d 'x' " + url("/api/vorn/profiles/vorn")), "{\"error\":\"Failed to parse profile\"}\n");
}

// The computer's time server says nothing: the clock keeps what it is set to.
class WebServerClock : public WebServerSystem {
  protected:
    std::vector<std::string> extra_arguments() const override { return {"--sntp-silent"}; }
};

// The order matters: the date is set first, because a zone's offset and abbreviation depend on
// whether summer time holds on that day.
TEST_F(WebServerClock, ClockAndTimeZones) {
    const std::regex stamp("\\{\"timestamp\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d\"\\}\\n");
    const std::string now = curl(url("/api/time"));
    EXPECT_TRUE(std::regex_match(now, stamp)) << now;
    // Noon at +02:00 is 10:00 UTC. Berlin has the same offset in July, so the local time below
    // shows 12 o'clock again.
    EXPECT_EQ(curl("-X POST " + url("/api/time/timestamp?timestamp=2026-07-01T12:00:00%2B02:00")),
              "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl("-X POST " + url("/api/time/timezone?timezone=Berlin")), "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl(url("/api/time/timezone")), "{\"name\":\"Berlin\",\"offset\":\"+02:00\",\"abbr\":\"CEST\"}\n");
    // The first 27 characters are the key with its punctuation, 14, and the date with the hour,
    // 13. Minutes and seconds are left out because the clock goes on.
    EXPECT_EQ(curl(url("/api/time")).substr(0, 27), "{\"timestamp\":\"2026-07-01T12") << "local time in summer";
    EXPECT_EQ(curl("-X POST " + url("/api/time/timezone?timezone=Atlantis")), "{\"error\":\"Bad Request\"}\n");
    // A missing name is refused in the same way as an unknown one.
    EXPECT_EQ(curl("-X POST " + url("/api/time/timezone")), "{\"error\":\"Bad Request\"}\n");
    const std::string zones = curl(url("/api/time/tzlist"));
    EXPECT_EQ(zones.rfind("{\"list\":[{\"name\":", 0), 0u) << zones.substr(0, 200);
    // The list gives the offsets for the device's present date too, so Berlin has the same summer
    // values as above.
    EXPECT_NE(zones.find("{\"name\":\"Berlin\",\"offset\":\"+02:00\",\"abbr\":\"CEST\"}"), std::string::npos);
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -X POST " + url("/api/time/tzlist")), "405");
}

// The line with the local date and time, once the level is set on the command line.
TEST_F(WebServerSystem, AccessLogLineAtLevelThree) {
    sim_program::Output output(device_.started);
    {
        sim_program::TcpTerminal terminal(device_.cli_port);
        ASSERT_GE(terminal.fd, 0);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        terminal.type("sysctl websrv_accesslog_level 3\r");
        // The confirmation is awaited before the request is sent, since the line has its time only
        // once level 3 holds.
        EXPECT_TRUE(terminal.read_until("Web server access log level set to 3.")) << terminal.seen;
    }
    EXPECT_EQ(curl("-A 'system-test' -H 'X-Request-Id: r-9' " + url("/api/version?q=1")),
              "{\"api_semver\":\"27.15.0\"}\n");
    // The line is logged as the answer goes out: waited for, then read whole.
    EXPECT_TRUE(output.wait_for("\"request-id: r-9\"") && output.wait_for("\n")) << output.seen();
    // The escape sequence ends the colour of the log's tag, and the access line follows directly.
    // Its parts come in the order of level 3: address, local time, request with query, status,
    // user agent, request id. Either form of line end is accepted.
    const std::regex line(
        "\\[HttpApi\\] \\x1b\\[0m10\\.0\\.4\\.21 - - \\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:"
        "\\d\\d\\] \"GET /api/version\\?q=1\" 200 \"system-test\" \"request-id: r-9\"\\r?\\n");
    const std::string& seen = output.seen();
    EXPECT_TRUE(std::regex_search(seen, line)) << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
}

// Shows that a page from the card, its script and the API work together in a real browser, all
// from the same address.
TEST_F(WebServerSystem, HeadlessBrowserReadsTheVersion) {
    // The program goes by one of two names, depending on the distribution; the first one found is
    // used.
    const char* browser = installed("chromium")           ? "chromium"
                          : installed("chromium-browser") ? "chromium-browser"
                                                          : nullptr;
    if(!browser) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    // The page begins with "pending", so the version can appear only if the script ran, the
    // request succeeded and its answer was read as JSON.
    put("index.html", "<html><body><p id='v'>pending</p><script>"
                      "fetch('/api/version').then(r => r.json()).then(j => {"
                      "document.getElementById('v').textContent = 'api ' + j.api_semver; });"
                      "</script></body></html>\n");
    // A profile folder of the test's own keeps the browser from using the cache or the lock of
    // another one.
    const std::string profile = folder("chromium");
    // The virtual time lets the page's script and its request finish before the document is
    // printed. The timeout ends a browser that hangs, and its messages are dropped so that only
    // the document is left.
    const std::string dom =
        shell(std::string("timeout 60 ") + browser + " --headless --no-sandbox --disable-gpu --no-first-run " +
              "--user-data-dir='" + profile + "' --virtual-time-budget=5000 --dump-dom " + url("/") + " 2>/dev/null");
    // The browser prints the document as it stands after the script and not the file itself, so
    // the id has double quotes here although the page was written with single ones.
    EXPECT_NE(dom.find("<p id=\"v\">api 27.15.0</p>"), std::string::npos) << dom;
}

} // namespace
